/*
 * Pins the behaviour of the basic Foundation objects through their public calls: equality and
 * hashing, refusal of nil, number type codes, UTF-16 lengths, printed descriptions, key-value
 * coding and associated objects. The tests build their own objects and depend on no order among
 * themselves. ConfigurationRow is the sample receiver for the key-value coding test, handing keys
 * it does not know to NSObject. The last test watches object lifetimes through weak pointers, so
 * there the point where a strong reference is dropped is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/Foundation.h"
#include "TestSupport/Raises.h"

TEST(ObjectModel, CollectionsCompareByEqualityAndKeepIdentity) {
    auto a = NSStr("key");
    auto b = NSStr("key");
    // Two calls give two objects, so the equality checks after this cannot pass merely because the
    // pointers are the same.
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a->isEqual(b));
    // Equal keys must hash alike, or the second store below would add an entry instead of
    // replacing the first.
    EXPECT_EQ(a->hash(), b->hash());

    auto dict = NSMutableDictionary::dictionary();
    dict->setObjectForKey(NSNum(1), a);
    dict->setObjectForKey(NSNum(2), b);  // replaces: equal key
    EXPECT_EQ(dict->count(), 1u);
    // The lookup text is neither a nor b, so the entry is found by content; the answer 2 shows
    // that the later value won.
    EXPECT_EQ(as<NSNumber>(dict->objectForKey("key"))->intValue(), 2);

    auto array = NSMutableArray::array();
    array->addObject(a);
    array->addObject(NSNum(3));
    array->addObject(b);
    // b sits at index 2, but a at index 0 equals it and is met first. The identity search passes
    // over a and answers 2.
    EXPECT_EQ(array->indexOfObject(b), 0u);
    EXPECT_EQ(array->indexOfObjectIdenticalTo(b), 2u);
    array->removeObject(NSStr("key"));  // removes every equal element
    // Two of the three elements equal "key", so the number 3 is what remains.
    ASSERT_EQ(array->count(), 1u);
    EXPECT_EQ(array->indexOfObject(NSStr("missing")), NSNotFound);
}

TEST(ObjectModel, NilIsRejectedByCollections) {
    auto array = NSMutableArray::array();
    EXPECT_THROW(array->addObject(nullptr), NSExceptionError);
    auto dict = NSMutableDictionary::dictionary();
    EXPECT_RAISES(NSInvalidArgumentException, dict->setObjectForKey(nullptr, NSStr("k"))) << "nil object accepted";
    // The one add above raised, so index 3 lies past the end of the array.
    EXPECT_RAISES(NSRangeException, array->objectAtIndex(3)) << "out of range accepted";
}

TEST(ObjectModel, NumbersRememberTheirKind) {
    struct Case {
        std::shared_ptr<NSNumber> number;
        // The code expected from objCType(). Bool and char share "c", so the code alone does not
        // tell those two apart.
        const char* type;
        // The expected text, which also labels a failing row. The float 0.1f must give "0.1" and
        // not the longer digits it has once widened to double; -9007199254740993 is beyond what a
        // double holds exactly, so integers must be printed without passing through one.
        const char* description;
    } cases[] = {
        {NSNumber::numberWithBool(true), "c", "1"},
        {NSNumber::numberWithChar('A'), "c", "65"},
        {NSNumber::numberWithShort(-3), "s", "-3"},
        {NSNumber::numberWithBool(false), "c", "0"},
        {NSNumber::numberWithUnsignedChar(200), "C", "200"},
        {NSNumber::numberWithUnsignedShort(65535), "S", "65535"},
        {NSNumber::numberWithInt(42), "i", "42"},
        {NSNumber::numberWithUnsignedInt(4294967295u), "I", "4294967295"},
        // long is 64 bits wide, so it reports the long long codes.
        {NSNumber::numberWithLong(-5000000000L), "q", "-5000000000"},
        {NSNumber::numberWithUnsignedLong(18446744073709551615UL), "Q", "18446744073709551615"},
        {NSNumber::numberWithLongLong(-9007199254740993LL), "q", "-9007199254740993"},
        {NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL), "Q", "18446744073709551615"},
        {NSNumber::numberWithFloat(0.1f), "f", "0.1"},
        {NSNumber::numberWithDouble(0.1), "d", "0.1"},
        {NSNumber::numberWithDouble(1e300), "d", "1e+300"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.number->objCType(), c.type) << c.description;
        EXPECT_EQ(c.number->descriptionText(), c.description);
    }
    EXPECT_EQ(NSNumber::numberWithBool(true), NSNumber::numberWithBool(true));  // shared singletons
    EXPECT_TRUE(NSNum(1)->isEqual(NSNum(1.0)));
    // Since 1 and 1.0 are equal, their hashes must agree, or they would act as different
    // dictionary keys.
    EXPECT_EQ(NSNum(1)->hash(), NSNum(1.0)->hash());
    // Both values have all 64 bits set, so comparing raw bits would call them equal; the sign has
    // to be taken into account.
    EXPECT_FALSE(NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL)->isEqual(NSNum(-1)));
}

// One unit for "a", one for the two-byte å and two for the four-byte U+1F600 make the length 4.
// The surrogates come from 0x1F600 - 0x10000 = 0xF600: the upper ten bits, 0x3D, give 0xD83D and
// the lower ten, 0x200, give 0xDE00.
TEST(ObjectModel, StringsCountUTF16Units) {
    auto s = NSStr("a\xC3\xA5\xF0\x9F\x98\x80");  // a, å, U+1F600
    EXPECT_EQ(s->length(), 4u);
    EXPECT_EQ(s->characterAtIndex(1), u'\u00e5');
    EXPECT_EQ(s->characterAtIndex(2), 0xD83D);
    EXPECT_EQ(s->characterAtIndex(3), 0xDE00);
    EXPECT_EQ(NSString::stringWithUTF8String("\xC0\xAF"), nullptr);      // overlong
    EXPECT_EQ(NSString::stringWithUTF8String("\xED\xA0\x80"), nullptr);  // surrogate
    EXPECT_EQ(NSString::stringWithUTF8String(nullptr), nullptr);
}

TEST(ObjectModel, DescriptionsAsThePlatformPrintsThem) {
    EXPECT_EQ(NSDate::dateWithTimeIntervalSince1970(1425737109)->descriptionText(), "2015-03-07 14:05:09 +0000");
    EXPECT_EQ(NSDate::distantFuture()->descriptionText(), "4001-01-01 00:00:00 +0000");
    EXPECT_EQ(NSDate::distantPast()->descriptionText(), "0001-01-01 00:00:00 +0000");
    EXPECT_EQ(NSDate::dateWithTimeIntervalSinceReferenceDate(std::nan(""))->descriptionText(), "(invalid date)");
    // Bytes are printed in groups of four, so the fifth one starts a new group.
    EXPECT_EQ(NSData::dataWithString("\x01\x02\x03\x04\x05")->descriptionText(), "<01020304 05>");
    // The text with a space in it is quoted, while the number is not.
    EXPECT_EQ(NSArr({NSNum(1), NSStr("two words")})->descriptionText(), "(\n    1,\n    \"two words\"\n)");
    EXPECT_EQ(NSNull::null()->descriptionText(), "<null>");
    auto error = NSError::errorWithDescription("Domain", -12, "Failed");
    EXPECT_EQ(error->localizedDescription()->text(), "Failed");
}

namespace {
// A record with one key-value coded attribute.
class ConfigurationRow : public NSObject {
public:
    // The test reads this field directly, because valueForKey is not overridden and raises even
    // for this key.
    id updateinterval;
    // Passing unknown keys to the base class is what raises; dropping them silently here would
    // leave the caller's loop nothing to catch.
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "updateinterval")
            updateinterval = value;
        else
            NSObject::setValueForKey(value, key);
    }
};
}  // namespace

// Key-value coding: an object takes only the keys it knows and raises for the
// others, so a loop that sets keys from outside can catch each bad one and go
// on; dictionaries take every key, and setting nil removes one.
TEST(ObjectModel, KeyValueCodingRaisesForUnknownKeys) {
    auto row = std::make_shared<ConfigurationRow>();
    std::vector<std::string> invalid;
    // "valueForKey" is the name of a method, not of an attribute, and must be refused just like
    // "bogus". The good key stands between the two bad ones, which shows that the loop goes on
    // after a failure.
    for (const char* key : {"bogus", "updateinterval", "valueForKey"}) {
        try {
            row->setValueForKey(NSStr("120"), key);
        } catch (const NSExceptionError& e) {
            EXPECT_EQ(e.name(), NSUndefinedKeyException);
            EXPECT_NE(e.reason().find("for the key " + std::string(key) + "."), std::string::npos) << e.reason();
            EXPECT_NE(e.reason().find("setValue:forUndefinedKey:"), std::string::npos) << e.reason();
            invalid.push_back(key);
        }
    }
    EXPECT_EQ(invalid, (std::vector<std::string>{"bogus", "valueForKey"}));
    ASSERT_TRUE(as<NSString>(row->updateinterval));
    EXPECT_EQ(as<NSString>(row->updateinterval)->text(), "120");
    // This record only takes values.
    EXPECT_RAISES_REASON(NSUndefinedKeyException, ::testing::HasSubstr("valueForUndefinedKey:"),
                         row->valueForKey("updateinterval"))
        << "an unknown key was answered";

    auto dict = NSMutableDictionary::dictionary();
    dict->setValueForKey(NSStr("120"), "bogus");
    EXPECT_EQ(as<NSString>(dict->valueForKey("bogus"))->text(), "120");
    EXPECT_FALSE(dict->valueForKey("missing"));
    // Nil is a removal here, whereas setObjectForKey raises for a nil object.
    dict->setValueForKey(nullptr, "bogus");
    EXPECT_EQ(dict->count(), 0u);
}

// Associated objects live as long as their owner, and a key's value is released
// as soon as it is replaced or cleared.
TEST(ObjectModel, AssociatedObjectsAreHeldByTheirOwner) {
    // The addresses serve as keys. Both chars hold 0, so nothing but their location keeps the two
    // entries apart.
    static const char listKey = 0;
    static const char flagKey = 0;
    auto owner = std::make_shared<NSObject>();
    EXPECT_EQ(owner->associatedObject(&listKey), nullptr);
    owner->setAssociatedObject(&listKey, nullptr);  // clearing what is not there
    EXPECT_EQ(owner->associatedObject(&listKey), nullptr);

    // Weak pointers report whether the objects still live without keeping them alive.
    std::weak_ptr<NSObject> first;
    std::weak_ptr<NSObject> second;
    std::weak_ptr<NSObject> flag;
    {
        auto list = NSMutableArray::array();
        auto replacement = NSMutableArray::array();
        auto yes = NSStr("YES");
        first = list;
        second = replacement;
        flag = yes;
        owner->setAssociatedObject(&listKey, list);
        owner->setAssociatedObject(&flagKey, yes);
        EXPECT_EQ(owner->associatedObject(&listKey), list);
        // Drops the last local reference, leaving the owner as the holder that keeps the first
        // list alive.
        list = nullptr;
        EXPECT_FALSE(first.expired()) << "the owner holds its value strongly";

        owner->setAssociatedObject(&listKey, replacement);
        EXPECT_TRUE(first.expired()) << "a replaced value is released";
        EXPECT_EQ(owner->associatedObject(&listKey), replacement);
        EXPECT_EQ(owner->associatedObject(&flagKey), yes) << "keys are separate";
    }
    // The local yes went out of scope above, so clearing the entry releases the string at once.
    owner->setAssociatedObject(&flagKey, nullptr);
    EXPECT_TRUE(flag.expired()) << "nil removes the value";
    EXPECT_EQ(owner->associatedObject(&flagKey), nullptr);
    EXPECT_FALSE(second.expired());
    owner = nullptr;
    EXPECT_TRUE(second.expired()) << "the values go with their owner";
}
