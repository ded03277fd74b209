/*
 * Checks that each value object reports the kind matching its class, and that serialisers handle a
 * subclass through that kind. The first test compares reported kinds with a table and confirms
 * each by dynamic casts. The second builds the same contents twice, once from the two subclasses
 * defined here and once from plain classes, and expects the same property lists and descriptions.
 * It then archives the subclass version and expects plain objects back.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "Foundation/Foundation.h"
#include "Foundation/NSIndexSet.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSPropertyListUID.h"
#include "Foundation/NSURL.h"

// Failures name the kind.
static void PrintTo(NSValueKind kind, std::ostream* out) {
    // The order must match the values of NSValueKind, since the kind's number is used as the
    // index. A kind added in the middle without a name here would shift the later names.
    static const char* const names[] = {"String",     "Number", "Data", "Date", "Array",
                                        "Dictionary", "Set",    "Null", "UID",  "Other"};
    // The unsigned cast turns a negative value into a huge index, so the one upper bound below
    // catches every value outside the table.
    const auto index = static_cast<std::size_t>(kind);
    *out << (index < std::size(names) ? names[index] : "unknown kind");
}

namespace {

// Whether the object is of the class its kind promises: the serialisers rely
// on it when they treat an object of kind String as an NSString.
bool isOfTheClassItsKindNames(const NSObject& object) {
    // There is no default branch, so compilers that warn about unhandled enumerators can point
    // here when a kind is added.
    switch (object.valueKind()) {
        case NSValueKind::String:
            return dynamic_cast<const NSString*>(&object) != nullptr;
        case NSValueKind::Number:
            return dynamic_cast<const NSNumber*>(&object) != nullptr;
        case NSValueKind::Data:
            return dynamic_cast<const NSData*>(&object) != nullptr;
        case NSValueKind::Date:
            return dynamic_cast<const NSDate*>(&object) != nullptr;
        case NSValueKind::Array:
            return dynamic_cast<const NSArray*>(&object) != nullptr;
        case NSValueKind::Dictionary:
            return dynamic_cast<const NSDictionary*>(&object) != nullptr;
        case NSValueKind::Set:
            return dynamic_cast<const NSSet*>(&object) != nullptr;
        case NSValueKind::Null:
            return dynamic_cast<const NSNull*>(&object) != nullptr;
        case NSValueKind::UID:
            return dynamic_cast<const NSPropertyListUID*>(&object) != nullptr;
        // Other promises what an object is not, so it must fail all nine casts. A value class that
        // forgot to report its own kind would be caught here.
        case NSValueKind::Other:
            return !dynamic_cast<const NSString*>(&object) && !dynamic_cast<const NSNumber*>(&object) &&
                   !dynamic_cast<const NSData*>(&object) && !dynamic_cast<const NSDate*>(&object) &&
                   !dynamic_cast<const NSArray*>(&object) && !dynamic_cast<const NSDictionary*>(&object) &&
                   !dynamic_cast<const NSSet*>(&object) && !dynamic_cast<const NSNull*>(&object) &&
                   !dynamic_cast<const NSPropertyListUID*>(&object);
    }
    // Reached only when the kind is none of the enumerators above.
    return false;
}

// An array with storage of its own: the numbers 0 to count - 1, made on demand.
class CountingArray : public NSArray {
public:
    explicit CountingArray(std::size_t count) : count_(count) {}
    // Together with objectAtIndex this is all the class supplies. Its elements are never handed to
    // NSArray, so code that reads an array other than through these two methods would not see
    // them.
    std::size_t count() const override { return count_; }
    // Valid indexes run from 0 to count - 1; with a count of 3, index 3 already raises
    // NSRangeException.
    id objectAtIndex(std::size_t index) const override {
        if (index >= count_) NSException::raise(NSRangeException, "index beyond the count");
        return NSNum(static_cast<int>(index));
    }
    std::string className() const override { return "CountingArray"; }

private:
    std::size_t count_;
};

// A string subclass the serialisers have never heard of.
class LabelString : public NSString {
public:
    // The text is held by NSString itself. The class changes only its name and does not override
    // valueKind, so the kind has to come from the base.
    explicit LabelString(std::string text) : NSString(std::move(text)) {}
    std::string className() const override { return "LabelString"; }
};

}  // namespace

TEST(ValueKind, EveryValueClassAndItsSubclassesReportTheirKind) {
    // An object and the kind it must report. Mutable variants and the two subclasses above share
    // the kind of their base class.
    struct Case {
        id object;
        NSValueKind kind;
    } cases[] = {
        {NSStr("text"), NSValueKind::String},
        {NSMutableString::stringWithString("text"), NSValueKind::String},
        {std::make_shared<LabelString>("label"), NSValueKind::String},
        {NSNum(1), NSValueKind::Number},
        {NSNumber::numberWithBool(true), NSValueKind::Number},
        {NSNum(2.5), NSValueKind::Number},
        {NSData::dataWithString("bytes"), NSValueKind::Data},
        {NSMutableData::data(), NSValueKind::Data},
        {NSDate::dateWithTimeIntervalSinceReferenceDate(0), NSValueKind::Date},
        {NSArray::array(), NSValueKind::Array},
        {NSMutableArray::array(), NSValueKind::Array},
        {std::make_shared<CountingArray>(2), NSValueKind::Array},
        {NSDictionary::dictionary(), NSValueKind::Dictionary},
        {NSMutableDictionary::dictionary(), NSValueKind::Dictionary},
        {NSSet::set(), NSValueKind::Set},
        {NSMutableSet::set(), NSValueKind::Set},
        {NSNull::null(), NSValueKind::Null},
        {NSPropertyListUID::uidWithValue(7), NSValueKind::UID},
        // Not value classes: ordered sets, errors, URLs and plain objects are walked as Other.
        {NSOrderedSet::orderedSet(), NSValueKind::Other},
        {NSMutableOrderedSet::orderedSet(), NSValueKind::Other},
        {NSError::errorWithDomain("Domain", 1, nullptr), NSValueKind::Other},
        {NSURL::URLWithString("https://example.com/"), NSValueKind::Other},
        {NSIndexSet::indexSet(), NSValueKind::Other},
        {std::make_shared<NSObject>(), NSValueKind::Other},
    };
    for (const Case& c : cases) {
        // Names the class in a failure, as the loop checks every row on the same lines.
        SCOPED_TRACE(c.object->className());
        EXPECT_EQ(c.object->valueKind(), c.kind);
        // The line above compares with the table; this one tests the reported kind against the
        // object's real class, so a wrong row cannot hide a wrong kind.
        EXPECT_TRUE(isOfTheClassItsKindNames(*c.object));
    }
}

// A subclass brings no serialiser code of its own: each walks it by its kind,
// through the primitives, exactly as the plain class with the same contents.
TEST(ValueKind, SerialisersWalkSubclassesByTheirKind) {
    // Three elements made on demand, 0, 1 and 2, the same numbers the plain array stores.
    auto counting = std::make_shared<CountingArray>(3);
    auto plain = NSArray::arrayWithObjects({NSNum(0), NSNum(1), NSNum(2)});
    // A subclass appears as a key as well as in both values, so keys must be handled by kind too.
    auto withSubclasses = NSDictionary::dictionaryWithPairs(
        {{std::make_shared<LabelString>("numbers"), counting}, {NSStr("name"), std::make_shared<LabelString>("x y")}});
    auto withPlain = NSDictionary::dictionaryWithPairs({{NSStr("numbers"), plain}, {NSStr("name"), NSStr("x y")}});

    for (auto format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto written = NSPropertyListSerialization::dataWithPropertyList(withSubclasses, format, 0);
        ASSERT_TRUE(written);
        auto expected = NSPropertyListSerialization::dataWithPropertyList(withPlain, format, 0);
        ASSERT_TRUE(expected);
        // Compares the complete output, so any trace of the subclasses, such as a different name
        // or element order, fails in either format.
        EXPECT_EQ(written->view(), expected->view());
    }

    EXPECT_EQ(withSubclasses->descriptionText(), withPlain->descriptionText());
    EXPECT_EQ(counting->descriptionText(), "(\n    0,\n    1,\n    2\n)");

    std::shared_ptr<NSError> error;
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(withSubclasses, &error);
    // The error may still be nil when the call fails, so it is checked before its text is read.
    ASSERT_TRUE(archive) << (error ? error->descriptionText() : "");
    auto back = as<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(archive, &error));
    ASSERT_TRUE(back) << (error ? error->descriptionText() : "");
    EXPECT_TRUE(back->isEqual(withPlain));
    // isEqual compares contents, so the class is checked separately: the objects come back as the
    // plain classes, not as CountingArray and LabelString.
    EXPECT_EQ(back->objectForKey("numbers")->className(), "NSArray");
    EXPECT_EQ(back->objectForKey("name")->className(), "NSString");
}
