/*
 * Turns arrays, dictionaries and single strings into JSON, delivered either as NSData or as
 * NSString. Each public function is a thin front that picks an encode option and the fallbacks for
 * unsupported classes, then goes through one of two local helpers to
 * JCSerializer::serializeObject. The encode option tells the serializer both the kind of the root
 * object and the kind of result wanted, so it has to agree with the argument type and with the
 * helper that casts the result.
 */
#include "JSONCodecLocal/NSObject+JCEncoding.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/JCSerializer.h"

namespace {
const JCUnsupportedClassBlock kNoBlock;
const JCUnsupportedClassSelector kNoSelector;
const id kNoDelegate;

// The low bits choose the result type and the higher one the root kind: 1 for data plus 8 for a
// collection gives 9, while 2 for a string plus 8 gives 10.
constexpr JCEncodeOptionType kCollectionAsData = JCEncodeOptionAsData | JCEncodeOptionCollectionObj;      // 9
constexpr JCEncodeOptionType kCollectionAsString = JCEncodeOptionAsString | JCEncodeOptionCollectionObj;  // 10

// Builds the encode option for a string root from the result type alone. Quotes are kept by
// leaving the trim bit out, so the flag works inversely: data with quotes is 1 + 16 = 17, and
// without them 1 + 16 + 32 = 49. Pass only JCEncodeOptionAsData or JCEncodeOptionAsString as type,
// since the collection bit would describe a second root kind.
JCEncodeOptionType stringOption(JCEncodeOptionType type, bool includeQuotes) {
    return type | JCEncodeOptionStringObj | (includeQuotes ? 0 : JCEncodeOptionStringObjTrimQuotes);  // 17, 18, 49, 50
}

// Precondition: encodeOption carries JCEncodeOptionAsData.
std::shared_ptr<NSData> data(const NSObject& object, JCSerializeOptionFlags options, JCEncodeOptionType encodeOption,
                             const JCUnsupportedClassBlock& block, const id& delegate,
                             const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error) {
    // The static cast does no runtime check, so only the AsData bit ties the serializer's result
    // to NSData; with AsString here the pointer would have the wrong type. A null result stays
    // null through the cast.
    return std::static_pointer_cast<NSData>(
        JCSerializer::serializeObject(&object, options, encodeOption, block, delegate, selector, error));
}

// Counterpart of data() for text results; encodeOption must carry JCEncodeOptionAsString because
// the cast below is just as unchecked.
std::shared_ptr<NSString> string(const NSObject& object, JCSerializeOptionFlags options,
                                 JCEncodeOptionType encodeOption, const JCUnsupportedClassBlock& block,
                                 const id& delegate, const JCUnsupportedClassSelector& selector,
                                 std::shared_ptr<NSError>* error) {
    return std::static_pointer_cast<NSString>(
        JCSerializer::serializeObject(&object, options, encodeOption, block, delegate, selector, error));
}
}  // namespace

// Arrays and dictionaries share kCollectionAsData, as both reach the helper as NSObject references
// and the option says only that the root is a collection.
std::shared_ptr<NSData> JSONData(const NSArray& array) {
    return data(array, JCSerializeOptionNone, kCollectionAsData, kNoBlock, kNoDelegate, kNoSelector, nullptr);
}
std::shared_ptr<NSData> JSONData(const NSDictionary& dictionary) {
    return data(dictionary, JCSerializeOptionNone, kCollectionAsData, kNoBlock, kNoDelegate, kNoSelector, nullptr);
}
// The caller's error pointer is handed through unchanged, unlike in JSONData, which passes null
// and leaves the returned pointer as its only result.
std::shared_ptr<NSData> JSONDataWithOptions(const NSArray& array, JCSerializeOptionFlags options,
                                            std::shared_ptr<NSError>* error) {
    return data(array, options, kCollectionAsData, kNoBlock, kNoDelegate, kNoSelector, error);
}
std::shared_ptr<NSData> JSONDataWithOptions(const NSDictionary& dictionary, JCSerializeOptionFlags options,
                                            std::shared_ptr<NSError>* error) {
    return data(dictionary, options, kCollectionAsData, kNoBlock, kNoDelegate, kNoSelector, error);
}
// Must pair string() with kCollectionAsString; switching one without the other breaks the cast in
// the helper.
std::shared_ptr<NSString> JSONString(const NSArray& array) {
    return string(array, JCSerializeOptionNone, kCollectionAsString, kNoBlock, kNoDelegate, kNoSelector, nullptr);
}
std::shared_ptr<NSString> JSONString(const NSDictionary& dictionary) {
    return string(dictionary, JCSerializeOptionNone, kCollectionAsString, kNoBlock, kNoDelegate, kNoSelector, nullptr);
}
std::shared_ptr<NSString> JSONStringWithOptions(const NSArray& array, JCSerializeOptionFlags options,
                                                std::shared_ptr<NSError>* error) {
    return string(array, options, kCollectionAsString, kNoBlock, kNoDelegate, kNoSelector, error);
}
std::shared_ptr<NSString> JSONStringWithOptions(const NSDictionary& dictionary, JCSerializeOptionFlags options,
                                                std::shared_ptr<NSError>* error) {
    return string(dictionary, options, kCollectionAsString, kNoBlock, kNoDelegate, kNoSelector, error);
}

