/*
 * Turns the text or bytes of a strings table, entries such as "key" = "value"; with comments
 * between them, into a dictionary. dictionaryWithStringsFileData works out the form of the bytes,
 * hands property lists to the property list reader and decodes the rest to text. That text goes to
 * propertyListFromStringsFileFormat, which runs a StringsParser over it once from front to back. A
 * failure at any stage gives null and an error, and entries read before it are dropped.
 */
#include "Foundation/NSString+StringsFileFormat.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "NSTextCoding.h"

namespace {

std::shared_ptr<NSError> stringsError(const std::string& detail) {
    return NSDataFormatError(NSPropertyListReadCorruptError, false, detail);
}

class StringsParser {
public:
    // The parser keeps only a view, so the text must outlive it.
    explicit StringsParser(std::string_view text) : s_(text) {}

    bool parse(NSDictionary::Storage& table) {
        for (;;) {
            if (!skipBlank()) return false;
            // The end of the text is accepted here, between entries, and nowhere else. Text that
            // holds nothing but blanks and comments gives an empty table.
            if (p_ >= s_.size()) return true;
            std::string key, value;
            if (!token(key)) return false;
            if (!skipBlank()) return false;
            // A key followed straight by a semicolon stands for itself: "OK"; maps OK to OK.
            if (p_ < s_.size() && s_[p_] == ';') {
                ++p_;
                value = key;
            } else {
                if (p_ >= s_.size() || s_[p_] != '=') return fail("expected '=' or ';' after the key");
                ++p_;
                if (!skipBlank() || !token(value) || !skipBlank()) return false;
                if (p_ >= s_.size() || s_[p_] != ';') return fail("expected ';' after the value");
                ++p_;
            }
            // insert_or_assign lets a later entry replace an earlier one with the same key.
            table.insert_or_assign(NSString::stringWithText(std::move(key)),
                                   NSString::stringWithText(std::move(value)));
        }
    }

