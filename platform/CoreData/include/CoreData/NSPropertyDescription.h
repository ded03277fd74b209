// A property of an entity: an attribute (NSAttributeDescription), a
// relationship (NSRelationshipDescription) or, in a fetch request's
// propertiesToFetch only, an expression (NSExpressionDescription).
//
// Descriptions are built in code or read from a model resource
// (NSManagedObjectModel.h). Their fields can be set by key as well as by
// setter: "name", "optional", "indexed" and "userInfo" here, more in the
// subclasses; an unknown key raises NSUndefinedKeyException. Once a
// coordinator uses the model, every description of it is immutable and a
// setter raises NSInternalInconsistencyException.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSDictionary;
class NSEntityDescription;

class NSPropertyDescription : public NSObject {
public:
    ~NSPropertyDescription() override;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    // The entity whose properties hold this one; nil before it is added to one.
    std::shared_ptr<NSEntityDescription> entity() const { return entity_.lock(); }
    // Optional properties may be nil when saved (the default); a nil
    // non-optional property fails validation (NSValidationMissingMandatoryPropertyError).
    bool isOptional() const { return optional_; }
    void setOptional(bool optional);
    // Indexed attributes get an index in the store. No effect on relationships
    // (their foreign keys are always indexed).
    bool isIndexed() const { return indexed_; }
    void setIndexed(bool indexed);
    // Free-form information of the model (a converter's class name, importer
    // keys); never nil.
    std::shared_ptr<NSDictionary> userInfo() const;
    void setUserInfo(std::shared_ptr<NSDictionary> userInfo);

    id valueForKey(const std::string& key) override;
    void setValueForKey(const id& value, const std::string& key) override;
    std::string className() const override { return "NSPropertyDescription"; }

protected:
    NSPropertyDescription() = default;
    // Raises NSInternalInconsistencyException once the model is in use.
    void checkEditable(const char* method) const;
    // Whether the key is one of this class's and was handled.
    bool readKey(const std::string& key, id& value) const;
    bool writeKey(const id& value, const std::string& key);

private:
    friend class NSEntityDescription;
    friend struct CDAccess;
    std::string name_;
    std::weak_ptr<NSEntityDescription> entity_;
    bool optional_ = true;
    bool indexed_ = false;
    bool sealed_ = false;
    std::shared_ptr<NSDictionary> userInfo_;
};
