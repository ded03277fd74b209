// The compiled form of a sealed model that contexts and stores work with:
// per entity, its properties as numbered slots with everything the object
// store needs to read, write and query them, and how each is laid out in
// SQLite.
//
// Tables and columns (names upper-cased; model names are letters, digits and
// "_" and start with a letter, so generated names never collide with them):
//   Z<ENTITY>            one table per entity
//     Z_PK               INTEGER PRIMARY KEY, the row's primary key
//     Z_OPT              INTEGER, the row version (incremented by every save of the row)
//     Z<ATTRIBUTE>       one column per attribute (type per NSAttributeDescription.h)
//     Z<TOONE>           one column per to-one relationship: the destination's Z_PK
//     Z_ORD_<INVERSE>    for an ordered to-many whose inverse is this to-one:
//                        the position in the owner's relationship
//   Z_J_<ENTITY>_<REL>   a join table for a to-many without a to-one inverse
//                        (many-to-many or no inverse), named after the side
//                        whose entity and relationship name sort first:
//                        Z_SRC, Z_DST (primary keys), Z_SRC_ORD, Z_DST_ORD
//                        (positions for ordered sides)
//   Z_PRIMARYKEY         Z_NAME (entity), Z_MAX (the last primary key handed out)
//   Z_METADATA           Z_VERSION (1), Z_PLIST: the metadata as a binary
//                        property list, with the model the store was written with
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSRelationshipDescription.h"

class NSDictionary;
class NSEntityDescription;
class NSManagedObjectModel;
class NSPropertyDescription;
struct CDEntityLayout;

struct CDSlot {
    enum class Kind : uint8_t { Attribute, ToOne, ToMany };
    enum class Storage : uint8_t {
        Column,         // an attribute or to-one: a column of the entity's table
        InverseColumn,  // a to-many whose inverse is a to-one: the destination's foreign key column
        JoinTable,      // a to-many stored in a join table
    };

    Kind kind = Kind::Attribute;
    Storage storage = Storage::Column;
    int index = 0;  // position among the entity's properties
    std::string name;
    NSPropertyDescription* property = nullptr;
    NSAttributeDescription* attribute = nullptr;
    NSRelationshipDescription* relationship = nullptr;
    NSAttributeType type = NSUndefinedAttributeType;
    bool optional = true;
    bool indexed = false;
    // Relationships.
    CDEntityLayout* destination = nullptr;
    int inverse = -1;  // the inverse's slot in the destination, or -1
    bool ordered = false;
    NSDeleteRule deleteRule = NSNullifyDeleteRule;
    unsigned long minCount = 0;
    unsigned long maxCount = 1;
    // Column: the column; InverseColumn: the destination's foreign key column.
    std::string column;
    // Column slots: the position among the table's value columns.
    int columnIndex = -1;
    // InverseColumn and ordered: the order column on the destination's table.
    std::string orderColumn;
    // JoinTable: the table, and the columns of this side and the other side.
    std::string joinTable;
    std::string joinOwnerColumn;
    std::string joinMemberColumn;
    std::string joinOrderColumn;  // this side's position column

    bool isRelationship() const { return kind != Kind::Attribute; }
    bool isToMany() const { return kind == Kind::ToMany; }
};

struct CDEntityLayout {
    NSEntityDescription* entity = nullptr;
    int index = 0;  // position in the model
    std::string name;
    std::string table;
    std::vector<CDSlot> slots;
    std::unordered_map<std::string, int> slotByName;
    // Attribute and to-one slots, in column order.
    std::vector<int> columnSlots;
    // Order columns other entities' ordered to-many relationships keep on this table.
    std::vector<std::string> orderColumns;
    // Join tables whose Z_DST side points at this entity through a to-many
    // without inverse (their rows must go when a row of this entity goes).
    std::vector<std::pair<std::string, std::string>> incomingJoinColumns;  // table, column
    // The entity's immutable dictionaries by name, made once when it is sealed.
    std::shared_ptr<NSDictionary> propertiesByName, attributesByName, relationshipsByName;

    // The slot of a property name, or -1.
    int slot(const std::string& name) const {
        auto it = slotByName.find(name);
        return it == slotByName.end() ? -1 : it->second;
    }
};

namespace CDModelLayout {

// Makes the model and its descriptions immutable and compiles every entity's
// layout. Returns the reason the model cannot be stored (empty when it can);
// layouts are made either way as far as the model allows.
std::string seal(NSManagedObjectModel& model);
// The layout of a sealed model's entity (null before sealing).
const CDEntityLayout* layoutOf(const NSEntityDescription& entity);
CDEntityLayout* mutableLayoutOf(const NSEntityDescription& entity);
// Upper-cased ASCII.
std::string upper(const std::string& text);
// Whether a model name is letters, digits and "_", starting with a letter.
bool isValidName(const std::string& name);

}  // namespace CDModelLayout
