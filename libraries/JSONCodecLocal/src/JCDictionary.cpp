/*
 * Keeps key-value entries in a dense array and finds them through an open-addressed index that
 * follows it in the same block. An index slot holds an entry's position plus one, and 0 marks it
 * empty. Lookup, insertion and removal begin at startSlot and step on one slot at a time, so no
 * empty slot may lie between an entry's start slot and the slot it sits in. The counter mutations_
 * is 0 for an immutable dictionary; in a mutable one the setter and the removals move it on, and
 * enumeration watches it.
 */
#include "JSONCodecLocal/JCDictionary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

namespace {
// Must stay in ascending order: capacityForCount searches it by bisection.
constexpr std::size_t kCapacities[] = {
    0,       3,        7,        13,       23,       41,       71,        127,       191,       251,
    383,     631,      1087,     1723,     2803,     4523,     7351,      11959,     19447,     31231,
    50683,   81919,    132607,   214519,   346607,   561109,   907759,    1468927,   2376191,   3845119,
    6221311, 10066421, 16287743, 26354171, 42641881, 68996069, 111638519, 180634607, 292272623, 472907251,
};
}  // namespace

// A count of 10 wants 10 + 330 / 100 = 13 slots and gets 13; a count of 4 wants 5 and gets 7. A
// count of 3 wants 3 and gets 3, so an index can be completely full and a search cannot rely on
// meeting an empty slot.
std::size_t JCDictionary::capacityForCount(std::size_t count) {
    const std::size_t wanted = count + count / 100 * 33 + count % 100 * 33 / 100;  // integer part of count x 1.33
    const auto* found = std::lower_bound(std::begin(kCapacities), std::end(kCapacities), wanted);
    return found != std::end(kCapacities) ? *found : wanted + 1;
}

std::size_t JCDictionary::storageSize(std::size_t room, std::size_t capacity) {
    return room * sizeof(Entry) + capacity * sizeof(uint32_t);
}

// Storage handed in through inlineStorage is used but not owned; otherwise one block is allocated,
// and none when both sizes are 0.
JCDictionary::JCDictionary(Key, std::size_t room, std::size_t capacity, bool mutableCollection,
                           void* const* inlineStorage)
    : room_(room), capacity_(capacity), mutations_(mutableCollection ? 1 : 0) {
    void* storage = inlineStorage ? *inlineStorage : nullptr;
    if (!storage && (room || capacity)) storage = ownStorage_ = ::operator new(storageSize(room, capacity));
    entries_ = static_cast<Entry*>(storage);
    index_ = reinterpret_cast<uint32_t*>(static_cast<char*>(storage) + room * sizeof(Entry));
    // Only the index is cleared. Entries stay raw memory until they are constructed in place, and
    // count_ tells how many exist.
    if (capacity) std::memset(index_, 0, capacity * sizeof(uint32_t));
}

