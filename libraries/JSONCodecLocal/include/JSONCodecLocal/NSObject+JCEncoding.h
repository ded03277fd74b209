// Encoding arrays, dictionaries and strings as JSON (see JCSerializer).
// Arrays and dictionaries give JSON text of the collection; strings give a JSON
// string, with or without its quotes. Errors give nil and set *error.
#pragma once

#include <memory>

#include "JSONCodecLocal/JCCodec.h"

class NSArray;
class NSData;
class NSDictionary;
class NSError;
class NSString;

[[nodiscard]] std::shared_ptr<NSData> JSONData(const NSArray& array);
[[nodiscard]] std::shared_ptr<NSData> JSONData(const NSDictionary& dictionary);
[[nodiscard]] std::shared_ptr<NSData> JSONDataWithOptions(const NSArray& array, JCSerializeOptionFlags options,
                                                          std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSData> JSONDataWithOptions(const NSDictionary& dictionary,
                                                          JCSerializeOptionFlags options,
                                                          std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSString> JSONString(const NSArray& array);
[[nodiscard]] std::shared_ptr<NSString> JSONString(const NSDictionary& dictionary);
[[nodiscard]] std::shared_ptr<NSString> JSONStringWithOptions(const NSArray& array, JCSerializeOptionFlags options,
                                                              std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSString> JSONStringWithOptions(const NSDictionary& dictionary,
                                                              JCSerializeOptionFlags options,
                                                              std::shared_ptr<NSError>* error = nullptr);

// Objects of unsupported classes are given to block, which returns a replacement or nil.
[[nodiscard]] std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(
    const NSArray& array, JCSerializeOptionFlags options, const JCUnsupportedClassBlock& block,
    std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(
    const NSDictionary& dictionary, JCSerializeOptionFlags options, const JCUnsupportedClassBlock& block,
    std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(
    const NSArray& array, JCSerializeOptionFlags options, const JCUnsupportedClassBlock& block,
    std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(
    const NSDictionary& dictionary, JCSerializeOptionFlags options, const JCUnsupportedClassBlock& block,
    std::shared_ptr<NSError>* error = nullptr);

// The delegate form: the selector is performed on the delegate with the object.
// A delegate given with a null selector raises NSInvalidArgumentException.
[[nodiscard]] std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSArray& array, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSDictionary& dictionary, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSArray& array, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSDictionary& dictionary, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error = nullptr);

// A selector for the delegate form from a member function of the delegate's
// class; a delegate of another class raises NSInvalidArgumentException when asked.
template <class Delegate>
JCUnsupportedClassSelector JCSelector(id (Delegate::*method)(const id& object)) {
    if (!method) return nullptr;
    return [method](NSObject& delegate, const id& object) -> id {
        auto* receiver = dynamic_cast<Delegate*>(&delegate);
        if (!receiver) JCRaiseDelegateDoesNotRespond();
        return (receiver->*method)(object);
    };
}

// A string as a JSON string, with its quotes.
[[nodiscard]] std::shared_ptr<NSData> JSONData(const NSString& string);
[[nodiscard]] std::shared_ptr<NSData> JSONDataWithOptions(const NSString& string, JCSerializeOptionFlags options,
                                                          bool includeQuotes,
                                                          std::shared_ptr<NSError>* error = nullptr);
[[nodiscard]] std::shared_ptr<NSString> JSONString(const NSString& string);
[[nodiscard]] std::shared_ptr<NSString> JSONStringWithOptions(const NSString& string, JCSerializeOptionFlags options,
                                                              bool includeQuotes,
                                                              std::shared_ptr<NSError>* error = nullptr);
