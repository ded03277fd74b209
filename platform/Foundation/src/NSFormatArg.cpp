/*
 * Expands a printf-like format, with %@ for objects, into UTF-8 text from an array of typed
 * arguments. NSFormatText() copies plain text through, parses each % sequence into a Spec and
 * takes the arguments it calls for, in turn or by position; the conversion letter then picks
 * formatInteger(), appendPrintf() or textOf() with appendPadded(). Each argument carries its own
 * type, so one that does not match its conversion is converted or reads as zero. Numbers go to
 * snprintf through a rebuilt spec, while text is cut and padded here, counted in UTF-16 units.
 */
#include "Foundation/NSFormatArg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "NSCLocale.h"
#include "NSTextCoding.h"

namespace {

// Widths and precisions beyond this are cut to it: a format cannot ask for
// gigabytes of padding.
constexpr int kMaxField = 1 << 20;

// Decides how many bits of an integer are kept. Long, LongLong, Size and Double all keep 64, and
// Long also makes %c take a whole code point.
enum class Length { None, Char, Short, Long, LongLong, Size, Double };

struct Spec {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = -1;
    // -1 means not given, which differs from 0: %f gets C's six decimals and %.0f none.
    int precision = -1;
    Length length = Length::None;
    char conversion = 0;
};

using NSTextCoding::appendUTF8;

std::string fromWide(const wchar_t* s) {
    std::string out;
    // wchar_t holds a whole code point on Linux, so each element converts by itself with no
    // surrogate pairs to join.
    for (; *s; ++s) appendUTF8(out, static_cast<char32_t>(*s));
    return out;
}

// Keeps at most max UTF-16 units, never splitting a character.
std::string_view truncatedToUnits(std::string_view utf8, std::size_t max) {
    std::size_t units = 0, i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte of well-formed UTF-8 gives the character's length in bytes.
        std::size_t bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Four-byte characters need a surrogate pair in UTF-16. With max 2, a letter followed by
        // such a character keeps just the letter, as 1 + 2 exceeds 2.
        std::size_t need = bytes == 4 ? 2 : 1;
        if (units + need > max) break;
        units += need;
        // The minimum keeps i within the text if its last character is cut short.
        i = std::min(utf8.size(), i + bytes);
    }
    return utf8.substr(0, i);
}

// Precision cuts first, then width pads: width 5 and precision 2 turn abc into three spaces and
// ab. Padding is made of spaces even when the zero flag is set.
void appendPadded(std::string& out, std::string_view text, const Spec& spec) {
    if (spec.precision >= 0) text = truncatedToUnits(text, static_cast<std::size_t>(spec.precision));
    // The length in UTF-16 units only matters against a width (a walk over every byte).
    const std::size_t units = spec.width > 0 ? NSTextCoding::utf16Length(text) : 0;
    std::size_t pad = spec.width > 0 && static_cast<std::size_t>(spec.width) > units ? spec.width - units : 0;
    if (!spec.left) out.append(pad, ' ');
    out.append(text);
    if (spec.left) out.append(pad, ' ');
}

// The text form of an argument given for %@, %s or %S.
std::string textOf(const NSFormatArg& arg) {
    char buf[64];
    switch (arg.type()) {
        case NSFormatArg::Type::None:
        case NSFormatArg::Type::Object: {
            const NSObject* object = arg.object();
            return object ? object->descriptionText() : "(null)";
        }
        case NSFormatArg::Type::Text:
            return NSTextCoding::wellFormedUTF8(arg.text());
        case NSFormatArg::Type::UTF16: {
            const char16_t* units = arg.utf16();
            return NSTextCoding::utf8FromUTF16(units, std::char_traits<char16_t>::length(units));
        }
        case NSFormatArg::Type::Wide:
            return fromWide(arg.wide());
        case NSFormatArg::Type::Signed:
            return std::to_string(arg.signedValue());
        case NSFormatArg::Type::Unsigned:
            return std::to_string(arg.unsignedValue());
        case NSFormatArg::Type::Floating: {
            NSCLocaleScope cLocale;
            // Sixteen digits show 0.1 as 0.1, where seventeen would show 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.16g", arg.doubleValue());
            return buf;
        }
        case NSFormatArg::Type::Pointer:
            std::snprintf(buf, sizeof buf, "0x%llx",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg.pointer())));
            return buf;
    }
    return {};
}

