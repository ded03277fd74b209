/*
 * Parses XML property list text into Foundation objects by recursive descent over one string view.
 * A single position, p_, moves forward through the text: skipMisc passes what carries no data,
 * startTag opens an element, value builds its object, calling itself for the contents of arrays
 * and dictionaries, and text or endTag consumes the closing tag. A null id or a false result means
 * failure and is passed straight up to read, while the first message recorded is the one readXML
 * hands back.
 */
#include "NSPropertyListInternal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "NSTextCoding.h"

namespace NSPropertyListInternal {
namespace {

// The XML reader: the property-list vocabulary of XML, with entities,
// comments, CDATA sections and a document type line.
class XMLReader {
public:
    // The options are compared as whole values, not tested as bits: a value other than
    // NSPropertyListImmutable makes the containers mutable, and strings and data are mutable for
    // NSPropertyListMutableContainersAndLeaves alone.
    XMLReader(std::string_view text, NSPropertyListReadOptions options)
        : s_(text),
          mutableContainers_(options != NSPropertyListImmutable),
          mutableLeaves_(options == NSPropertyListMutableContainersAndLeaves) {}

    // Accepts the root value either inside a plist element or bare, as in "<dict/>". White space,
    // comments and the like may stand before and after it.
    id read() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        if (!skipMisc()) return nullptr;
        std::string name;
        bool empty;
        if (!startTag(name, empty)) return nullptr;
        id result;
        if (name == "plist") {
            if (empty) return fail("empty plist element");
            if (!skipMisc()) return nullptr;
            // Without this check startTag would refuse the closing tag with the vaguer "expected
            // an element".
            if (startsWith("</")) return fail("empty plist element");
            if (!startTag(name, empty)) return nullptr;
            result = value(name, empty, 0);
            // A plist holds exactly one value: a second one fails here, since endTag finds its
            // start tag in place of "</plist>".
            if (!result || !skipMisc() || !endTag("plist")) return nullptr;
        } else {
            result = value(name, empty, 0);
            if (!result) return nullptr;
        }
        if (!skipMisc()) return nullptr;
        if (p_ != s_.size()) return fail("unexpected content after the property list");
        return result;
    }

    // Message of the first failure; stays empty when the parse succeeds.
    std::string error;

private:
    // Keeps the first message, so a later one cannot hide the cause. The offset is p_ at the time
    // of the failure, counted in the UTF-8 text, which for UTF-16 input differs from the offset in
    // the original data.
    id fail(const std::string& message) {
        if (error.empty()) error = message + " at byte " + std::to_string(p_);
        return nullptr;
    }
    bool failed(const std::string& message) {
        fail(message);
        return false;
    }

    // Relies on p_ never passing the end of s_, where substr would throw. Close to the end substr
    // gives a shorter view, which simply compares unequal.
    bool startsWith(std::string_view text) const { return s_.substr(p_, text.size()) == text; }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ':';
    }
    void skipSpace() {
        while (p_ < s_.size() && isSpace(s_[p_])) ++p_;
    }

    bool skipPast(std::string_view terminator, const char* what) {
        std::size_t end = s_.find(terminator, p_);
        // p_ has not moved yet, so the reported offset lies near the start of the open construct
        // and not at the end of the text.
        if (end == std::string_view::npos) return failed(std::string("unterminated ") + what);
        p_ = end + terminator.size();
        return true;
    }

