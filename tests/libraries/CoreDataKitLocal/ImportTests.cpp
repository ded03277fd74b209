// Creating and updating objects from dictionaries by the model's user info.
#include "CoreDataKitLocal/NSManagedObject+CoreDataKit_DataImport.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSTimeZone.h"
#include "KitTestSupport.h"

namespace {
// Checks how dictionaries become managed objects: which key feeds an attribute, how related
// objects are matched by their key, and how dates and colours are read from text. The fixture sets
// up an in-memory stack and keeps the description of the Booking entity, whose user info steers
// the lookups. The tests go from single lookups to a whole tree that is created and then updated,
// then to an array import. The string helpers come last and need no stack.
id dictionary(std::initializer_list<std::pair<id, id>> pairs) { return NSDictionary::dictionaryWithPairs(pairs); }

// A null and a value that is not a string both give "(nil)", so a wrong result shows up as a
// failed comparison instead of a null dereference.
std::string text(const id& value) {
    auto string = as<NSString>(value);
    return string ? string->text() : "(nil)";
}
}  // namespace

class ImportTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        // The description is looked up through the context, so the stack has to be set up first.
        booking_ = NSEntityDescription::entityForName("Booking", context_);
        ASSERT_TRUE(booking_);
    }
    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<NSEntityDescription> booking_;
};

TEST_F(ImportTest, KeysFollowTheUserInfo) {
    EXPECT_EQ(CDK_primaryKeyAttribute(booking_)->name(), "bookingID") << "the default from the entity's name";
    EXPECT_EQ(text(CDK_primaryKey(booking_->relationshipNamed("items"))), "itemID");
    // An attribute has no primary key of its own; asking for one gives null, unlike the
    // relationship above.
    EXPECT_EQ(CDK_primaryKey(booking_->attributeNamed("holder")), nullptr);
    auto holder = booking_->attributeNamed("holder");
    struct Case {
        id data;
        std::string value;
    };
    // holder is mapped to more than one key, tried in order: Name wins when both are present, and
    // FullName is used only when Name is missing. A value that is not a dictionary yields nothing.
    const std::vector<Case> cases = {
        {dictionary({{NSStr("Name"), NSStr("Kari")}, {NSStr("FullName"), NSStr("Kari N")}}), "Kari"},
        {dictionary({{NSStr("FullName"), NSStr("Kari N")}}), "Kari N"},
        {dictionary({{NSStr("holder"), NSStr("own name")}}), "(nil)"},  // the mapped key replaces the name
        {NSNum(5), "(nil)"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(CDK_valueForAttributeInData(c.data, holder)), c.value);
    auto bare = NSNum(7);
    EXPECT_EQ(CDK_relatedValueForRelationship(bare, booking_->relationshipNamed("items")), bare)
        << "a bare number is the related object's key value";
}

TEST_F(ImportTest, ImportCreatesTheTreeAndUpdateFindsItByKey) {
    // The date text is read in the local zone in spite of its Z, so the zone is fixed here;
    // otherwise the expected seconds would depend on the machine.
    ScopedEnvironment zone("TZ", "UTC");
    // Item 9 has to exist before the booking is imported. A bare number refers to an existing item
    // and creates none, so 9 is linked, 404 is dropped and the relationship ends up with two
    // items.
    ItemMO::importFromDictionary(dictionary({{NSStr("itemID"), NSNum(9)}, {NSStr("name"), NSStr("stored")}}), context_);
    auto data = dictionary(
        {{NSStr("bookingID"), NSStr("B1")},
         {NSStr("Name"), NSStr("Kari")},
         {NSStr("departure"), NSStr("2015-06-01T10:00:00Z")},
         {NSStr("colour"), NSStr("rgba(255,0,0,1)")},
         {NSStr("items"),
          NSArr({dictionary({{NSStr("itemID"), NSNum(1)}, {NSStr("name"), NSStr("new")}}), NSNum(9), NSNum(404)})}});
    auto object = CDKImportFromDictionary(booking_, data, context_);
    ASSERT_TRUE(object);
    EXPECT_EQ(text(object->valueForKey("holder")), "Kari");
    auto departure = as<NSDate>(object->valueForKey("departure"));
    ASSERT_TRUE(departure);
    EXPECT_EQ(departure->timeIntervalSince1970(), 1433152800) << "2015-06-01 10:00 in the local zone (UTC here)";
    auto colour = as<NSArray>(object->valueForKey("colour"));
    ASSERT_TRUE(colour);
    // Colour parts are scaled from 0-255 to 0-1, so red is 255 / 255 = 1.0. The alpha at index 3
    // is taken unscaled.
    EXPECT_EQ(as<NSNumber>(colour->objectAtIndex(0))->doubleValue(), 1.0);
    EXPECT_EQ(as<NSNumber>(colour->objectAtIndex(3))->doubleValue(), 1.0);
    EXPECT_EQ(object->mutableSetValueForKey("items")->count(), 2u)
        << "a new item and the stored item 9; 404 is unknown";
    ASSERT_TRUE(CDK_save(context_));

    // Updating with the same key rewrites the booking and its item 1 in place.
    auto again = CDKUpdateFromDictionary(
        booking_,
        dictionary(
            {{NSStr("bookingID"), NSStr("B1")},
             {NSStr("FullName"), NSStr("Kari N")},
             {NSStr("items"), NSArr({dictionary({{NSStr("itemID"), NSNum(1)}, {NSStr("name"), NSStr("renamed")}})})}}),
        context_);
    // The same object comes back, so the update found booking B1 by its key and did not create a
    // second one.
    EXPECT_EQ(again, object);
    EXPECT_EQ(text(object->valueForKey("holder")), "Kari N");
    // Still two rows: item 1 was renamed in place and item 9 remains in the table. This counts the
    // table, not the items of the booking.
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(context_), 2u);
    EXPECT_EQ(text(ItemMO::findFirstByAttribute("itemID", NSNum(1), context_)->name()), "renamed");
    // A null leaves the attribute nil.
    CDK_importValuesForKeysWithDictionary(object, dictionary({{NSStr("Name"), NSNull::null()}}));
    EXPECT_EQ(text(object->valueForKey("holder")), "(nil)") << "a null leaves the attribute nil";
}

