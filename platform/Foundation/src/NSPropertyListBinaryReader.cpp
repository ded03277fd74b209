/*
 * Decodes a "bplist00" file into Foundation objects. The fixed-size trailer at the end gives the
 * widths of offsets and references and the place of the offset table; from there decoding starts
 * at the top object and follows references recursively, each one an index into that table.
 * Finished immutable objects are cached by index, while mutable ones are built again for every
 * reference. The first error is kept and makes all further decoding return nil, so a caller only
 * has to pass a nil upwards.
 */
#include "NSPropertyListInternal.h"

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListUID.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "NSTextCoding.h"

namespace NSPropertyListInternal {
namespace {

// The binary reader. Every offset, count and reference is checked against the
// file before it is used; references may not form cycles.
class BinaryReader {
public:
    // Any option other than NSPropertyListImmutable gives mutable containers; only the strongest
    // one also gives mutable strings and data. The bytes are borrowed and must outlive the reader.
    BinaryReader(const uint8_t* bytes, std::size_t length, NSPropertyListReadOptions options)
        : d_(bytes),
          n_(length),
          mutableContainers_(options != NSPropertyListImmutable),
          mutableLeaves_(options == NSPropertyListMutableContainersAndLeaves) {}

    id read() {
        // The smallest file has the 8-byte header, a one-byte object, a one-byte offset and the
        // 32-byte trailer, 42 bytes in all. This check must come first, since n_ - 32 would wrap
        // on a shorter input.
        if (n_ < 8 + 1 + 1 + 32) return fail("binary property list too short");
        if (std::memcmp(d_, "bplist00", 8) != 0) return fail("unknown binary property list version");
        const std::size_t t = n_ - 32;
        // The first six bytes of the trailer are not looked at.
        offsetSize_ = d_[t + 6];
        refSize_ = d_[t + 7];
        count_ = bigEndian(t + 8, 8);
        const uint64_t top = bigEndian(t + 16, 8);
        table_ = bigEndian(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad trailer sizes");
        if (count_ < 1 || top >= count_) return fail("bad object count or top object");
        // At least one object byte must lie between the 8-byte header and the table, and the table
        // must begin no later than the trailer.
        if (table_ < 9 || table_ > t) return fail("offset table outside the file");
        // Dividing avoids the overflow that count_ * offsetSize_ could have. It also bounds count_
        // by the file size before the two vectors below are allocated from it.
        if ((t - table_) / offsetSize_ < count_) return fail("offset table too short for the object count");
        cache_.assign(count_, nullptr);
        active_.assign(count_, 0);
        // Each call of object() costs one unit. Mutable containers are not cached, so a small file
        // whose arrays each refer twice to the next one would otherwise double the work at every
        // level.
        budget_ = 2 * static_cast<uint64_t>(n_) + 65536;
        return object(top, 0);
    }

    std::string error;

private:
    // Keeps the first message, which is the closest to the cause, and returns nil so that callers
    // can write return fail(...).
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
        // pos is compared first so that the subtraction cannot wrap, and the division keeps a huge
        // count from overflowing a product. unit must not be zero.
        return pos <= table_ && count <= (table_ - pos) / unit;
    }

    // Reads the count of a string, data or container. A low nibble below 15 is the count itself;
    // 15 means that an integer object follows, and pos is moved past it. For example the bytes 11
    // 01 00 after the marker give 256 and advance pos by 3.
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

    // Stores the value only when later references may share it, and returns it either way.
    id remember(uint64_t ref, id value, bool cacheable) {
        if (cacheable) cache_[ref] = value;
        return value;
    }

