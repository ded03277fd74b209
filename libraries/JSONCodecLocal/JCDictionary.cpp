/*
 * A hash table from object keys to objects, with open addressing and linear probing in a single
 * block of slots. insert and find walk from startSlot to the first empty slot, so the entries of a
 * probe run must stay free of holes; removal repairs the run for that reason. Setting a key grows
 * the table first when needed. As a shared marker, mutations_ is 0 for immutable dictionaries and
 * changes with each edit otherwise, which lets enumeration notice changes.
 */
#include "JSONCodecLocal/JCDictionary.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

namespace {
// Must stay in ascending order, since capacityForCount searches it by bisection.
constexpr std::size_t kCapacities[] = {
    0,        3,        7,         13,        23,        41,        71,        127,       191,       251,
    383,      631,      1087,      1723,      2803,      4523,      7351,      11959,     19447,     31231,
    50683,    81919,    132607,    214519,    346607,    561109,    907759,    1468927,   2376191,   3845119,
    6221311,  10066421, 16287743,  26354171,  42641881,  68996069,  111638519, 180634607, 292272623, 472907251,
};
}  // namespace

std::size_t JCDictionary::capacityForCount(std::size_t count) {
    // Split into hundreds and rest so that no product exceeds the range for large counts. 250
    // gives 250 + 66 + 16 = 332, hence 383 slots. Small tables can be full: 3 gives 3 + 0 and
    // exactly 3 slots, which is why the probe loops are bounded by the capacity.
    const std::size_t wanted = count + count / 100 * 33 + count % 100 * 33 / 100;  // integer part of count x 1.33
    const auto* found = std::lower_bound(std::begin(kCapacities), std::end(kCapacities), wanted);
    // Past the end of the table there is no step to pick, so the wanted size plus one is used.
    return found != std::end(kCapacities) ? *found : wanted + 1;
}

namespace {
// Builds empty entries either in memory supplied by the caller or in a new heap block. Capacity 0
// needs no block and gives null.
template <class Entry>
Entry* allocateSlots(std::size_t capacity, void* place = nullptr) {
    if (!capacity) return nullptr;
    auto* slots = static_cast<Entry*>(place ? place : ::operator new(capacity * sizeof(Entry)));
    std::uninitialized_value_construct_n(slots, capacity);
    return slots;
}
}  // namespace

JCDictionary::JCDictionary(Key, std::size_t capacity, bool mutableCollection, void* const* inlineSlots)
    : capacity_(capacity),
      mutations_(mutableCollection ? 1 : 0),
      slots_(allocateSlots<Entry>(capacity, inlineSlots ? *inlineSlots : nullptr)),
      inlineSlots_(inlineSlots != nullptr) {}

JCDictionary::~JCDictionary() { releaseSlots(); }

// Inline slots lie in memory this object did not allocate: their entries are destroyed, but the
// block is not freed.
void JCDictionary::releaseSlots() {
    std::destroy_n(slots_, capacity_);
    if (!inlineSlots_) ::operator delete(slots_);
}

std::size_t JCDictionary::startSlot(std::size_t keyHash) const {
    // Scatter the hash (numbers hash to themselves), then map it onto the table without a division.
    uint64_t h = keyHash;
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    // Takes the high half of the product, which is below capacity_: h = 2^63 with 7 slots gives 3.
    // The high bits of h decide the slot, so without the mixing above small hashes would all land
    // in slot 0.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * capacity_) >> 64);
}

void JCDictionary::requireMutable(const char* selector) const {
    if (mutations_ == 0) {
        NSException::raise(NSInternalInconsistencyException,
                           "*** -[" + className() + " " + selector + "]: mutating method sent to immutable object");
    }
}

void JCDictionary::mutated() {
    if (++mutations_ == 0) mutations_ = 1;  // 0 is reserved for immutable dictionaries
}

// Neither grows the table nor counts a mutation; both are up to the caller. Replacing an equal key
// leaves count_ alone.
bool JCDictionary::insert(std::size_t keyHash, id key, id object) {
    std::size_t slot = startSlot(keyHash);
    for (std::size_t probe = 0; probe < capacity_; ++probe) {
        Entry& entry = slots_[slot];
        if (!entry.key) {
            entry.keyHash = keyHash;
            entry.key = std::move(key);
            entry.object = std::move(object);
            ++count_;
            return true;
        }
        // The stored hash is compared first, which spares most unequal keys the isEqual call.
        if (entry.keyHash == keyHash && (entry.key == key || entry.key->isEqual(key))) {
            // A later equal key takes the place of the earlier one.
            entry.key = std::move(key);
            entry.object = std::move(object);
            return true;
        }
        if (++slot == capacity_) slot = 0;
    }
    // No free slot and no equal key, as in a table of capacity 0.
    return false;
}

// Returns capacity_ when the key is absent, a value that is never a valid slot.
std::size_t JCDictionary::find(const NSObject& key, std::size_t keyHash) const {
    std::size_t slot = startSlot(keyHash);
    for (std::size_t probe = 0; probe < capacity_; ++probe) {
        const Entry& entry = slots_[slot];
        // An empty slot ends the search, because insert would have used it before going further.
        if (!entry.key) break;
        if (entry.keyHash == keyHash && (entry.key.get() == &key || entry.key->isEqual(&key))) return slot;
        if (++slot == capacity_) slot = 0;
    }
    return capacity_;
}