TEST_F(ImportTest, ArraysAreImportedInOneSave) {
    auto items =
        ItemMO::importFromArray(NSArr({dictionary({{NSStr("itemID"), NSNum(1)}, {NSStr("name"), NSStr("a")}}),
                                       dictionary({{NSStr("itemID"), NSNum(2)}, {NSStr("name"), NSStr("b")}})}),
                                context_);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), 2u);
    // The results belong to the context that was passed in, so the caller can go on using them
    // there after the save.
    EXPECT_EQ(as<ItemMO>(items->objectAtIndex(0))->managedObjectContext(), context_);
    EXPECT_FALSE(context_->hasChanges()) << "saved already";
}

TEST(ImportHelpersTest, NamesDatesAndColours) {
    // The first letter is lowered and ID is appended.
    EXPECT_EQ(primaryKeyNameFromString("Booking"), "bookingID");
    EXPECT_EQ(attributeNameFromString("name"), "Name");
    EXPECT_EQ(text(CDK_capitalizedFirstCharaterString(NSStr("fullName"))), "FullName");
    struct Colour {
        const char* text;
        std::array<double, 4> components;
    };
    // Text without the rgba prefix gives four zeros. Parsing stops at the first part that is no
    // number: 51 / 255 = 0.2 is kept, and the parts from x on stay 0, even the valid alpha. A
    // missing alpha also stays 0.
    for (const auto& c : std::vector<Colour>{{"rgba(255,0,0,1)", {1, 0, 0, 1}},
                                             {"rgb(255,0,0)", {0, 0, 0, 0}},
                                             {"rgba(51,x,0,1)", {0.2, 0, 0, 0}},
                                             {"rgba(0,0,255)", {0, 0, 1, 0}}}) {
        // 51 / 255 is not exact in binary, so the parts are compared with the small tolerance of
        // EXPECT_DOUBLE_EQ.
        auto parts = newColorComponentsFromString(NSStr(c.text));
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(parts[i], c.components[i]) << c.text << " " << i;
    }
    // Oslo changes its clocks: two hours ahead of GMT in June and one in January. This lets one
    // zone show both outcomes of the adjustment below.
    ScopedEnvironment zone("TZ", "Europe/Oslo");
    auto summer = dateFromString(NSStr("2015-06-01T10:00:00Z"), kCoreDataKitImportDefaultDateFormat);
    ASSERT_TRUE(summer);
    EXPECT_EQ(summer->timeIntervalSince1970(), 1433145600) << "10:00 in Oslo's summer time is 08:00 GMT";
    // The shift is the daylight saving offset in force on the date itself, 3600 seconds in June
    // and 0 in January, whatever the time of year the test runs.
    EXPECT_EQ(adjustDateForDST(summer)->timeIntervalSinceDate(*summer), 3600);
    auto winter = dateFromString(NSStr("2015-01-01T10:00:00Z"), kCoreDataKitImportDefaultDateFormat);
    EXPECT_EQ(adjustDateForDST(winter)->timeIntervalSinceDate(*winter), 0);
}