// An argument read as an integer; floating values truncate toward zero and
// saturate, anything that is not a number reads 0.
unsigned long long integerBits(const NSFormatArg& arg) {
    switch (arg.type()) {
        case NSFormatArg::Type::Signed:
            // A negative value keeps its two's complement bits, so -1 becomes all ones and
            // formatInteger() can cast it back.
            return static_cast<unsigned long long>(arg.signedValue());
        case NSFormatArg::Type::Unsigned:
            return arg.unsignedValue();
        case NSFormatArg::Type::Floating: {
            double d = arg.doubleValue();
            if (std::isnan(d)) return 0;
            // The literal rounds to 2^63, the first double above the range of long long. From
            // there on the cast below would be undefined, so 1e20 gives the largest long long
            // instead.
            if (d >= 9223372036854775807.0)
                return static_cast<unsigned long long>(std::numeric_limits<long long>::max());
            if (d <= -9223372036854775808.0)
                return static_cast<unsigned long long>(std::numeric_limits<long long>::min());
            return static_cast<unsigned long long>(static_cast<long long>(d));
        }
        case NSFormatArg::Type::Pointer:
            return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg.pointer()));
        default:
            return 0;
    }
}

// Objects, text and pointers read as 0.0, so %f never looks inside them.
double floatingValue(const NSFormatArg& arg) {
    switch (arg.type()) {
        case NSFormatArg::Type::Floating:
            return arg.doubleValue();
        case NSFormatArg::Type::Signed:
            return static_cast<double>(arg.signedValue());
        case NSFormatArg::Type::Unsigned:
            return static_cast<double>(arg.unsignedValue());
        default:
            return 0.0;
    }
}

// The C conversion spec for snprintf, with the value's size fixed to 64 bits.
std::string cSpec(const Spec& spec, const char* length, char conversion) {
    // Built from the parsed fields, not from the caller's text, so the length modifier fits the
    // value that is passed: %5.2hd becomes %5.2lld.
    std::string f = "%";
    if (spec.left) f += '-';
    if (spec.plus) f += '+';
    if (spec.space) f += ' ';
    if (spec.alternate) f += '#';
    if (spec.zero) f += '0';
    if (spec.width >= 0) f += std::to_string(spec.width);
    if (spec.precision >= 0) {
        f += '.';
        f += std::to_string(spec.precision);
    }
    f += length;
    f += conversion;
    return f;
}

// format must hold one conversion that suits T: ll for the two 64-bit integer types, no length
// modifier for double.
template <class T>
void appendPrintf(std::string& out, const std::string& format, T value) {
    NSCLocaleScope cLocale;  // stringWithFormat writes numbers alike under every locale
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0) return;
    // snprintf returns the length it needed without the terminator: 127 still fits in small, while
    // 128 calls for a second pass into 129 bytes.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

// The value is cut to the size the modifier names and then widened again, which gives C's results:
// 300 through %hhd writes 44, and -1 through %x writes ffffffff instead of sixteen digits.
void formatInteger(std::string& out, const Spec& spec, const NSFormatArg& arg) {
    unsigned long long bits = integerBits(arg);
    const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    if (isSigned) {
        long long v;
        switch (spec.length) {
            case Length::Char:
                v = static_cast<signed char>(bits);
                break;
            case Length::Short:
                v = static_cast<short>(bits);
                break;
            case Length::None:
                v = static_cast<int>(bits);
                break;
            default:
                v = static_cast<long long>(bits);
                break;
        }
        appendPrintf(out, cSpec(spec, "ll", spec.conversion), v);
    } else {
        unsigned long long v;
        switch (spec.length) {
            case Length::Char:
                v = static_cast<unsigned char>(bits);
                break;
            case Length::Short:
                v = static_cast<unsigned short>(bits);
                break;
            case Length::None:
                v = static_cast<unsigned int>(bits);
                break;
            default:
                v = bits;
                break;
        }
        appendPrintf(out, cSpec(spec, "ll", spec.conversion), v);
    }
}

