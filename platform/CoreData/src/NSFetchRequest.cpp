/*
 * Names the entity a fetch is for, either by text or by a description object, and prints the
 * request. When an entity object is set, its name wins over the stored text.
 */
#include "CoreData/NSFetchRequest.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSFetchRequest> NSFetchRequest::fetchRequestWithEntityName(const std::string& entityName) {
    return std::make_shared<NSFetchRequest>(entityName);
}

const std::string& NSFetchRequest::entityName() const { return entity_ ? entity_->name() : entityName_; }

void NSFetchRequest::setEntityName(std::string name) {
    entityName_ = std::move(name);
    // Drops the entity object, which would otherwise hide the new name.
    entity_.reset();
}

void NSFetchRequest::setEntity(std::shared_ptr<NSEntityDescription> entity) {
    entity_ = std::move(entity);
    // Keeps a copy of the name, so after setEntity(nullptr) the request still answers the last
    // entity's name.
    if (entity_) entityName_ = entity_->name();
}

std::shared_ptr<NSString> NSFetchRequest::description() const {
    std::string out = "<NSFetchRequest> (entity: " + entityName() + "; predicate: (" +
                      (predicate_ ? predicate_->predicateFormat()->text() : std::string("<null>")) +
                      "); sortDescriptors: (";
    if (sortDescriptors_) out += sortDescriptors_->componentsJoinedByString(", ")->text();
    out += "); type: " + std::to_string(resultType_) + ")";
    return NSString::stringWithText(std::move(out));
}
