// Immutable Unicode text. The text is kept as UTF-8; lengths, indexes and
// ranges are counted in UTF-16 code units, as the platform counts them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Foundation/NSFormatArg.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

using unichar = char16_t;

class NSURLAllowedCharacters;

// Options of comparisons and searches; combine with |.
using NSStringCompareOptions = unsigned long;
enum : NSStringCompareOptions {
    NSCaseInsensitiveSearch = 1,
    // Compare UTF-16 code units as they are, without canonical equivalence.
    NSLiteralSearch = 2,
    NSBackwardsSearch = 4,
    NSAnchoredSearch = 8,
    // Runs of decimal digits compare by their value ("1.10" after "1.9").
    NSNumericSearch = 64,
    NSDiacriticInsensitiveSearch = 128,
};

using NSStringEncoding = unsigned long;
enum : NSStringEncoding {
    NSASCIIStringEncoding = 1,
    NSUTF8StringEncoding = 4,
    NSISOLatin1StringEncoding = 5,
};

using NSStringEnumerationOptions = unsigned long;
enum : NSStringEnumerationOptions {
    NSStringEnumerationByComposedCharacterSequences = 2,
    NSStringEnumerationReverse = 1UL << 8,
    NSStringEnumerationSubstringNotRequired = 1UL << 9,
};

class NSString : public NSObject {
public:
    // Takes UTF-8 text as it stands; use stringWithUTF8String for unchecked input.
    explicit NSString(std::string utf8 = {});

    // The shared empty string.
    static std::shared_ptr<NSString> string();
    static std::shared_ptr<NSString> stringWithText(std::string utf8);
    // nil for a null pointer or bytes that are not valid UTF-8.
    [[nodiscard]] static std::shared_ptr<NSString> stringWithUTF8String(const char* utf8);
    [[nodiscard]] static std::shared_ptr<NSString> stringWithUTF8Bytes(const char* bytes, std::size_t length);
    static std::shared_ptr<NSString> stringWithCharacters(const unichar* characters, std::size_t length);
    // Bytes in the given encoding; nil when they are not valid in it (or the
    // encoding is not one of ASCII, UTF-8 and ISO Latin 1).
    [[nodiscard]] static std::shared_ptr<NSString> stringWithBytes(const void* bytes, std::size_t length,
                                                                   NSStringEncoding encoding);
    [[nodiscard]] static std::shared_ptr<NSString> stringWithData(const std::shared_ptr<NSData>& data,
                                                                  NSStringEncoding encoding);

    // printf formats plus %@ (an object's description, "(null)" for nil), %S
    // (a NUL-terminated UTF-16 or wide string) and positional "%1$@". Arguments
    // are taken by type: a number given for %@ or %s prints as a number, text
    // given for a number conversion prints as 0, a missing argument as nil or 0.
    template <class... Args>
    static std::shared_ptr<NSString> stringWithFormat(std::string_view format, const Args&... args) {
        const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
        return stringWithText(NSFormatText(format, list, sizeof...(Args)));
    }

    const std::string& text() const { return text_; }
    const char* UTF8String() const { return text_.c_str(); }
    // Length in UTF-16 code units.
    std::size_t length() const;
    // UTF-16 code unit at index; raises NSRangeException out of range.
    unichar characterAtIndex(std::size_t index) const;
    // The text as UTF-16 code units.
    std::u16string utf16() const;

    std::shared_ptr<NSString> copy() const;
    std::shared_ptr<NSMutableString> mutableCopy() const;

    // Encoded bytes; nil when a character has no form in the encoding.
    [[nodiscard]] std::shared_ptr<NSData> dataUsingEncoding(NSStringEncoding encoding) const;

    // Comparison. Without options: canonically equivalent texts are the same and
    // otherwise UTF-16 code units decide, so upper case sorts before lower case.
    bool isEqualToString(const NSString* other) const;
    bool isEqualToString(const std::shared_ptr<NSString>& other) const { return isEqualToString(other.get()); }
    NSComparisonResult compare(std::string_view other, NSStringCompareOptions options = 0) const;
    NSComparisonResult caseInsensitiveCompare(std::string_view other) const;
    // Collation of the current locale, ignoring case.
    NSComparisonResult localizedCaseInsensitiveCompare(std::string_view other) const;
    // Literal tests.
    bool hasPrefix(std::string_view prefix) const;
    bool hasSuffix(std::string_view suffix) const;

    // Searching. Ranges are in UTF-16 units; {NSNotFound, 0} when absent (also
    // for an empty search text). A search range past the end raises NSRangeException.
    NSRange rangeOfString(std::string_view search, NSStringCompareOptions options = 0) const;
    NSRange rangeOfString(std::string_view search, NSStringCompareOptions options, NSRange searchRange) const;
    bool containsString(std::string_view search) const;
    NSRange rangeOfCharacterFromSet(const NSCharacterSet& set, NSStringCompareOptions options = 0) const;

    // Substrings by UTF-16 index; out of range raises NSRangeException. A cut
    // through a surrogate pair leaves U+FFFD for the half.
    std::shared_ptr<NSString> substringFromIndex(std::size_t index) const;
    std::shared_ptr<NSString> substringToIndex(std::size_t index) const;
    std::shared_ptr<NSString> substringWithRange(NSRange range) const;

