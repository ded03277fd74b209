/*
 * An array of object handles in one heap block, which can be immutable or mutable. A single
 * counter, mutations_, carries both facts: 0 marks an immutable array, and other values change
 * with each edit. The editing methods first check mutability and arguments, raising an exception
 * before anything is touched, then shift the elements and call mutated().
 */
#include "JSONCodecLocal/JCArray.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Foundation/NSException.h"

// Moves the handles out of the caller's array instead of copying them. Capacity equals count, so
// the first insertion into a mutable array has to grow it.
JCArray::JCArray(Key, id* objects, std::size_t count, bool mutableCollection)
    : storage_(count ? std::make_unique<id[]>(count) : nullptr), count_(count), capacity_(count), mutations_(mutableCollection ? 1 : 0) {
    std::move(objects, objects + count, storage_.get());
}

void JCArray::requireMutable(const char* selector) const {
    if (mutations_ == 0) {
        NSException::raise(NSInternalInconsistencyException,
                           "*** -[" + className() + " " + selector + "]: mutating method sent to immutable object");
    }
}

// `bound` is the first index not allowed, which differs by caller: insertion passes count_ + 1,
// because inserting at the end is legal.
void JCArray::raiseIndex(const char* selector, std::size_t index, std::size_t bound) const {
    NSException::raise(NSRangeException, "*** -[" + className() + " " + selector + "]: index (" + std::to_string(index) +
                                             ") beyond bounds (" + std::to_string(bound) + ")");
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
    if (!object) NSException::raise(NSInvalidArgumentException, "*** -[" + className() + " " + selector + "]: attempt to insert nil");
    if (index > count_) raiseIndex(selector, index, count_ + 1);
    if (count_ == capacity_) {
        // Grows by a fixed 16 slots: an array built with 3 objects has room for 19 after its first
        // insertion.
        auto grown = std::make_unique<id[]>(capacity_ + 16);
        std::move(storage_.get(), storage_.get() + count_, grown.get());
        storage_ = std::move(grown);
        capacity_ += 16;
    }
    // Source and target overlap, so the tail is moved from its last element backwards; going
    // forwards would overwrite handles not yet moved.
    std::move_backward(storage_.get() + index, storage_.get() + count_, storage_.get() + count_ + 1);
    storage_[index] = object;
    ++count_;
    mutated();
}

void JCArray::removeObjectAtIndex(std::size_t index) {
    static const char* const selector = "removeObjectAtIndex:";
    requireMutable(selector);
    if (index >= count_) raiseIndex(selector, index, count_);
    std::move(storage_.get() + index + 1, storage_.get() + count_, storage_.get() + index);
    // Lowers the count and empties the freed slot. When the last element is removed nothing was
    // shifted, and this reset is what releases it. The capacity stays.
    storage_[--count_].reset();
    mutated();
}

void JCArray::replaceObjectAtIndex(std::size_t index, const id& object) {
    static const char* const selector = "replaceObjectAtIndex:withObject:";
    requireMutable(selector);
    if (!object) NSException::raise(NSInvalidArgumentException, "*** -[" + className() + " " + selector + "]: attempt to insert nil");
    if (index >= count_) raiseIndex(selector, index, count_);
    storage_[index] = object;
    mutated();
}

// Shares the checks of insertObject, so a nil object is reported under that method's selector.
void JCArray::addObject(const id& object) { insertObject(object, count_); }

void JCArray::removeLastObject() {
    requireMutable("removeLastObject");
    // On an empty mutable array this does nothing; an immutable one raises even when empty.
    if (count_) removeObjectAtIndex(count_ - 1);
}
