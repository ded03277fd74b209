/*
 * Writes a tree of Foundation objects as XML property list text. value picks the element by the
 * object's kind; array and dictionary call it again for their items, one level deeper, and
 * everything is appended to one output string. The first object that cannot be written sets error
 * and stops the walk, with false returned all the way up. error and walk_ are shared by the whole
 * walk, so writeXML makes a new writer for each call.
 */
#include "NSPropertyListInternal.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "NSCLocale.h"

namespace NSPropertyListInternal {
namespace {

// The XML writer: one element a line, tab-indented, dictionary keys in UTF-16 order.
class XMLWriter {
public:
    // Replaces what out held. After a failure out contains the text written so far, so it must not
    // be used when the result is false.
    bool write(const id& root, std::string& out) {
        // No document type line: the reader needs none and skips one when it is there.
        out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\">\n";
        if (!value(root, 0, out)) return false;
        out += "</plist>\n";
        return true;
    }
    std::string error;

private:
    static void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level), '\t'); }

    // Works byte by byte on UTF-8: the bytes of a multi-byte character are all 0x80 or above and
    // cannot match a case. Quotes may stay as they are because the text goes between tags and not
    // into attributes. "a<b" becomes "a&lt;b".
    static void escaped(std::string& out, const std::string& text) {
        for (char c : text) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                default:
                    out += c;
                    break;
            }
        }
    }

    bool value(const id& object, int level, std::string& out) {
        // A null object is treated as Other, so it ends in the error below instead of being
        // dereferenced. The casts in the cases rely on valueKind telling the object's real class.
        switch (object ? object->valueKind() : NSValueKind::Other) {
            case NSValueKind::String:
                indent(out, level);
                out += "<string>";
                escaped(out, static_cast<const NSString&>(*object).text());
                out += "</string>\n";
                return true;
            case NSValueKind::Number:
                number(static_cast<const NSNumber&>(*object), level, out);
                return true;
            case NSValueKind::Date:
                return date(static_cast<const NSDate&>(*object), level, out);
            case NSValueKind::Data:
                data(static_cast<const NSData&>(*object), level, out);
                return true;
            case NSValueKind::Array:
                return array(static_cast<const NSArray&>(*object), level, out);
            case NSValueKind::Dictionary:
                return dictionary(static_cast<const NSDictionary&>(*object), level, out);
            case NSValueKind::Set:
            case NSValueKind::Null:
            case NSValueKind::UID:
            case NSValueKind::Other:
                break;
        }
        error = unsupported(object.get());
        return false;
    }

    static void number(const NSNumber& number, int level, std::string& out) {
        indent(out, level);
        // Asked first so that a boolean becomes "<true/>" or "<false/>" and not an integer.
        if (number.isBool()) {
            out += number.boolValue() ? "<true/>\n" : "<false/>\n";
        } else if (number.isFloatingPoint()) {
            double d = number.doubleValue();
            char buffer[64];
            // snprintf takes its decimal separator from the locale, and a comma would be refused
            // by the reader. The scope has to be in place before the number is formatted.
            NSCLocaleScope cLocale;
            // The words for NaN and infinity are ones the reader accepts. For the rest, 17
            // significant digits are enough to read back the same double: 0.1 is written as
            // 0.10000000000000001.
            if (std::isnan(d))
                std::snprintf(buffer, sizeof buffer, "nan");
            else if (std::isinf(d))
                std::snprintf(buffer, sizeof buffer, "%s", d > 0 ? "+infinity" : "-infinity");
            else
                std::snprintf(buffer, sizeof buffer, "%.17g", d);
            out += "<real>";
            out += buffer;
            out += "</real>\n";
        } else if (number.isUnsigned()) {
            // Read as unsigned, since a value above INT64_MAX would not fit the signed call used
            // below.
            out += "<integer>" + std::to_string(number.unsignedLongLongValue()) + "</integer>\n";
        } else {
            out += "<integer>" + std::to_string(number.longLongValue()) + "</integer>\n";
        }
    }

    bool date(const NSDate& date, int level, std::string& out) {
        std::string text;
        // The text is made before anything is appended, so a date out of range leaves no
        // half-written element.
        if (!formatXMLDate(date.timeIntervalSinceReferenceDate(), text)) {
            error = "date outside the years 1 to 9999 cannot be written as XML";
            return false;
        }
        indent(out, level);
        out += "<date>" + text + "</date>\n";
        return true;
    }

    static void data(const NSData& data, int level, std::string& out) {
        indent(out, level);
        out += "<data>\n";
        std::string encoded = base64Encode(data.bytes(), data.length());
        // Lines hold 76 characters, and append cuts the last one short by itself: 100 encoded
        // characters give lines of 76 and 24. Empty data skips the loop and leaves just the two
        // tags.
        for (std::size_t at = 0; at < encoded.size(); at += 76) {
            indent(out, level);
            out.append(encoded, at, 76);
            out += '\n';
        }
        indent(out, level);
        out += "</data>\n";
    }

    bool array(const NSArray& array, int level, std::string& out) {
        // enter may refuse the container and give the reason in error. A successful enter is
        // matched by leave once the items are written; when an item fails, leave is skipped, which
        // does no harm because the whole write ends there.
        if (!walk_.enter(&array, level, error)) return false;
        indent(out, level);
        if (array.count() == 0) {
            out += "<array/>\n";
        } else {
            out += "<array>\n";
            for (std::size_t i = 0, n = array.count(); i < n; ++i) {
                if (!value(array.objectAtIndex(i), level + 1, out)) return false;
            }
            indent(out, level);
            out += "</array>\n";
        }
        walk_.leave(&array);
        return true;
    }

    bool dictionary(const NSDictionary& dict, int level, std::string& out) {
        if (!walk_.enter(&dict, level, error)) return false;
        auto entries = sortedEntries(dict, error);
        // sortedEntries reports failure through error alone, as an empty result is also what an
        // empty dictionary gives. The test holds because error is still empty whenever the walk
        // gets this far.
        if (!error.empty()) return false;
        indent(out, level);
        if (entries.empty()) {
            out += "<dict/>\n";
        } else {
            out += "<dict>\n";
            // Key and value are siblings at the same level, with the key directly before its
            // value, the order the reader expects.
            for (auto& [key, item] : entries) {
                indent(out, level + 1);
                out += "<key>";
                escaped(out, key->text());
                out += "</key>\n";
                if (!value(item, level + 1, out)) return false;
            }
            indent(out, level);
            out += "</dict>\n";
        }
        walk_.leave(&dict);
        return true;
    }

    // Shared by all nested arrays and dictionaries of one write.
    Walk walk_;
};

}  // namespace

// error is set on success too, and is then empty.
bool writeXML(const id& root, std::string& out, std::string& error) {
    XMLWriter writer;
    const bool written = writer.write(root, out);
    error = writer.error;
    return written;
}

}  // namespace NSPropertyListInternal