id JCDictionary::objectForKey(const id& key) const {
    if (!key || count_ == 0) return nullptr;
    std::size_t slot = find(*key, key->hash());
    return slot < capacity_ ? slots_[slot].object : nullptr;
}

void JCDictionary::enumerateKeysAndObjects(const Visitor& visit) const {
    bool stop = false;
    // Immutable entries cannot change during the visit, so they are passed without taking extra
    // handles.
    if (mutations_ == 0) {
        for (std::size_t slot = 0; slot < capacity_ && !stop; ++slot) {
            const Entry& entry = slots_[slot];
            if (entry.key) visit(entry.key, entry.object, stop);
        }
        return;
    }
    // A mutable dictionary may be changed by the visitor: hold the entry and
    // stop at the first change, as fast enumeration does.
    const uint64_t seen = mutations_;
    for (std::size_t slot = 0; slot < capacity_ && !stop; ++slot) {
        if (!slots_[slot].key) continue;
        const id key = slots_[slot].key;
        const id object = slots_[slot].object;
        visit(key, object, stop);
        // Checked after each visit, even one that asked to stop. Setting a new object for an
        // existing key counts as a change too.
        if (mutations_ != seen) {
            char address[32];
            std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
            NSException::raise(NSGenericException,
                               "*** Collection <" + className() + ": " + address + "> was mutated while being enumerated.");
        }
    }
}

void JCDictionary::setObjectForKey(const id& object, const id& key) {
    static const char* const selector = "setObject:forKey:";
    requireMutable(selector);
    if (!key) NSException::raise(NSInvalidArgumentException, "*** -[" + className() + " " + selector + "]: attempt to insert nil key");
    if (!object) {
        NSException::raise(NSInvalidArgumentException, "*** -[" + className() + " " + selector +
                                                           "]: attempt to insert nil value (key: " + key->descriptionText() + ")");
    }
    // Keys are copied: a string subclass (a mutable string) is stored as a plain string.
    id storedKey = key;
    const NSObject& keyObject = *key;
    // A plain NSString is shared as it is, other string classes are copied, and keys that are not
    // strings are stored unchanged.
    if (typeid(keyObject) != typeid(NSString)) {
        if (auto* text = dynamic_cast<const NSString*>(key.get())) storedKey = std::make_shared<NSString>(text->text());
    }
    // Sized for one more entry before it is known whether the key exists, so replacing a value can
    // also grow the table. With 3 entries in 3 slots, the next call wants 4 + 1 = 5 and gets 7.
    const std::size_t wanted = capacityForCount(count_ + 1);
    if (capacity_ < wanted) {
        Entry* const old = slots_;
        const std::size_t oldCapacity = capacity_;
        const bool oldInline = inlineSlots_;
        // Allocated before any field changes: if this throws, the old table is still in place.
        slots_ = allocateSlots<Entry>(wanted);
        capacity_ = wanted;
        inlineSlots_ = false;
        count_ = 0;
        for (std::size_t slot = 0; slot < oldCapacity; ++slot) {
            Entry& entry = old[slot];
            // Uses the stored hashes, so keys are not hashed again. insert counts the entries
            // anew, hence the reset of count_ above.
            if (entry.key) insert(entry.keyHash, std::move(entry.key), std::move(entry.object));
        }
        std::destroy_n(old, oldCapacity);
        if (!oldInline) ::operator delete(old);
    }
    // Taken before the call below, because the order in which arguments are evaluated is not fixed
    // and storedKey is moved from there.
    const std::size_t keyHash = storedKey->hash();
    insert(keyHash, std::move(storedKey), object);
    mutated();
}

void JCDictionary::removeObjectForKey(const id& key) {
    static const char* const selector = "removeObjectForKey:";
    requireMutable(selector);
    if (!key) NSException::raise(NSInvalidArgumentException, "*** -[" + className() + " " + selector + "]: attempt to remove nil key");
    std::size_t slot = find(*key, key->hash());
    // An absent key is no error and does not count as a mutation.
    if (slot == capacity_) return;
    slots_[slot] = Entry{};
    --count_;
    // Entries after the hole may have probed past it: put them in again.
    if (++slot == capacity_) slot = 0;
    // Example: A and B both start at slot 2 and B sits in 3. With A gone, a search for B would
    // stop at the empty slot 2; putting B in again moves it there. The walk ends at the first
    // empty slot, and the step limit covers a table that was full.
    for (std::size_t step = 1; step < capacity_ && slots_[slot].key; ++step) {
        Entry moved = std::move(slots_[slot]);
        // Emptied before insert runs, so that the entry can return to the same slot if that is its
        // place.
        slots_[slot] = Entry{};
        --count_;
        insert(moved.keyHash, std::move(moved.key), std::move(moved.object));
        if (++slot == capacity_) slot = 0;
    }
    mutated();
}

void JCDictionary::removeAllObjects() {
    requireMutable("removeAllObjects");
    // Releases the entries but keeps the slots, so refilling to the same size needs no growth.
    for (std::size_t slot = 0; slot < capacity_; ++slot) slots_[slot] = Entry{};
    count_ = 0;
    mutated();
}
