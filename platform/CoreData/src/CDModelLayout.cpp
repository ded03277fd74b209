/*
 * Compiles a model into one layout per entity, with a numbered slot for each property and the
 * SQLite names that hold its value. seal seals a model that is not sealed yet and returns the
 * layout problem recorded for it. compileLayouts goes over the entities twice: first it freezes
 * them and builds slots and columns, then linkRelationship ties relationship slots to their
 * destinations and inverses, which needs every layout to exist. Problems do not stop the work; the
 * first one noted is kept and returned.
 */
#include "CDModelLayout.h"

#include <functional>
#include <memory>
#include <unordered_set>

#include "CDAccess.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectModel.h"

// Changes only a to z, whatever the locale, so "firstName" gives "FIRSTNAME" and other bytes stay
// as they are.
std::string CDModelLayout::upper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The first character is tested apart because digits and _ are allowed only after it: "a_1"
// passes, while "_a", "1a" and the empty name fail.
bool CDModelLayout::isValidName(const std::string& name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return true;
}

const CDEntityLayout* CDModelLayout::layoutOf(const NSEntityDescription& entity) { return CDAccess::layout(entity); }

CDEntityLayout* CDModelLayout::mutableLayoutOf(const NSEntityDescription& entity) { return CDAccess::layout(entity); }

namespace {

// Fills in what a relationship slot can only learn from the other side. A bad destination leaves
// the slot unlinked; a bad inverse leaves inverse at -1, and storage is then chosen as if there
// were none.
void linkRelationship(const NSManagedObjectModel& model, CDEntityLayout& layout, CDSlot& slot,
                      std::unordered_set<std::string>& tables, const std::function<void(std::string)>& note) {
    NSRelationshipDescription& relationship = *slot.relationship;
    const std::string where = "entity " + layout.name + ", relationship " + slot.name + ": ";
    auto destination = relationship.destinationEntity();
    CDEntityLayout* target = destination ? CDModelLayout::mutableLayoutOf(*destination) : nullptr;
    // The model is compared by address, so an entity of an equal but separate model is refused.
    if (!destination || destination->managedObjectModel().get() != &model || !target) {
        note(where + "its destination is not an entity of the model");
        return;
    }
    slot.destination = target;
    slot.ordered = relationship.isOrdered() && relationship.isToMany();
    slot.deleteRule = relationship.deleteRule();
    slot.minCount = relationship.minCount();
    slot.maxCount = relationship.maxCount();
    auto inverse = relationship.inverseRelationship();
    const CDSlot* inverseSlot = nullptr;
    if (inverse) {
        const int index = target->slot(inverse->name());
        auto inverseOwner = inverse->entity();
        auto inverseTarget = inverse->destinationEntity();
        auto inverseOfInverse = inverse->inverseRelationship();
        // The inverse must be a property of the destination, point back at this entity and, if it
        // names an inverse itself, name this very relationship. One that names none is accepted.
        if (index < 0 || inverseOwner.get() != destination.get() || inverseTarget.get() != layout.entity ||
            (inverseOfInverse && inverseOfInverse.get() != &relationship)) {
            note(where + "its inverse " + inverse->name() + " does not lead back to it");
        } else {
            slot.inverse = index;
            // The pointer into slots holds because no slot is added any more once linking starts.
            inverseSlot = &target->slots[static_cast<std::size_t>(index)];
        }
    }
    if (!relationship.isToMany()) return;  // a column, laid out with the attributes
    // The foreign key on the destination's table already tells who the owner is. With employees as
    // a to-many and department as its to-one inverse, column is ZDEPARTMENT and, if ordered,
    // orderColumn is Z_ORD_DEPARTMENT.
    if (inverseSlot && !inverseSlot->relationship->isToMany()) {
        slot.storage = CDSlot::Storage::InverseColumn;
        slot.column = "Z" + CDModelLayout::upper(inverseSlot->name);
        if (slot.ordered) {
            slot.orderColumn = "Z_ORD_" + CDModelLayout::upper(inverseSlot->name);
            target->orderColumns.push_back(slot.orderColumn);
        }
        return;
    }
    // A join table, named after the side whose entity and name sort first.
    slot.storage = CDSlot::Storage::JoinTable;
    bool source = true;
    std::string sourceEntity = layout.name, sourceName = slot.name;
    if (inverseSlot) {
        // Both sides make this comparison on their own and must agree on one table. For
        // Course.students and Student.courses, Course sorts first, so both get
        // Z_J_COURSE_STUDENTS, with Course as Z_SRC and Student as Z_DST.
        const auto mine = std::make_pair(layout.name, slot.name);
        const auto theirs = std::make_pair(target->name, inverseSlot->name);
        if (theirs < mine) {
            source = false;
            sourceEntity = target->name;
            sourceName = inverseSlot->name;
        }
    }
    slot.joinTable = "Z_J_" + CDModelLayout::upper(sourceEntity) + "_" + CDModelLayout::upper(sourceName);
    slot.joinOwnerColumn = source ? "Z_SRC" : "Z_DST";
    slot.joinMemberColumn = source ? "Z_DST" : "Z_SRC";
    slot.joinOrderColumn = source ? "Z_SRC_ORD" : "Z_DST_ORD";
    // Only the source side claims the name; otherwise the second side of the same relationship
    // would find it taken.
    if (source && !tables.insert(slot.joinTable).second) note(where + "its join table " + slot.joinTable + " is taken");
    if (!inverseSlot) target->incomingJoinColumns.emplace_back(slot.joinTable, "Z_DST");
}

}  // namespace

