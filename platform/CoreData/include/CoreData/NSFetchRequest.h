// What a context fetches: the rows of one entity that satisfy a predicate,
// in the order of the sort descriptors, as objects, identifiers, dictionaries
// or a count. NSManagedObjectContext::executeFetchRequest runs it.
//
// How a fetch is answered:
// - The predicate and the sort descriptors are translated to SQL where they
//   can be (attributes, key paths through to-one relationships, comparisons
//   with constants, IN lists, string operators with [c] and [d], SELF, and the
//   aggregate form "SELF = %@ AND %K = min(%@)"), with the same results as
//   evaluating them in memory (NSComparisonPredicate.h). What cannot be
//   translated (key paths through to-many relationships, transformable values)
//   is evaluated in memory on the candidate rows, and so are sort descriptors
//   with a comparator; the fetch limit and offset then apply after that. A
//   key path that names no property of the entity raises
//   NSInvalidArgumentException; so does a sort key that cannot order its
//   values. An aggregate is computed over the saved rows.
// - Without sort descriptors results come in store order (primary key, that is
//   the order of insertion), then the context's unsaved inserts in the order
//   they were inserted; equal sort keys keep that order too.
// - includesPendingChanges (the default): the context's unsaved changes count.
//   Its inserted objects of the entity that satisfy the predicate are added,
//   its deleted objects are left out, and its changed objects are judged by
//   their current values. Changes of other entities' objects that a key path
//   passes through are not seen.
// - fetchBatchSize > 0 (without pending changes to merge): the fetch reads
//   only the matching primary keys; the returned array makes objects and reads
//   their rows one batch at a time as its elements are first touched.
//   Otherwise the rows come with the fetch and the objects are faults that
//   already hold their values (includesPropertyValues) or only their primary
//   key (includesPropertyValues false, read when fired).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSArray;
class NSEntityDescription;
class NSPredicate;

// The numbers are the platform's.
enum NSFetchRequestResultType : unsigned long {
    NSManagedObjectResultType = 0x00,
    NSManagedObjectIDResultType = 0x01,
    // One NSDictionary per row: property name to value (NSManagedObjectID for
    // a to-one), for propertiesToFetch or every attribute; an
    // NSExpressionDescription adds its column under its name.
    NSDictionaryResultType = 0x02,
    // One NSNumber: the number of rows.
    NSCountResultType = 0x04,
};

class NSFetchRequest : public NSObject {
public:
    NSFetchRequest() = default;
    explicit NSFetchRequest(std::string entityName) : entityName_(std::move(entityName)) {}
    static std::shared_ptr<NSFetchRequest> fetchRequestWithEntityName(const std::string& entityName);

    // The entity's name (the entity's when an entity is set).
    const std::string& entityName() const;
    void setEntityName(std::string name);
    std::shared_ptr<NSEntityDescription> entity() const { return entity_; }
    void setEntity(std::shared_ptr<NSEntityDescription> entity);

    std::shared_ptr<NSPredicate> predicate() const { return predicate_; }
    void setPredicate(std::shared_ptr<NSPredicate> predicate) { predicate_ = std::move(predicate); }
    // NSSortDescriptor objects.
    std::shared_ptr<NSArray> sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::shared_ptr<NSArray> descriptors) { sortDescriptors_ = std::move(descriptors); }
    // 0 means no limit.
    std::size_t fetchLimit() const { return fetchLimit_; }
    void setFetchLimit(std::size_t limit) { fetchLimit_ = limit; }
    std::size_t fetchOffset() const { return fetchOffset_; }
    void setFetchOffset(std::size_t offset) { fetchOffset_ = offset; }
    // 0 means all rows at once.
    std::size_t fetchBatchSize() const { return fetchBatchSize_; }
    void setFetchBatchSize(std::size_t size) { fetchBatchSize_ = size; }
    // NSPropertyDescription objects or property names (NSString), for
    // dictionary results; ignored for the other result types.
    std::shared_ptr<NSArray> propertiesToFetch() const { return propertiesToFetch_; }
    void setPropertiesToFetch(std::shared_ptr<NSArray> properties) { propertiesToFetch_ = std::move(properties); }
    NSFetchRequestResultType resultType() const { return resultType_; }
    void setResultType(NSFetchRequestResultType type) { resultType_ = type; }
    // Whether fetched objects stay faults until touched (true) or are fired at
    // once (false).
    bool returnsObjectsAsFaults() const { return returnsObjectsAsFaults_; }
    void setReturnsObjectsAsFaults(bool value) { returnsObjectsAsFaults_ = value; }
    // Whether the rows' values come with the fetch (true) or are read when a
    // fault fires (false).
    bool includesPropertyValues() const { return includesPropertyValues_; }
    void setIncludesPropertyValues(bool value) { includesPropertyValues_ = value; }
    bool includesPendingChanges() const { return includesPendingChanges_; }
    void setIncludesPendingChanges(bool value) { includesPendingChanges_ = value; }

    std::string className() const override { return "NSFetchRequest"; }
    std::shared_ptr<NSString> description() const override;

private:
    std::string entityName_;
    std::shared_ptr<NSEntityDescription> entity_;
    std::shared_ptr<NSPredicate> predicate_;
    std::shared_ptr<NSArray> sortDescriptors_;
    std::shared_ptr<NSArray> propertiesToFetch_;
    std::size_t fetchLimit_ = 0;
    std::size_t fetchOffset_ = 0;
    std::size_t fetchBatchSize_ = 0;
    NSFetchRequestResultType resultType_ = NSManagedObjectResultType;
    bool returnsObjectsAsFaults_ = true;
    bool includesPropertyValues_ = true;
    bool includesPendingChanges_ = true;
};
