// Models: the resource format, merged bundle models, models built in code by
// key, version hashes, immutability, and the classes of entities.
#include <gtest/gtest.h>

#include <filesystem>

#include "CoreDataTestSupport.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNull.h"

namespace {

using Texts = std::vector<std::string>;

// Turns the keys into text and sorts them, so the expectations don't depend on the order a
// dictionary hands its keys out. The lists they are compared with must therefore be written in
// ascending byte order.
Texts sortedKeys(const std::shared_ptr<NSDictionary>& dictionary) {
    Texts keys;
    // The named variable keeps the key array owned for the whole loop; the loop itself only
    // borrows it through the dereference.
    const auto all = dictionary->allKeys();
    for (const auto& key : *all) keys.push_back(key->descriptionText());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// caller loads the file. An existing file is replaced, which lets one path serve several cases in
// turn.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Wraps ready-made entity dictionaries in the smallest property list the tests load as a model.
// The text goes in as it stands, without XML escaping, so callers pass only valid fragments.
std::string modelText(const std::string& entities) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>entities</key><array>" +
           entities + "</array></dict></plist>\n";
}

// Both lists are runs of dictionary fragments joined without a separator. An empty string gives an
// empty array, so an entity may have neither attributes nor relationships.
std::string entityText(const std::string& name, const std::string& attributes, const std::string& relationships = "") {
    return "<dict><key>name</key><string>" + name + "</string><key>attributes</key><array>" + attributes +
           "</array><key>relationships</key><array>" + relationships + "</array></dict>";
}

// In a resource the type is a word such as "String", whereas a model built by key takes a number
// (see hitModel). An unknown word is written just the same, and one of the bad cases below relies
// on that.
std::string attributeText(const std::string& name, const std::string& type) {
    return "<dict><key>name</key><string>" + name + "</string><key>attributeType</key><string>" + type +
           "</string></dict>";
}

// Pins down the content of the shared travel model. Tests of managed objects lean on the same
// facts: its delete rules, the default of count32 and which relationships are ordered.
TEST(ManagedObjectModel, TheResourceDescribesEntitiesAttributesAndRelationships) {
    auto model = loadTravelModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(sortedKeys(model->entitiesByName()), (Texts{"Booking", "Route", "Summary", "Tag", "Traveller", "User"}));
    auto booking = model->entityNamed("Booking");
    EXPECT_EQ(booking->managedObjectClassName(), "BookingMO");
    EXPECT_EQ(booking->userInfo()->objectForKey("primaryAttributeKey")->descriptionText(), "reference");
    EXPECT_EQ(sortedKeys(booking->attributesByName()),
              (Texts{"blob", "count16", "count32", "count64", "departure", "isActive", "payload", "price", "ratio",
                     "reference", "weight"}));
    EXPECT_EQ(sortedKeys(booking->relationshipsByName()), (Texts{"owner", "routes", "summary", "tags", "travellers"}));
    // Attributes and relationships share one table of properties: the 11 attributes and 5
    // relationships listed above make 16.
    EXPECT_EQ(booking->propertiesByName()->count(), 16u);

    // One row for each attribute of Booking. Only "reference" is both required and indexed; every
    // other row is optional and not indexed.
    struct Attribute {
        const char* name;
        NSAttributeType type;
        bool optional, indexed;
    };
    for (const auto& a : std::vector<Attribute>{{"reference", NSStringAttributeType, false, true},
                                                {"count16", NSInteger16AttributeType, true, false},
                                                {"count32", NSInteger32AttributeType, true, false},
                                                {"count64", NSInteger64AttributeType, true, false},
                                                {"price", NSDecimalAttributeType, true, false},
                                                {"ratio", NSDoubleAttributeType, true, false},
                                                {"weight", NSFloatAttributeType, true, false},
                                                {"isActive", NSBooleanAttributeType, true, false},
                                                {"departure", NSDateAttributeType, true, false},
                                                {"blob", NSBinaryDataAttributeType, true, false},
                                                {"payload", NSTransformableAttributeType, true, false}}) {
        auto attribute = booking->attributeNamed(a.name);
        // Stops here when the name is missing, because the next lines dereference the pointer.
        ASSERT_TRUE(attribute) << a.name;
        EXPECT_EQ(attribute->attributeType(), a.type) << a.name;
        EXPECT_EQ(attribute->isOptional(), a.optional) << a.name;
        EXPECT_EQ(attribute->isIndexed(), a.indexed) << a.name;
        // Shared pointers compare by address, so this asks for the very entity the attribute was
        // read from, not one that merely looks alike.
        EXPECT_EQ(attribute->entity(), booking);
    }
    // This default gives every new booking a value for count32 before a test sets one, so it shows
    // up among the changed values of a fresh object.
    EXPECT_EQ(booking->attributeNamed("count32")->defaultValue()->descriptionText(), "0");
    EXPECT_EQ(booking->attributeNamed("payload")->attributeValueClassName(), "NSArray");
    EXPECT_EQ(booking->attributeNamed("payload")->userInfo()->objectForKey("converter")->descriptionText(),
              "ORBListConverter");
    EXPECT_EQ(booking->attributeNamed("reference")->userInfo()->objectForKey("mappedKeyName")->descriptionText(),
              "Reference");
    // The same read by key, as the mapper reads it.
    EXPECT_EQ(booking->attributeNamed("count16")->valueForKey("attributeType")->descriptionText(), "100");

    auto routes = booking->relationshipNamed("routes");
    EXPECT_TRUE(routes->isToMany());
    EXPECT_TRUE(routes->isOrdered());
    EXPECT_EQ(routes->deleteRule(), NSCascadeDeleteRule);
    // The destination is given by name in the resource but read back as the model's own entity
    // object, hence the comparison by address. The inverse on the next line is resolved in the
    // same way.
    EXPECT_EQ(routes->destinationEntity(), model->entityNamed("Route"));
    EXPECT_EQ(routes->inverseRelationship(), model->entityNamed("Route")->relationshipNamed("booking"));
    EXPECT_FALSE(routes->inverseRelationship()->isToMany());
    EXPECT_FALSE(booking->relationshipNamed("travellers")->isOrdered());
    // With the cascade on routes and the nullify on owner, this covers the three delete rules that
    // the deletion test for managed objects plays through.
    EXPECT_EQ(model->entityNamed("User")->relationshipNamed("bookings")->deleteRule(), NSDenyDeleteRule);
    EXPECT_EQ(booking->relationshipNamed("owner")->deleteRule(), NSNullifyDeleteRule);
}

// A model that can't be read gives a null result and an error. The code tells a file with bad
// content from a file that isn't there.
TEST(ManagedObjectModel, BadResourcesGiveErrors) {
    TemporaryFolder folder;
    struct Case {
        const char* what;
        std::string text;
        long code;
    };
    // Only the first text fails as a property list. The others are well formed and fail in what
    // they describe: a type that doesn't exist, a destination B that no entity has, an inverse "c"
    // that A lacks, and two entities of one name.
    const std::vector<Case> cases = {
        {"not a property list", "entities: none", NSFileReadCorruptFileError},
        {"an unknown type", modelText(entityText("A", attributeText("x", "Integer 128"))), NSFileReadCorruptFileError},
        {"no such destination",
         modelText(entityText(
             "A", "", "<dict><key>name</key><string>b</string><key>destination</key><string>B</string></dict>")),
         NSFileReadCorruptFileError},
        {"no such inverse",
         modelText(entityText("A", "",
                              "<dict><key>name</key><string>b</string><key>destination</key><string>A</string>"
                              "<key>inverse</key><string>c</string></dict>")),
         NSFileReadCorruptFileError},
        {"an entity twice", modelText(entityText("A", "") + entityText("A", "")), NSFileReadCorruptFileError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.path() + "/Bad.wmmodel";
        writeText(path, c.text);
        // Declared inside the loop so that each case starts with a null error and can't pass on
        // the one left by the case before.
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(NSManagedObjectModel::initWithContentsOfURL(NSURL::fileURLWithPath(path), &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
    }
    std::shared_ptr<NSError> error;
    // Nothing has written none.wmmodel, so this load fails because the file is absent, under a
    // code of its own.
    EXPECT_FALSE(
        NSManagedObjectModel::initWithContentsOfURL(NSURL::fileURLWithPath(folder.path() + "/none.wmmodel"), &error));
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
}

// Every model resource in the main bundle goes into one model, and a clash of entity names makes
// the whole merge fail.
TEST(ManagedObjectModel, TheMainBundlesModelsMergeIntoOne) {
    TemporaryFolder folder;
    // The path is static state that outlives this test, which is why the last line sets it again.
    NSBundle::setMainBundlePath(folder.path());
    writeText(folder.path() + "/Travel.wmmodel", readFile(testDataPath("Travel.wmmodel")));
    writeText(folder.path() + "/Extra.wmmodel", modelText(entityText("Config", attributeText("key", "String"))));
    // A null list of bundles stands for the main bundle, so the two files just written are what
    // gets merged.
    auto merged = NSManagedObjectModel::mergedModelFromBundles(nullptr);
    ASSERT_TRUE(merged);
    // The six entities of the travel model and Config from the second file make 7.
    EXPECT_EQ(merged->entities().size(), 7u);
    EXPECT_TRUE(merged->entityNamed("Config"));
    // Relationships in the merged model must lead to entities of that same model, not to those of
    // the model they were loaded from.
    EXPECT_EQ(merged->entityNamed("Booking")->relationshipNamed("routes")->destinationEntity(),
              merged->entityNamed("Route"));
    // The third file declares Config again, this time without attributes. The merge returns null
    // instead of picking one of the two definitions or joining them.
    writeText(folder.path() + "/Twice.wmmodel", modelText(entityText("Config", "")));
    EXPECT_FALSE(NSManagedObjectModel::mergedModelFromBundles(nullptr));
    NSBundle::setMainBundlePath("");
}

// A hash covers what changes the stored form of an entity, such as an attribute's type or the
// ordering of a relationship. The class name and the index flag can change without affecting it.
TEST(ManagedObjectModel, VersionHashesFollowWhatTheStoreDependsOn) {
    // Two separate loads: b is altered below while a stays as the reference. Their equal hashes
    // show that the result follows from the content and not from the objects.
    auto a = loadTravelModel(), b = loadTravelModel();
    EXPECT_TRUE(isEqualObjects(a->entityVersionHashesByName(), b->entityVersionHashesByName()));
    EXPECT_EQ(as<NSData>(a->entityVersionHashesByName()->objectForKey("Booking"))->length(), 32u);
    // Neither change touches the hash, so a new class or index leaves the hashes equal to those of
    // the unaltered model.
    b->entityNamed("Route")->setManagedObjectClassName("OtherMO");
    b->entityNamed("Route")->attributeNamed("origin")->setIndexed(true);
    EXPECT_TRUE(isEqualObjects(a->entityVersionHashesByName(), b->entityVersionHashesByName()));
    b->entityNamed("Route")->attributeNamed("origin")->setAttributeType(NSDateAttributeType);
    // Tag's own relationship changes here. Booking sits on the other side of it, and the loop
    // below expects Booking's hash to stay the same.
    b->entityNamed("Tag")->relationshipNamed("bookings")->setOrdered(true);
    auto before = a->entityVersionHashesByName(), after = b->entityVersionHashesByName();
    // One expression covers both outcomes: the hashes must be equal for Booking and different for
    // Route and Tag. The name is a C string, so it's made a std::string first to compare text
    // instead of addresses.
    for (const auto& name : {"Booking", "Route", "Tag"})
        EXPECT_EQ(isEqualObjects(before->objectForKey(name), after->objectForKey(name)), std::string(name) == "Booking")
            << name;
}

TEST(ManagedObjectModel, AModelInUseCannotChange) {
    auto model = loadTravelModel();
    // Fetched while the model is still editable, to show that the lock also reaches entities
    // handed out earlier.
    auto entity = model->entityNamed("Tag");
    EXPECT_TRUE(model->isEditable());
    // Creating the coordinator is enough to lock the model; no store has been added. Changes
    // therefore have to come before this call.
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    EXPECT_FALSE(model->isEditable());
    // The lock holds at each level: the model's list of entities, the entity itself, and its
    // attributes and relationships.
    EXPECT_RAISES(NSInternalInconsistencyException, model->setEntities({}));
    EXPECT_RAISES(NSInternalInconsistencyException, entity->setName("Label"));
    EXPECT_RAISES(NSInternalInconsistencyException, entity->attributeNamed("name")->setOptional(false));
    EXPECT_RAISES(NSInternalInconsistencyException, entity->relationshipNamed("bookings")->setMaxCount(3));
}

TEST(ManagedObjectModel, ASealedEntityMakesItsDictionariesByNameOnce) {
    auto model = loadTravelModel();
    auto entity = model->entityNamed("Tag");
    // While the model can change, each call reflects the properties as they are.
    auto before = entity->attributesByName();
    auto renamed = entity->attributeNamed("name");
    // The dictionary taken before the renaming keeps the old key, so it's a snapshot and not a
    // live view of the entity.
    renamed->setName("label");
    EXPECT_EQ(sortedKeys(entity->attributesByName()), (Texts{"label"}));
    EXPECT_EQ(sortedKeys(before), (Texts{"name"}));
    // Restored before the coordinator seals the model: renaming would raise afterwards, and the
    // last checks look for "name".
    renamed->setName("name");
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    // Pointers to the three accessors let a single body check them all.
    for (auto byName : {&NSEntityDescription::propertiesByName, &NSEntityDescription::attributesByName,
                        &NSEntityDescription::relationshipsByName}) {
        // The result is held while the accessor runs again, so equal addresses mean that one
        // object was handed out twice, not that an equal copy was made.
        auto first = ((*entity).*byName)();
        EXPECT_EQ(((*entity).*byName)(), first) << "one dictionary for every call";
        EXPECT_FALSE(isKind<NSMutableDictionary>(first)) << "callers cannot change it";
    }
    EXPECT_EQ(sortedKeys(entity->attributesByName()), (Texts{"name"}));
    EXPECT_EQ(sortedKeys(entity->relationshipsByName()), (Texts{"bookings"}));
    // Reading by key must reach the same cached dictionary as the direct call; this too compares
    // addresses.
    EXPECT_EQ(entity->valueForKey("attributesByName"), entity->attributesByName());
}

TEST(ManagedObjectModel, AModelThatCannotBeLaidOutAsTablesIsRefusedByStores) {
    // Three ways for a name to be unfit: a space inside it, a leading underscore and a leading
    // digit.
    for (const auto& name : {"two words", "_hidden", "9lives"}) {
        auto model = std::make_shared<NSManagedObjectModel>();
        auto entity = std::make_shared<NSEntityDescription>();
        entity->setName("Thing");
        entity->setProperties({NSAttributeDescription::attributeWithName(name, NSStringAttributeType)});
        model->setEntities({entity});
        // The coordinator accepts the model and raises nothing. The refusal comes only when a
        // store is added, as an error.
        auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
        std::shared_ptr<NSError> error;
        // Even a store in memory, which is given no URL, applies the naming rule, so a model can't
        // work there and then fail with a file.
        EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, &error))
            << name;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), NSPersistentStoreIncompatibleSchemaError);
    }
}

