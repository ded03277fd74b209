// Ordered collections of objects. count() and objectAtIndex() are the
// primitives; subclasses with their own storage override them (and the
// mutating primitives of NSMutableArray) and everything else follows.
#pragma once

#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

using NSComparator = std::function<NSComparisonResult(const id&, const id&)>;

// Keeps ordered objects behind two virtual primitives, count() and objectAtIndex(), which the
// iterator and the elementwise comparison use instead of touching the storage. NSMutableArray adds
// virtual mutators on top, so a subclass can replace the storage and still work with code that
// takes a plain NSArray. Reads through the iterator happen live, element by element, so a loop
// sees changes made to the array while it runs.
class NSArray : public NSObject {
public:
    NSArray() = default;
    explicit NSArray(std::vector<id> objects);

    static std::shared_ptr<NSArray> array();
    // Raises NSInvalidArgumentException for a nil element.
    static std::shared_ptr<NSArray> arrayWithObjects(std::vector<id> objects);
    static std::shared_ptr<NSArray> arrayWithArray(const NSArray& other);

    // Primitives.
    virtual std::size_t count() const;
    // Raises NSRangeException out of range.
    virtual id objectAtIndex(std::size_t index) const;

    id firstObject() const;
    id lastObject() const;
    bool containsObject(const id& object) const;
    std::size_t indexOfObject(const id& object) const;
    std::size_t indexOfObjectIdenticalTo(const id& object) const;
    std::vector<id> allObjects() const;
    std::shared_ptr<NSArray> arrayByAddingObject(const id& object) const;
    std::shared_ptr<NSArray> arrayByAddingObjectsFromArray(const NSArray& other) const;
    std::shared_ptr<NSArray> subarrayWithRange(std::size_t location, std::size_t length) const;
    std::shared_ptr<NSArray> filteredArrayUsingBlock(const std::function<bool(const id&)>& keep) const;
    std::shared_ptr<NSArray> sortedArrayUsingComparator(const NSComparator& comparator) const;
    void enumerateObjectsUsingBlock(const std::function<void(const id&, std::size_t, bool&)>& block) const;
    // Joins the descriptions of the elements.
    std::shared_ptr<NSString> componentsJoinedByString(std::string_view separator) const;
    bool isEqualToArray(const NSArray* other) const;

    std::shared_ptr<NSArray> copy() const;
    std::shared_ptr<NSMutableArray> mutableCopy() const;

    // Key-value coding: an array of each element's value for the key, in order,
    // with NSNull where an element gives nil.
    id valueForKey(const std::string& key) override;

    std::string className() const override { return "NSArray"; }
    // Final, so mutable arrays and other subclasses also report Array; className() is what tells
    // them apart.
    NSValueKind valueKind() const noexcept final { return NSValueKind::Array; }
    std::shared_ptr<NSString> description() const override;
    // Arrays equal element by element have equal counts, so they hash alike as the hash contract
    // requires. Arrays of the same length all collide: {a, b} and {c, d} both give 2. The hash of
    // a mutable array changes when its count does.
    std::size_t hash() const override { return count(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = id;
        using difference_type = std::ptrdiff_t;
        using pointer = const id*;
        using reference = id;
        // Holds a bare pointer and does not keep the array alive, so the array must outlive the
        // iterator.
        const_iterator(const NSArray* array, std::size_t index) : array_(array), index_(index) {}
        // Returns the object by value through the virtual primitive, so a subclass's own storage
        // is honoured.
        id operator*() const { return array_->objectAtIndex(index_); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        // Compares positions only, so comparing iterators of two different arrays means nothing.
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }
        bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

    private:
        const NSArray* array_;
        std::size_t index_;
    };
    const_iterator begin() const { return {this, 0}; }
    // The count is read once, when end() is called. In a range-based for loop over three elements
    // the end stays 3: an element appended meanwhile is not visited, and after a removal the loop
    // still asks for index 2, which is then out of range.
    const_iterator end() const { return {this, count()}; }

protected:
    bool equals(const NSObject& other) const override;
    [[noreturn]] void raiseOutOfRange(const char* method, std::size_t index) const;
    // A subclass with its own storage need not fill this vector, so code meant for any array
    // should go through the primitives.
    std::vector<id> objects_;
};

// Element-by-element equality of two ordered collections (arrays, ordered sets).
template <class Ordered>
bool isEqualElementwise(const Ordered& collection, const Ordered* other) {
    if (!other) return false;
    // The same object counts as equal without asking its elements.
    if (other == &collection) return true;
    const std::size_t n = collection.count();
    // Checking the counts first keeps every index below valid for both collections: {a, b} against
    // {a, b, c} stops here, with 2 against 3.
    if (other->count() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isEqualObjects(collection.objectAtIndex(i), other->objectAtIndex(i))) return false;
    }
    return true;
}

class NSMutableArray : public NSArray {
public:
    using NSArray::NSArray;
    // These factories hide the inherited ones of the same name to give a mutable type.
    // arrayWithObjects is not redeclared, so calling it through NSMutableArray still gives a
    // shared_ptr<NSArray>.
    static std::shared_ptr<NSMutableArray> array();
    static std::shared_ptr<NSMutableArray> arrayWithCapacity(std::size_t capacity);
    static std::shared_ptr<NSMutableArray> arrayWithArray(const NSArray& other);

    // Mutating primitives. A nil object raises NSInvalidArgumentException.
    virtual void insertObject(const id& object, std::size_t index);
    virtual void removeObjectAtIndex(std::size_t index);
    virtual void replaceObjectAtIndex(std::size_t index, const id& object);
    virtual void addObject(const id& object);
    virtual void removeLastObject();

    void addObjectsFromArray(const NSArray& other);
    // Removes every element equal to object.
    void removeObject(const id& object);
    void removeObjectIdenticalTo(const id& object);
    void removeAllObjects();
    void sortUsingComparator(const NSComparator& comparator);

    std::string className() const override { return "NSMutableArray"; }
};

// Short form: NSArr({a, b, c}).
inline std::shared_ptr<NSArray> NSArr(std::initializer_list<id> objects) { return NSArray::arrayWithObjects(objects); }