JCDictionary::~JCDictionary() {
    std::destroy_n(entries_, count_);
    ::operator delete(ownStorage_);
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

std::size_t JCDictionary::startSlot(std::size_t keyHash) const {
    // Scatter the hash (numbers hash to themselves), then map it onto the index without a division.
    uint64_t h = keyHash;
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    // The high half of the product lies in 0 to capacity_ - 1: with 7 slots, h = 2^63 gives 3.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * capacity_) >> 64);
}

// Needs at least one empty slot, or the loop would not end. It compares no keys, so it suits only
// entries known to be distinct.
void JCDictionary::placeInIndex(uint32_t number) {
    std::size_t slot = startSlot(entries_[number - 1].keyHash);
    while (index_[slot]) {
        if (++slot == capacity_) slot = 0;
    }
    index_[slot] = number;
}

// Returns false when a new key finds the entries full or no empty slot; an equal key is replaced
// even then. With released given, the displaced key and object move there, so the caller decides
// when they die.
bool JCDictionary::insert(std::size_t keyHash, id key, id object, std::vector<id>* released) {
    std::size_t slot = startSlot(keyHash);
    for (std::size_t probe = 0; probe < capacity_; ++probe) {
        const uint32_t number = index_[slot];
        if (!number) {
            if (count_ == room_) return false;
            new (entries_ + count_) Entry{keyHash, std::move(key), std::move(object)};
            index_[slot] = static_cast<uint32_t>(++count_);
            return true;
        }
        Entry& entry = entries_[number - 1];
        // The stored hash and the address are compared first, which spares most calls of isEqual.
        if (entry.keyHash == keyHash && (entry.key == key || entry.key->isEqual(key))) {
            // A later equal key takes the place of the earlier one.
            if (released) {
                released->push_back(std::move(entry.key));
                released->push_back(std::move(entry.object));
            }
            entry.key = std::move(key);
            entry.object = std::move(object);
            return true;
        }
        if (++slot == capacity_) slot = 0;
    }
    return false;
}

// Copies the model's index instead of probing. This dictionary must be empty, with the model's
// capacity and room for its count, and the entries must have the model's key hashes in the model's
// order. The source entries are left moved-from, still to be destroyed by their holder.
void JCDictionary::takeEntriesIndexedAs(const JCDictionary& model, Entry* entries) {
    std::uninitialized_move(entries, entries + model.count_, entries_);
    count_ = model.count_;
    if (capacity_) std::memcpy(index_, model.index_, capacity_ * sizeof(uint32_t));
}

// Returns capacity_ when the key is absent, which is also the answer for an index without slots.
std::size_t JCDictionary::findSlot(const NSObject& key, std::size_t keyHash) const {
    std::size_t slot = startSlot(keyHash);
    for (std::size_t probe = 0; probe < capacity_; ++probe) {
        const uint32_t number = index_[slot];
        if (!number) break;
        const Entry& entry = entries_[number - 1];
        if (entry.keyHash == keyHash && (entry.key.get() == &key || entry.key->isEqual(&key))) return slot;
        if (++slot == capacity_) slot = 0;
    }
    return capacity_;
}

id JCDictionary::objectForKey(const id& key) const {
    if (!key || count_ == 0) return nullptr;
    const std::size_t slot = findSlot(*key, key->hash());
    return slot < capacity_ ? entries_[index_[slot] - 1].object : nullptr;
}

void JCDictionary::enumerateKeysAndObjects(const Visitor& visit) const {
    bool stop = false;
    if (mutations_ == 0) {
        for (std::size_t i = 0; i < count_ && !stop; ++i) visit(entries_[i].key, entries_[i].object, stop);
        return;
    }
    // A mutable dictionary may be changed by the visitor: hold the entry and
    // stop at the first change, as fast enumeration does.
    const uint64_t seen = mutations_;
    for (std::size_t i = 0; i < count_ && !stop; ++i) {
        const id key = entries_[i].key;
        const id object = entries_[i].object;
        visit(key, object, stop);
        // Checked before the loop looks at stop, so a visitor that changes the dictionary and
        // stops still raises.
        if (mutations_ != seen) {
            char address[32];
            std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
            NSException::raise(NSGenericException, "*** Collection <" + className() + ": " + address +
                                                       "> was mutated while being enumerated.");
        }
    }
}

void JCDictionary::reallocate(std::size_t room, std::size_t capacity) {
    // Allocated before anything changes, so a failed allocation leaves the dictionary as it was.
    void* storage = ::operator new(storageSize(room, capacity));
    auto* entries = static_cast<Entry*>(storage);
    std::uninitialized_move(entries_, entries_ + count_, entries);
    std::destroy_n(entries_, count_);
    ::operator delete(ownStorage_);
    ownStorage_ = storage;
    entries_ = entries;
    room_ = room;
    capacity_ = capacity;
    index_ = reinterpret_cast<uint32_t*>(static_cast<char*>(storage) + room * sizeof(Entry));
    std::memset(index_, 0, capacity * sizeof(uint32_t));
    // Slots depend on the capacity, so the index is rebuilt, from the stored hashes and without
    // asking the keys.
    for (std::size_t i = 0; i < count_; ++i) placeInIndex(static_cast<uint32_t>(i + 1));
}

void JCDictionary::setObjectForKey(const id& object, const id& key) {
    static const char* const selector = "setObject:forKey:";
    requireMutable(selector);
    if (!key)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " " + selector + "]: attempt to insert nil key");
    if (!object) {
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " " + selector +
                               "]: attempt to insert nil value (key: " + key->descriptionText() + ")");
    }
    // Keys are copied: a string subclass (a mutable string) is stored as a plain string.
    id storedKey = key;
    const NSObject& keyObject = *key;
    if (typeid(keyObject) != typeid(NSString)) {
        if (auto* text = dynamic_cast<const NSString*>(key.get())) storedKey = std::make_shared<NSString>(text->text());
    }
    // Room is made before the key is looked up, even if it then replaces an equal one. With 3
    // entries in 3 slots, the next call wants capacityForCount(4) = 7 and grows both parts to 7.
    const std::size_t wanted = capacityForCount(count_ + 1);
    if (capacity_ < wanted || count_ == room_) reallocate(std::max(wanted, count_ + 1), std::max(wanted, capacity_));
    // Taken in a statement of its own, because the call below moves storedKey away and the order
    // of its arguments is not fixed.
    const std::size_t keyHash = storedKey->hash();
    insert(keyHash, std::move(storedKey), object);
    mutated();
}

void JCDictionary::removeObjectForKey(const id& key) {
    static const char* const selector = "removeObjectForKey:";
    requireMutable(selector);
    if (!key)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " " + selector + "]: attempt to remove nil key");
    std::size_t slot = findSlot(*key, key->hash());
    // Removing an absent key is no mutation, so a running enumeration goes on.
    if (slot == capacity_) return;
    const uint32_t removed = index_[slot];
    index_[slot] = 0;
    // Slots after the hole may have probed past it: place them again.
    if (++slot == capacity_) slot = 0;
    // The run ends at the first empty slot; the bound keeps a formerly full index to one round.
    for (std::size_t step = 1; step < capacity_ && index_[slot]; ++step) {
        const uint32_t number = index_[slot];
        index_[slot] = 0;
        placeInIndex(number);
        if (++slot == capacity_) slot = 0;
    }
    // The last entry moves into the removed one's place.
    const auto last = static_cast<uint32_t>(count_);
    // With 5 entries and number 2 removed, entry 5 moves to position 1 and its slot changes from 5
    // to 2. Insertion order is lost there, but the array stays dense.
    if (removed != last) {
        std::size_t lastSlot = startSlot(entries_[last - 1].keyHash);
        while (index_[lastSlot] != last) {
            if (++lastSlot == capacity_) lastSlot = 0;
        }
        index_[lastSlot] = removed;
        entries_[removed - 1] = std::move(entries_[last - 1]);
    }
    std::destroy_at(entries_ + last - 1);
    --count_;
    mutated();
}

// The storage is kept, so refilling up to the same size needs no allocation.
void JCDictionary::removeAllObjects() {
    requireMutable("removeAllObjects");
    std::destroy_n(entries_, count_);
    count_ = 0;
    if (capacity_) std::memset(index_, 0, capacity_ * sizeof(uint32_t));
    mutated();
}
