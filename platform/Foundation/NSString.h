// Immutable Unicode text. The text is kept as UTF-8; lengths, indexes and
// ranges are counted in UTF-16 code units, as the platform counts them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

using unichar = char16_t;

class NSString : public NSObject {
public:
    // Takes UTF-8 text as it stands; use stringWithUTF8String for unchecked input.
    explicit NSString(std::string utf8 = {});

    // The shared empty string.
    static std::shared_ptr<NSString> string();
    static std::shared_ptr<NSString> stringWithText(std::string utf8);
    // nil for a null pointer or bytes that are not valid UTF-8.
    static std::shared_ptr<NSString> stringWithUTF8String(const char* utf8);
    static std::shared_ptr<NSString> stringWithUTF8Bytes(const char* bytes, std::size_t length);
    static std::shared_ptr<NSString> stringWithCharacters(const unichar* characters, std::size_t length);

    const std::string& text() const { return text_; }
    const char* UTF8String() const { return text_.c_str(); }
    // Length in UTF-16 code units.
    std::size_t length() const;
    // UTF-16 code unit at index; raises NSRangeException out of range.
    unichar characterAtIndex(std::size_t index) const;
    // The text as UTF-16 code units.
    std::u16string utf16() const;

    bool isEqualToString(const NSString* other) const;
    bool isEqualToString(const std::shared_ptr<NSString>& other) const { return isEqualToString(other.get()); }

    std::string className() const override { return "NSString"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

    // True for well-formed UTF-8.
    static bool isValidUTF8(const char* bytes, std::size_t length);


protected:
    bool equals(const NSObject& other) const override;
    // Mutable subclasses call this after every change of text_.
    void textChanged();
    std::string text_;

private:
    mutable std::atomic<std::size_t> hash_{0};
    mutable std::atomic<std::size_t> length_{SIZE_MAX};
};

using NSStringRef = std::shared_ptr<NSString>;

// Short form for text constants: NSStr("Result").
inline std::shared_ptr<NSString> NSStr(std::string_view utf8) { return NSString::stringWithText(std::string(utf8)); }
