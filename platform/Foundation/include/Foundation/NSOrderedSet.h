// Ordered collections of distinct objects (by isEqual and hash). count(),
// objectAtIndex() and indexOfObject() are the primitives; subclasses with
// their own storage override them (and the mutating primitives of
// NSMutableOrderedSet) and everything else follows.
#pragma once

#include <unordered_set>
#include <vector>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSSet;

class NSOrderedSet : public NSObject {
public:
    NSOrderedSet() = default;

    static std::shared_ptr<NSOrderedSet> orderedSet();
    // Later duplicates are dropped; a nil element raises NSInvalidArgumentException.
    static std::shared_ptr<NSOrderedSet> orderedSetWithObjects(const std::vector<id>& objects);
    static std::shared_ptr<NSOrderedSet> orderedSetWithArray(const NSArray& array);

    // Primitives.
    virtual std::size_t count() const;
    // Raises NSRangeException out of range.
    virtual id objectAtIndex(std::size_t index) const;
    // NSNotFound when no element is equal to object.
    virtual std::size_t indexOfObject(const id& object) const;

    bool containsObject(const id& object) const { return indexOfObject(object) != NSNotFound; }
    id firstObject() const;
    id lastObject() const;
    std::shared_ptr<NSArray> array() const;
    std::shared_ptr<NSSet> set() const;
    bool isEqualToOrderedSet(const NSOrderedSet* other) const;

    std::string className() const override { return "NSOrderedSet"; }
    // "{(\n    a,\n    b\n)}"
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override { return count(); }

protected:
    bool equals(const NSObject& other) const override;
    [[noreturn]] void raiseOutOfRange(const char* method, std::size_t index) const;
    void insertStored(const id& object, std::size_t index);
    void removeStored(std::size_t index);

    std::vector<id> objects_;
    std::unordered_set<id, NSObjectHash, NSObjectEqual> members_;
};

class NSMutableOrderedSet : public NSOrderedSet {
public:
    static std::shared_ptr<NSMutableOrderedSet> orderedSet();
    static std::shared_ptr<NSMutableOrderedSet> orderedSetWithArray(const NSArray& array);

    // Mutating primitives. Inserting an object equal to a member does nothing;
    // a nil object raises NSInvalidArgumentException, a bad index NSRangeException.
    virtual void insertObject(const id& object, std::size_t index);
    virtual void removeObjectAtIndex(std::size_t index);

    void addObject(const id& object) { insertObject(object, count()); }
    void addObjectsFromArray(const NSArray& array);
    void removeObject(const id& object);
    void removeAllObjects();

    std::string className() const override { return "NSMutableOrderedSet"; }
};
