#include "UIRunnerJSON.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

constexpr int kMaxDepth = 256;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::shared_ptr<NSDictionary> readObjectDocument(std::string& error) {
        skipSpace();
        id value;
        if (peek() != '{')
            fail("a JSON object must start with \"{\"");
        else
            value = readValue(0);
        if (value) {
            skipSpace();
            if (pos_ != text_.size()) {
                fail("text after the object");
                value = nullptr;
            }
        }
        if (!value) {
            error = message_ + " at offset " + std::to_string(failedAt_);
            return nullptr;
        }
        return std::dynamic_pointer_cast<NSDictionary>(value);
    }

private:
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    id fail(const std::string& message) {
        if (message_.empty()) {
            message_ = message;
            failedAt_ = pos_;
        }
        return nullptr;
    }
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    id readValue(int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply");
        skipSpace();
        switch (peek()) {
            case '{':
                return readObject(depth);
            case '[':
                return readArray(depth);
            case '"': {
                std::string text;
                if (!readString(text)) return nullptr;
                auto string = NSString::stringWithUTF8Bytes(text.data(), text.size());
                return string ? id(string) : fail("a string is not valid UTF-8");
            }
            case 't':
                return literal("true") ? id(NSNumber::numberWithBool(true)) : fail("unknown word");
            case 'f':
                return literal("false") ? id(NSNumber::numberWithBool(false)) : fail("unknown word");
            case 'n':
                return literal("null") ? id(NSNull::null()) : fail("unknown word");
            default:
                return readNumber();
        }
    }

    id readObject(int depth) {
        ++pos_;
        auto dictionary = NSMutableDictionary::dictionary();
        skipSpace();
        if (peek() == '}') {
            ++pos_;
            return dictionary;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') return fail("an object's key must be a string");
            std::string key;
            if (!readString(key)) return nullptr;
            auto keyString = NSString::stringWithUTF8Bytes(key.data(), key.size());
            if (!keyString) return fail("a key is not valid UTF-8");
            skipSpace();
            if (peek() != ':') return fail("\":\" expected after a key");
            ++pos_;
            const id value = readValue(depth + 1);
            if (!value) return nullptr;
            dictionary->setObjectForKey(value, keyString);
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return dictionary;
            }
            return fail("\",\" or \"}\" expected in an object");
        }
    }

    id readArray(int depth) {
        ++pos_;
        std::vector<id> items;
        skipSpace();
        if (peek() == ']') {
            ++pos_;
            return NSArray::arrayWithObjects({});
        }
        for (;;) {
            const id value = readValue(depth + 1);
            if (!value) return nullptr;
            items.push_back(value);
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return NSArray::arrayWithObjects(std::move(items));
            }
            return fail("\",\" or \"]\" expected in an array");
        }
    }

    bool readHex4(unsigned& out) {
        if (pos_ + 4 > text_.size()) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    static void appendUTF8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool readString(std::string& out) {
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string"), false;
            ++pos_;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char escape = peek();
            ++pos_;
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out += escape;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!readHex4(code)) return fail("\\u needs four hexadecimal digits"), false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        unsigned low = 0;
                        if (!literal("\\u") || !readHex4(low) || low < 0xDC00 || low >= 0xE000)
                            return fail("a lone surrogate in a string"), false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        return fail("a lone surrogate in a string"), false;
                    }
                    appendUTF8(out, code);
                    break;
                }
                default:
                    return fail("unknown escape in a string"), false;
            }
        }
        return fail("a string is not closed"), false;
    }

    id readNumber() {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (peek() >= '0' && peek() <= '9') ++pos_;
            return pos_ > from;
        };
        if (peek() == '0')
            ++pos_;
        else if (!digits())
            return fail(pos_ < text_.size() ? "unexpected character" : "unexpected end of text");
        bool integral = true;
        if (peek() == '.') {
            ++pos_;
            integral = false;
            if (!digits()) return fail("digits expected after \".\"");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            integral = false;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!digits()) return fail("digits expected in an exponent");
        }
        const std::string number(text_.substr(start, pos_ - start));
        errno = 0;
        if (integral) {
            const long value = std::strtol(number.c_str(), nullptr, 10);
            if (errno == 0) return NSNumber::numberWithLong(value);
            errno = 0;
        }
        const double value = std::strtod(number.c_str(), nullptr);
        if (errno != 0 || !std::isfinite(value)) return fail("a number out of range");
        return NSNumber::numberWithDouble(value);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string message_;
    std::size_t failedAt_ = 0;
};

}  // namespace

std::shared_ptr<NSDictionary> UIRunnerReadJSONObject(std::string_view text, std::string& error) {
    return Reader(text).readObjectDocument(error);
}
