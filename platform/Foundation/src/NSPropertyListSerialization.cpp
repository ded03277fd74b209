#include "Foundation/NSPropertyListSerialization.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListUID.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "NSTextCoding.h"

std::shared_ptr<NSString> NSPropertyListUID::description() const {
    return NSStr("<CF$UID " + std::to_string(value_) + ">");
}

namespace {

// Deeper trees are refused on reading and writing, so that recursion stays bounded.
constexpr int kMaxDepth = 512;

std::shared_ptr<NSError> readError(const std::string& detail) {
    return NSDataFormatError(NSPropertyListReadCorruptError, false, detail);
}
std::shared_ptr<NSError> writeError(const std::string& detail) {
    return NSDataFormatError(NSPropertyListWriteInvalidError, true, detail);
}

// ---------------------------------------------------------------------------
// Calendar arithmetic for XML dates (proleptic Gregorian, GMT).

long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

// "2015-03-07T14:05:09Z"; false for dates outside the years 1 to 9999.
bool formatXMLDate(NSTimeInterval sinceReferenceDate, std::string& out) {
    double unix = std::floor(sinceReferenceDate + NSTimeIntervalSince1970);
    if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0) return false;
    long long total = static_cast<long long>(unix);
    long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    long long secs = total - days * 86400;
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, secs / 3600, secs / 60 % 60,
                  secs % 60);
    out = buffer;
    return true;
}

bool parseXMLDate(std::string_view text, NSTimeInterval& out) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return false;
    }
    auto number = [&](std::size_t at, std::size_t len, unsigned& value) {
        value = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return true;
    };
    unsigned year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
    long long days = daysFromCivil(year, month, day);
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    if (m != month || d != day) return false;  // 31 April and the like
    double unix = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    out = unix - NSTimeIntervalSince1970;
    return true;
}

// ---------------------------------------------------------------------------
// Base-64 for XML data.

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const uint8_t* bytes, std::size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < length; i += 3) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i + 1 == length) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == length) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// White space is skipped; padding is optional; anything else is an error.
bool base64Decode(std::string_view text, std::vector<uint8_t>& out) {
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    std::size_t symbols = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding) return false;  // data after the padding
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            return false;
        ++symbols;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return symbols % 4 != 1;
}

// ---------------------------------------------------------------------------
// Shared by both writers.

// Keys in UTF-16 order, so that output does not depend on hashing.
std::vector<std::pair<std::shared_ptr<NSString>, id>> sortedEntries(const NSDictionary& dict, std::string& error) {
    std::vector<std::pair<std::shared_ptr<NSString>, id>> entries;
    entries.reserve(dict.count());
    dict.enumerateKeysAndObjects([&](const id& key, const id& object, bool& stop) {
        auto text = as<NSString>(key);
        if (!text) {
            error = "dictionary keys must be strings, not " + (key ? key->className() : std::string("nil"));
            stop = true;
            return;
        }
        entries.emplace_back(text, object);
    });
    std::vector<std::pair<std::u16string, std::size_t>> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(entries[i].first->utf16(), i);
    std::sort(order.begin(), order.end());
    std::vector<std::pair<std::shared_ptr<NSString>, id>> sorted;
    sorted.reserve(entries.size());
    for (auto& [key, index] : order) sorted.push_back(entries[index]);
    return sorted;
}

std::string unsupported(const id& object) {
    return "property lists cannot contain objects of type '" + (object ? object->className() : std::string("nil")) +
           "'";
}

// Guards against cycles and excessive depth while a writer walks the tree.
class Walk {
public:
    bool enter(const NSObject* container, int depth, std::string& error) {
        if (depth > kMaxDepth) {
            error = "property list nested too deeply";
            return false;
        }
        if (!active_.insert(container).second) {
            error = "property list contains a cycle";
            return false;
        }
        return true;
    }
    void leave(const NSObject* container) { active_.erase(container); }

private:
    std::unordered_set<const NSObject*> active_;
};

// ---------------------------------------------------------------------------
// XML writer.

