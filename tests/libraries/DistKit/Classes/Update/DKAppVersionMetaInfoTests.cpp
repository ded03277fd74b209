// The beta version record: made from an entry of the versions answer, written to
// and read from a keyed archive, compared, and shown as text. Texts come from the
// kit's resource bundle of the program's bundle ("UpdateVersion" is "Version").
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DistKit/DKAppVersionMetaInfo.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"

namespace DKAppVersionMetaInfoTests {

// Parses the text and hands whatever comes out to the record factory, so an entry may also be an
// array or a bare text. The callers dereference the result unchecked, which relies on the factory
// giving a record for such input too, never null.
std::shared_ptr<DKAppVersionMetaInfo> fromJSON(const std::string& json) {
    return DKAppVersionMetaInfo::appVersionMetaInfoFromDict(objectFromJSONData(*NSData::dataWithString(json)));
}

// The quotes keep an empty text apart from a missing one: "" against nil.
std::string textOr(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "nil"; }
// Booleans are numbers here as well, so a JSON true comes out as 1, as in "mandatory=1".
std::string numberOr(const std::shared_ptr<NSNumber>& number) {
    return number ? number->descriptionText() : std::string("nil");
}

// The ten fields as one line, nil shown as such.
std::string fieldsOf(const DKAppVersionMetaInfo& info) {
    // Stays "nil" only when the record has no dictionary at all; an empty dictionary gives "{}".
    std::string uuids = "nil";
    if (info.uuids()) {
        uuids = "{";
        // Only the values go into the line, not the architecture keys, in the order allValues
        // gives them. The expected texts hold at most one value, so they do not depend on that
        // order.
        const auto values = info.uuids()->allValues();
        for (const id& value : *values) uuids += value->descriptionText() + ";";
        uuids += "}";
    }
    // The order and spelling here are fixed by the expected texts of two tests; a change must be
    // made in all of them. The date is cut to whole seconds, so a fraction would not show.
    return "name=" + textOr(info.name()) + " version=" + textOr(info.version()) +
           " short=" + textOr(info.shortVersion()) + " minOS=" + textOr(info.minOSVersion()) +
           " notes=" + textOr(info.notes()) + " date=" +
           (info.date() ? std::to_string(static_cast<long long>(info.date()->timeIntervalSince1970()))
                        : std::string("nil")) +
           " size=" + numberOr(info.size()) + " mandatory=" + numberOr(info.mandatory()) +
           " id=" + numberOr(info.versionID()) + " uuids=" + uuids;
}

// Shared by all tests but the UUID one. Its size is 1.5 * 1048576 = 1572864 bytes, which is where
// "1.5 MB" in the size checks comes from. The equality cases repeat this entry with one field
// changed, so an edit here has to be carried over to them.
constexpr char kFullEntry[] =
    R"({"title":"Wayminder","version":"45","shortversion":"1.2","minimum_os_version":"6.0","notes":"<p>Fixes</p>",)"
    R"("timestamp":1400000000,"appsize":1572864,"mandatory":true,"id":17,"uuids":{"arm64":"abc"}})";

// Entries of every shape: the fields that are of their kind are kept, any other value is missing.
TEST(AppVersionMetaInfo, FromAnswerEntries) {
    // The whole line is compared, so each case also proves that a bad field leaves the other nine
    // untouched.
    struct Case {
        const char* entry;
        const char* fields;
    };
    const Case cases[] = {
        {kFullEntry,
         "name=\"Wayminder\" version=\"45\" short=\"1.2\" minOS=\"6.0\" notes=\"<p>Fixes</p>\" date=1400000000 "
         "size=1572864 mandatory=1 id=17 uuids={abc;}"},
        // Not an object: an empty record.
        {R"([{"title":"A"}])",
         "name=nil version=nil short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=nil uuids=nil"},
        {R"("text")",
         "name=nil version=nil short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=nil uuids=nil"},
        // Fields of other kinds count as missing; null minimum system: no restriction.
        {R"({"title":7,"version":45,"shortversion":[],"minimum_os_version":null,"notes":{},"appsize":"big",)"
         R"("mandatory":"yes","id":"17","uuids":["abc"]})",
         "name=nil version=nil short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=nil uuids=nil"},
        // The time stamp: its number value from text, no date from 0 or another kind.
        {R"({"timestamp":"1400000000"})",
         "name=nil version=nil short=nil minOS=nil notes=nil date=1400000000 size=nil mandatory=nil id=nil uuids=nil"},
        {R"({"timestamp":0})",
         "name=nil version=nil short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=nil uuids=nil"},
        {R"({"timestamp":"soon"})",
         "name=nil version=nil short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=nil uuids=nil"},
        {R"({"timestamp":{"s":1}})",
         "name=nil version=nil short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=nil uuids=nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(fieldsOf(*fromJSON(c.entry)), c.fields);
    }
    // A null pointer is accepted like any other non-object and gives an empty record.
    EXPECT_EQ(fieldsOf(*DKAppVersionMetaInfo::appVersionMetaInfoFromDict(nullptr)),
              "name=nil version=nil short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=nil uuids=nil");
}

// A stand-in written under the record's class name, with values of other kinds.
class ForeignRecord : public NSObject, public NSCoding {
public:
    // The keys are the ones the real record reads back. "version" and "versionID" carry the right
    // kind and are placed among the bad values, which shows that decoding drops a bad value and
    // carries on with the rest. The archive key is "versionID", while the JSON key for the same
    // field is "id".
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeObject(NSNumber::numberWithInt(3), "name");
        coder.encodeObject(NSString::stringWithText("45"), "version");
        coder.encodeObject(NSString::stringWithText("yesterday"), "date");
        coder.encodeObject(NSString::stringWithText("12"), "size");
        coder.encodeObject(NSArray::arrayWithObjects({NSString::stringWithText("abc")}), "uuids");
        coder.encodeObject(NSNumber::numberWithInt(9), "versionID");
    }
    // The archive stores this name, so reading it back creates a real DKAppVersionMetaInfo, which
    // then meets the values written above.
    std::string className() const override { return "DKAppVersionMetaInfo"; }
};

// Written and read back: all ten fields, missing ones stay missing, values of other kinds are dropped.
TEST(AppVersionMetaInfo, KeyedArchiveRoundTrip) {
    // Has to come before the first unarchiving, because the reader needs to find the class by its
    // archived name. Both decodes in this test depend on it.
    DKAppVersionMetaInfo::registerForUnarchiving();
    const auto full = fromJSON(kFullEntry);
    const auto sparse = fromJSON(R"({"version":"44"})");
    const auto data = NSKeyedArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects({full, sparse}));
    ASSERT_TRUE(data);
    // The cast gives null for an object of another class, so the assertion after it covers both a
    // failed decode and a wrong root object.
    const auto back = as<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->count(), 2u);
    const auto first = as<DKAppVersionMetaInfo>(back->objectAtIndex(0));
    const auto second = as<DKAppVersionMetaInfo>(back->objectAtIndex(1));
    ASSERT_TRUE(first && second);
    // Compared as text and not with isEqual, which skips versionID and calls two records unequal
    // when both lack a field; the sparse pair could not pass it.
    EXPECT_EQ(fieldsOf(*first), fieldsOf(*full));
    EXPECT_EQ(fieldsOf(*second), fieldsOf(*sparse));

    const auto foreign = NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<ForeignRecord>());
    const auto decoded = as<DKAppVersionMetaInfo>(NSKeyedUnarchiver::unarchiveObjectWithData(foreign));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(fieldsOf(*decoded),
              "name=nil version=\"45\" short=nil minOS=nil notes=nil date=nil size=nil mandatory=nil id=9 uuids=nil");
}

