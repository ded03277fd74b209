// The ledger model that the saving child writes and the kill tests check:
//   Ledger  one row: rounds (saves made), batches and items (rows there should be)
//   Batch   number, count and total of its items, tagCount; items (ordered,
//           cascade) and tags (many-to-many, in a join table)
//   Item    value and position (its place in its batch's items)
//   Tag     name
// Every save keeps the counts and totals in step with the rows, so a store
// holding half of a save breaks an invariant.
#pragma once

#include <memory>

#include "CoreData/CoreData.h"

namespace saver {

inline std::shared_ptr<NSAttributeDescription> attribute(const std::string& name, NSAttributeType type) {
    return NSAttributeDescription::attributeWithName(name, type);
}

inline std::shared_ptr<NSRelationshipDescription> relationship(const std::string& name,
                                                               const std::shared_ptr<NSEntityDescription>& destination,
                                                               bool toMany, bool ordered, NSDeleteRule rule) {
    auto r = std::make_shared<NSRelationshipDescription>();
    r->setName(name);
    r->setDestinationEntity(destination);
    r->setMaxCount(toMany ? 0 : 1);
    r->setOrdered(ordered);
    r->setDeleteRule(rule);
    return r;
}

inline void pair(const std::shared_ptr<NSRelationshipDescription>& a,
                 const std::shared_ptr<NSRelationshipDescription>& b) {
    a->setInverseRelationship(b);
    b->setInverseRelationship(a);
}

inline std::shared_ptr<NSManagedObjectModel> model() {
    auto ledger = std::make_shared<NSEntityDescription>(), batch = std::make_shared<NSEntityDescription>(),
         item = std::make_shared<NSEntityDescription>(), tag = std::make_shared<NSEntityDescription>();
    ledger->setName("Ledger");
    batch->setName("Batch");
    item->setName("Item");
    tag->setName("Tag");
    auto items = relationship("items", item, true, true, NSCascadeDeleteRule);
    auto owner = relationship("batch", batch, false, false, NSNullifyDeleteRule);
    auto tags = relationship("tags", tag, true, false, NSNullifyDeleteRule);
    auto tagged = relationship("batches", batch, true, false, NSNullifyDeleteRule);
    pair(items, owner);
    pair(tags, tagged);
    ledger->setProperties({attribute("rounds", NSInteger64AttributeType),
                           attribute("batches", NSInteger64AttributeType),
                           attribute("items", NSInteger64AttributeType)});
    batch->setProperties({attribute("number", NSInteger64AttributeType), attribute("count", NSInteger32AttributeType),
                          attribute("total", NSInteger64AttributeType), attribute("tagCount", NSInteger32AttributeType),
                          items, tags});
    item->setProperties(
        {attribute("value", NSInteger64AttributeType), attribute("position", NSInteger32AttributeType), owner});
    tag->setProperties({attribute("name", NSStringAttributeType), tagged});
    auto result = std::make_shared<NSManagedObjectModel>();
    result->setEntities({ledger, batch, item, tag});
    return result;
}

}  // namespace saver
