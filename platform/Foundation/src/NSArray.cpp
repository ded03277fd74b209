/*
 * Implements the immutable and mutable arrays over a vector of shared object pointers, objects_.
 * Searches, copies and derived arrays read through count() and objectAtIndex(), and derived arrays
 * are built from a fresh vector, so they share the elements but not the storage. The mutable side
 * funnels its edits into insertObject, removeObjectAtIndex and replaceObjectAtIndex, which check
 * their arguments before touching objects_. Bad indexes and null objects are reported by raising,
 * while a failed search returns NSNotFound.
 */
#include "Foundation/NSArray.h"

#include <algorithm>

#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"
#include "NSDescription.h"

namespace {
// The method name is passed in so that the message names the call that was refused.
void requireObject(const id& object, const char* method) {
    if (!object)
        NSException::raise(NSInvalidArgumentException,
                           std::string("*** -[NSMutableArray ") + method + "]: object cannot be nil");
}
}  // namespace

// Takes the vector as it is, without looking for nulls; arrayWithObjects is the entry that checks.
NSArray::NSArray(std::vector<id> objects) : objects_(std::move(objects)) {}

std::shared_ptr<NSArray> NSArray::array() { return std::make_shared<NSArray>(); }

std::shared_ptr<NSArray> NSArray::arrayWithObjects(std::vector<id> objects) {
    // Checks the whole list before building, and names the first null position in the message.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) {
            NSException::raise(NSInvalidArgumentException,
                               "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[" +
                                   std::to_string(i) + "]");
        }
    }
    return std::make_shared<NSArray>(std::move(objects));
}

std::shared_ptr<NSArray> NSArray::arrayWithArray(const NSArray& other) {
    return std::make_shared<NSArray>(other.allObjects());
}

std::size_t NSArray::count() const { return objects_.size(); }

id NSArray::objectAtIndex(std::size_t index) const {
    // The index is unsigned, so this one comparison covers the whole invalid range, including the
    // empty array.
    if (index >= objects_.size()) raiseOutOfRange("objectAtIndex:", index);
    return objects_[index];
}

void NSArray::raiseOutOfRange(const char* method, std::size_t index) const {
    // The empty case has its own wording because n - 1 would wrap around at zero. With three
    // objects and index 3 the message ends in "index 3 beyond bounds [0 .. 2]".
    std::size_t n = count();
    NSException::raise(NSRangeException, "*** -[" + className() + " " + method + "]: index " + std::to_string(index) +
                                             (n ? " beyond bounds [0 .. " + std::to_string(n - 1) + "]"
                                                : " beyond bounds for empty array"));
}

id NSArray::firstObject() const { return count() ? objectAtIndex(0) : nullptr; }
id NSArray::lastObject() const {
    std::size_t n = count();
    return n ? objectAtIndex(n - 1) : nullptr;
}

bool NSArray::containsObject(const id& object) const { return indexOfObject(object) != NSNotFound; }

std::size_t NSArray::indexOfObject(const id& object) const {
    // Null is never found, and the scan is skipped. Otherwise the first equal object wins, so
    // duplicates give the lowest index.
    if (!object) return NSNotFound;
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        if (isEqualObjects(objectAtIndex(i), object)) return i;
    }
    return NSNotFound;
}

std::size_t NSArray::indexOfObjectIdenticalTo(const id& object) const {
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        // Compares pointers, so an equal but distinct object does not match.
        if (objectAtIndex(i) == object) return i;
    }
    return NSNotFound;
}

std::vector<id> NSArray::allObjects() const {
    std::size_t n = count();
    std::vector<id> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(objectAtIndex(i));
    return out;
}

std::shared_ptr<NSArray> NSArray::arrayByAddingObject(const id& object) const {
    auto objects = allObjects();
    objects.push_back(object);
    // Goes through arrayWithObjects so that a null object raises; added to an array of two, it is
    // reported as objects[2].
    return arrayWithObjects(std::move(objects));
}

std::shared_ptr<NSArray> NSArray::arrayByAddingObjectsFromArray(const NSArray& other) const {
    auto objects = allObjects();
    for (const auto& o : other) objects.push_back(o);
    return std::make_shared<NSArray>(std::move(objects));
}

std::shared_ptr<NSArray> NSArray::subarrayWithRange(std::size_t location, std::size_t length) const {
    std::size_t n = count();
    // Testing location first keeps n - location from wrapping, and comparing length with that
    // remainder avoids overflow in location + length. With five objects, {3, 2} passes, {3, 3}
    // raises because 3 > 2, and {5, 0} gives an empty array.
    if (location > n || length > n - location) {
        NSException::raise(NSRangeException, "*** -[" + className() + " subarrayWithRange:]: range {" +
                                                 std::to_string(location) + ", " + std::to_string(length) +
                                                 "} extends beyond bounds");
    }
    std::vector<id> out;
    out.reserve(length);
    for (std::size_t i = location; i < location + length; ++i) out.push_back(objectAtIndex(i));
    return std::make_shared<NSArray>(std::move(out));
}

std::shared_ptr<NSArray> NSArray::filteredArrayUsingBlock(const std::function<bool(const id&)>& keep) const {
    std::vector<id> out;
    for (const auto& o : *this) {
        if (keep(o)) out.push_back(o);
    }
    return std::make_shared<NSArray>(std::move(out));
}