    // White space, comments, processing instructions and the document type.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                // The opener is stepped over before the search; otherwise "<!-->" would count as a
                // closed comment, its own dashes serving as the terminator.
                p_ += 4;
                if (!skipPast("-->", "comment")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>", "processing instruction")) return false;
            } else if (startsWith("<!DOCTYPE")) {
                // A '>' ends the declaration when it is outside quotes and square brackets. In
                // "<!DOCTYPE plist [<!ELEMENT a (b)>]>" the first '>' comes with brackets at 1 and
                // is passed over, the second with brackets at 0 and ends it.
                int brackets = 0;
                char quote = 0;
                for (p_ += 9;; ++p_) {
                    if (p_ >= s_.size()) return failed("unterminated document type");
                    char c = s_[p_];
                    if (quote) {
                        if (c == quote) quote = 0;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '[') {
                        ++brackets;
                    } else if (c == ']') {
                        --brackets;
                    } else if (c == '>' && brackets <= 0) {
                        // break skips the loop's own increment, so the '>' is consumed here. It
                        // leaves the inner loop alone; the outer one goes on to look for more to
                        // skip.
                        ++p_;
                        break;
                    }
                }
            } else {
                return true;
            }
        }
    }

    // "<name attributes>" or "<name/>".
    bool startTag(std::string& name, bool& empty) {
        // On success p_ is left behind the closing '>', with empty telling the caller whether
        // contents and an end tag follow. Attributes are passed over without being parsed or kept.
        if (!startsWith("<") || startsWith("</")) return failed("expected an element");
        std::size_t begin = ++p_;
        while (p_ < s_.size() && isNameChar(s_[p_])) ++p_;
        if (p_ == begin) return failed("expected an element name");
        name.assign(s_.substr(begin, p_ - begin));
        empty = false;
        while (p_ < s_.size()) {
            char c = s_[p_];
            if (c == '>') {
                ++p_;
                return true;
            }
            if (c == '/' && startsWith("/>")) {
                p_ += 2;
                empty = true;
                return true;
            }
            // A quoted value is jumped over whole, so that a '>' or "/>" inside it does not end
            // the tag.
            if (c == '"' || c == '\'') {
                std::size_t end = s_.find(c, p_ + 1);
                if (end == std::string_view::npos) break;
                p_ = end + 1;
                continue;
            }
            if (c == '<') return failed("malformed tag");
            ++p_;
        }
        return failed("unterminated tag");
    }

    // The name must be followed by optional white space and '>', so "</dictionary>" does not pass
    // for "</dict>": after the matching four letters comes 'i'.
    bool endTag(std::string_view name) {
        if (!startsWith("</") || s_.substr(p_ + 2, name.size()) != name)
            return failed("expected </" + std::string(name) + ">");
        p_ += 2 + name.size();
        skipSpace();
        if (!startsWith(">")) return failed("expected </" + std::string(name) + ">");
        ++p_;
        return true;
    }

    // Expects p_ on the '&', appends the decoded character as UTF-8 and leaves p_ behind the ';'.
    bool entity(std::string& out) {
        std::size_t end = s_.find(';', p_);
        // The distance limit leaves room for 11 characters between '&' and ';', enough for
        // "#x10FFFF", and keeps a stray '&' from pairing with a ';' much further on.
        if (end == std::string_view::npos || end - p_ > 12) return failed("malformed entity");
        std::string_view name = s_.substr(p_ + 1, end - p_ - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t c = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
            // from_chars stops quietly at the first character that is no digit, so ptr must have
            // reached the end. Surrogates are refused because they are not characters by
            // themselves. "&#x41;" gives the digits "41", c = 65 and so 'A'.
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || c > 0x10FFFF ||
                (c >= 0xD800 && c <= 0xDFFF)) {
                return failed("bad character reference");
            }
            NSTextCoding::appendUTF8(out, c);
        } else {
            return failed("unknown entity");
        }
        p_ = end + 1;
        return true;
    }

    // Character data up to </name>, with entities, comments and CDATA sections.
    bool text(std::string_view name, std::string& out) {
        for (;;) {
            // Plain text is copied in runs up to the next '<' or '&', the two characters that need
            // a decision.
            std::size_t next = s_.find_first_of("<&", p_);
            if (next == std::string_view::npos) return failed("unterminated <" + std::string(name) + ">");
            out.append(s_.substr(p_, next - p_));
            p_ = next;
            if (s_[p_] == '&') {
                if (!entity(out)) return false;
            } else if (startsWith("</")) {
                // endTag checks the name as well, so a closing tag of another element is an error.
                // On success the whole element has been consumed.
                return endTag(name);
            } else if (startsWith("<!--")) {
                p_ += 4;
                if (!skipPast("-->", "comment")) return false;
            } else if (startsWith("<![CDATA[")) {
                // CDATA goes in as it stands: "&amp;" inside it stays five characters.
                std::size_t end = s_.find("]]>", p_ + 9);
                if (end == std::string_view::npos) return failed("unterminated CDATA section");
                out.append(s_.substr(p_ + 9, end - p_ - 9));
                p_ = end + 3;
            } else {
                return failed("unexpected element inside <" + std::string(name) + ">");
            }
        }
    }

    // The result is a view into the argument's characters, so the string behind it must outlive
    // it.
    static std::string_view trimmed(std::string_view t) {
        while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
        while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
        return t;
    }

    // Takes an optional sign, then decimal digits or hexadecimal ones after 0x. "-0x10" gives -16.
    id integer(std::string_view t) {
        t = trimmed(t);
        bool negative = false;
        // The sign is taken off by hand because from_chars accepts none for an unsigned type. A
        // second sign therefore fails below.
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
            negative = t[0] == '-';
            t.remove_prefix(1);
        }
        int base = 10;
        // A bare "0x" is too short for this branch; it is read as decimal, stops at the 'x' and is
        // refused.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
        // Empty text, trailing characters and magnitudes above 2^64 - 1 all end here.
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return fail("bad <integer>");
        if (negative) {
            // Exactly 2^63 is allowed, as it is the magnitude of the smallest signed value. The
            // negation is done unsigned, where it wraps without undefined behaviour: for 5 it
            // gives 2^64 - 5, which converts to -5.
            if (magnitude > uint64_t{1} << 63) return fail("<integer> out of range");
            return NSNumber::numberWithLongLong(static_cast<long long>(0 - magnitude));
        }
        // Values from 2^63 up do not fit a signed 64-bit number and are kept as unsigned ones.
        if (magnitude > static_cast<uint64_t>(INT64_MAX)) return NSNumber::numberWithUnsignedLongLong(magnitude);
        return NSNumber::numberWithLongLong(static_cast<long long>(magnitude));
    }

    id real(std::string_view t) {
        t = trimmed(t);
        std::string lower(t);
        for (char& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        // The words for NaN and infinity are matched here, in either case, because the number
        // check below insists on a digit or a point.
        if (lower == "nan") return NSNumber::numberWithDouble(std::numeric_limits<double>::quiet_NaN());
        if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
            return NSNumber::numberWithDouble(std::numeric_limits<double>::infinity());
        }
        if (lower == "-inf" || lower == "-infinity")
            return NSNumber::numberWithDouble(-std::numeric_limits<double>::infinity());
        bool negative = false;
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
            negative = t[0] == '-';
            t.remove_prefix(1);
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
        // The test of the first character keeps out what from_chars would take by itself, such as
        // "inf" behind a second sign. t.empty() has to come before t[0] is looked at.
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() ||
            !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) {
            return fail("bad <real>");
        }
        // The sign is applied last, so "-0.0" keeps its negative zero.
        return NSNumber::numberWithDouble(negative ? -d : d);
    }

    // Builds the object of an element whose start tag has just been read, and consumes its end tag
    // unless empty says there is none. depth is 0 for the root and grows by one for each container
    // around the element.
    id value(const std::string& name, bool empty, int depth) {
        // Bounds the recursion, and with it the stack that hostile or broken nesting could use.
        // Simple values do not recurse and are not checked.
        if ((name == "dict" || name == "array") && depth > kMaxDepth) return fail("property list nested too deeply");
        if (name == "dict") {
            NSDictionary::Storage entries;
            if (!empty) {
                for (;;) {
                    if (!skipMisc()) return nullptr;
                    if (startsWith("</")) {
                        if (!endTag("dict")) return nullptr;
                        break;
                    }
                    std::string tag;
                    bool tagEmpty;
                    if (!startTag(tag, tagEmpty)) return nullptr;
                    if (tag != "key") return fail("expected <key> in <dict>");
                    std::string key;
                    // "<key/>" is accepted as the empty key. Otherwise text also consumes
                    // "</key>".
                    if (!tagEmpty && !text("key", key)) return nullptr;
                    if (!NSString::isValidUTF8(key.data(), key.size())) return fail("key is not UTF-8");
                    if (!skipMisc()) return nullptr;
                    // Gives a clearer message than startTag would for a dictionary that ends after
                    // a key.
                    if (startsWith("</")) return fail("<key> without a value");
                    if (!startTag(tag, tagEmpty)) return nullptr;
                    id item = value(tag, tagEmpty, depth + 1);
                    if (!item) return nullptr;
                    // A repeated key replaces the earlier value, so the last one in the text wins.
                    entries.insert_or_assign(NSString::stringWithText(std::move(key)), std::move(item));
                }
            }
            // An empty dictionary is still an object, which keeps it distinct from the null that
            // means failure.
            if (mutableContainers_) return std::make_shared<NSMutableDictionary>(std::move(entries));
            return std::make_shared<NSDictionary>(std::move(entries));
        }
        if (name == "array") {
            std::vector<id> items;
            if (!empty) {
                for (;;) {
                    if (!skipMisc()) return nullptr;
                    if (startsWith("</")) {
                        if (!endTag("array")) return nullptr;
                        break;
                    }
                    std::string tag;
                    bool tagEmpty;
                    if (!startTag(tag, tagEmpty)) return nullptr;
                    id item = value(tag, tagEmpty, depth + 1);
                    if (!item) return nullptr;
                    items.push_back(std::move(item));
                }
            }
            if (mutableContainers_) return std::make_shared<NSMutableArray>(std::move(items));
            return std::make_shared<NSArray>(std::move(items));
        }
        if (name == "true" || name == "false") {
            if (!empty) {
                std::string content;
                // "<true></true>" is as good as "<true/>", and so is one with white space or
                // comments inside; other text is refused.
                if (!text(name, content)) return nullptr;
                if (!trimmed(content).empty()) return fail("<" + name + "> with content");
            }
            return NSNumber::numberWithBool(name == "true");
        }
        std::string content;
        // The content is read before the name is checked, so an unknown element with a child is
        // reported by text as an unexpected element. An empty tag leaves content empty, which is
        // fine for a string but fails as an integer or a real.
        if (!empty && !text(name, content)) return nullptr;
        if (name == "string") {
            if (!NSString::isValidUTF8(content.data(), content.size())) return fail("string is not UTF-8");
            if (mutableLeaves_) return std::make_shared<NSMutableString>(std::move(content));
            return NSString::stringWithText(std::move(content));
        }
        if (name == "integer") return integer(content);
        if (name == "real") return real(content);
        if (name == "date") {
            NSTimeInterval interval;
            if (!parseXMLDate(trimmed(content), interval)) return fail("bad <date>");
            return NSDate::dateWithTimeIntervalSinceReferenceDate(interval);
        }
        if (name == "data") {
            std::vector<uint8_t> bytes;
            // The content is passed on untrimmed, including the line breaks and tabs that the XML
            // writer puts between the lines.
            if (!base64Decode(content, bytes)) return fail("bad base-64 in <data>");
            if (mutableLeaves_) return std::make_shared<NSMutableData>(std::move(bytes));
            return std::make_shared<NSData>(std::move(bytes));
        }
        return fail("unknown element <" + name + ">");
    }

    // Not owned: the caller's text must stay alive while the reader runs.
    std::string_view s_;
    // Byte offset of the next unread character, at most s_.size().
    std::size_t p_ = 0;
    bool mutableContainers_, mutableLeaves_;
};

}  // namespace

// error is overwritten in either case and is empty after a successful read.
id readXML(std::string_view text, NSPropertyListReadOptions options, std::string& error) {
    XMLReader reader(text, options);
    id result = reader.read();
    error = reader.error;
    return result;
}

}  // namespace NSPropertyListInternal