// A hit store as the analytics tracker builds it: the model from nested
// descriptions set by key, a transformable dictionary, hits read oldest first
// with their identifiers, pending changes included.
class HitMO : public NSManagedObject {
public:
    // The same text that the class is registered under below, and that the entity names as its
    // managed object class.
    std::string className() const override { return "HitMO"; }
};

// The class name is the only part that varies, so the caller can build the same model for a
// registered and for an unregistered class.
std::shared_ptr<NSManagedObjectModel> hitModel(const std::string& className) {
    // Types arrive as plain numbers here, not as enumerators. A null valueClass leaves that key
    // unset, so only the transformable attribute names the class of its value.
    auto describe = [](const char* name, unsigned long type, bool indexed, bool optional, const char* valueClass) {
        auto attribute = std::make_shared<NSAttributeDescription>();
        attribute->setValueForKey(NSStr(name), "name");
        attribute->setValueForKey(NSNumber::numberWithUnsignedLong(type), "attributeType");
        attribute->setValueForKey(NSBool(indexed), "indexed");
        attribute->setValueForKey(NSBool(optional), "optional");
        if (valueClass) attribute->setValueForKey(NSStr(valueClass), "attributeValueClassName");
        return attribute;
    };
    auto entity = std::make_shared<NSEntityDescription>();
    entity->setValueForKey(NSStr("ATKHit"), "name");
    entity->setValueForKey(NSStr(className), "managedObjectClassName");
    // Only the timestamp is indexed; the fetches below sort and filter by it.
    entity->setValueForKey(NSArr({describe("timestamp", 900, true, true, nullptr),
                                  describe("parameters", 1800, false, true, "NSDictionary"),
                                  describe("retryCount", 100, false, true, nullptr)}),
                           "properties");
    auto model = std::make_shared<NSManagedObjectModel>();
    model->setValueForKey(NSArr({entity}), "entities");
    return model;
}