    // With mutable leaves, strings and data are made afresh for every reference,
    // like mutable containers; dictionary keys (asKey) stay immutable strings.
    id object(uint64_t ref, int depth, bool asKey = false) {
        // The order of these checks matters: ref must be in range before it indexes cache_ and
        // active_, and a cached object is complete, so it is returned before the test for cycles.
        if (!error.empty()) return nullptr;
        if (ref >= count_) return fail("object reference out of range");
        if (budget_ == 0) return fail("property list references too many objects");
        --budget_;
        if (cache_[ref]) return cache_[ref];
        if (active_[ref]) return fail("object refers to itself");
        const uint64_t offset = bigEndian(table_ + ref * offsetSize_, offsetSize_);
        // Objects lie between the header and the offset table, so the marker byte can be read
        // without a further check, and pos is at most table_ afterwards.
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
                // Sixteen bytes are accepted only when the value fits in 64 bits: a zero high half
                // is an unsigned value, and a high half of all ones with the top bit of the low
                // half set is a negative one.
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
                // Shorter integers are zero-extended, so the byte FF reads as 255; only the
                // eight-byte form can give a negative number here.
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
                // Not cached, so a second reference to the same data gets its own mutable object.
                if (mutableLeaves_) return std::make_shared<NSMutableData>(p, static_cast<std::size_t>(count));
                return remember(ref, std::make_shared<NSData>(p, static_cast<std::size_t>(count)), true);
            }
            case 0x5: {
                uint64_t count;
                if (!readCount(pos, low, count) || !fits(pos, count, 1)) return fail("string runs past the objects");
                const char* p = reinterpret_cast<const char*>(d_ + pos);
                // A byte of 0x80 or above would pass into the text as unchecked UTF-8, so it is
                // refused.
                for (uint64_t i = 0; i < count; ++i) {
                    if (static_cast<unsigned char>(p[i]) >= 0x80) return fail("non-ASCII byte in an ASCII string");
                }
                return string(ref, std::string(p, static_cast<std::size_t>(count)), asKey);
            }
            case 0x6: {
                uint64_t count;
                if (!readCount(pos, low, count) || !fits(pos, count, 2)) return fail("string runs past the objects");
                // The count is in UTF-16 units, not characters; fits() was asked for two bytes
                // each, so a surrogate pair takes four bytes.
                std::u16string units(static_cast<std::size_t>(count), u'\0');
                for (std::size_t i = 0; i < units.size(); ++i)
                    units[i] = static_cast<char16_t>(bigEndian(pos + 2 * i, 2));
                return string(ref, NSTextCoding::utf8FromUTF16(units.data(), units.size()), asKey);
            }
            case 0x8: {
                // The low nibble holds the size less one: marker 0x80 is followed by one byte,
                // 0x83 by four.
                unsigned size = low + 1u;
                if (size > 8 || !fits(pos, size, 1)) return fail("bad UID");
                return remember(ref, NSPropertyListUID::uidWithValue(bigEndian(pos, size)), true);
            }
            case 0xA:
            case 0xC:
            case 0xD: {
                uint64_t count;
                if (!readCount(pos, low, count)) return fail("bad container count");
                // A dictionary holds two references for each entry. The doubling can wrap for a
                // huge count, so the next condition tests count itself before it relies on refs.
                const uint64_t refs = high == 0xD ? 2 * count : count;
                if (count > (UINT64_MAX / 2) || !fits(pos, refs, refSize_))
                    return fail("container runs past the objects");
                // Each level of nesting uses stack for object() and container(), so the depth is
                // limited before going down.
                if (depth > kMaxDepth) return fail("property list nested too deeply");
                return container(ref, high, pos, static_cast<std::size_t>(count), depth);
            }
            default:
                return fail("unsupported object kind");
        }
    }

    id string(uint64_t ref, std::string utf8, bool asKey) {
        if (mutableLeaves_ && !asKey) return std::make_shared<NSMutableString>(std::move(utf8));
        // With mutable leaves even a key is left out of the cache: the same object may also be
        // referenced as a value, and a cached key would then be returned where a mutable string is
        // due.
        return remember(ref, NSString::stringWithText(std::move(utf8)), !mutableLeaves_);
    }

    id container(uint64_t ref, uint8_t kind, std::size_t pos, std::size_t count, int depth) {
        // Marks the container as being built, so that a reference back to it from anywhere below
        // is reported as a cycle. The early returns leave the mark set, but an error is recorded
        // by then and object() stops before it looks at the mark.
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
            // All the keys come first, then all the values in the same order: with three entries,
            // the key at position 1 has its value at position 4. A repeated key keeps its last
            // value.
            for (std::size_t i = 0; i < count; ++i) {
                id key = element(i, true);
                if (!key) return nullptr;
                if (key->valueKind() != NSValueKind::String) return fail("dictionary key is not a string");
                id value = element(count + i);
                if (!value) return nullptr;
                storage.insert_or_assign(std::move(key), std::move(value));
            }
            result = mutableContainers_ ? std::make_shared<NSMutableDictionary>(std::move(storage))
                                        : std::make_shared<NSDictionary>(std::move(storage));
        }
        // Cleared once the container is complete, so that a sibling may refer to it again without
        // being taken for a cycle.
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
    // Indexed by object reference; nil means not built yet, or not to be shared.
    std::vector<id> cache_;
    // 1 while a container is on the path from the top object to the one being read.
    std::vector<uint8_t> active_;
};

}  // namespace

// A new reader serves each call. error is overwritten in either case, and is empty on success.
id readBinary(const uint8_t* bytes, std::size_t length, NSPropertyListReadOptions options, std::string& error) {
    BinaryReader reader(bytes, length, options);
    id result = reader.read();
    error = reader.error;
    return result;
}

}  // namespace NSPropertyListInternal