class XMLWriter {
public:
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
        if (auto text = as<NSString>(object)) {
            indent(out, level);
            out += "<string>";
            escaped(out, text->text());
            out += "</string>\n";
            return true;
        }
        if (auto number = as<NSNumber>(object)) {
            indent(out, level);
            if (number->isBool()) {
                out += number->boolValue() ? "<true/>\n" : "<false/>\n";
            } else if (number->isFloatingPoint()) {
                double d = number->doubleValue();
                char buffer[64];
                if (std::isnan(d))
                    std::snprintf(buffer, sizeof buffer, "nan");
                else if (std::isinf(d))
                    std::snprintf(buffer, sizeof buffer, "%s", d > 0 ? "+infinity" : "-infinity");
                else
                    std::snprintf(buffer, sizeof buffer, "%.17g", d);
                out += "<real>";
                out += buffer;
                out += "</real>\n";
            } else if (number->isUnsigned()) {
                out += "<integer>" + std::to_string(number->unsignedLongLongValue()) + "</integer>\n";
            } else {
                out += "<integer>" + std::to_string(number->longLongValue()) + "</integer>\n";
            }
            return true;
        }
        if (auto date = as<NSDate>(object)) {
            std::string text;
            if (!formatXMLDate(date->timeIntervalSinceReferenceDate(), text)) {
                error = "date outside the years 1 to 9999 cannot be written as XML";
                return false;
            }
            indent(out, level);
            out += "<date>" + text + "</date>\n";
            return true;
        }
        if (auto data = as<NSData>(object)) {
            indent(out, level);
            out += "<data>\n";
            std::string encoded = base64Encode(data->bytes(), data->length());
            for (std::size_t at = 0; at < encoded.size(); at += 76) {
                indent(out, level);
                out.append(encoded, at, 76);
                out += '\n';
            }
            indent(out, level);
            out += "</data>\n";
            return true;
        }
        if (auto array = as<NSArray>(object)) {
            if (!walk_.enter(array.get(), level, error)) return false;
            indent(out, level);
            if (array->count() == 0) {
                out += "<array/>\n";
            } else {
                out += "<array>\n";
                for (std::size_t i = 0, n = array->count(); i < n; ++i) {
                    if (!value(array->objectAtIndex(i), level + 1, out)) return false;
                }
                indent(out, level);
                out += "</array>\n";
            }
            walk_.leave(array.get());
            return true;
        }
        if (auto dict = as<NSDictionary>(object)) {
            if (!walk_.enter(dict.get(), level, error)) return false;
            auto entries = sortedEntries(*dict, error);
            if (!error.empty()) return false;
            indent(out, level);
            if (entries.empty()) {
                out += "<dict/>\n";
            } else {
                out += "<dict>\n";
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
            walk_.leave(dict.get());
            return true;
        }
        error = unsupported(object);
        return false;
    }

    Walk walk_;
};

