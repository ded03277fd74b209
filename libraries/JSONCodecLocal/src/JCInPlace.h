// Values that live inside their collection's own block.
//
// An immutable decoded collection makes the numbers and strings it holds in
// the block that holds the collection itself, after its element storage: no
// allocation and no reference counts of their own. Such a value belongs to its
// collection's reference counts: its shared_from_this link names the
// collection's control block with the value's address (without counting a weak
// reference: the link goes before the collection's storage does), so self()
// gives an id that keeps the collection, and with it the value, alive. The
// collection's slot for the value is an id without an owner (no control block);
// such an id never leaves the collection: every road out hands over owned(slot).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "Foundation/NSNumber.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

namespace jc {

// The link std::enable_shared_from_this keeps: the object's address and its
// control block (the library's layout, checked by the codec's tests).
struct SelfLink {
    NSObject* object;
    void* controlBlock;
};
static_assert(sizeof(std::enable_shared_from_this<NSObject>) == sizeof(SelfLink));
static_assert(sizeof(std::weak_ptr<NSObject>) == sizeof(SelfLink));

inline std::enable_shared_from_this<NSObject>* linkOf(NSObject* object) { return object; }

// The control block of an object owned by a shared_ptr.
inline void* controlBlockOf(NSObject& owner) {
    SelfLink link;
    std::memcpy(&link, static_cast<void*>(linkOf(&owner)), sizeof link);
    return link.controlBlock;
}

// Sets the link of `at`: with (value, the owner's control block), its self()
// answers with an id that shares the owner's counts.
inline void linkToOwner(NSObject* value, void* controlBlock, NSObject* at) {
    const SelfLink link{value, controlBlock};
    std::memcpy(static_cast<void*>(linkOf(at)), &link, sizeof link);
}
inline void linkToOwner(NSObject* value, void* controlBlock) { linkToOwner(value, controlBlock, value); }

// An id for a slot that holds a value of the collection itself: no owner.
inline id unownedSlot(NSObject* value) { return id(std::shared_ptr<void>(), value); }

inline bool isUnowned(const id& slot) {
    static const id none;
    return !slot.owner_before(none) && !none.owner_before(slot);
}

// The id to hand out for what a slot holds.
inline id owned(const id& slot) { return isUnowned(slot) && slot ? slot->self() : slot; }

// Bytes for numbers numbers and strings strings made in place.
inline std::size_t inPlaceBytes(std::size_t numbers, std::size_t strings) {
    return numbers * sizeof(NSNumber) + strings * sizeof(NSString);
}

// The values made in place at `at`: numbers first, then strings. Their links
// are cleared first: they count nothing, so nothing is released for them.
inline void destroyInPlace(void* at, std::size_t numbers, std::size_t strings) {
    auto* number = static_cast<NSNumber*>(at);
    for (std::size_t i = 0; i < numbers; ++i) {
        linkToOwner(nullptr, nullptr, number + i);
        number[i].NSNumber::~NSNumber();
    }
    auto* string = reinterpret_cast<NSString*>(number + numbers);
    for (std::size_t i = 0; i < strings; ++i) {
        linkToOwner(nullptr, nullptr, string + i);
        string[i].NSString::~NSString();
    }
}

}  // namespace jc
