// The decoder's dictionary: an open-addressing hash table of its own (linear
// probing, capacities from a fixed prime table) and a mutation counter.
// mutations 0 means immutable (every mutating primitive raises
// NSInternalInconsistencyException); otherwise it counts the changes.
// Enumeration visits the keys in slot order.
#pragma once

#include <cstdint>

#include "Foundation/NSDictionary.h"

class JCParseState;
class JCEncodeState;

class JCDictionary final : public NSMutableDictionary {
public:
    // Only the decoder makes these dictionaries.
    class Key {
        friend class JCParseState;
        Key() = default;
    };
    // An empty table of the given capacity. With inlineSlots the table goes to
    // the memory *inlineSlots points to (room for capacity entries that lives
    // and dies with the dictionary), else to storage of its own.
    JCDictionary(Key, std::size_t capacity, bool mutableCollection, void* const* inlineSlots = nullptr);
    ~JCDictionary() override;

    // The table size for count entries: the first capacity of the table that is
    // at least the integer part of count x 1.33.
    static std::size_t capacityForCount(std::size_t count);

    using NSDictionary::objectForKey;
    using NSMutableDictionary::removeObjectForKey;
    using NSMutableDictionary::setObjectForKey;

    std::size_t count() const override { return count_; }
    id objectForKey(const id& key) const override;
    // Raises NSGenericException when a mutable dictionary is changed by the visitor.
    void enumerateKeysAndObjects(const Visitor& visit) const override;
    void setObjectForKey(const id& object, const id& key) override;
    void removeObjectForKey(const id& key) override;
    void removeAllObjects() override;

    // 0 for an immutable dictionary; a mutable one starts at 1 and counts its changes.
    uint64_t mutations() const { return mutations_; }
    // Number of hash-table slots.
    std::size_t capacity() const { return capacity_; }
    std::string className() const override { return "JCDictionary"; }

private:
    friend class JCParseState;
    friend class JCEncodeState;

    struct Entry {
        std::size_t keyHash = 0;
        id key;  // nil marks an empty slot
        id object;
    };

    // Puts an entry in the table; an equal key already there is replaced.
    // Returns false when no slot is free (the entry is dropped).
    bool insert(std::size_t keyHash, id key, id object);
    // Slot holding a key equal to key, or capacity_.
    std::size_t find(const NSObject& key, std::size_t keyHash) const;
    // First slot of the probe for a key hash.
    std::size_t startSlot(std::size_t keyHash) const;
    void requireMutable(const char* selector) const;
    void mutated();
    void releaseSlots();

    std::size_t count_ = 0;
    std::size_t capacity_;
    uint64_t mutations_;
    Entry* slots_;
    bool inlineSlots_;
};