// ---------------------------------------------------------------------------
// Binary writer: "bplist00", the objects, the offset table, a 32-byte trailer.

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, unsigned size) {
    for (unsigned i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendInteger(std::vector<uint8_t>& out, uint64_t value) {
    if (value <= 0xFF) {
        out.push_back(0x10);
        appendBigEndian(out, value, 1);
    } else if (value <= 0xFFFF) {
        out.push_back(0x11);
        appendBigEndian(out, value, 2);
    } else if (value <= 0xFFFFFFFFu) {
        out.push_back(0x12);
        appendBigEndian(out, value, 4);
    } else {
        out.push_back(0x13);
        appendBigEndian(out, value, 8);
    }
}

void appendMarker(std::vector<uint8_t>& out, uint8_t kind, uint64_t count) {
    if (count < 15) {
        out.push_back(static_cast<uint8_t>((kind << 4) | count));
    } else {
        out.push_back(static_cast<uint8_t>((kind << 4) | 0x0F));
        appendInteger(out, count);
    }
}

unsigned bytesFor(uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

class BinaryWriter {
public:
    bool write(const id& root, std::vector<uint8_t>& out) {
        if (flatten(root, 0) == kFailed) return false;
        const uint64_t count = nodes_.size();
        const unsigned refSize = bytesFor(count - 1);
        out.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        std::vector<uint64_t> offsets;
        offsets.reserve(nodes_.size());
        for (const Node& node : nodes_) {
            offsets.push_back(out.size());
            if (node.kind == 0) {
                out.insert(out.end(), node.bytes.begin(), node.bytes.end());
            } else {
                uint64_t entries = node.kind == 0xD ? node.refs.size() / 2 : node.refs.size();
                appendMarker(out, node.kind, entries);
                for (uint64_t ref : node.refs) appendBigEndian(out, ref, refSize);
            }
        }
        const uint64_t tableOffset = out.size();
        const unsigned offsetSize = bytesFor(tableOffset);
        for (uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<uint8_t>(offsetSize));
        out.push_back(static_cast<uint8_t>(refSize));
        appendBigEndian(out, count, 8);
        appendBigEndian(out, 0, 8);  // the root is the first object
        appendBigEndian(out, tableOffset, 8);
        return true;
    }
    std::string error;

private:
    static constexpr uint64_t kFailed = UINT64_MAX;

    struct Node {
        uint8_t kind = 0;            // 0: a leaf with its bytes; 0xA: array; 0xD: dictionary
        std::vector<uint8_t> bytes;  // leaves
        std::vector<uint64_t> refs;  // containers: elements, or keys then values
    };

    // Equal leaves (by their encoding, so 1, 1.0 and true stay apart) are written once.
    uint64_t leaf(std::vector<uint8_t> bytes) {
        std::string key(bytes.begin(), bytes.end());
        auto found = leaves_.find(key);
        if (found != leaves_.end()) return found->second;
        uint64_t index = nodes_.size();
        nodes_.push_back(Node{0, std::move(bytes), {}});
        leaves_.emplace(std::move(key), index);
        return index;
    }

    uint64_t flatten(const id& object, int depth) {
        std::vector<uint8_t> bytes;
        if (auto text = as<NSString>(object)) {
            const std::string& utf8 = text->text();
            bool ascii =
                std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (ascii) {
                appendMarker(bytes, 0x5, utf8.size());
                bytes.insert(bytes.end(), utf8.begin(), utf8.end());
            } else {
                std::u16string units = text->utf16();
                appendMarker(bytes, 0x6, units.size());
                for (char16_t u : units) appendBigEndian(bytes, u, 2);
            }
            return leaf(std::move(bytes));
        }
        if (auto number = as<NSNumber>(object)) {
            if (number->isBool()) {
                bytes.push_back(number->boolValue() ? 0x09 : 0x08);
            } else if (number->kind() == NSNumber::Kind::Float) {
                float f = number->floatValue();
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                bytes.push_back(0x22);
                appendBigEndian(bytes, bits, 4);
            } else if (number->isFloatingPoint()) {
                double d = number->doubleValue();
                uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                bytes.push_back(0x23);
                appendBigEndian(bytes, bits, 8);
            } else if (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<uint64_t>(INT64_MAX)) {
                bytes.push_back(0x14);  // 128-bit: the high half is zero
                appendBigEndian(bytes, 0, 8);
                appendBigEndian(bytes, number->unsignedLongLongValue(), 8);
            } else {
                long long v = number->longLongValue();
                if (v < 0) {
                    bytes.push_back(0x13);
                    appendBigEndian(bytes, static_cast<uint64_t>(v), 8);
                } else {
                    appendInteger(bytes, static_cast<uint64_t>(v));
                }
            }
            return leaf(std::move(bytes));
        }
        if (auto date = as<NSDate>(object)) {
            double d = date->timeIntervalSinceReferenceDate();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            bytes.push_back(0x33);
            appendBigEndian(bytes, bits, 8);
            return leaf(std::move(bytes));
        }
        if (auto data = as<NSData>(object)) {
            appendMarker(bytes, 0x4, data->length());
            bytes.insert(bytes.end(), data->bytes(), data->bytes() + data->length());
            return leaf(std::move(bytes));
        }
        if (auto uid = as<NSPropertyListUID>(object)) {
            unsigned size = bytesFor(uid->value());
            bytes.push_back(static_cast<uint8_t>(0x80 | (size - 1)));
            appendBigEndian(bytes, uid->value(), size);
            return leaf(std::move(bytes));
        }
        if (auto array = as<NSArray>(object)) {
            if (!walk_.enter(array.get(), depth, error)) return kFailed;
            uint64_t index = nodes_.size();
            nodes_.push_back(Node{0xA, {}, {}});
            std::vector<uint64_t> refs;
            refs.reserve(array->count());
            for (std::size_t i = 0, n = array->count(); i < n; ++i) {
                uint64_t ref = flatten(array->objectAtIndex(i), depth + 1);
                if (ref == kFailed) return kFailed;
                refs.push_back(ref);
            }
            nodes_[index].refs = std::move(refs);
            walk_.leave(array.get());
            return index;
        }
        if (auto dict = as<NSDictionary>(object)) {
            if (!walk_.enter(dict.get(), depth, error)) return kFailed;
            auto entries = sortedEntries(*dict, error);
            if (!error.empty()) return kFailed;
            uint64_t index = nodes_.size();
            nodes_.push_back(Node{0xD, {}, {}});
            std::vector<uint64_t> keys, values;
            for (auto& [key, item] : entries) {
                uint64_t k = flatten(key, depth + 1);
                if (k == kFailed) return kFailed;
                keys.push_back(k);
            }
            for (auto& [key, item] : entries) {
                uint64_t v = flatten(item, depth + 1);
                if (v == kFailed) return kFailed;
                values.push_back(v);
            }
            keys.insert(keys.end(), values.begin(), values.end());
            nodes_[index].refs = std::move(keys);
            walk_.leave(dict.get());
            return index;
        }
        error = unsupported(object);
        return kFailed;
    }

    std::vector<Node> nodes_;
    std::unordered_map<std::string, uint64_t> leaves_;
    Walk walk_;
};

// ---------------------------------------------------------------------------
// Binary reader. Every offset, count and reference is checked against the
// file before it is used; references may not form cycles.

class BinaryReader {
public:
    BinaryReader(const uint8_t* bytes, std::size_t length, NSPropertyListReadOptions options)
        : d_(bytes),
          n_(length),
          mutableContainers_(options != NSPropertyListImmutable),
          mutableLeaves_(options == NSPropertyListMutableContainersAndLeaves) {}

    id read() {
        if (n_ < 8 + 1 + 1 + 32) return fail("binary property list too short");
        if (std::memcmp(d_, "bplist00", 8) != 0) return fail("unknown binary property list version");
        const std::size_t t = n_ - 32;
        offsetSize_ = d_[t + 6];
        refSize_ = d_[t + 7];
        count_ = bigEndian(t + 8, 8);
        const uint64_t top = bigEndian(t + 16, 8);
        table_ = bigEndian(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad trailer sizes");
        if (count_ < 1 || top >= count_) return fail("bad object count or top object");
        if (table_ < 9 || table_ > t) return fail("offset table outside the file");
        if ((t - table_) / offsetSize_ < count_) return fail("offset table too short for the object count");
        cache_.assign(count_, nullptr);
        active_.assign(count_, 0);
        budget_ = 2 * static_cast<uint64_t>(n_) + 65536;
        return object(top, 0);
    }

    std::string error;

private:
    id fail(const std::string& message) {
        if (error.empty()) error = message;
        return nullptr;
    }

    // Callers check that [pos, pos + size) lies inside the file.
    uint64_t bigEndian(std::size_t pos, unsigned size) const {
        uint64_t v = 0;
        for (unsigned i = 0; i < size; ++i) v = (v << 8) | d_[pos + i];
        return v;
    }

    // True when count items of unit bytes fit between pos and the offset table.
    bool fits(std::size_t pos, uint64_t count, uint64_t unit) const {
        return pos <= table_ && count <= (table_ - pos) / unit;
    }

    bool readCount(std::size_t& pos, uint8_t low, uint64_t& count) {
        if (low != 0x0F) {
            count = low;
            return true;
        }
        if (!fits(pos, 1, 1)) return false;
        uint8_t marker = d_[pos];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return false;
        unsigned size = 1u << (marker & 0x0F);
        if (!fits(pos + 1, size, 1)) return false;
        count = bigEndian(pos + 1, size);
        pos += 1 + size;
        return true;
    }

    id remember(uint64_t ref, id value, bool cacheable) {
        if (cacheable) cache_[ref] = value;
        return value;
    }

    // With mutable leaves, strings and data are made afresh for every reference,
    // like mutable containers; dictionary keys (asKey) stay immutable strings.
    id object(uint64_t ref, int depth, bool asKey = false) {
        if (!error.empty()) return nullptr;
        if (ref >= count_) return fail("object reference out of range");
        if (budget_ == 0) return fail("property list references too many objects");
        --budget_;
        if (cache_[ref]) return cache_[ref];
        if (active_[ref]) return fail("object refers to itself");
        const uint64_t offset = bigEndian(table_ + ref * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= table_) return fail("object offset out of range");
        std::size_t pos = static_cast<std::size_t>(offset);
        const uint8_t marker = d_[pos++];
        const uint8_t high = marker >> 4, low = marker & 0x0F;
        switch (high) {
            case 0x0:
                if (marker == 0x08 || marker == 0x09)
                    return remember(ref, NSNumber::numberWithBool(marker == 0x09), true);
                return fail("unsupported object kind");
            case 0x1: {
                if (low > 4) return fail("bad integer size");
                unsigned size = 1u << low;
                if (!fits(pos, size, 1)) return fail("integer runs past the objects");
                if (size == 16) {
                    uint64_t hi = bigEndian(pos, 8), lo = bigEndian(pos + 8, 8);
                    if (hi == 0) {
                        return remember(ref,
                                        lo > static_cast<uint64_t>(INT64_MAX)
                                            ? NSNumber::numberWithUnsignedLongLong(lo)
                                            : NSNumber::numberWithLongLong(static_cast<long long>(lo)),
                                        true);
                    }
                    if (hi == UINT64_MAX && (lo >> 63))
                        return remember(ref, NSNumber::numberWithLongLong(static_cast<long long>(lo)), true);
                    return fail("integer out of range");
                }
                uint64_t v = bigEndian(pos, size);
                return remember(ref, NSNumber::numberWithLongLong(static_cast<long long>(v)), true);
            }
            case 0x2: {
                if (low == 2 && fits(pos, 4, 1)) {
                    uint32_t bits = static_cast<uint32_t>(bigEndian(pos, 4));
                    float f;
                    std::memcpy(&f, &bits, sizeof f);
                    return remember(ref, NSNumber::numberWithFloat(f), true);
                }
                if (low == 3 && fits(pos, 8, 1)) {
                    uint64_t bits = bigEndian(pos, 8);
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    return remember(ref, NSNumber::numberWithDouble(d), true);
                }
                return fail("bad real");
            }
            case 0x3: {
                if (low != 3 || !fits(pos, 8, 1)) return fail("bad date");
                uint64_t bits = bigEndian(pos, 8);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                return remember(ref, NSDate::dateWithTimeIntervalSinceReferenceDate(d), true);
            }
            case 0x4: {
                uint64_t count;
                if (!readCount(pos, low, count) || !fits(pos, count, 1)) return fail("data runs past the objects");
                const uint8_t* p = d_ + pos;
                if (mutableLeaves_) return std::make_shared<NSMutableData>(p, static_cast<std::size_t>(count));
                return remember(ref, std::make_shared<NSData>(p, static_cast<std::size_t>(count)), true);
            }
            case 0x5: {
                uint64_t count;
                if (!readCount(pos, low, count) || !fits(pos, count, 1)) return fail("string runs past the objects");
                const char* p = reinterpret_cast<const char*>(d_ + pos);
                for (uint64_t i = 0; i < count; ++i) {
                    if (static_cast<unsigned char>(p[i]) >= 0x80) return fail("non-ASCII byte in an ASCII string");
                }
                return string(ref, std::string(p, static_cast<std::size_t>(count)), asKey);
            }
            case 0x6: {
                uint64_t count;
                if (!readCount(pos, low, count) || !fits(pos, count, 2)) return fail("string runs past the objects");
                std::u16string units(static_cast<std::size_t>(count), u'\0');
                for (std::size_t i = 0; i < units.size(); ++i)
                    units[i] = static_cast<char16_t>(bigEndian(pos + 2 * i, 2));
                return string(ref, NSTextCoding::utf8FromUTF16(units.data(), units.size()), asKey);
            }
            case 0x8: {
                unsigned size = low + 1u;
                if (size > 8 || !fits(pos, size, 1)) return fail("bad UID");
                return remember(ref, NSPropertyListUID::uidWithValue(bigEndian(pos, size)), true);
            }
            case 0xA:
            case 0xC:
            case 0xD: {
                uint64_t count;
                if (!readCount(pos, low, count)) return fail("bad container count");
                const uint64_t refs = high == 0xD ? 2 * count : count;
                if (count > (UINT64_MAX / 2) || !fits(pos, refs, refSize_))
                    return fail("container runs past the objects");
                if (depth > kMaxDepth) return fail("property list nested too deeply");
                return container(ref, high, pos, static_cast<std::size_t>(count), depth);
            }
            default:
                return fail("unsupported object kind");
        }
    }

    id string(uint64_t ref, std::string utf8, bool asKey) {
        if (mutableLeaves_ && !asKey) return std::make_shared<NSMutableString>(std::move(utf8));
        return remember(ref, NSString::stringWithText(std::move(utf8)), !mutableLeaves_);
    }

    id container(uint64_t ref, uint8_t kind, std::size_t pos, std::size_t count, int depth) {
        active_[ref] = 1;
        auto element = [&](std::size_t i, bool asKey = false) {
            return object(bigEndian(pos + i * refSize_, refSize_), depth + 1, asKey);
        };
        id result;
        if (kind == 0xA || kind == 0xC) {
            std::vector<id> items;
            items.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                id item = element(i);
                if (!item) return nullptr;
                items.push_back(std::move(item));
            }
            if (kind == 0xA) {
                result = mutableContainers_ ? std::make_shared<NSMutableArray>(std::move(items))
                                            : std::make_shared<NSArray>(std::move(items));
            } else {
                NSSet::Storage storage(items.begin(), items.end());
                result = mutableContainers_ ? std::make_shared<NSMutableSet>(std::move(storage))
                                            : std::make_shared<NSSet>(std::move(storage));
            }
        } else {
            NSDictionary::Storage storage;
            storage.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                id key = element(i, true);
                if (!key) return nullptr;
                if (!isKind<NSString>(key)) return fail("dictionary key is not a string");
                id value = element(count + i);
                if (!value) return nullptr;
                storage.insert_or_assign(std::move(key), std::move(value));
            }
            result = mutableContainers_ ? std::make_shared<NSMutableDictionary>(std::move(storage))
                                        : std::make_shared<NSDictionary>(std::move(storage));
        }
        active_[ref] = 0;
        // Mutable containers are made afresh for every reference, so that two
        // places in the tree never share one mutable object.
        return remember(ref, result, !mutableContainers_);
    }

    const uint8_t* d_;
    std::size_t n_;
    bool mutableContainers_, mutableLeaves_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, table_ = 0, budget_ = 0;
    std::vector<id> cache_;
    std::vector<uint8_t> active_;
};

// ---------------------------------------------------------------------------
// XML reader for the property-list vocabulary.

class XMLReader {
public:
    XMLReader(std::string_view text, NSPropertyListReadOptions options)
        : s_(text),
          mutableContainers_(options != NSPropertyListImmutable),
          mutableLeaves_(options == NSPropertyListMutableContainersAndLeaves) {}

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
            if (startsWith("</")) return fail("empty plist element");
            if (!startTag(name, empty)) return nullptr;
            result = value(name, empty, 0);
            if (!result || !skipMisc() || !endTag("plist")) return nullptr;
        } else {
            result = value(name, empty, 0);
            if (!result) return nullptr;
        }
        if (!skipMisc()) return nullptr;
        if (p_ != s_.size()) return fail("unexpected content after the property list");
        return result;
    }

    std::string error;

private:
    id fail(const std::string& message) {
        if (error.empty()) error = message + " at byte " + std::to_string(p_);
        return nullptr;
    }
    bool failed(const std::string& message) {
        fail(message);
        return false;
    }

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
        if (end == std::string_view::npos) return failed(std::string("unterminated ") + what);
        p_ = end + terminator.size();
        return true;
    }

    // White space, comments, processing instructions and the document type.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                p_ += 4;
                if (!skipPast("-->", "comment")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>", "processing instruction")) return false;
            } else if (startsWith("<!DOCTYPE")) {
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

    bool endTag(std::string_view name) {
        if (!startsWith("</") || s_.substr(p_ + 2, name.size()) != name)
            return failed("expected </" + std::string(name) + ">");
        p_ += 2 + name.size();
        skipSpace();
        if (!startsWith(">")) return failed("expected </" + std::string(name) + ">");
        ++p_;
        return true;
    }

    bool entity(std::string& out) {
        std::size_t end = s_.find(';', p_);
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
            std::size_t next = s_.find_first_of("<&", p_);
            if (next == std::string_view::npos) return failed("unterminated <" + std::string(name) + ">");
            out.append(s_.substr(p_, next - p_));
            p_ = next;
            if (s_[p_] == '&') {
                if (!entity(out)) return false;
            } else if (startsWith("</")) {
                return endTag(name);
            } else if (startsWith("<!--")) {
                p_ += 4;
                if (!skipPast("-->", "comment")) return false;
            } else if (startsWith("<![CDATA[")) {
                std::size_t end = s_.find("]]>", p_ + 9);
                if (end == std::string_view::npos) return failed("unterminated CDATA section");
                out.append(s_.substr(p_ + 9, end - p_ - 9));
                p_ = end + 3;
            } else {
                return failed("unexpected element inside <" + std::string(name) + ">");
            }
        }
    }

    static std::string_view trimmed(std::string_view t) {
        while (!t.empty() && isSpace(t.front())) t.remove_prefix(1);
        while (!t.empty() && isSpace(t.back())) t.remove_suffix(1);
        return t;
    }

    id integer(std::string_view t) {
        t = trimmed(t);
        bool negative = false;
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
            negative = t[0] == '-';
            t.remove_prefix(1);
        }
        int base = 10;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return fail("bad <integer>");
        if (negative) {
            if (magnitude > uint64_t{1} << 63) return fail("<integer> out of range");
            return NSNumber::numberWithLongLong(static_cast<long long>(0 - magnitude));
        }
        if (magnitude > static_cast<uint64_t>(INT64_MAX)) return NSNumber::numberWithUnsignedLongLong(magnitude);
        return NSNumber::numberWithLongLong(static_cast<long long>(magnitude));
    }

    id real(std::string_view t) {
        t = trimmed(t);
        std::string lower(t);
        for (char& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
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
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() ||
            !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) {
            return fail("bad <real>");
        }
        return NSNumber::numberWithDouble(negative ? -d : d);
    }

    id value(const std::string& name, bool empty, int depth) {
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
                    if (!tagEmpty && !text("key", key)) return nullptr;
                    if (!NSString::isValidUTF8(key.data(), key.size())) return fail("key is not UTF-8");
                    if (!skipMisc()) return nullptr;
                    if (startsWith("</")) return fail("<key> without a value");
                    if (!startTag(tag, tagEmpty)) return nullptr;
                    id item = value(tag, tagEmpty, depth + 1);
                    if (!item) return nullptr;
                    entries.insert_or_assign(NSString::stringWithText(std::move(key)), std::move(item));
                }
            }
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
                if (!text(name, content)) return nullptr;
                if (!trimmed(content).empty()) return fail("<" + name + "> with content");
            }
            return NSNumber::numberWithBool(name == "true");
        }
        std::string content;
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
            if (!base64Decode(content, bytes)) return fail("bad base-64 in <data>");
            if (mutableLeaves_) return std::make_shared<NSMutableData>(std::move(bytes));
            return std::make_shared<NSData>(std::move(bytes));
        }
        return fail("unknown element <" + name + ">");
    }

    std::string_view s_;
    std::size_t p_ = 0;
    bool mutableContainers_, mutableLeaves_;
};