    // New strings.
    std::shared_ptr<NSString> stringByAppendingString(std::string_view other) const;
    std::shared_ptr<NSString> stringByReplacingOccurrencesOfString(std::string_view target,
                                                                   std::string_view replacement,
                                                                   NSStringCompareOptions options = 0) const;
    std::shared_ptr<NSString> stringByReplacingOccurrencesOfString(std::string_view target,
                                                                   std::string_view replacement,
                                                                   NSStringCompareOptions options,
                                                                   NSRange searchRange) const;
    std::shared_ptr<NSString> stringByReplacingCharactersInRange(NSRange range, std::string_view replacement) const;
    std::shared_ptr<NSString> stringByTrimmingCharactersInSet(const NSCharacterSet& set) const;
    // Unicode case mapping, independent of the locale ("å" -> "Å", "ß" -> "SS").
    std::shared_ptr<NSString> uppercaseString() const;
    std::shared_ptr<NSString> lowercaseString() const;

    // Arrays of NSString. An empty separator gives the whole string.
    std::shared_ptr<NSArray> componentsSeparatedByString(std::string_view separator) const;
    std::shared_ptr<NSArray> componentsSeparatedByCharactersInSet(const NSCharacterSet& set) const;

    // Numbers from the front of the text, after white space and line breaks:
    // an optional sign and decimal digits (a fraction and exponent for the
    // floating ones); 0 when there is none; out of range saturates.
    int intValue() const;
    long integerValue() const;
    long long longLongValue() const;
    double doubleValue() const;
    float floatValue() const;
    // After white space, an optional sign and leading zeros: YES for "Y", "y",
    // "T", "t" or a digit 1-9; anything else, or nothing, is NO.
    bool boolValue() const;

    // Composed character sequences (user-perceived characters, grapheme clusters).
    // Raises NSRangeException for an index at or past the end.
    NSRange rangeOfComposedCharacterSequenceAtIndex(std::size_t index) const;
    // Calls block for each composed character sequence in range (reverse order
    // with NSStringEnumerationReverse) until it sets stop. The substring is nil
    // with NSStringEnumerationSubstringNotRequired. Only composed character
    // sequences are supported as units; others raise NSInvalidArgumentException.
    using NSStringEnumerationBlock = std::function<void(const std::shared_ptr<NSString>& substring,
                                                        NSRange substringRange, NSRange enclosingRange, bool& stop)>;
    void enumerateSubstringsInRange(NSRange range, NSStringEnumerationOptions options,
                                    const NSStringEnumerationBlock& block) const;

    // Paths, "/" separated.
    std::shared_ptr<NSString> lastPathComponent() const;
    std::shared_ptr<NSString> pathExtension() const;
    std::shared_ptr<NSArray> pathComponents() const;
    std::shared_ptr<NSString> stringByAppendingPathComponent(std::string_view component) const;
    std::shared_ptr<NSString> stringByDeletingLastPathComponent() const;
    std::shared_ptr<NSString> stringByDeletingPathExtension() const;
    // nil when there is no last component to extend or the extension holds "/".
    [[nodiscard]] std::shared_ptr<NSString> stringByAppendingPathExtension(std::string_view extension) const;
    // The home folder ($HOME) at the start becomes "~".
    std::shared_ptr<NSString> stringByAbbreviatingWithTildeInPath() const;
    // A leading "~" or "~user" becomes that home folder.
    std::shared_ptr<NSString> stringByExpandingTildeInPath() const;
    // Expands the tilde, removes empty and "." components and the trailing "/",
    // and in absolute paths resolves ".." against the preceding component.
    std::shared_ptr<NSString> stringByStandardizingPath() const;

    // Percent escaping. Every character outside the URL-legal set (ASCII letters,
    // digits and "-._~!*'();:@&=+$,/?%#[]") is written as "%XX" per byte of its
    // form in the encoding (upper-case hex). nil when the encoding cannot hold a
    // character.
    [[nodiscard]] std::shared_ptr<NSString> stringByAddingPercentEscapesUsingEncoding(NSStringEncoding encoding) const;
    // The same, but charactersToLeaveUnescaped are never escaped and
    // legalCharactersToBeEscaped are escaped as well.
    [[nodiscard]] std::shared_ptr<NSString> stringByAddingPercentEscapes(
        std::string_view charactersToLeaveUnescaped, std::string_view legalCharactersToBeEscaped,
        NSStringEncoding encoding = NSUTF8StringEncoding) const;
    // Undoes "%XX" escapes; nil when a "%" is not followed by two hex digits or
    // the bytes are not valid in the encoding. "+" stays "+".
    [[nodiscard]] std::shared_ptr<NSString> stringByReplacingPercentEscapesUsingEncoding(
        NSStringEncoding encoding) const;
    [[nodiscard]] std::shared_ptr<NSString> stringByRemovingPercentEncoding() const;
    // The UTF-8 form with every byte outside `allowed` written "%XX" (upper-case
    // hex); see NSURLCharacters.h for the sets. Never nil.
    std::shared_ptr<NSString> stringByAddingPercentEncodingWithAllowedCharacters(
        const NSURLAllowedCharacters& allowed) const;

    std::string className() const override { return "NSString"; }
    NSValueKind valueKind() const noexcept final { return NSValueKind::String; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

    // True for well-formed UTF-8.
    static bool isValidUTF8(const char* bytes, std::size_t length);

protected:
    bool equals(const NSObject& other) const override;
    // The text with every occurrence of target in range replaced; *count
    // receives the number of replacements.
    std::string replacingOccurrences(std::string_view target, std::string_view replacement,
                                     NSStringCompareOptions options, NSRange searchRange, std::size_t* count) const;
    // Raises NSRangeException unless range lies within the text.
    void checkRange(NSRange range, const char* method) const;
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