std::string CDModelLayout::seal(NSManagedObjectModel& model) {
    if (!CDAccess::sealed(model)) CDAccess::sealModel(model);
    return CDAccess::layoutProblem(model);
}

std::string CDAccess::compileLayouts(NSManagedObjectModel& model) {
    std::string problem;
    auto note = [&problem](std::string text) {
        if (problem.empty()) problem = std::move(text);
    };
    // Seeded with the store's own tables, so an entity or join table that takes one of their names
    // is noticed.
    std::unordered_set<std::string> tables{"Z_PRIMARYKEY", "Z_METADATA"};
    int entityIndex = 0;
    for (const auto& entity : model.entities_) {
        entity->sealed_ = true;
        auto layout = std::make_unique<CDEntityLayout>();
        layout->entity = entity.get();
        layout->index = entityIndex++;
        layout->name = entity->name();
        layout->table = "Z" + CDModelLayout::upper(entity->name());
        if (!CDModelLayout::isValidName(entity->name()))
            note("the entity name \"" + entity->name() + "\" is not letters, digits and _ starting with a letter");
        // Table names are compared upper-cased, so Item and ITEM clash as ZITEM.
        if (!tables.insert(layout->table).second) note("two entities are named like " + entity->name());
        std::unordered_set<std::string> columns;
        int index = 0;
        for (const auto& property : entity->properties_) {
            property->sealed_ = true;
            CDSlot slot;
            slot.index = index++;
            slot.name = property->name();
            slot.property = property.get();
            slot.optional = property->isOptional();
            slot.indexed = property->isIndexed();
            const std::string where = "entity " + entity->name() + ", property " + slot.name + ": ";
            if (!CDModelLayout::isValidName(slot.name))
                note(where + "the name is not letters, digits and _ starting with a letter");
            if (!layout->slotByName.emplace(slot.name, slot.index).second) note(where + "the name is used twice");
            if (auto* attribute = dynamic_cast<NSAttributeDescription*>(property.get())) {
                slot.kind = CDSlot::Kind::Attribute;
                slot.attribute = attribute;
                slot.type = attribute->attributeType();
                if (!NSAttributeDescription::isModelAttributeType(slot.type)) note(where + "it has no attribute type");
            } else if (auto* relationship = dynamic_cast<NSRelationshipDescription*>(property.get())) {
                slot.relationship = relationship;
                slot.kind = relationship->isToMany() ? CDSlot::Kind::ToMany : CDSlot::Kind::ToOne;
            } else {
                note(where + "an entity holds only attributes and relationships");
            }
            // Only slots with a column get a columnIndex. An attribute, a to-many and a to-one in
            // slots 0, 1 and 2 get 0, -1 and 1, and columnSlots becomes 0, 2.
            if (slot.kind != CDSlot::Kind::ToMany) {
                slot.column = "Z" + CDModelLayout::upper(slot.name);
                if (!columns.insert(slot.column).second) note(where + "two properties are named like " + slot.name);
                slot.columnIndex = static_cast<int>(layout->columnSlots.size());
                layout->columnSlots.push_back(slot.index);
            }
            layout->slots.push_back(std::move(slot));
        }
        // Made while the entity has no layout yet, so from its properties.
        layout->propertiesByName = entity->propertiesByName();
        layout->attributesByName = entity->attributesByName();
        layout->relationshipsByName = entity->relationshipsByName();
        entity->layout_ = std::move(layout);
    }
    for (const auto& entity : model.entities_) {
        CDEntityLayout& layout = *entity->layout_;
        for (auto& slot : layout.slots)
            if (slot.relationship) linkRelationship(model, layout, slot, tables, note);
    }
    return problem;
}