// UTF-16 text with a byte-order mark, as UTF-8.
bool utf16ToUTF8(const uint8_t* bytes, std::size_t length, std::string& out) {
    if (length < 2 || length % 2) return false;
    bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
    std::u16string units;
    units.reserve(length / 2 - 1);
    for (std::size_t i = 2; i + 1 < length; i += 2) {
        units.push_back(
            static_cast<char16_t>(little ? (bytes[i] | (bytes[i + 1] << 8)) : ((bytes[i] << 8) | bytes[i + 1])));
    }
    out = NSTextCoding::utf8FromUTF16(units.data(), units.size());
    return true;
}

}  // namespace

std::shared_ptr<NSData> NSPropertyListSerialization::dataWithPropertyList(const id& plist, NSPropertyListFormat format,
                                                                          NSPropertyListWriteOptions,
                                                                          std::shared_ptr<NSError>* error) {
    if (!plist) {
        NSSetError(error, writeError("property list is nil"));
        return nullptr;
    }
    if (format == NSPropertyListXMLFormat_v1_0) {
        XMLWriter writer;
        std::string out;
        if (!writer.write(plist, out)) {
            NSSetError(error, writeError("Property list invalid for format: 100 (" + writer.error + ")"));
            return nullptr;
        }
        return NSData::dataWithString(out);
    }
    if (format == NSPropertyListBinaryFormat_v1_0) {
        BinaryWriter writer;
        std::vector<uint8_t> out;
        if (!writer.write(plist, out)) {
            NSSetError(error, writeError("Property list invalid for format: 200 (" + writer.error + ")"));
            return nullptr;
        }
        return std::make_shared<NSData>(std::move(out));
    }
    NSSetError(error, writeError("Property list format " + std::to_string(static_cast<unsigned long>(format)) +
                                 " cannot be written"));
    return nullptr;
}

