// A model: the entities a store holds.
//
// Models are built in code (entities with setEntities, or everything by key:
// "entities" on the model, the keys of NSEntityDescription and the property
// descriptions) or read from a model resource: an XML property list with the
// extension "wmmodel" (docs/ARCHITECTURE.md, "The object store", has the
// format). A model becomes immutable when a coordinator is made with it (or
// the first object of one of its entities is made): its setters, and those of
// its entities and properties, then raise NSInternalInconsistencyException.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSArray;
class NSDictionary;
class NSEntityDescription;
class NSError;
class NSURL;

// The extension of model resources.
inline constexpr NSStringConstant NSManagedObjectModelResourceExtension{"wmmodel"};

class NSManagedObjectModel : public NSObject {
public:
    NSManagedObjectModel() = default;
    ~NSManagedObjectModel() override;

    // The model in a resource file; nil (and an error in NSCocoaErrorDomain:
    // 260 when the file is missing, 259 when it is not a valid model) otherwise.
    [[nodiscard]] static std::shared_ptr<NSManagedObjectModel> initWithContentsOfURL(
        const std::shared_ptr<NSURL>& url, std::shared_ptr<NSError>* error = nullptr);
    // One model with the entities of every model resource of the bundles (an
    // NSArray of NSBundle; nil means the main bundle). nil when a resource is
    // not a valid model or two resources name the same entity.
    static std::shared_ptr<NSManagedObjectModel> mergedModelFromBundles(const std::shared_ptr<NSArray>& bundles);
    // A new model with copies of the entities of all the models; nil when two
    // of them name the same entity or a model cannot be copied.
    static std::shared_ptr<NSManagedObjectModel> modelByMergingModels(
        const std::vector<std::shared_ptr<NSManagedObjectModel>>& models);

    const std::vector<std::shared_ptr<NSEntityDescription>>& entities() const { return entities_; }
    // Makes this model the entities' model; an entity of another model raises
    // NSInvalidArgumentException.
    void setEntities(std::vector<std::shared_ptr<NSEntityDescription>> entities);
    std::shared_ptr<NSEntityDescription> entityNamed(const std::string& name) const;
    // Name (NSString) to entity.
    std::shared_ptr<NSDictionary> entitiesByName() const;
    // Name (NSString) to the entity's versionHash (NSData).
    std::shared_ptr<NSDictionary> entityVersionHashesByName() const;
    // Whether setters still work (false once a coordinator uses the model).
    bool isEditable() const { return !sealed_; }

    id valueForKey(const std::string& key) override;
    void setValueForKey(const id& value, const std::string& key) override;
    std::string className() const override { return "NSManagedObjectModel"; }
    std::shared_ptr<NSString> description() const override;

private:
    friend struct CDAccess;
    std::vector<std::shared_ptr<NSEntityDescription>> entities_;
    bool sealed_ = false;
    // Why the model cannot be used by a store, found when it was sealed; empty when it can.
    std::string layoutProblem_;
};
