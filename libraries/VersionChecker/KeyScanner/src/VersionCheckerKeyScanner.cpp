#include "VersionChecker/VersionCheckerKeyScanner.h"

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/NSString.h"

namespace {

// The platform's white space and newline set: the ASCII ones, NEL, no-break space and the
// Unicode space separators and line and paragraph separators.
bool isSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at text[i]; its length, 0 when the bytes are no valid sequence.
std::size_t decodeAt(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    return length;
}

std::string_view trimmed(std::string_view text) {
    // Leading: decode forwards.
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t c = 0;
        const std::size_t length = decodeAt(text, start, c);
        if (length == 0 || !isSpace(c)) break;
        start += length;
    }
    // Trailing: step back to the start of the last sequence (at most four bytes).
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;
        while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
        char32_t c = 0;
        if (decodeAt(text, begin, c) != end - begin || !isSpace(c)) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::optional<unsigned> hexValue(std::string_view digits) {
    unsigned value = 0;
    for (char d : digits) {
        value <<= 4;
        if (d >= '0' && d <= '9')
            value |= static_cast<unsigned>(d - '0');
        else if (d >= 'a' && d <= 'f')
            value |= static_cast<unsigned>(d - 'a' + 10);
        else if (d >= 'A' && d <= 'F')
            value |= static_cast<unsigned>(d - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The "\uXXXX" escape at text[i] (text[i] is the backslash), when its four digits are hexadecimal.
std::optional<unsigned> unicodeEscapeAt(std::string_view text, std::size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
    return hexValue(text.substr(i + 2, 4));
}

std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {  // a backslash last stays as it is
            out += c;
            ++i;
            continue;
        }
        const char next = text[i + 1];
        const char* simple = nullptr;
        switch (next) {
            case '"':
                simple = "\"";
                break;
            case '\\':
                simple = "\\";
                break;
            case '/':
                simple = "/";
                break;
            case 'b':
                simple = "\b";
                break;
            case 'f':
                simple = "\f";
                break;
            case 'n':
                simple = "\n";
                break;
            case 'r':
                simple = "\r";
                break;
            case 't':
                simple = "\t";
                break;
            default:
                break;
        }
        if (simple) {
            out += simple;
            i += 2;
            continue;
        }
        const auto unit = unicodeEscapeAt(text, i);
        if (!unit) {  // another escape, or \u cut short or with other digits: left as it stands
            out += c;
            ++i;
            continue;
        }
        i += 6;
        char32_t code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The platform's strings are UTF-16, where an escaped pair makes one character.
            const auto low = unicodeEscapeAt(text, i);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                i += 6;
            } else {
                code = 0xFFFD;  // half a pair: UTF-8 text cannot hold it
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        appendUTF8(out, code);
    }
    return out;
}

std::string_view withoutQuotesAtEnds(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

}  // namespace

std::shared_ptr<NSString> VersionCheckerScanJSONValue(std::string_view key, std::string_view json) {
    const std::string quotedKey = "\"" + std::string(key) + "\"";
    const std::size_t keyAt = json.find(quotedKey);
    if (keyAt == std::string_view::npos) return nullptr;
    const std::size_t colon = json.find(':', keyAt + quotedKey.size());
    if (colon == std::string_view::npos) return nullptr;
    std::size_t comma = json.find(',', colon + 1);
    if (comma == std::string_view::npos) return nullptr;
    std::string_view value = trimmed(json.substr(colon + 1, comma - colon - 1));
    // A lone quote both starts and ends the value: it is not open.
    while (!value.empty() && value.front() == '"' && value.size() > 1 && value.back() != '"') {
        const std::size_t further = json.find(',', comma + 1);
        if (further == std::string_view::npos) break;
        comma = further;
        value = trimmed(json.substr(colon + 1, comma - colon - 1));
    }
    const std::string text = unescaped(withoutQuotesAtEnds(value));
    return NSString::stringWithUTF8Bytes(text.data(), text.size());
}
