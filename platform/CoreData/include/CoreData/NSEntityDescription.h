// An entity: a named kind of managed object with its attributes and
// relationships (properties, in their order) and the name of the class its
// objects have.
//
// The class name picks the C++ class of the entity's objects through the
// registry of NSManagedObject::registerClass; an entity whose class name has
// no registered class (or none at all) gets plain NSManagedObject objects.
//
// Fields by key (setValueForKey): "name", "managedObjectClassName",
// "properties" (an NSArray of property descriptions) and "userInfo".
// Entity inheritance (sub-entities, abstract entities) is not supported.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSAttributeDescription;
class NSData;
class NSDictionary;
class NSManagedObject;
class NSManagedObjectContext;
class NSManagedObjectModel;
class NSPropertyDescription;
class NSRelationshipDescription;
struct CDEntityLayout;

class NSEntityDescription : public NSObject {
public:
    NSEntityDescription();
    ~NSEntityDescription() override;

    // The entity of that name in the model of the context's coordinator; nil
    // when there is none.
    static std::shared_ptr<NSEntityDescription> entityForName(const std::string& name,
                                                              const std::shared_ptr<NSManagedObjectContext>& context);
    // A new object of the named entity inserted into the context; raises
    // NSInternalInconsistencyException when the model has no such entity.
    static std::shared_ptr<NSManagedObject> insertNewObjectForEntityForName(
        const std::string& name, const std::shared_ptr<NSManagedObjectContext>& context);

    const std::string& name() const { return name_; }
    void setName(std::string name);
    // Empty means NSManagedObject.
    const std::string& managedObjectClassName() const { return className_; }
    void setManagedObjectClassName(std::string name);
    std::shared_ptr<NSDictionary> userInfo() const;
    void setUserInfo(std::shared_ptr<NSDictionary> userInfo);
    // The model whose entities hold this one; nil before it is added to one.
    std::shared_ptr<NSManagedObjectModel> managedObjectModel() const { return model_.lock(); }

    // Attributes and relationships, in order. Setting them makes this entity
    // their entity; a property that already belongs to another entity raises
    // NSInvalidArgumentException.
    const std::vector<std::shared_ptr<NSPropertyDescription>>& properties() const { return properties_; }
    void setProperties(std::vector<std::shared_ptr<NSPropertyDescription>> properties);
    std::vector<std::shared_ptr<NSAttributeDescription>> attributes() const;
    std::vector<std::shared_ptr<NSRelationshipDescription>> relationships() const;
    // The property of that name, or nil.
    std::shared_ptr<NSPropertyDescription> propertyNamed(const std::string& name) const;
    std::shared_ptr<NSAttributeDescription> attributeNamed(const std::string& name) const;
    std::shared_ptr<NSRelationshipDescription> relationshipNamed(const std::string& name) const;
    // Name (NSString) to description.
    std::shared_ptr<NSDictionary> propertiesByName() const;
    std::shared_ptr<NSDictionary> attributesByName() const;
    std::shared_ptr<NSDictionary> relationshipsByName() const;

    // A SHA-256 digest (32 bytes) of the entity's name, its attributes' names
    // and types and its relationships' names, destinations, inverses, to-many
    // and ordered flags. Stores keep the hashes of the model they were written
    // with; a change of any of these needs a migration.
    std::shared_ptr<NSData> versionHash() const;

    id valueForKey(const std::string& key) override;
    void setValueForKey(const id& value, const std::string& key) override;
    std::string className() const override { return "NSEntityDescription"; }
    std::shared_ptr<NSString> description() const override;

private:
    friend class NSManagedObjectModel;
    friend struct CDAccess;
    void checkEditable(const char* method) const;

    std::string name_;
    std::string className_;
    std::weak_ptr<NSManagedObjectModel> model_;
    std::vector<std::shared_ptr<NSPropertyDescription>> properties_;
    std::shared_ptr<NSDictionary> userInfo_;
    bool sealed_ = false;
    // The compiled form that contexts and stores use, made when the model is sealed.
    std::unique_ptr<CDEntityLayout> layout_;
};