// Reads a decimal field, cut to kMaxField.
int readNumber(std::string_view format, std::size_t& i) {
    long long value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Clamping at each digit prevents overflow while the whole run is still consumed: 9999999
        // gives 1048576 and moves i by seven.
        value = std::min<long long>(value * 10 + (format[i] - '0'), kMaxField);
        ++i;
    }
    return static_cast<int>(value);
}

}  // namespace

std::string NSFormatText(std::string_view format, const NSFormatArg* args, std::size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    std::size_t next = 0;  // the next sequential argument
    static const NSFormatArg missing;
    auto take = [&](std::size_t position) -> const NSFormatArg& {
        // Positions count from 1, and 0 asks for the next argument. A positional one does not
        // advance next, so "%2$@ %@" writes the second argument and then the first.
        std::size_t index = position ? position - 1 : next++;
        return index < count ? args[index] : missing;
    };
    auto takeInt = [&](std::size_t position) { return static_cast<long long>(integerBits(take(position))); };
    // The argument a "*" at `at` stands for: the next one, or the one "*n$" names
    // (at then moves to the "$").
    auto starArgument = [&](std::size_t& at) {
        // The digits are read through a copy, so at stays on the star unless a "$" follows them.
        // Either way it ends on the last character of the star field, and the caller steps past
        // that.
        std::size_t j = at + 1;
        int n = readNumber(format, j);
        std::size_t from = 0;
        if (j > at + 1 && j < format.size() && format[j] == '$') {
            from = static_cast<std::size_t>(n);
            at = j;
        }
        return takeInt(from);
    };

    std::size_t i = 0;
    while (i < format.size()) {
        std::size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        i = percent + 1;
        if (i >= format.size()) {
            // A lone percent sign at the end has nothing to convert and is kept as text.
            out.push_back('%');
            break;
        }
        if (format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        const std::size_t specStart = percent;
        Spec spec;
        // Positional argument: digits followed by "$".
        std::size_t position = 0;
        {
            // Looks ahead with j and moves i only once the "$" is found. In %2$@ the position is
            // 2; in %08d the digits are left to be read again as a flag and a width.
            std::size_t j = i;
            int n = readNumber(format, j);
            if (j > i && j < format.size() && format[j] == '$' && n > 0) {
                position = static_cast<std::size_t>(n);
                i = j + 1;
            }
        }
        // Flags and width, in any order ("%18#llx" is read like "%#18llx").
        bool widthSeen = false;
        // A zero counts as a flag until a width has been seen. An apostrophe is accepted and has
        // no effect.
        for (; i < format.size(); ++i) {
            char c = format[i];
            if (c == '-')
                spec.left = true;
            else if (c == '+')
                spec.plus = true;
            else if (c == ' ')
                spec.space = true;
            else if (c == '#')
                spec.alternate = true;
            else if (c == '\'') {
            } else if (c == '0' && !widthSeen)
                spec.zero = true;
            else if (c >= '0' && c <= '9') {
                spec.width = readNumber(format, i);
                widthSeen = true;
                // readNumber() stopped after the last digit, so this step back balances the loop's
                // own ++i.
                --i;
            } else if (c == '*') {
                // The width is taken before the value: %*d with 5 and 42 writes 42 in five
                // columns.
                long long w = starArgument(i);
                if (w < 0) {
                    // As in C, a negative width argument means left alignment with the width's
                    // absolute value.
                    spec.left = true;
                    // The smallest long long has no positive counterpart, so negating it would
                    // overflow.
                    w = w == std::numeric_limits<long long>::min() ? kMaxField : -w;
                }
                spec.width = static_cast<int>(std::min<long long>(w, kMaxField));
                widthSeen = true;
            } else {
                break;
            }
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                long long p = starArgument(i);
                ++i;
                // As in C, a negative precision argument counts as no precision at all.
                spec.precision = p < 0 ? -1 : static_cast<int>(std::min<long long>(p, kMaxField));
            } else {
                // Without digits this reads 0, so %.f means %.0f.
                spec.precision = readNumber(format, i);
            }
        }
        // Length modifiers.
        while (i < format.size()) {
            // Doubled letters arrive one at a time: a first h gives Short and a second one Char,
            // and likewise l and ll.
            char c = format[i];
            if (c == 'h')
                spec.length = spec.length == Length::Short ? Length::Char : Length::Short;
            else if (c == 'l')
                spec.length = spec.length == Length::Long ? Length::LongLong : Length::Long;
            else if (c == 'q' || c == 'j')
                spec.length = Length::LongLong;
            else if (c == 'z' || c == 't')
                spec.length = Length::Size;
            else if (c == 'L')
                spec.length = Length::Double;
            else
                break;
            ++i;
        }
        if (i >= format.size()) {
            // The format ended inside a sequence, so its text is written out unchanged from the
            // percent sign on.
            out.append(format.substr(specStart));
            break;
        }
        spec.conversion = format[i++];
        switch (spec.conversion) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                formatInteger(out, spec, take(position));
                break;
            case 'D':
            case 'U':
            case 'O':
                // %D, %U and %O are short for %ld, %lu and %lo. The sum moves the letter to lower
                // case, and Long keeps all 64 bits.
                spec.conversion = static_cast<char>(spec.conversion - 'A' + 'a');
                spec.length = Length::Long;
                formatInteger(out, spec, take(position));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                // The value is passed as a double whatever the modifier says, so L is dropped and
                // the length is empty.
                appendPrintf(out, cSpec(spec, "", spec.conversion), floatingValue(take(position)));
                break;
            case 'c': {
                const NSFormatArg& arg = take(position);
                std::string text;
                uint32_t c = static_cast<uint32_t>(integerBits(arg));
                // Without l just the low byte counts, and it is read as a code point: 0xE9 becomes
                // U+00E9, two bytes in UTF-8.
                appendUTF8(text, spec.length == Length::Long ? c : (c & 0xFF));
                // A precision would make appendPadded() cut text, and %.0c would lose its
                // character.
                spec.precision = -1;
                appendPadded(out, text, spec);
                break;
            }
            case 'C': {
                std::string text;
                // The mask keeps 16 bits, one UTF-16 unit: 0x10041 is read as 0x41, the letter A.
                appendUTF8(text, static_cast<uint32_t>(integerBits(take(position)) & 0xFFFF));
                spec.precision = -1;
                appendPadded(out, text, spec);
                break;
            }
            case '@':
            case 's':
            case 'S':
                // The three letters share one path because the argument's own type, not the
                // letter, decides how it is read.
                appendPadded(out, textOf(take(position)), spec);
                break;
            case 'p': {
                const NSFormatArg& arg = take(position);
                // An object prints its address; integerBits() would read it as 0.
                uintptr_t p = arg.type() == NSFormatArg::Type::Object ? reinterpret_cast<uintptr_t>(arg.object())
                                                                      : static_cast<uintptr_t>(integerBits(arg));
                char buf[32];
                std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(p));
                spec.precision = -1;
                appendPadded(out, buf, spec);
                break;
            }
            case 'n':
                // The argument is still used up, so the sequential ones after it stay in step.
                take(position);  // never writes anywhere
                break;
            default:
                // Not a conversion: the text stays as written.
                out.append(format.substr(specStart, i - specStart));
                break;
        }
    }
    return out;
}