// The block travels with an empty delegate and selector, so the serializer gets one kind of
// fallback per call.
std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(const NSArray& array,
                                                                                 JCSerializeOptionFlags options,
                                                                                 const JCUnsupportedClassBlock& block,
                                                                                 std::shared_ptr<NSError>* error) {
    return data(array, options, kCollectionAsData, block, kNoDelegate, kNoSelector, error);
}
std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(const NSDictionary& dictionary,
                                                                                 JCSerializeOptionFlags options,
                                                                                 const JCUnsupportedClassBlock& block,
                                                                                 std::shared_ptr<NSError>* error) {
    return data(dictionary, options, kCollectionAsData, block, kNoDelegate, kNoSelector, error);
}
std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(
    const NSArray& array, JCSerializeOptionFlags options, const JCUnsupportedClassBlock& block,
    std::shared_ptr<NSError>* error) {
    return string(array, options, kCollectionAsString, block, kNoDelegate, kNoSelector, error);
}
std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(
    const NSDictionary& dictionary, JCSerializeOptionFlags options, const JCUnsupportedClassBlock& block,
    std::shared_ptr<NSError>* error) {
    return string(dictionary, options, kCollectionAsString, block, kNoDelegate, kNoSelector, error);
}

// Delegate and selector are passed together and the block stays empty, the reverse of the block
// forms.
std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSArray& array, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error) {
    return data(array, options, kCollectionAsData, kNoBlock, delegate, selector, error);
}
std::shared_ptr<NSData> JSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSDictionary& dictionary, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error) {
    return data(dictionary, options, kCollectionAsData, kNoBlock, delegate, selector, error);
}
std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSArray& array, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error) {
    return string(array, options, kCollectionAsString, kNoBlock, delegate, selector, error);
}
std::shared_ptr<NSString> JSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(
    const NSDictionary& dictionary, JCSerializeOptionFlags options, const id& delegate,
    const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error) {
    return string(dictionary, options, kCollectionAsString, kNoBlock, delegate, selector, error);
}

// Keeps the surrounding quotes, so the option is 17. The string overloads offer no block or
// delegate, and pass the empty fallbacks instead.
std::shared_ptr<NSData> JSONData(const NSString& text) {
    return data(text, JCSerializeOptionNone, stringOption(JCEncodeOptionAsData, true), kNoBlock, kNoDelegate,
                kNoSelector, nullptr);
}
// With includeQuotes false the option becomes 49 instead of 17; options still goes to the
// serializer separately, as the two flag sets are distinct arguments.
std::shared_ptr<NSData> JSONDataWithOptions(const NSString& text, JCSerializeOptionFlags options, bool includeQuotes,
                                            std::shared_ptr<NSError>* error) {
    return data(text, options, stringOption(JCEncodeOptionAsData, includeQuotes), kNoBlock, kNoDelegate, kNoSelector,
                error);
}
std::shared_ptr<NSString> JSONString(const NSString& text) {
    return string(text, JCSerializeOptionNone, stringOption(JCEncodeOptionAsString, true), kNoBlock, kNoDelegate,
                  kNoSelector, nullptr);
}
// Same choice for a text result: 18 with quotes, 50 without.
std::shared_ptr<NSString> JSONStringWithOptions(const NSString& text, JCSerializeOptionFlags options,
                                                bool includeQuotes, std::shared_ptr<NSError>* error) {
    return string(text, options, stringOption(JCEncodeOptionAsString, includeQuotes), kNoBlock, kNoDelegate,
                  kNoSelector, error);
}
