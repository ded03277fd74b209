// The decoder's dictionary: a hash table of its own and a mutation counter.
// The entries sit densely in the order they were added; an index table of
// `capacity` slots (capacities from a fixed prime table, linear probing) leads
// from a key's hash to its entry. Enumeration visits the entries in order, so
// a decoded object keeps the order of its document.
// mutations 0 means immutable (every mutating primitive raises
// NSInternalInconsistencyException); otherwise it counts the changes.
#pragma once

#include <cstdint>
#include <vector>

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
    // An empty dictionary with room for `room` entries and an index of
    // `capacity` slots. With inlineStorage both go to the memory
    // *inlineStorage points to (storageSize(room, capacity) bytes that live and
    // die with the dictionary), else to storage of its own.
    JCDictionary(Key, std::size_t room, std::size_t capacity, bool mutableCollection,
                 void* const* inlineStorage = nullptr);
    ~JCDictionary() override;

    // The index size for count entries: the first capacity of the table that is
    // at least the integer part of count x 1.33.
    static std::size_t capacityForCount(std::size_t count);
    // Bytes of storage for room entries and an index of capacity slots.
    static std::size_t storageSize(std::size_t room, std::size_t capacity);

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
    // Number of index slots.
    std::size_t capacity() const { return capacity_; }
    std::string className() const override { return "JCDictionary"; }

private:
    friend class JCParseState;
    friend class JCEncodeState;

    struct Entry {
        std::size_t keyHash = 0;
        id key;
        id object;
    };

    // Adds an entry; an equal key already there takes the new key and object
    // (the earlier ones are moved to *released when given). Returns false when
    // there is no room (the entry is dropped).
    bool insert(std::size_t keyHash, id key, id object, std::vector<id>* released = nullptr);
    // Moves in model.count() entries from entries, whose keys are model's
    // keys in model's order; the index is model's, copied. Only for an empty
    // dictionary with model's capacity and room for the entries.
    void takeEntriesIndexedAs(const JCDictionary& model, Entry* entries);
    // Index slot that leads to a key equal to key, or capacity_.
    std::size_t findSlot(const NSObject& key, std::size_t keyHash) const;
    // First slot of the probe for a key hash.
    std::size_t startSlot(std::size_t keyHash) const;
    // Puts entry number `number` (from 1) in the first free slot of its probe.
    void placeInIndex(uint32_t number);
    // Storage for room entries and capacity slots, moving the entries over.
    void reallocate(std::size_t room, std::size_t capacity);
    void requireMutable(const char* selector) const;
    void mutated();

    std::size_t count_ = 0;
    std::size_t room_;
    std::size_t capacity_;
    uint64_t mutations_;
    Entry* entries_;
    uint32_t* index_;  // 0: empty slot; n: entries_[n - 1]
    void* ownStorage_ = nullptr;
};