std::shared_ptr<NSArray> NSArray::sortedArrayUsingComparator(const NSComparator& comparator) const {
    auto objects = allObjects();
    // Only an ascending result counts as "less", so objects that compare the same keep their
    // relative order. The comparator has to be consistent, since std::stable_sort relies on a
    // strict weak ordering.
    std::stable_sort(objects.begin(), objects.end(), [&](const id& a, const id& b) {
        return comparator(a, b) == NSComparisonResult::NSOrderedAscending;
    });
    return std::make_shared<NSArray>(std::move(objects));
}

void NSArray::enumerateObjectsUsingBlock(const std::function<void(const id&, std::size_t, bool&)>& block) const {
    bool stop = false;
    // The count is taken once, so objects the block appends are not visited. Setting stop ends the
    // loop before the next object, after the current call has returned.
    std::size_t n = count();
    for (std::size_t i = 0; i < n && !stop; ++i) block(objectAtIndex(i), i, stop);
}

std::shared_ptr<NSString> NSArray::componentsJoinedByString(std::string_view separator) const {
    std::string out;
    bool first = true;
    for (const auto& o : *this) {
        // The separator goes before every object but the first, so one object gives no separator
        // and an empty array gives an empty text.
        if (!first) out.append(separator);
        first = false;
        out += o->descriptionText();
    }
    return NSString::stringWithText(std::move(out));
}

bool NSArray::isEqualToArray(const NSArray* other) const { return isEqualElementwise(*this, other); }

bool NSArray::equals(const NSObject& other) const {
    // The cast also accepts subclasses, so a mutable and an immutable array with equal elements
    // are equal; any other kind of object is not.
    auto* a = dynamic_cast<const NSArray*>(&other);
    return a && isEqualToArray(a);
}

std::shared_ptr<NSArray> NSArray::copy() const { return std::make_shared<NSArray>(allObjects()); }
std::shared_ptr<NSMutableArray> NSArray::mutableCopy() const { return std::make_shared<NSMutableArray>(allObjects()); }

id NSArray::valueForKey(const std::string& key) {
    const std::size_t n = count();
    std::vector<id> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        id value = objectAtIndex(i)->valueForKey(key);
        // An array holds no nulls, so a missing value becomes NSNull. This also keeps result
        // positions in step with the source: the value at index 2 belongs to the object at index
        // 2.
        values.push_back(value ? std::move(value) : NSNull::null());
    }
    return std::make_shared<NSArray>(std::move(values));
}

std::shared_ptr<NSString> NSArray::description() const {
    return NSString::stringWithText(NSDescription::describe(this, 0));
}

std::shared_ptr<NSMutableArray> NSMutableArray::array() { return std::make_shared<NSMutableArray>(); }

std::shared_ptr<NSMutableArray> NSMutableArray::arrayWithCapacity(std::size_t capacity) {
    auto a = std::make_shared<NSMutableArray>();
    // Only storage is reserved; the array still starts with a count of zero.
    a->objects_.reserve(capacity);
    return a;
}

std::shared_ptr<NSMutableArray> NSMutableArray::arrayWithArray(const NSArray& other) {
    return std::make_shared<NSMutableArray>(other.allObjects());
}

void NSMutableArray::insertObject(const id& object, std::size_t index) {
    requireObject(object, "insertObject:atIndex:");
    // An index equal to the size is allowed and appends, unlike removal and replacement, which
    // need an existing element.
    if (index > objects_.size()) raiseOutOfRange("insertObject:atIndex:", index);
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), object);
}

void NSMutableArray::removeObjectAtIndex(std::size_t index) {
    if (index >= objects_.size()) raiseOutOfRange("removeObjectAtIndex:", index);
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
}

void NSMutableArray::replaceObjectAtIndex(std::size_t index, const id& object) {
    requireObject(object, "replaceObjectAtIndex:withObject:");
    if (index >= objects_.size()) raiseOutOfRange("replaceObjectAtIndex:withObject:", index);
    objects_[index] = object;
}

void NSMutableArray::addObject(const id& object) {
    // Checked here as well as in insertObject so that the message names addObject:.
    requireObject(object, "addObject:");
    insertObject(object, count());
}

void NSMutableArray::removeLastObject() {
    std::size_t n = count();
    // Does nothing on an empty array, where n - 1 would wrap around.
    if (n) removeObjectAtIndex(n - 1);
}

void NSMutableArray::addObjectsFromArray(const NSArray& other) {
    // allObjects() gives a separate copy to loop over, so an array can be added to itself: two
    // objects become four and the loop ends.
    for (const auto& o : other.allObjects()) addObject(o);
}

void NSMutableArray::removeObject(const id& object) {
    // Runs from the end so that a removal shifts only elements already visited. In [a, b, a],
    // removing a takes out index 2, then index 0. The test i-- > 0 compares before decrementing,
    // so an empty array never enters the loop.
    for (std::size_t i = count(); i-- > 0;) {
        if (isEqualObjects(objectAtIndex(i), object)) removeObjectAtIndex(i);
    }
}

void NSMutableArray::removeObjectIdenticalTo(const id& object) {
    // Backwards for the same reason as removeObject, but matching by pointer: equal objects that
    // are separate instances stay.
    for (std::size_t i = count(); i-- > 0;) {
        if (objectAtIndex(i) == object) removeObjectAtIndex(i);
    }
}

void NSMutableArray::removeAllObjects() {
    while (count()) removeLastObject();
}

void NSMutableArray::sortUsingComparator(const NSComparator& comparator) {
    // The sort runs on a copy and is written back afterwards, so a comparator that raises leaves
    // the order as it was.
    auto sorted = sortedArrayUsingComparator(comparator)->allObjects();
    for (std::size_t i = 0; i < sorted.size(); ++i) replaceObjectAtIndex(i, sorted[i]);
}