TEST(ManagedObjectModel, AModelBuiltByKeyStoresHitsWithTheirClass) {
    // Registration comes before the first insert, because the class of a new object is found
    // through the name in its entity.
    NSManagedObject::registerClass<HitMO>("HitMO");
    TemporaryFolder folder;
    for (const auto& className : {std::string("HitMO"), std::string("UnregisteredHitMO")}) {
        SCOPED_TRACE(className);
        auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(hitModel(className));
        // A file for each class name keeps the second pass from meeting the hits of the first,
        // which would upset the exact counts below.
        auto url = NSURL::fileURLWithPath(folder.path() + "/" + className + ".sql");
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, nullptr, &error))
            << error->descriptionText();
        auto context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        context->setMergePolicy(NSOverwriteMergePolicy);
        // Mixes a string, a number and a null object, so a conversion that drops nulls or turns
        // everything into text fails the comparison further down.
        auto parameters = NSDictionary::dictionaryWithPairs(
            {{NSStr("&t"), NSStr("event")}, {NSStr("&v"), NSNum(1)}, {NSStr("&cd"), NSNull::null()}});
        // The hits are inserted out of time order, so a fetch that returned them as inserted would
        // fail.
        for (int i : {3, 1, 2}) {
            auto hit = NSEntityDescription::insertNewObjectForEntityForName("ATKHit", context);
            // An entity whose class name isn't registered still gives a working object, only not a
            // HitMO.
            EXPECT_EQ(isKind<HitMO>(hit), className == "HitMO");
            hit->setValueForKey(NSDate::dateWithTimeIntervalSinceReferenceDate(i), "timestamp");
            hit->setValueForKey(parameters, "parameters");
            // Asks for the final identifier before the save, so that the hit left unsaved has one
            // as well.
            ASSERT_TRUE(context->obtainPermanentIDsForObjects(NSArr({hit}), &error));
            // Hits 3 and 1 are saved, while hit 2 stays pending in the context. The fetch below
            // has to combine both kinds.
            if (i != 2) {
                ASSERT_TRUE(context->save(&error)) << error->descriptionText();
            }
        }
        auto request = NSFetchRequest::fetchRequestWithEntityName("ATKHit");
        request->setSortDescriptors(NSArr({NSSortDescriptor::sortDescriptorWithKey("timestamp", true)}));
        // The limit must apply after pending hits are merged in. The store holds 1 and 3 and the
        // context adds 2, so the first two in order are 1 and 2; limiting the stored rows alone
        // would give 1 and 3.
        request->setFetchLimit(2);
        auto hits = context->executeFetchRequest(request, &error);
        ASSERT_EQ(hits->count(), 2u);
        EXPECT_EQ(hits->objectAtIndex(1)->valueForKey("timestamp")->descriptionText(),
                  NSDate::dateWithTimeIntervalSinceReferenceDate(2)->descriptionText());
        EXPECT_TRUE(isEqualObjects(hits->firstObject()->valueForKey("parameters"), parameters));
        // Older hits deleted by identifier, fetched without values.
        request->setPredicate(NSPredicate::predicateWithFormat("%K <= %@", "timestamp",
                                                               NSDate::dateWithTimeIntervalSinceReferenceDate(2)));
        request->setResultType(NSManagedObjectIDResultType);
        // Zero lifts the limit of 2 set for the earlier fetch, as the request object is used
        // again.
        request->setFetchLimit(0);
        auto ids = context->executeFetchRequest(request, &error);
        ASSERT_EQ(ids->count(), 2u);
        // The identifiers stand for hits 1 and 2. Hit 2 was never saved, so deleting it must work
        // through its identifier just as it does for a stored row.
        for (const auto& objectID : *ids) context->deleteObject(context->objectWithID(as<NSManagedObjectID>(objectID)));
        ASSERT_TRUE(context->save(&error));
        // Without the predicate the request counts every hit; of 1, 2 and 3 only hit 3 is left.
        request->setPredicate(nullptr);
        EXPECT_EQ(context->countForFetchRequest(request, &error), 1u);
    }
}

}  // namespace