id NSPropertyListSerialization::propertyListWithData(const std::shared_ptr<NSData>& data,
                                                     NSPropertyListReadOptions options, NSPropertyListFormat* format,
                                                     std::shared_ptr<NSError>* error) {
    auto failure = [&](const std::string& detail) -> id {
        NSSetError(error, readError(detail));
        return nullptr;
    };
    if (!data || data->length() == 0) return failure("Cannot parse a NULL or zero-length data");
    const uint8_t* bytes = data->bytes();
    const std::size_t length = data->length();
    if (length >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
        BinaryReader reader(bytes, length, options);
        id result = reader.read();
        if (!result) return failure("Binary property list: " + reader.error);
        if (format) *format = NSPropertyListBinaryFormat_v1_0;
        return result;
    }
    std::string converted;
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    if (length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        if (!utf16ToUTF8(bytes, length, converted)) return failure("UTF-16 text with an odd number of bytes");
        text = converted;
    }
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (text.substr(0, 3) == "\xEF\xBB\xBF") first = text.find_first_not_of(" \t\r\n", 3);
    if (first == std::string_view::npos || text[first] != '<') return failure("Not an XML or binary property list");
    XMLReader reader(text, options);
    id result = reader.read();
    if (!result) return failure("XML property list: " + reader.error);
    if (format) *format = NSPropertyListXMLFormat_v1_0;
    return result;
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const id& plist, NSPropertyListFormat format) {
    return dataWithPropertyList(plist, format, 0, nullptr) != nullptr;
}
