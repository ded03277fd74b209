// Managed objects: values of every type through a store file, relationships
// with inverse maintenance, delete rules, validation, key-value coding and
// observation, faults.
#include <gtest/gtest.h>

#include "CoreDataTestSupport.h"
#include "Foundation/NSData.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNull.h"

namespace {

class ObjectTests : public StoreTest {};

TEST_F(ObjectTests, EveryAttributeTypeSurvivesASaveAndAReopen) {
    auto date = NSDate::dateWithTimeIntervalSinceReferenceDate(456789.25);
    // The length 9 is given because the data begins with a zero byte: three control bytes plus the
    // six letters of "binary". Without it the string would end at that zero and be empty.
    auto bytes = NSData::dataWithString(std::string("\0\1\2binary", 9));
    auto payload =
        NSArr({NSDictionary::dictionaryWithPairs(
                   {{NSStr("name"), NSStr("Oslo")}, {NSStr("count"), NSNum(3)}, {NSStr("none"), NSNull::null()}}),
               NSDictionary::dictionaryWithPairs({{NSStr("ratio"), NSNum(0.5)}})});
    auto object = booking("ABC123");
    object->setValueForKey(NSNumber::numberWithShort(-12), "count16");
    object->setValueForKey(NSNum(70000), "count32");
    // 2 to the power of 40 does not fit in 32 bits, so a cut on the way to the store or back would
    // change the value.
    object->setValueForKey(NSNum(1LL << 40), "count64");
    object->setValueForKey(NSNum(12.75), "price");
    object->setValueForKey(NSNum(0.1), "ratio");
    // 0.1f and 0.1 are different numbers once widened to double, so the weight is read back below
    // with floatValue and compared as a float.
    object->setValueForKey(NSNumber::numberWithFloat(0.1f), "weight");
    object->setValueForKey(NSBool(true), "isActive");
    object->setValueForKey(date, "departure");
    object->setValueForKey(bytes, "blob");
    object->setValueForKey(payload, "payload");
    save();
    reopen();

    auto results = fetch("Booking");
    ASSERT_EQ(results->count(), 1u);
    auto loaded = as<NSManagedObject>(results->firstObject());
    EXPECT_EQ(loaded->valueForKey("reference")->descriptionText(), "ABC123");
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("count16"))->intValue(), -12);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("count32"))->intValue(), 70000);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("count64"))->longLongValue(), 1LL << 40);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("price"))->doubleValue(), 12.75);
    // 0.1 has no exact binary form, so plain equality holds only if the very same double comes
    // back; 12.75 above is exact in any case.
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("ratio"))->doubleValue(), 0.1);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("weight"))->floatValue(), 0.1f);
    EXPECT_TRUE(as<NSNumber>(loaded->valueForKey("isActive"))->boolValue());
    EXPECT_TRUE(isEqualObjects(loaded->valueForKey("departure"), date));
    EXPECT_TRUE(isEqualObjects(loaded->valueForKey("blob"), bytes));
    EXPECT_TRUE(isEqualObjects(loaded->valueForKey("payload"), payload));
    auto first = as<NSDictionary>(as<NSArray>(loaded->valueForKey("payload"))->firstObject());
    // The null inside the payload must return as an NSNull object under its key, not as a missing
    // key.
    EXPECT_TRUE(isKind<NSNull>(first->objectForKey("none")));
    // A fetch has to create the entity's own class, not a bare NSManagedObject.
    EXPECT_TRUE(isKind<BookingMO>(loaded));
}

}  // namespace
