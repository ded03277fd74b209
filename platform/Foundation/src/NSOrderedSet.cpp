/*
 * Keeps unique objects in insertion order by pairing a vector, objects_, for positions with a set,
 * members_, for fast membership tests. The two must hold the same objects at all times, so changes
 * here go through insertStored and removeStored, which update both. Those helpers check nothing:
 * callers first rule out null, duplicates and bad indexes.
 */
#include "Foundation/NSOrderedSet.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSException.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "NSDescription.h"

std::shared_ptr<NSOrderedSet> NSOrderedSet::orderedSet() { return std::make_shared<NSOrderedSet>(); }

std::shared_ptr<NSOrderedSet> NSOrderedSet::orderedSetWithObjects(const std::vector<id>& objects) {
    auto set = std::make_shared<NSOrderedSet>();
    for (const auto& object : objects) {
        if (!object)
            NSException::raise(NSInvalidArgumentException,
                               "*** -[NSOrderedSet initWithObjects:count:]: attempt to insert nil object");
        // The first occurrence wins: a, b, a gives a at 0 and b at 1. Passing the current size as
        // the index appends.
        if (!set->members_.count(object)) set->insertStored(object, set->objects_.size());
    }
    return set;
}

std::shared_ptr<NSOrderedSet> NSOrderedSet::orderedSetWithArray(const NSArray& array) {
    return orderedSetWithObjects(array.allObjects());
}

std::size_t NSOrderedSet::count() const { return objects_.size(); }

id NSOrderedSet::objectAtIndex(std::size_t index) const {
    if (index >= objects_.size()) raiseOutOfRange("objectAtIndex:", index);
    return objects_[index];
}

std::size_t NSOrderedSet::indexOfObject(const id& object) const {
    // A miss ends at the set lookup, and the linear scan runs just to find the position of an
    // object known to be present.
    if (!object || !members_.count(object)) return NSNotFound;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (isEqualObjects(objects_[i], object)) return i;
    }
    return NSNotFound;
}

id NSOrderedSet::firstObject() const { return count() ? objectAtIndex(0) : nullptr; }

id NSOrderedSet::lastObject() const {
    // The count is tested before subtracting, because n - 1 on an unsigned zero would wrap to a
    // huge index.
    std::size_t n = count();
    return n ? objectAtIndex(n - 1) : nullptr;
}

std::shared_ptr<NSArray> NSOrderedSet::array() const {
    std::size_t n = count();
    std::vector<id> objects;
    objects.reserve(n);
    for (std::size_t i = 0; i < n; ++i) objects.push_back(objectAtIndex(i));
    return std::make_shared<NSArray>(std::move(objects));
}

std::shared_ptr<NSSet> NSOrderedSet::set() const { return NSSet::setWithArray(*array()); }

bool NSOrderedSet::isEqualToOrderedSet(const NSOrderedSet* other) const { return isEqualElementwise(*this, other); }

bool NSOrderedSet::equals(const NSObject& other) const {
    auto* set = dynamic_cast<const NSOrderedSet*>(&other);
    return set && isEqualToOrderedSet(set);
}

std::shared_ptr<NSString> NSOrderedSet::description() const {
    std::string out = "{";
    // The temporary array lives until the end of this statement, so the raw pointer stays valid
    // throughout the call.
    out += NSDescription::describe(array().get(), 0);
    out += '}';
    return NSString::stringWithText(std::move(out));
}

void NSOrderedSet::raiseOutOfRange(const char* method, std::size_t index) const {
    std::size_t n = count();
    NSException::raise(NSRangeException, "*** -[" + className() + " " + method + "]: index " + std::to_string(index) +
                                             (n ? " beyond bounds [0 .. " + std::to_string(n - 1) + "]"
                                                : " beyond bounds for empty ordered set"));
}

void NSOrderedSet::insertStored(const id& object, std::size_t index) {
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), object);
    members_.insert(object);
}

void NSOrderedSet::removeStored(std::size_t index) {
    // The set entry goes first, because after the vector erase this index would name the following
    // object or the end.
    members_.erase(objects_[index]);
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::shared_ptr<NSMutableOrderedSet> NSMutableOrderedSet::orderedSet() {
    return std::make_shared<NSMutableOrderedSet>();
}

std::shared_ptr<NSMutableOrderedSet> NSMutableOrderedSet::orderedSetWithArray(const NSArray& array) {
    auto set = std::make_shared<NSMutableOrderedSet>();
    set->addObjectsFromArray(array);
    return set;
}

void NSMutableOrderedSet::insertObject(const id& object, std::size_t index) {
    if (!object)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[NSMutableOrderedSet insertObject:atIndex:]: object cannot be nil");
    // An index equal to the size is allowed and appends. The range check precedes the duplicate
    // check, so a bad index raises even for an object already present, while a duplicate with a
    // good index keeps its old position.
    if (index > objects_.size()) raiseOutOfRange("insertObject:atIndex:", index);
    if (members_.count(object)) return;
    insertStored(object, index);
}

void NSMutableOrderedSet::removeObjectAtIndex(std::size_t index) {
    if (index >= objects_.size()) raiseOutOfRange("removeObjectAtIndex:", index);
    removeStored(index);
}

void NSMutableOrderedSet::addObjectsFromArray(const NSArray& array) {
    for (const auto& object : array) addObject(object);
}

void NSMutableOrderedSet::removeObject(const id& object) {
    // Null and absent objects both come back as NSNotFound, which makes removing them a no-op.
    std::size_t index = indexOfObject(object);
    if (index != NSNotFound) removeObjectAtIndex(index);
}

void NSMutableOrderedSet::removeAllObjects() {
    // Removing from the end means no remaining objects have to shift down.
    for (std::size_t n = count(); n > 0; --n) removeObjectAtIndex(n - 1);
}
