// The decoder's array: exactly sized storage of its own and a mutation counter.
// mutations 0 means immutable (every mutating primitive raises
// NSInternalInconsistencyException); otherwise it counts the changes.
#pragma once

#include <cstdint>

#include "Foundation/NSArray.h"

class JCParseState;
class JCEncodeState;

class JCArray final : public NSMutableArray {
public:
    // Only the decoder makes these arrays.
    class Key {
        friend class JCParseState;
        Key() = default;
    };
    // Takes over the count objects at objects (they are moved from). With
    // inlineStorage the elements go to the memory *inlineStorage points to
    // (room for count objects that lives and dies with the array), else to
    // storage of their own.
    JCArray(Key, id* objects, std::size_t count, bool mutableCollection, void* const* inlineStorage = nullptr);
    ~JCArray() override;

    std::size_t count() const override { return count_; }
    id objectAtIndex(std::size_t index) const override;
    void insertObject(const id& object, std::size_t index) override;
    void removeObjectAtIndex(std::size_t index) override;
    void replaceObjectAtIndex(std::size_t index, const id& object) override;
    void addObject(const id& object) override;
    void removeLastObject() override;

    // 0 for an immutable array; a mutable one starts at 1 and counts its changes.
    uint64_t mutations() const { return mutations_; }
    std::string className() const override { return "JCArray"; }

private:
    friend class JCEncodeState;

    void requireMutable(const char* selector) const;
    [[noreturn]] void raiseIndex(const char* selector, std::size_t index, std::size_t bound) const;
    void mutated();

    id* storage_;
    std::size_t count_;
    std::size_t capacity_;
    uint64_t mutations_;
    bool inlineStorage_;
};
