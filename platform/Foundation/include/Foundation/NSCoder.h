// The keyed coder interface shared by the archiver (encode*) and the
// unarchiver (decode*). Using the other direction's methods raises
// NSInvalidArgumentException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSForward.h"

class NSError;

// Error codes in NSCocoaErrorDomain.
constexpr long NSCoderReadCorruptError = 4864;
constexpr long NSCoderValueNotFoundError = 4865;
constexpr long NSCoderInvalidValueError = 4866;

class NSCoder {
public:
    NSCoder() = default;
    NSCoder(const NSCoder&) = delete;
    NSCoder& operator=(const NSCoder&) = delete;
    virtual ~NSCoder() = default;

    // A coder works in one direction: an archiver encodes, an unarchiver
    // decodes. The other direction's methods raise NSInvalidArgumentException.

    // Encoding. Keys are free text; a later value for a key replaces the earlier one.
    virtual void encodeObject(const id& object, std::string_view key);
    virtual void encodeBool(bool value, std::string_view key);
    virtual void encodeInt(int value, std::string_view key);
    virtual void encodeInteger(long value, std::string_view key);
    virtual void encodeInt64(int64_t value, std::string_view key);
    virtual void encodeDouble(double value, std::string_view key);

    // Decoding. A missing key gives nil or zero. A value of the wrong kind
    // gives nil or zero and fails the coder (see error()).
    virtual bool containsValueForKey(std::string_view key) const;
    virtual id decodeObjectForKey(std::string_view key);
    virtual bool decodeBoolForKey(std::string_view key);
    // Fails the coder when the stored value does not fit in 32 bits.
    virtual int decodeIntForKey(std::string_view key);
    virtual long decodeIntegerForKey(std::string_view key);
    virtual int64_t decodeInt64ForKey(std::string_view key);
    virtual double decodeDoubleForKey(std::string_view key);

    // The object for the key when it is a T; another class fails the coder.
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        id object = decodeObjectForKey(key);
        if (!object) return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (!typed) failWrongClass(key, *object);
        return typed;
    }

    // For decoding factories: makes the object being built known before its
    // members are decoded, so that members referring back to it (a cycle)
    // receive it. The factory must then return this same object.
    virtual void announceObject(const id& object);

    // Records a failure; the first one wins. A failed unarchiver decodes nil
    // and zeros from then on, and the whole unarchiving gives nil and this error.
    void failWithError(const std::shared_ptr<NSError>& error);
    const std::shared_ptr<NSError>& error() const { return error_; }

protected:
    void failWrongClass(std::string_view key, const NSObject& found);

    // Shared by the keyed archiver and unarchiver.
    // Objects nest no deeper than this in an archive, so that recursion stays bounded.
    static constexpr int kMaxArchiveDepth = 256;
    // The key as stored in the archive: the callers' keys never collide with
    // the archive's own "$" keys.
    static std::string archiveKey(std::string_view key);

    std::shared_ptr<NSError> error_;
};
