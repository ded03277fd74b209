// Unordered collections of distinct objects (by isEqual and hash).
// Iteration order is unspecified.
#pragma once

#include <functional>
#include <unordered_set>
#include <vector>

#include "Foundation/NSObject.h"

class NSArray;

class NSSet : public NSObject {
public:
    using Storage = std::unordered_set<id, NSObjectHash, NSObjectEqual>;

    NSSet() = default;
    explicit NSSet(Storage objects) : objects_(std::move(objects)) {}

    static std::shared_ptr<NSSet> set();
    // Raises NSInvalidArgumentException for a nil element.
    static std::shared_ptr<NSSet> setWithObjects(const std::vector<id>& objects);
    static std::shared_ptr<NSSet> setWithArray(const NSArray& array);

    std::size_t count() const { return objects_.size(); }
    bool containsObject(const id& object) const { return object && objects_.count(object) != 0; }
    // The member equal to object, or nil.
    id member(const id& object) const;
    id anyObject() const { return objects_.empty() ? nullptr : *objects_.begin(); }
    std::shared_ptr<NSArray> allObjects() const;
    bool isSubsetOfSet(const NSSet& other) const;
    bool intersectsSet(const NSSet& other) const;
    bool isEqualToSet(const NSSet* other) const;
    std::shared_ptr<NSSet> filteredSetUsingBlock(const std::function<bool(const id&)>& keep) const;

    // Key-value coding: a set of the members' values for the key, with NSNull
    // for a member that gives nil.
    id valueForKey(const std::string& key) override;

    Storage::const_iterator begin() const { return objects_.begin(); }
    Storage::const_iterator end() const { return objects_.end(); }

    std::string className() const override { return "NSSet"; }
    NSValueKind valueKind() const noexcept final { return NSValueKind::Set; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override { return count(); }

protected:
    bool equals(const NSObject& other) const override;
    Storage objects_;
};

// addObject and removeObject are the mutating primitives: a subclass that
// stands for something else (a relationship of a managed object) overrides
// them, keeps the inherited storage as its mirror, and the other mutations
// follow.
class NSMutableSet : public NSSet {
public:
    using NSSet::NSSet;
    static std::shared_ptr<NSMutableSet> set();

    // Mutating primitives. A nil object raises NSInvalidArgumentException.
    virtual void addObject(const id& object);
    virtual void removeObject(const id& object);

    void removeAllObjects();
    void unionSet(const NSSet& other);
    void minusSet(const NSSet& other);
    void intersectSet(const NSSet& other);

    std::string className() const override { return "NSMutableSet"; }
};
