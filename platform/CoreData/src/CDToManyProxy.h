// The live proxies of a to-many relationship that mutableSetValueForKey and
// mutableOrderedSetValueForKey hand out. Each keeps a mirror of the members in
// its inherited storage, which the owner refreshes on every change of the
// relationship; adding and removing go to the owner (with inverse maintenance
// and notices).
#pragma once

#include <memory>

#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSSet.h"

class NSManagedObject;

class CDToManyProxy {
public:
    CDToManyProxy(std::shared_ptr<NSManagedObject> owner, int slot) : owner_(std::move(owner)), slot_(slot) {}
    virtual ~CDToManyProxy() = default;
    int slot() const { return slot_; }
    // Takes the relationship's current members.
    virtual void reload() = 0;

protected:
    // The member to add or remove, checked to be an object of the destination entity in the owner's context.
    NSManagedObject& memberFrom(const id& object, const char* method) const;
    std::shared_ptr<NSManagedObject> owner_;
    int slot_;
};

class CDSetProxy : public NSMutableSet, public CDToManyProxy {
public:
    using CDToManyProxy::CDToManyProxy;
    void addObject(const id& object) override;
    void removeObject(const id& object) override;
    void reload() override;
    std::string className() const override { return "NSMutableSet"; }
};

class CDOrderedSetProxy : public NSMutableOrderedSet, public CDToManyProxy {
public:
    using CDToManyProxy::CDToManyProxy;
    void insertObject(const id& object, std::size_t index) override;
    void removeObjectAtIndex(std::size_t index) override;
    void reload() override;
    std::string className() const override { return "NSMutableOrderedSet"; }
};
