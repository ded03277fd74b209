/*
 * Implements a set and its mutable form over one container of distinct objects. Building from a
 * list and adding an object both refuse nil, and valueForKey stores NSNull in its place.
 * Comparisons rest on containsObject, while bulk changes go through addObject and removeObject one
 * object at a time. Bulk removals first copy what is to go, because erasing an element invalidates
 * an iterator that stands on it.
 */
#include "Foundation/NSSet.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"
#include "NSDescription.h"

std::shared_ptr<NSSet> NSSet::set() { return std::make_shared<NSSet>(); }

std::shared_ptr<NSSet> NSSet::setWithObjects(const std::vector<id>& objects) {
    Storage storage;
    for (const auto& o : objects) {
        if (!o)
            NSException::raise(NSInvalidArgumentException,
                               "*** -[NSSet initWithObjects:count:]: attempt to insert nil object");
        storage.insert(o);
    }
    return std::make_shared<NSSet>(std::move(storage));
}

std::shared_ptr<NSSet> NSSet::setWithArray(const NSArray& array) { return setWithObjects(array.allObjects()); }

// Returns the set's own stored object rather than the argument; null when nothing matches or the
// argument is null.
id NSSet::member(const id& object) const {
    if (!object) return nullptr;
    auto it = objects_.find(object);
    return it == objects_.end() ? nullptr : *it;
}

std::shared_ptr<NSArray> NSSet::allObjects() const {
    return std::make_shared<NSArray>(std::vector<id>(objects_.begin(), objects_.end()));
}

// An empty set is a subset of every set, as the loop finds nothing missing.
bool NSSet::isSubsetOfSet(const NSSet& other) const {
    for (const auto& o : objects_) {
        if (!other.containsObject(o)) return false;
    }
    return true;
}

bool NSSet::intersectsSet(const NSSet& other) const {
    for (const auto& o : objects_) {
        if (other.containsObject(o)) return true;
    }
    return false;
}

bool NSSet::isEqualToSet(const NSSet* other) const {
    // Members are distinct, so equal counts plus containment one way prove equality: {a, b} and
    // {a, b, c} already fail on 2 against 3.
    return other && (other == this || (other->count() == count() && isSubsetOfSet(*other)));
}

bool NSSet::equals(const NSObject& other) const {
    auto* s = dynamic_cast<const NSSet*>(&other);
    return s && isEqualToSet(s);
}

std::shared_ptr<NSSet> NSSet::filteredSetUsingBlock(const std::function<bool(const id&)>& keep) const {
    Storage out;
    for (const auto& o : objects_) {
        if (keep(o)) out.insert(o);
    }
    return std::make_shared<NSSet>(std::move(out));
}

id NSSet::valueForKey(const std::string& key) {
    Storage values;
    values.reserve(objects_.size());
    for (const auto& o : objects_) {
        id value = o->valueForKey(key);
        // Equal values collapse, so the result can be smaller than the set: 1, 1 and nil give {1,
        // NSNull}.
        values.insert(value ? std::move(value) : NSNull::null());
    }
    return std::make_shared<NSSet>(std::move(values));
}

std::shared_ptr<NSString> NSSet::description() const {
    return NSString::stringWithText(NSDescription::describe(this, 0));
}

std::shared_ptr<NSMutableSet> NSMutableSet::set() { return std::make_shared<NSMutableSet>(); }

void NSMutableSet::addObject(const id& object) {
    if (!object) NSException::raise(NSInvalidArgumentException, "*** -[NSMutableSet addObject:]: object cannot be nil");
    objects_.insert(object);
}

void NSMutableSet::removeObject(const id& object) {
    if (object) objects_.erase(object);
}

void NSMutableSet::removeAllObjects() {
    const std::vector<id> members(objects_.begin(), objects_.end());
    for (const auto& o : members) removeObject(o);
}

void NSMutableSet::unionSet(const NSSet& other) {
    // A union with itself adds nothing, and returning here avoids inserting into the container
    // being iterated.
    if (&other == this) return;
    for (const auto& o : other) addObject(o);
}

void NSMutableSet::minusSet(const NSSet& other) {
    // The copy lets other be this very set, which then ends up empty.
    const std::vector<id> members(other.begin(), other.end());
    for (const auto& o : members) removeObject(o);
}

void NSMutableSet::intersectSet(const NSSet& other) {
    std::vector<id> gone;
    for (const auto& o : objects_)
        if (!other.containsObject(o)) gone.push_back(o);
    for (const auto& o : gone) removeObject(o);
}
