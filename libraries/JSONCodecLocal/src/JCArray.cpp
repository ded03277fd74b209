/*
 * Keeps object references in one raw memory block whose first count_ places hold live objects, so
 * elements are constructed and destroyed by hand. The block is the caller's or the array's own,
 * and inlineStorage_ decides whether it is freed. Insertion, removal and replacement check
 * mutability first, then their arguments, then edit the block and advance the counter.
 */
#include "JSONCodecLocal/JCArray.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "Foundation/NSException.h"

namespace {
id* allocateObjects(std::size_t count) {
    return count ? static_cast<id*>(::operator new(count * sizeof(id))) : nullptr;
}
}  // namespace

JCArray::JCArray(Key, id* objects, std::size_t count, bool mutableCollection, void* const* inlineStorage)
    : storage_(inlineStorage ? static_cast<id*>(*inlineStorage) : allocateObjects(count)),
      count_(count),
      capacity_(count),
      mutations_(mutableCollection ? 1 : 0),
      inlineStorage_(inlineStorage != nullptr) {
    // The sources stay constructed after the move, so their owner must still destroy them.
    std::uninitialized_move(objects, objects + count, storage_);
}

JCArray::~JCArray() {
    std::destroy_n(storage_, count_);
    if (!inlineStorage_) ::operator delete(storage_);
}

void JCArray::requireMutable(const char* selector) const {
    if (mutations_ == 0) {
        NSException::raise(NSInternalInconsistencyException,
                           "*** -[" + className() + " " + selector + "]: mutating method sent to immutable object");
    }
}

void JCArray::raiseIndex(const char* selector, std::size_t index, std::size_t bound) const {
    NSException::raise(NSRangeException, "*** -[" + className() + " " + selector + "]: index (" +
                                             std::to_string(index) + ") beyond bounds (" + std::to_string(bound) + ")");
}

void JCArray::mutated() {
    if (++mutations_ == 0) mutations_ = 1;  // 0 is reserved for immutable arrays
}

id JCArray::objectAtIndex(std::size_t index) const {
    if (index >= count_) raiseIndex("objectAtIndex:", index, count_);
    return storage_[index];
}

void JCArray::insertObject(const id& object, std::size_t index) {
    static const char* const selector = "insertObject:atIndex:";
    requireMutable(selector);
    if (!object)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " " + selector + "]: attempt to insert nil");
    // Index count_ is a valid append, hence the bound of count_ + 1: with 3 elements, 3 is
    // accepted and 4 raises.
    if (index > count_) raiseIndex(selector, index, count_ + 1);
    // The block starts exactly full, so the first insertion into 3 elements moves them to a block
    // of 19. Clearing inlineStorage_ makes the destructor free that block.
    if (count_ == capacity_) {
        id* grown = allocateObjects(capacity_ + 16);
        std::uninitialized_move(storage_, storage_ + count_, grown);
        std::destroy_n(storage_, count_);
        if (!inlineStorage_) ::operator delete(storage_);
        storage_ = grown;
        inlineStorage_ = false;
        capacity_ += 16;
    }
    if (index == count_) {
        new (storage_ + count_) id(object);
    } else {
        // Place count_ is raw memory, so the last element is constructed there and the others are
        // assigned. Inserting at 1 in [a, b, c] puts c in 3, b in 2, then the object in 1.
        new (storage_ + count_) id(std::move(storage_[count_ - 1]));
        std::move_backward(storage_ + index, storage_ + count_ - 1, storage_ + count_);
        storage_[index] = object;
    }
    ++count_;
    mutated();
}

void JCArray::removeObjectAtIndex(std::size_t index) {
    static const char* const selector = "removeObjectAtIndex:";
    requireMutable(selector);
    if (index >= count_) raiseIndex(selector, index, count_);
    // Removing 1 from [a, b, c] moves c to 1 and destroys the vacated place 2.
    std::move(storage_ + index + 1, storage_ + count_, storage_ + index);
    std::destroy_at(storage_ + --count_);
    mutated();
}

void JCArray::replaceObjectAtIndex(std::size_t index, const id& object) {
    static const char* const selector = "replaceObjectAtIndex:withObject:";
    requireMutable(selector);
    if (!object)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " " + selector + "]: attempt to insert nil");
    if (index >= count_) raiseIndex(selector, index, count_);
    storage_[index] = object;
    mutated();
}

void JCArray::addObject(const id& object) { insertObject(object, count_); }

void JCArray::removeLastObject() {
    requireMutable("removeLastObject");
    // An empty mutable array stays unchanged, and its counter does not advance.
    if (count_) removeObjectAtIndex(count_ - 1);
}