// Nine fields take part, versionID does not; a field missing on both sides makes records unequal.
TEST(AppVersionMetaInfo, Equality) {
    const auto base = fromJSON(kFullEntry);
    // Each entry differs from the base in at most one field, so a wrong result points to the field
    // named in "what".
    struct Case {
        const char* what;
        const char* entry;
        bool equal;
    };
    const Case cases[] = {
        {"same fields", kFullEntry, true},
        {"another id",
         R"({"title":"Wayminder","version":"45","shortversion":"1.2","minimum_os_version":"6.0","notes":"<p>Fixes</p>",)"
         R"("timestamp":1400000000,"appsize":1572864,"mandatory":true,"id":99,"uuids":{"arm64":"abc"}})",
         true},
        {"another name",
         R"({"title":"Other","version":"45","shortversion":"1.2","minimum_os_version":"6.0","notes":"<p>Fixes</p>",)"
         R"("timestamp":1400000000,"appsize":1572864,"mandatory":true,"id":17,"uuids":{"arm64":"abc"}})",
         false},
        {"another date",
         R"({"title":"Wayminder","version":"45","shortversion":"1.2","minimum_os_version":"6.0","notes":"<p>Fixes</p>",)"
         R"("timestamp":1400000001,"appsize":1572864,"mandatory":true,"id":17,"uuids":{"arm64":"abc"}})",
         false},
        {"not mandatory",
         R"({"title":"Wayminder","version":"45","shortversion":"1.2","minimum_os_version":"6.0","notes":"<p>Fixes</p>",)"
         R"("timestamp":1400000000,"appsize":1572864,"mandatory":false,"id":17,"uuids":{"arm64":"abc"}})",
         false},
        {"other uuids",
         R"({"title":"Wayminder","version":"45","shortversion":"1.2","minimum_os_version":"6.0","notes":"<p>Fixes</p>",)"
         R"("timestamp":1400000000,"appsize":1572864,"mandatory":true,"id":17,"uuids":{"arm64":"abd"}})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto other = fromJSON(c.entry);
        // Asked from both sides and through both methods, so the comparison must be symmetric and
        // the general and the typed form must agree.
        EXPECT_EQ(base->isEqual(other), c.equal);
        EXPECT_EQ(other->isEqualToAppVersionMetaInfo(base.get()), c.equal);
    }
    // Without notes on both sides: unequal to each other, equal to itself.
    const char* withoutNotes = R"({"title":"A","version":"1","shortversion":"1","minimum_os_version":"6.0",)"
                               R"("timestamp":5,"appsize":1,"mandatory":false,"uuids":{}})";
    // The entry lacks an id as well, but that field is not compared, so the missing notes alone
    // cause the inequality. That the record still equals itself shows that identity is settled
    // before the fields are looked at.
    const auto a = fromJSON(withoutNotes);
    EXPECT_FALSE(a->isEqual(fromJSON(withoutNotes)));
    EXPECT_TRUE(a->isEqual(a));
    // An object of another class is unequal, even a text that matches the record's name, and so is
    // a null pointer.
    EXPECT_FALSE(base->isEqual(NSString::stringWithText("Wayminder")));
    EXPECT_FALSE(base->isEqualToAppVersionMetaInfo(nullptr));
    // Lists compare element by element.
    EXPECT_TRUE(
        NSArray::arrayWithObjects({base})->isEqualToArray(NSArray::arrayWithObjects({fromJSON(kFullEntry)}).get()));
}

TEST(AppVersionMetaInfo, TextsAndChecks) {
    struct Case {
        const char* entry;
        const char* versionString;
        const char* nameAndVersion;
        const char* size;
        bool valid;
    };
    // Sizes are divided by 1048576 and shown with one decimal: 104857 gives 0.09999 and so "0.1
    // MB". A missing, zero, negative or text size gives a plain "0 MB". An empty short version
    // counts as missing, so no parentheses appear. A record is valid with a non-empty name, a
    // non-empty version and a date; the second case shows that a size is not needed.
    const Case cases[] = {
        {kFullEntry, "Version 1.2 (45)", "Wayminder Version 1.2 (45)", "1.5 MB", true},
        {R"({"title":"W","version":"45","timestamp":1})", "Version 45", "W Version 45", "0 MB", true},
        {R"({"title":"W","version":"45","shortversion":"","timestamp":1,"appsize":0})", "Version 45", "W Version 45",
         "0 MB", true},
        {R"({"title":"W","version":"45","timestamp":0,"appsize":-5})", "Version 45", "W Version 45", "0 MB", false},
        {R"({"title":"","version":"45","timestamp":1,"appsize":"1048576"})", "Version 45", " Version 45", "0 MB",
         false},
        {R"({"title":"W","version":"","timestamp":1,"appsize":1048576})", "Version ", "W Version ", "1.0 MB", false},
        {R"({"version":"45","timestamp":1,"appsize":104857})", "Version 45", "(null) Version 45", "0.1 MB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto info = fromJSON(c.entry);
        EXPECT_EQ(info->versionString(), c.versionString);
        EXPECT_EQ(info->nameAndVersionString(), c.nameAndVersion);
        EXPECT_EQ(info->sizeInMB(), c.size);
        EXPECT_EQ(info->isValid(), c.valid);
    }
    EXPECT_EQ(fromJSON(kFullEntry)->notesOrEmptyString(), "<p>Fixes</p>");
    // Missing notes and a missing date become empty texts, so callers of these two methods need no
    // nil check.
    EXPECT_EQ(fromJSON("{}")->notesOrEmptyString(), "");
    EXPECT_EQ(fromJSON("{}")->dateString(), "");
    EXPECT_NE(fromJSON(kFullEntry)->dateString(), "");

    // setDateWithTimestamp: 0 clears, anything else sets.
    const auto info = fromJSON(kFullEntry);
    info->setDateWithTimestamp(0);
    EXPECT_FALSE(info->date());
    // The same entry was valid in the table above, so losing the date is enough to make a record
    // invalid.
    EXPECT_FALSE(info->isValid());
    // One hour before 1970: the rule is "not zero", not "greater than zero", so negative times are
    // kept.
    info->setDateWithTimestamp(-3600);
    ASSERT_TRUE(info->date());
    EXPECT_EQ(info->date()->timeIntervalSince1970(), -3600);
}

TEST(AppVersionMetaInfo, HasUUID) {
    // The third value is a number, kept in the dictionary to show that one odd value does not hide
    // the others from the search.
    const auto info = fromJSON(R"({"uuids":{"arm64":"aaa","armv7":"bbb","odd":7}})");
    struct Case {
        std::optional<std::string> uuid;
        bool found;
    };
    // The search goes over the values, so the key "arm64" is not found. The text "7" does not
    // match the number 7, and an empty or missing UUID matches nothing.
    const Case cases[] = {{"aaa", true}, {"bbb", true}, {"arm64", false},
                          {"7", false},  {"", false},   {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid.value_or("nil"));
        EXPECT_EQ(info->hasUUID(c.uuid), c.found);
    }
    // Without a dictionary the answer is no. A "uuids" of another kind was already dropped when
    // the record was made, so the matching text "aaa" is not found there either.
    EXPECT_FALSE(fromJSON(R"({"version":"1"})")->hasUUID("aaa"));
    EXPECT_FALSE(fromJSON(R"({"uuids":"aaa"})")->hasUUID("aaa"));
}

}  // namespace DKAppVersionMetaInfoTests