    // Filled by fail, so it has meaning only after parse has returned false.
    std::string error;

private:
    // Returns false so that callers can write return fail(...). The line number is one more than
    // the newlines before p_: an unterminated comment is reported where it starts, an unterminated
    // string where the text ends.
    bool fail(const std::string& message) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < p_ && i < s_.size(); ++i) line += s_[i] == '\n';
        error = message + " on line " + std::to_string(line);
        return false;
    }

    // White space and comments.
    bool skipBlank() {
        while (p_ < s_.size()) {
            char c = s_[p_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++p_;
            } else if (s_.substr(p_, 2) == "/*") {
                std::size_t end = s_.find("*/", p_ + 2);
                if (end == std::string_view::npos) return fail("unterminated comment");
                p_ = end + 2;
            } else if (s_.substr(p_, 2) == "//") {
                std::size_t end = s_.find('\n', p_);
                // A comment on the last line may end with the text instead of a newline.
                p_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    // Up to four hexadecimal digits after \U.
    uint32_t unicodeEscape() {
        uint32_t v = 0;
        // Stops early at the first character that is no hexadecimal digit: \U41 followed by a
        // space gives 0x41, the letter A. With no digit at all the value is 0.
        for (int i = 0; i < 4 && p_ < s_.size() && NSTextCoding::hexDigitValue(s_[p_]) >= 0; ++i) {
            v = v * 16 + static_cast<uint32_t>(NSTextCoding::hexDigitValue(s_[p_++]));
        }
        return v;
    }

    // Reads one key or value, quoted or bare, at p_. Blanks must have been skipped already, and
    // out must come in empty, because quoted text is appended to it.
    bool token(std::string& out) {
        if (p_ >= s_.size()) return fail("unexpected end of text");
        if (s_[p_] != '"') {
            std::size_t begin = p_;
            while (p_ < s_.size() && isWordChar(s_[p_])) ++p_;
            if (p_ == begin) return fail("unexpected character '" + std::string(1, s_[p_]) + "'");
            out.assign(s_.substr(begin, p_ - begin));
            return true;
        }
        ++p_;
        while (p_ < s_.size()) {
            char c = s_[p_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as an unterminated
            // string.
            if (p_ >= s_.size()) break;
            char e = s_[p_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'U':
                case 'u': {
                    uint32_t c1 = unicodeEscape();
                    // A high surrogate is joined with a low one escaped right after it:
                    // \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (c1 >= 0xD800 && c1 <= 0xDBFF && s_.substr(p_, 2).size() == 2 && s_[p_] == '\\' &&
                        (s_[p_ + 1] == 'U' || s_[p_ + 1] == 'u')) {
                        std::size_t save = p_;
                        p_ += 2;
                        uint32_t c2 = unicodeEscape();
                        if (c2 >= 0xDC00 && c2 <= 0xDFFF) {
                            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                        } else {
                            // The second escape is no low surrogate, so the position goes back and
                            // the main loop decodes it by itself.
                            p_ = save;
                        }
                    }
                    NSTextCoding::appendUTF8(out, c1);  // a lone surrogate becomes U+FFFD
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        uint32_t v = static_cast<uint32_t>(e - '0');
                        // Takes up to two more octal digits: \101 gives 1 * 64 + 0 * 8 + 1 = 65,
                        // the letter A. The value is used as a code point, not as a raw byte.
                        for (int i = 0; i < 2 && p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '7'; ++i)
                            v = v * 8 + static_cast<uint32_t>(s_[p_++] - '0');
                        NSTextCoding::appendUTF8(out, v);
                    } else {
                        out += e;  // \" \\ \' and any other character stand for themselves
                    }
                    break;
            }
        }
        return fail("unterminated string");
    }

    std::string_view s_;
    std::size_t p_ = 0;
};

}  // namespace

std::shared_ptr<NSDictionary> propertyListFromStringsFileFormat(const NSString& text, std::shared_ptr<NSError>* error) {
    StringsParser parser(text.text());
    NSDictionary::Storage table;
    if (!parser.parse(table)) {
        NSSetError(error, stringsError("Strings table: " + parser.error));
        return nullptr;
    }
    return std::make_shared<NSDictionary>(std::move(table));
}

std::shared_ptr<NSDictionary> dictionaryWithStringsFileData(const std::shared_ptr<NSData>& data,
                                                            std::shared_ptr<NSError>* error) {
    // The checks that follow run from the most certain sign to the least: a UTF-16 byte-order
    // mark, then the marks of a property list, then plain UTF-8 text.
    if (!data) {
        NSSetError(error, stringsError("Strings table: no data"));
        return nullptr;
    }
    const uint8_t* b = data->bytes();
    const std::size_t n = data->length();
    std::shared_ptr<NSString> text;
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        if (n % 2) {
            NSSetError(error, stringsError("Strings table: UTF-16 text with an odd number of bytes"));
            return nullptr;
        }
        bool little = b[0] == 0xFF;
        std::u16string units;
        units.reserve(n / 2);
        // Starts after the two bytes of the mark. In little-endian order the bytes 41 00 give the
        // unit 0x0041, in big-endian order 00 41 do.
        for (std::size_t i = 2; i + 1 < n; i += 2) {
            units.push_back(static_cast<char16_t>(little ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1])));
        }
        text = NSString::stringWithCharacters(units.data(), units.size());
    } else {
        std::string_view bytes(reinterpret_cast<const char*>(b), n);
        // Shortens only the local view; the property list reader below still receives the data
        // whole.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        std::size_t first = bytes.find_first_not_of(" \t\r\n");
        // No strings table can begin with '<', which is neither blank, quote nor word character,
        // so that sign settles the matter for XML.
        bool plist = bytes.substr(0, 6) == "bplist" || (first != std::string_view::npos && bytes[first] == '<');
        if (plist) {
            std::shared_ptr<NSError> plistError;
            id list =
                NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, &plistError);
            auto dict = as<NSDictionary>(list);
            // Two different failures end here: a list that was read but is no dictionary gets an
            // error of its own, and one that could not be read passes on the reader's error.
            if (!dict)
                NSSetError(error,
                           list ? stringsError("Strings table: the property list is not a dictionary") : plistError);
            return dict;
        }
        text = NSString::stringWithUTF8Bytes(bytes.data(), bytes.size());
        if (!text) {
            NSSetError(error, stringsError("Strings table: text is neither UTF-8 nor UTF-16 with a byte-order mark"));
            return nullptr;
        }
    }
    return propertyListFromStringsFileFormat(*text, error);
}
