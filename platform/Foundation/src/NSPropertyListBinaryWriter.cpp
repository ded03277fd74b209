/*
 * Encodes a tree of property-list objects as a binary property list, in two passes. The first
 * flattens the tree into a list of nodes in which a node's index is its reference, merging equal
 * leaves on the way; the second writes the nodes, noting where each begins, and then the offset
 * table and trailer. The passes are separate because the width of a reference depends on the final
 * number of nodes. A container takes its index before its children, which puts the root at index
 * 0. The node list only grows, so a writer serves one tree.
 */
#include "NSPropertyListInternal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListUID.h"
#include "Foundation/NSString.h"

namespace NSPropertyListInternal {
namespace {

// The binary writer: "bplist00", the objects, the offset table, a 32-byte trailer.

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, unsigned size) {
    // Appends the low size bytes of value, highest first: 0x0102 with size 2 gives 01 02.
    for (unsigned i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Uses the shortest of the four widths; the low nibble of the marker is the base-two logarithm of
// the size. 200 becomes 10 C8 and 300 becomes 11 01 2C.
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

// Counts up to 14 sit in the low nibble; 15 there announces an integer with the real count. An
// array of 3 starts with A3, one of 20 with AF 10 14.
void appendMarker(std::vector<uint8_t>& out, uint8_t kind, uint64_t count) {
    if (count < 15) {
        out.push_back(static_cast<uint8_t>((kind << 4) | count));
    } else {
        out.push_back(static_cast<uint8_t>((kind << 4) | 0x0F));
        appendInteger(out, count);
    }
}

// The smallest of 1, 2, 4 or 8 bytes that holds the value, used for references, offsets and UIDs.
unsigned bytesFor(uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

class BinaryWriter {
public:
    bool write(const id& root, std::vector<uint8_t>& out) {
        // A failure returns before out is touched. On success there is at least one node, so count
        // - 1 below cannot wrap.
        if (flatten(root, 0) == kFailed) return false;
        const uint64_t count = nodes_.size();
        // The largest reference is count - 1, so 256 objects still need only one byte for each
        // reference.
        const unsigned refSize = bytesFor(count - 1);
        out.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        std::vector<uint64_t> offsets;
        offsets.reserve(nodes_.size());
        for (const Node& node : nodes_) {
            // Taken before the node's bytes are appended, so it points at the marker.
            offsets.push_back(out.size());
            if (node.kind == 0) {
                out.insert(out.end(), node.bytes.begin(), node.bytes.end());
            } else {
                // The marker of a dictionary counts entries, which is half the number of its
                // references.
                uint64_t entries = node.kind == 0xD ? node.refs.size() / 2 : node.refs.size();
                appendMarker(out, node.kind, entries);
                for (uint64_t ref : node.refs) appendBigEndian(out, ref, refSize);
            }
        }
        const uint64_t tableOffset = out.size();
        // The table starts after every object, so a width that holds its position holds all the
        // offsets.
        const unsigned offsetSize = bytesFor(tableOffset);
        for (uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
        // The trailer is 32 bytes: six zeros, the two widths and three eight-byte numbers.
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
    // Returned in place of an index; a node list can never grow that long.
    static constexpr uint64_t kFailed = UINT64_MAX;

    struct Node {
        uint8_t kind = 0;            // 0: a leaf with its bytes; 0xA: array; 0xD: dictionary
        std::vector<uint8_t> bytes;  // leaves
        std::vector<uint64_t> refs;  // containers: elements, or keys then values
    };

    // Equal leaves (by their encoding, so 1, 1.0 and true stay apart) are written once.
    uint64_t leaf(std::vector<uint8_t> bytes) {
        // The key is the whole encoding including the marker, so leaves of different kinds cannot
        // be confused.
        std::string key(bytes.begin(), bytes.end());
        auto found = leaves_.find(key);
        if (found != leaves_.end()) return found->second;
        uint64_t index = nodes_.size();
        nodes_.push_back(Node{0, std::move(bytes), {}});
        leaves_.emplace(std::move(key), index);
        return index;
    }

    // Adds the object and everything below it to nodes_ and returns its index, or kFailed with
    // error set. A nil object is treated as an unsupported one.
    uint64_t flatten(const id& object, int depth) {
        switch (object ? object->valueKind() : NSValueKind::Other) {
            case NSValueKind::String:
                return leaf(string(static_cast<const NSString&>(*object)));
            case NSValueKind::Number:
                return leaf(number(static_cast<const NSNumber&>(*object)));
            case NSValueKind::Date: {
                std::vector<uint8_t> bytes;
                double d = static_cast<const NSDate&>(*object).timeIntervalSinceReferenceDate();
                uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                bytes.push_back(0x33);
                appendBigEndian(bytes, bits, 8);
                return leaf(std::move(bytes));
            }
            case NSValueKind::Data: {
                const auto& data = static_cast<const NSData&>(*object);
                std::vector<uint8_t> bytes;
                appendMarker(bytes, 0x4, data.length());
                bytes.insert(bytes.end(), data.bytes(), data.bytes() + data.length());
                return leaf(std::move(bytes));
            }
            case NSValueKind::UID: {
                const uint64_t value = static_cast<const NSPropertyListUID&>(*object).value();
                std::vector<uint8_t> bytes;
                unsigned size = bytesFor(value);
                // The low nibble is the size less one, so the four widths give the markers 80, 81,
                // 83 and 87.
                bytes.push_back(static_cast<uint8_t>(0x80 | (size - 1)));
                appendBigEndian(bytes, value, size);
                return leaf(std::move(bytes));
            }
            case NSValueKind::Array:
                return array(static_cast<const NSArray&>(*object), depth);
            case NSValueKind::Dictionary:
                return dictionary(static_cast<const NSDictionary&>(*object), depth);
            case NSValueKind::Set:
            case NSValueKind::Null:
            case NSValueKind::Other:
                break;
        }
        error = unsupported(object.get());
        return kFailed;
    }

    // ASCII text takes one byte a character. A single other character turns the whole string into
    // UTF-16, where the count is of units: "é" becomes 61 00 E9, and a character that needs a
    // surrogate pair counts as two.
    static std::vector<uint8_t> string(const NSString& text) {
        std::vector<uint8_t> bytes;
        const std::string& utf8 = text.text();
        bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            appendMarker(bytes, 0x5, utf8.size());
            bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        } else {
            std::u16string units = text.utf16();
            appendMarker(bytes, 0x6, units.size());
            for (char16_t u : units) appendBigEndian(bytes, u, 2);
        }
        return bytes;
    }

    static std::vector<uint8_t> number(const NSNumber& number) {
        std::vector<uint8_t> bytes;
        // Booleans are tested first so that they keep their own markers and do not become the
        // integers 0 and 1.
        if (number.isBool()) {
            bytes.push_back(number.boolValue() ? 0x09 : 0x08);
        } else if (number.kind() == NSNumber::Kind::Float) {
            float f = number.floatValue();
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            bytes.push_back(0x22);
            appendBigEndian(bytes, bits, 4);
        } else if (number.isFloatingPoint()) {
            double d = number.doubleValue();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            bytes.push_back(0x23);
            appendBigEndian(bytes, bits, 8);
        } else if (number.isUnsigned() && number.unsignedLongLongValue() > static_cast<uint64_t>(INT64_MAX)) {
            bytes.push_back(0x14);  // 128-bit: the high half is zero
            appendBigEndian(bytes, 0, 8);
            appendBigEndian(bytes, number.unsignedLongLongValue(), 8);
        } else {
            long long v = number.longLongValue();
            if (v < 0) {
                // A negative number needs all eight bytes, because the reader takes shorter
                // integers as unsigned: -1 in one byte would come back as 255.
                bytes.push_back(0x13);
                appendBigEndian(bytes, static_cast<uint64_t>(v), 8);
            } else {
                appendInteger(bytes, static_cast<uint64_t>(v));
            }
        }
        return bytes;
    }

    uint64_t array(const NSArray& array, int depth) {
        if (!walk_.enter(&array, depth, error)) return kFailed;
        uint64_t index = nodes_.size();
        // The place is taken before the children are visited. Their references are gathered in a
        // local vector and stored through the index at the end, since adding nodes may reallocate
        // nodes_ and invalidate a reference into it.
        nodes_.push_back(Node{0xA, {}, {}});
        std::vector<uint64_t> refs;
        refs.reserve(array.count());
        for (std::size_t i = 0, n = array.count(); i < n; ++i) {
            uint64_t ref = flatten(array.objectAtIndex(i), depth + 1);
            if (ref == kFailed) return kFailed;
            refs.push_back(ref);
        }
        nodes_[index].refs = std::move(refs);
        // Leaving lets the same array appear again elsewhere in the tree; it is then written a
        // second time, as only leaves are merged.
        walk_.leave(&array);
        return index;
    }

    uint64_t dictionary(const NSDictionary& dict, int depth) {
        if (!walk_.enter(&dict, depth, error)) return kFailed;
        auto entries = sortedEntries(dict, error);
        // An error string that is not empty is the only sign of failure from sortedEntries. This
        // works because the walk stops at the first error, so the string is still empty on entry.
        if (!error.empty()) return kFailed;
        uint64_t index = nodes_.size();
        nodes_.push_back(Node{0xD, {}, {}});
        std::vector<uint64_t> keys, values;
        // Keys go through flatten like any string, so a key and an equal string value share one
        // node.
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
        // Two entries end up as key, key, value, value, the order the reader expects.
        keys.insert(keys.end(), values.begin(), values.end());
        nodes_[index].refs = std::move(keys);
        walk_.leave(&dict);
        return index;
    }

    // A node's position is the reference written to the file, so nodes are never removed or
    // reordered.
    std::vector<Node> nodes_;
    // From a leaf's encoding to its index in nodes_.
    std::unordered_map<std::string, uint64_t> leaves_;
    Walk walk_;
};

}  // namespace

// error is replaced in either case, and is empty on success.
bool writeBinary(const id& root, std::vector<uint8_t>& out, std::string& error) {
    BinaryWriter writer;
    const bool written = writer.write(root, out);
    error = writer.error;
    return written;
}

}  // namespace NSPropertyListInternal
