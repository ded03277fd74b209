/*
 * Decodes one small document and checks that the resulting collections can stand in for the plain
 * Foundation ones. The first test looks at the value kind that each node reports, for the
 * immutable and the mutable decoder. The second builds the same tree by hand and requires property
 * list, description, JSON and keyed archive code to treat both trees alike. The document text and
 * the hand-built tree must therefore be changed together.
 */
#include <gtest/gtest.h>

#include <string>

#include "Foundation/Foundation.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "JSONCodecLocal/JCArray.h"
#include "JSONCodecLocal/JCDictionary.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecTestSupport.h"

using namespace jctest;

namespace {

// Has no null, because a property list cannot represent one and the second test writes this tree
// as such; null is tested through a separate document.
constexpr const char* kDocument = R"({"list":[1,"two",2.5,true],"name":"x y","empty":{},"none":[]})";

// The same tree as kDocument, built from the plain classes.
std::shared_ptr<NSDictionary> plainTree() {
    // The numbers must match in kind as well as value: 1 is an integer, 2.5 a double and true a
    // boolean, since the written forms differ.
    return NSDictionary::dictionaryWithPairs({
        {NSStr("list"), NSArr({NSNum(1), NSStr("two"), NSNum(2.5), NSBool(true)})},
        {NSStr("name"), NSStr("x y")},
        {NSStr("empty"), NSDictionary::dictionary()},
        {NSStr("none"), NSArray::array()},
    });
}

}  // namespace

// The decoder's collections inherit the kind of the classes they derive from,
// immutable or mutable, and their contents are the plain value classes.
TEST(JSONCodecValueKind, DecodedCollectionsAreArraysAndDictionaries) {
    auto data = NSData::dataWithString(kDocument);
    auto withNull = as<NSArray>(objectFromJSONData(*NSData::dataWithString("[null]")));
    ASSERT_TRUE(withNull);
    // Both entry points must give the same classes and kinds, so one body checks the two roots.
    for (const id& root : {objectFromJSONData(*data), mutableObjectFromJSONData(*data)}) {
        ASSERT_TRUE(isKind<JCDictionary>(root));
        auto dictionary = as<NSDictionary>(root);
        auto list = dictionary->objectForKey("list");
        ASSERT_TRUE(isKind<JCArray>(list));
        auto array = as<NSArray>(list);
        // Pairs a node with its expected kind. A boolean counts as a Number, so true at index 3
        // has the same kind as 1 and 2.5.
        struct Case {
            id object;
            NSValueKind kind;
        } cases[] = {
            {root, NSValueKind::Dictionary},
            {dictionary->objectForKey("empty"), NSValueKind::Dictionary},
            {list, NSValueKind::Array},
            {dictionary->objectForKey("none"), NSValueKind::Array},
            {array->objectAtIndex(0), NSValueKind::Number},
            {array->objectAtIndex(1), NSValueKind::String},
            {array->objectAtIndex(2), NSValueKind::Number},
            {array->objectAtIndex(3), NSValueKind::Number},
            {withNull, NSValueKind::Array},
            {withNull->objectAtIndex(0), NSValueKind::Null},
        };
        for (const Case& c : cases) {
            // The next line dereferences the object, so a failed lookup has to end the test here.
            ASSERT_TRUE(c.object);
            EXPECT_EQ(c.object->valueKind(), c.kind) << c.object->className() << " in " << kDocument;
        }
    }
}

// Every serialiser walks a decoded tree as it walks the same tree of plain classes.
TEST(JSONCodecValueKind, SerialisersWalkDecodedTreesLikePlainOnes) {
    auto decoded = objectFromJSONData(*NSData::dataWithString(kDocument));
    ASSERT_TRUE(decoded);
    auto plain = plainTree();

    for (auto format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        auto written = NSPropertyListSerialization::dataWithPropertyList(decoded, format, 0);
        ASSERT_TRUE(written) << format;
        auto expected = NSPropertyListSerialization::dataWithPropertyList(plain, format, 0);
        ASSERT_TRUE(expected) << format;
        // The comparison is byte for byte, so the two dictionaries must also have their keys
        // written in the same order, not merely hold equal contents.
        EXPECT_EQ(written->view(), expected->view()) << format;
    }
    EXPECT_EQ(decoded->descriptionText(), plain->descriptionText());
    // Pretty output sorts the keys, so this comparison does not depend on the order in which
    // either dictionary enumerates them.
    EXPECT_EQ(compact(decoded, JCSerializeOptionPretty), compact(plain, JCSerializeOptionPretty));

    // The decoder's collections derive from the mutable ones and are archived as such.
    std::shared_ptr<NSError> error;
    // The archive stores class names, so the decoder's own classes do not come back from it: the
    // root returns as NSMutableDictionary and the nested list as NSMutableArray. The contents
    // still equal the plain tree, since equality here does not depend on mutability.
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(decoded, &error);
    ASSERT_TRUE(archive) << (error ? error->descriptionText() : "");
    auto back = NSKeyedUnarchiver::unarchiveObjectWithData(archive, &error);
    ASSERT_TRUE(back) << (error ? error->descriptionText() : "");
    EXPECT_TRUE(back->isEqual(plain));
    EXPECT_EQ(back->className(), "NSMutableDictionary");
    EXPECT_EQ(as<NSDictionary>(back)->objectForKey("list")->className(), "NSMutableArray");
}
