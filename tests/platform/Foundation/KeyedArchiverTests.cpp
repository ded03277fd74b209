/*
 * Checks that object graphs survive keyed archiving and that unusable input gives nil together
 * with an error. Coded classes write their fields under string keys in encodeWithCoder; a factory
 * registered under the class name reads them back, so name, keys and kinds of value must agree on
 * both sides. The fixture registers the factories before its first test and offers roundTrip for
 * the whole trip. For damaged input it also assembles archives by hand from a flat list of objects
 * that refer to each other by index, which allows graphs the encoder would refuse to write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "Foundation/Foundation.h"
#include "Foundation/NSCoding.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSPropertyListUID.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"

namespace {

// The crash kit's attachment: the shape of a typical archived app class.
class DKCrashAttachment : public NSObject, public NSCoding {
public:
    std::shared_ptr<NSString> filename;
    std::shared_ptr<NSData> data;
    std::shared_ptr<NSString> contentType;

    // Objects are archived under this name, and the factory in SetUpTestSuite is registered under
    // the same text. If the two differed, decoding would fail as for an unknown class.
    std::string className() const override { return "DKCrashAttachment"; }
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeObject(filename, "filename");
        coder.encodeObject(data, "data");
        coder.encodeObject(contentType, "contentType");
    }
    static id decode(NSCoder& coder) {
        auto attachment = std::make_shared<DKCrashAttachment>();
        // Asking for a class checks the stored object: an archive with a number under "filename"
        // must fail to decode, and one of the cases below does just that.
        attachment->filename = coder.decodeObjectOfClass<NSString>("filename");
        attachment->data = coder.decodeObjectOfClass<NSData>("data");
        attachment->contentType = coder.decodeObjectOfClass<NSString>("contentType");
        return attachment;
    }
};

// Every scalar kind, and keys that look like the archive's own.
class Scalars : public NSObject, public NSCoding {
public:
    bool flag = false;
    int small = 0;
    long integer = 0;
    int64_t wide = 0;
    double real = 0;
    std::shared_ptr<NSString> dollar;

    std::string className() const override { return "Scalars"; }
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeBool(flag, "flag");
        coder.encodeInt(small, "small");
        coder.encodeInteger(integer, "integer");
        coder.encodeInt64(wide, "wide");
        coder.encodeDouble(real, "real");
        // The archive itself uses "$class" for the reference to an object's class. The field must
        // not overwrite that reference, or the object could no longer be matched to its factory.
        coder.encodeObject(dollar, "$class");
    }
    static id decode(NSCoder& coder) {
        auto s = std::make_shared<Scalars>();
        s->flag = coder.decodeBoolForKey("flag");
        s->small = coder.decodeIntForKey("small");
        s->integer = coder.decodeIntegerForKey("integer");
        s->wide = coder.decodeInt64ForKey("wide");
        s->real = coder.decodeDoubleForKey("real");
        s->dollar = coder.decodeObjectOfClass<NSString>("$class");
        // These checks run inside the factory, where a real class would decode. An absent key
        // reads as 0 or nil and is no error; containsValueForKey is what tells it from a stored 0.
        EXPECT_TRUE(coder.containsValueForKey("flag"));
        EXPECT_FALSE(coder.containsValueForKey("absent"));
        EXPECT_EQ(coder.decodeIntForKey("absent"), 0);
        EXPECT_FALSE(coder.decodeObjectForKey("absent"));
        return s;
    }
};

// A tree whose children point back to their parent: a cycle through coded objects.
class Node : public NSObject, public NSCoding {
public:
    std::shared_ptr<NSString> name;
    // Weak, because the parent owns its children through the array. A strong pointer back would
    // keep the whole tree alive for good.
    std::weak_ptr<Node> parent;
    std::shared_ptr<NSMutableArray> children = NSMutableArray::array();

    std::string className() const override { return "Node"; }
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeObject(name, "name");
        // The root has no parent, so lock gives null and nil is encoded under the key.
        coder.encodeObject(parent.lock(), "parent");
        coder.encodeObject(children, "children");
    }
    static id decode(NSCoder& coder) {
        auto node = std::make_shared<Node>();
        // Has to come before the fields are decoded. Decoding "children" builds the child nodes,
        // and each asks for its "parent" while this node is still unfinished; the announcement
        // lets that reference resolve to this very object.
        coder.announceObject(node);
        node->name = coder.decodeObjectOfClass<NSString>("name");
        // The weak pointer does not keep the parent alive. It stays valid because the parent's own
        // decode call, further up the stack, still holds the node.
        node->parent = coder.decodeObjectOfClass<Node>("parent");
        node->children = coder.decodeObjectOfClass<NSMutableArray>("children");
        return node;
    }
};

// Refers to itself but its factory does not announce it.
class Loop : public NSObject, public NSCoding {
public:
    // Weak, so that an object pointing to itself can still be destroyed.
    std::weak_ptr<Loop> me;
    std::string className() const override { return "Loop"; }
    void encodeWithCoder(NSCoder& coder) const override { coder.encodeObject(me.lock(), "me"); }
};

// Can be encoded but has no registered factory, so archiving it succeeds and the failure appears
// when it is decoded.
class Unregistered : public NSObject, public NSCoding {
public:
    std::string className() const override { return "Unregistered"; }
    void encodeWithCoder(NSCoder& coder) const override { coder.encodeInt(1, "x"); }
};

class KeyedArchiver : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Besides the real factories it registers three
    // that misbehave in different ways; DecodingFailuresGiveNilAndAnError writes archives under
    // their names.
    static void SetUpTestSuite() {
        NSKeyedUnarchiver::registerClass("DKCrashAttachment", &DKCrashAttachment::decode);
        NSKeyedUnarchiver::registerClass("Scalars", &Scalars::decode);
        NSKeyedUnarchiver::registerClass("Node", &Node::decode);
        // Decodes "me" without announcing the loop first. The reference leads back to an object
        // still being built, which the decoder cannot supply, so decoding has to fail.
        NSKeyedUnarchiver::registerClass("Loop", [](NSCoder& coder) -> id {
            auto loop = std::make_shared<Loop>();
            loop->me = coder.decodeObjectOfClass<Loop>("me");
            return loop;
        });
        NSKeyedUnarchiver::registerClass(
            "Throws", [](NSCoder&) -> id { NSException::raise(NSInternalInconsistencyException, "cannot build"); });
        // Announces one object and returns another. References decoded in between would hold the
        // announced one, so the two would disagree about what the archive entry stands for, and
        // this must count as a failure.
        NSKeyedUnarchiver::registerClass("Swaps", [](NSCoder& coder) -> id {
            coder.announceObject(NSStr("announced"));
            return NSStr("returned");
        });
        NSKeyedUnarchiver::registerClass("Fails", [](NSCoder&) -> id { return nullptr; });
    }

    // Archives, reads back and notes a test failure if either step goes wrong. A nil result alone
    // is ambiguous, because a nil root also comes back as nil; the error check separates the two.
    static id roundTrip(const id& root) {
        std::shared_ptr<NSError> error;
        auto data = NSKeyedArchiver::archivedDataWithRootObject(root, &error);
        EXPECT_TRUE(data) << (error ? error->descriptionText() : "");
        // Stops here after a failed archive, so that the test reports the archiving error and not
        // a second one from decoding nothing.
        if (!data) return nullptr;
        id back = NSKeyedUnarchiver::unarchiveObjectWithData(data, &error);
        // The description is evaluated only when the check fails, that is when error is set, so a
        // null error is not dereferenced.
        EXPECT_FALSE(error) << error->descriptionText();
        return back;
    }

    static std::shared_ptr<DKCrashAttachment> attachment() {
        auto a = std::make_shared<DKCrashAttachment>();
        a->filename = NSStr("screenshot.png");
        // The length is given because the text contains zero bytes: 1 + 3 + 4 + 2 = 10. Built from
        // the literal alone, the string would end before the first zero with 8 bytes.
        a->data = NSData::dataWithString(std::string("\x89PNG\r\n\x1a\n\0\0", 10));
        a->contentType = NSStr("image/png");
        return a;
    }

    // A keyed archive assembled from its parts.
    static std::shared_ptr<NSData> archiveOf(std::vector<id> objects, id top,
                                             const char* archiver = "NSKeyedArchiver") {
        // The four entries form the outer shape of a keyed archive. "$objects" is a flat list in
        // which position is identity, with "$null" first by convention, and "$top" maps names to
        // references into that list. The archiver name can be changed to test that a foreign one
        // is refused.
        auto plist = NSDictionary::dictionaryWithPairs({
            {NSStr("$archiver"), NSStr(archiver)},
            {NSStr("$version"), NSNum(100000)},
            {NSStr("$objects"), std::make_shared<NSArray>(std::move(objects))},
            {NSStr("$top"), top},
        });
        return NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListBinaryFormat_v1_0, 0);
    }
    static id uid(uint64_t value) { return NSPropertyListUID::uidWithValue(value); }
    // Makes the object at this index the root. The hand-built archives mostly use 1, the first
    // place after "$null".
    static id rootTop(uint64_t value) { return NSDictionary::dictionaryWithPairs({{NSStr("root"), uid(value)}}); }
    // An object refers to such an entry through its "$class" reference. The list of classes names
    // just the class itself, without its ancestors.
    static id classEntry(const char* name) {
        return NSDictionary::dictionaryWithPairs(
            {{NSStr("$classname"), NSStr(name)}, {NSStr("$classes"), NSArr({NSStr(name)})}});
    }
};

}  // namespace

TEST_F(KeyedArchiver, RoundTripsTheBuiltInClasses) {
    auto mutableArray = NSMutableArray::array();
    mutableArray->addObject(NSStr("m"));
    auto mutableDict = NSMutableDictionary::dictionary();
    mutableDict->setObjectForKey(NSNum(1), "one");
    auto mutableSet = NSMutableSet::set();
    mutableSet->addObject(NSStr("s"));
    auto mutableData = std::make_shared<NSMutableData>();
    mutableData->appendString("grow");
    auto mutableString = NSMutableString::stringWithString("Gate ");
    mutableString->appendString("B12");
    // Negative code and an info dictionary, so that both the sign and the nested contents have to
    // survive; "errorWithoutInfo" below covers the plain form.
    auto error = NSError::errorWithDomain(
        "ORBErrorDomain", -333111,
        NSDictionary::dictionaryWithPairs({{NSStr(NSLocalizedDescriptionKey), NSStr("Timed out")}}));

    // The UTF-8 text is written in pieces because the letter b is a hex digit and would be taken
    // into the escape before it. The unsigned maximum does not fit a signed 64-bit integer, and
    // one mutable string is stored under two keys to test identity.
    auto root = NSDictionary::dictionaryWithPairs({
        {NSStr("string"), NSStr("bl\xC3\xA5"
                                "b\xC3\xA6"
                                "r")},
        {NSStr("int"), NSNum(42)},
        {NSStr("uint64"), NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max())},
        {NSStr("double"), NSNum(0.1)},
        {NSStr("yes"), NSBool(true)},
        {NSStr("data"), NSData::dataWithString("bytes")},
        {NSStr("mutableData"), mutableData},
        {NSStr("mutableString"), mutableString},
        {NSStr("sameMutableString"), mutableString},
        {NSStr("date"), NSDate::dateWithTimeIntervalSince1970(1425737109.25)},
        {NSStr("null"), NSNull::null()},
        {NSStr("array"), NSArr({NSNum(1), NSStr("two")})},
        {NSStr("mutableArray"), mutableArray},
        {NSStr("mutableDict"), mutableDict},
        {NSStr("set"), NSSet::setWithObjects({NSNum(1), NSNum(2)})},
        {NSStr("mutableSet"), mutableSet},
        {NSStr("error"), error},
        {NSStr("errorWithoutInfo"), NSError::errorWithDomain(NSPOSIXErrorDomain, 2)},
    });
    auto back = as<NSDictionary>(roundTrip(root));
    ASSERT_TRUE(back);
    // Equality compares contents, so it does not show whether a container came back mutable. The
    // kind checks that follow test this both ways: mutable stays mutable and immutable does not
    // become so.
    EXPECT_TRUE(back->isEqual(root)) << back->descriptionText();
    EXPECT_FALSE(isKind<NSMutableDictionary>(back));
    EXPECT_FALSE(isKind<NSMutableArray>(back->objectForKey("array")));
    EXPECT_TRUE(isKind<NSMutableArray>(back->objectForKey("mutableArray")));
    EXPECT_TRUE(isKind<NSMutableDictionary>(back->objectForKey("mutableDict")));
    EXPECT_TRUE(isKind<NSMutableSet>(back->objectForKey("mutableSet")));
    EXPECT_FALSE(isKind<NSMutableSet>(back->objectForKey("set")));
    EXPECT_TRUE(isKind<NSMutableData>(back->objectForKey("mutableData")));
    EXPECT_FALSE(isKind<NSMutableData>(back->objectForKey("data")));
    EXPECT_FALSE(isKind<NSMutableString>(back->objectForKey("string")));
    auto decodedString = as<NSMutableString>(back->objectForKey("mutableString"));
    ASSERT_TRUE(decodedString);
    EXPECT_EQ(decodedString->text(), "Gate B12");
    EXPECT_EQ(back->objectForKey("sameMutableString").get(), decodedString.get());  // still one object
    decodedString->appendString("!");                                               // and really mutable
    EXPECT_EQ(as<NSString>(back->objectForKey("sameMutableString"))->text(), "Gate B12!");
    // Compares addresses: true and null must come back as the shared instances that NSBool and
    // NSNull::null give, and not as equal copies.
    EXPECT_EQ(back->objectForKey("yes").get(), NSBool(true).get());
    EXPECT_EQ(back->objectForKey("null").get(), NSNull::null().get());
    EXPECT_EQ(as<NSNumber>(back->objectForKey("uint64"))->unsignedLongLongValue(),
              std::numeric_limits<unsigned long long>::max());
    auto decodedError = as<NSError>(back->objectForKey("error"));
    ASSERT_TRUE(decodedError);
    EXPECT_EQ(decodedError->code(), -333111);
    EXPECT_EQ(decodedError->localizedDescription()->text(), "Timed out");

    // A nil root is valid and archives as a reference to entry 0. roundTrip also checks that
    // neither step reported an error.
    EXPECT_FALSE(roundTrip(nullptr));
    EXPECT_TRUE(roundTrip(NSStr("just a string"))->isEqual(NSStr("just a string")));
}

TEST_F(KeyedArchiver, SharedObjectsStayShared) {
    auto text = NSStr("shared");
    auto list = NSArr({NSNum(1)});
    auto a = attachment();
    // Each object appears twice in a row, so positions 0 and 1, 2 and 3, 4 and 5 must each decode
    // to one object. Addresses are compared, because two equal copies would pass isEqual.
    auto back = as<NSArray>(roundTrip(NSArr({text, text, list, list, a, a})));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objectAtIndex(0).get(), back->objectAtIndex(1).get());
    EXPECT_EQ(back->objectAtIndex(2).get(), back->objectAtIndex(3).get());
    EXPECT_EQ(back->objectAtIndex(4).get(), back->objectAtIndex(5).get());
    EXPECT_TRUE(isKind<DKCrashAttachment>(back->objectAtIndex(4)));
}

TEST_F(KeyedArchiver, CodedClassesRoundTrip) {
    auto back = as<DKCrashAttachment>(roundTrip(attachment()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->filename->text(), "screenshot.png");
    EXPECT_TRUE(back->data->isEqual(attachment()->data));
    EXPECT_EQ(back->contentType->text(), "image/png");

    auto scalars = std::make_shared<Scalars>();
    scalars->flag = true;
    scalars->small = -123456;
    // Needs more than 32 bits, so a value cut down to int on the way would show. The shift itself
    // relies on a 64-bit long.
    scalars->integer = 1L << 40;
    // The lowest value has no positive counterpart in 64 bits, so storing sign and magnitude
    // separately would be caught here.
    scalars->wide = std::numeric_limits<int64_t>::min();
    scalars->real = -0.1;
    scalars->dollar = NSStr("not the archive's class key");
    auto s = as<Scalars>(roundTrip(scalars));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->flag);
    EXPECT_EQ(s->small, -123456);
    EXPECT_EQ(s->integer, 1L << 40);
    EXPECT_EQ(s->wide, std::numeric_limits<int64_t>::min());
    // An exact comparison is right here: -0.1 has no exact binary form, but the archive must give
    // back the same double and not a rounded decimal.
    EXPECT_EQ(s->real, -0.1);
    ASSERT_TRUE(s->dollar);
    EXPECT_EQ(s->dollar->text(), "not the archive's class key");
}

TEST_F(KeyedArchiver, CyclesThroughAnnouncedObjects) {
    auto root = std::make_shared<Node>();
    root->name = NSStr("root");
    for (const char* name : {"left", "right"}) {
        auto child = std::make_shared<Node>();
        child->name = NSStr(name);
        // Root and child now refer to each other, which closes the cycle the encoder has to follow
        // without running forever.
        child->parent = root;
        root->children->addObject(child);
    }
    auto back = as<Node>(roundTrip(root));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name->text(), "root");
    ASSERT_EQ(back->children->count(), 2u);
    for (const id& item : *back->children) {
        auto child = as<Node>(item);
        ASSERT_TRUE(child);
        // The parent must be the decoded root itself and not a second copy of it, which is what
        // announceObject in Node::decode makes possible.
        EXPECT_EQ(child->parent.lock().get(), back.get());
    }
    // The children were added as left, then right, so finding "right" at index 1 shows that the
    // order is kept.
    EXPECT_EQ(as<Node>(back->children->objectAtIndex(1))->name->text(), "right");
}

TEST_F(KeyedArchiver, GraphsThatCannotBeArchived) {
    auto selfContaining = NSMutableArray::array();
    selfContaining->addObject(selfContaining);
    auto indirect = NSMutableDictionary::dictionary();
    // The dictionary holds an array that holds the dictionary, so a check that looks just at
    // direct members would miss this cycle.
    indirect->setObjectForKey(NSArr({indirect}), "loop");
    id deep = NSStr("leaf");
    // Wraps the leaf in 257 arrays, one more than the deepest graph that is accepted; the loop at
    // the end of this test builds 256 and must succeed.
    for (int i = 0; i < 257; ++i) deep = NSArr({deep});

    struct Case {
        const char* name;
        id root;
    } cases[] = {
        {"plain object", std::make_shared<NSObject>()},
        {"plain object inside", NSArr({NSStr("ok"), std::make_shared<NSObject>()})},
        {"array contains itself", selfContaining},
        {"dictionary contains itself through an array", indirect},
        {"nested 257 deep", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(c.root, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        // Failures while encoding carry this code, whereas the decoding tests below expect
        // NSCoderReadCorruptError.
        EXPECT_EQ(error->code(), NSCoderInvalidValueError);
    }
    // Both containers own themselves through shared pointers. Emptying them breaks the cycles so
    // that their memory can be released.
    selfContaining->removeAllObjects();
    indirect->removeAllObjects();

    // The deepest graph the archiver writes is read back.
    id nested = NSStr("leaf");
    // Ties the two limits together: if the reader allowed less depth than the writer, an archive
    // could be written but not opened again.
    for (int i = 0; i < 256; ++i) nested = NSArr({nested});
    EXPECT_TRUE(roundTrip(nested));
}

TEST_F(KeyedArchiver, DecodingFailuresGiveNilAndAnError) {
    auto loop = std::make_shared<Loop>();
    // Set from outside, because the object cannot refer to itself before the shared pointer
    // exists.
    loop->me = loop;

    // Archives under whatever class name it is given and with whatever fields the function writes.
    // This yields well-formed archives whose contents do not suit the factory registered for that
    // name.
    struct Coded : NSObject, NSCoding {
        std::string name;
        std::function<void(NSCoder&)> encode;
        std::string className() const override { return name; }
        void encodeWithCoder(NSCoder& coder) const override { encode(coder); }
    };
    auto coded = [](const char* name, std::function<void(NSCoder&)> encode) {
        auto c = std::make_shared<Coded>();
        c->name = name;
        c->encode = std::move(encode);
        return c;
    };
    // The factory ignores the number it reads and goes on to return a string, so the failure has
    // to come from the decode call. The next two factories work the same way for a bool and an
    // object.
    NSKeyedUnarchiver::registerClass("WantsInt", [](NSCoder& coder) -> id {
        coder.decodeIntForKey("value");
        return NSStr("decoded");
    });
    NSKeyedUnarchiver::registerClass("WantsBool", [](NSCoder& coder) -> id {
        coder.decodeBoolForKey("value");
        return NSStr("decoded");
    });
    NSKeyedUnarchiver::registerClass("WantsObject", [](NSCoder& coder) -> id {
        coder.decodeObjectForKey("value");
        return NSStr("decoded");
    });

    // The number cases exceed an int: 1 shifted by 40 is 1099511627776, while a 32-bit int ends at
    // 2147483647, and 1e300 lies beyond any integer type. The string "7" must not be parsed into a
    // number, and a stored scalar must not be wrapped as an object.
    struct Case {
        const char* name;
        id root;
    } cases[] = {
        {"unknown class", std::make_shared<Unregistered>()},
        {"self reference without announcing", loop},
        {"factory raises", coded("Throws", [](NSCoder&) {})},
        {"factory returns nil", coded("Fails", [](NSCoder&) {})},
        {"factory swaps objects", coded("Swaps", [](NSCoder&) {})},
        {"wrong class", coded("DKCrashAttachment", [](NSCoder& c) { c.encodeObject(NSNum(1), "filename"); })},
        {"int too large", coded("WantsInt", [](NSCoder& c) { c.encodeInt64(int64_t{1} << 40, "value"); })},
        {"int from a real too large", coded("WantsInt", [](NSCoder& c) { c.encodeDouble(1e300, "value"); })},
        {"int from an object", coded("WantsInt", [](NSCoder& c) { c.encodeObject(NSStr("7"), "value"); })},
        {"bool from an object", coded("WantsBool", [](NSCoder& c) { c.encodeObject(NSNum(1), "value"); })},
        {"object from a scalar", coded("WantsObject", [](NSCoder& c) { c.encodeInt(3, "value"); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = NSKeyedArchiver::archivedDataWithRootObject(c.root);
        // Archiving has to succeed first, so that the nil result below can be blamed on decoding.
        ASSERT_TRUE(data);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(data, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), NSCoderReadCorruptError);
    }
    loop->me.reset();
}

TEST_F(KeyedArchiver, DamagedArchivesGiveNilAndAnError) {
    auto arrayClass = classEntry("NSArray");
    // Builds an array or set entry from references to its elements and the index of its class
    // entry. Neither is checked here, so a test can point them out of range or back at the entry
    // itself.
    auto arrayOf = [](std::vector<id> refs, uint64_t cls) {
        return NSDictionary::dictionaryWithPairs(
            {{NSStr("$class"), uid(cls)}, {NSStr("NS.objects"), std::make_shared<NSArray>(std::move(refs))}});
    };
    // Entry 0 is "$null", entries 1 to 300 are arrays that each hold the next one, and the last is
    // empty. The list then has 301 entries, so the class entry pushed after the loop lands at
    // index 301, the number the arrays already use. There is no cycle, only more depth than the
    // reader accepts.
    std::vector<id> chain{NSStr("$null")};
    for (int i = 1; i <= 300; ++i)
        chain.push_back(arrayOf(i < 300 ? std::vector<id>{uid(i + 1)} : std::vector<id>{}, 301));
    chain.push_back(arrayClass);

    // The cases go from the outside inwards: the file format, the outer dictionary, the root
    // reference, class entries, then the contents of single classes. In the hand-built lists the
    // index follows from the position: arrayOf({uid(1)}, 2) placed at index 1 contains itself, and
    // its class is the entry at index 2.
    struct Case {
        const char* name;
        std::shared_ptr<NSData> data;
    } cases[] = {
        {"not a property list", NSData::dataWithString("garbage")},
        {"empty", NSData::data()},
        {"property list, not an archive",
         NSPropertyListSerialization::dataWithPropertyList(NSArr({NSStr("x")}), NSPropertyListBinaryFormat_v1_0, 0)},
        {"another archiver", archiveOf({NSStr("$null"), NSStr("x")}, rootTop(1), "SomethingElse")},
        {"no root", archiveOf({NSStr("$null"), NSStr("x")}, NSDictionary::dictionary())},
        {"root is not a reference",
         archiveOf({NSStr("$null")}, NSDictionary::dictionaryWithPairs({{NSStr("root"), NSStr("x")}}))},
        {"root out of range", archiveOf({NSStr("$null")}, rootTop(5))},
        {"class reference out of range", archiveOf({NSStr("$null"), arrayOf({}, 9)}, rootTop(1))},
        {"class reference to nil", archiveOf({NSStr("$null"), arrayOf({}, 0)}, rootTop(1))},
        {"class entry without a name",
         archiveOf({NSStr("$null"), arrayOf({}, 2), NSDictionary::dictionary()}, rootTop(1))},
        {"object without a class", archiveOf({NSStr("$null"), NSDictionary::dictionary()}, rootTop(1))},
        {"object that is an array", archiveOf({NSStr("$null"), NSArr({})}, rootTop(1))},
        {"element out of range", archiveOf({NSStr("$null"), arrayOf({uid(40)}, 2), arrayClass}, rootTop(1))},
        {"element is nil", archiveOf({NSStr("$null"), arrayOf({uid(0)}, 2), arrayClass}, rootTop(1))},
        {"elements are not references", archiveOf({NSStr("$null"), arrayOf({NSStr("x")}, 2), arrayClass}, rootTop(1))},
        {"array contains itself", archiveOf({NSStr("$null"), arrayOf({uid(1)}, 2), arrayClass}, rootTop(1))},
        {"mutable array contains itself",
         archiveOf({NSStr("$null"), arrayOf({uid(1)}, 2), classEntry("NSMutableArray")}, rootTop(1))},
        {"set contains itself",
         archiveOf({NSStr("$null"), arrayOf({uid(3), uid(1)}, 2), classEntry("NSMutableSet"), arrayOf({uid(3)}, 2)},
                   rootTop(1))},
        {"dictionary with more keys than values",
         archiveOf({NSStr("$null"),
                    NSDictionary::dictionaryWithPairs({{NSStr("$class"), uid(3)},
                                                       {NSStr("NS.keys"), NSArr({uid(2), uid(2)})},
                                                       {NSStr("NS.objects"), NSArr({uid(2)})}}),
                    NSStr("k"), classEntry("NSDictionary")},
                   rootTop(1))},
        {"dictionary without values",
         archiveOf({NSStr("$null"),
                    NSDictionary::dictionaryWithPairs({{NSStr("$class"), uid(2)}, {NSStr("NS.keys"), NSArr({})}}),
                    classEntry("NSDictionary")},
                   rootTop(1))},
        {"date without time", archiveOf({NSStr("$null"), NSDictionary::dictionaryWithPairs({{NSStr("$class"), uid(2)}}),
                                         classEntry("NSDate")},
                                        rootTop(1))},
        {"error without domain",
         archiveOf(
             {NSStr("$null"), NSDictionary::dictionaryWithPairs({{NSStr("$class"), uid(2)}}), classEntry("NSError")},
             rootTop(1))},
        {"unknown class", archiveOf({NSStr("$null"), NSDictionary::dictionaryWithPairs({{NSStr("$class"), uid(2)}}),
                                     classEntry("NSWindow")},
                                    rootTop(1))},
        {"nested 300 deep", archiveOf(chain, rootTop(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Catches a case whose archive could not be built at all; the decoder would otherwise be
        // tested on null data instead of the damage named.
        ASSERT_TRUE(c.data);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(c.data, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), NSCoderReadCorruptError);
    }
    std::shared_ptr<NSError> error;
    // Null data is no valid way to say "nothing stored"; it fails with an error like a damaged
    // archive.
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(nullptr, &error));
    EXPECT_TRUE(error);
}

TEST_F(KeyedArchiver, EveryDamagedByteOrTruncationIsHandled) {
    // Mixes coded, number, date, set and error objects so that the changed bytes fall into many
    // kinds of records.
    auto root = NSDictionary::dictionaryWithPairs({
        {NSStr("attachment"), attachment()},
        {NSStr("list"), NSArr({NSNum(1), NSNum(2.5), NSBool(false), NSStr("x")})},
        {NSStr("date"), NSDate::dateWithTimeIntervalSince1970(1e9)},
        {NSStr("set"), NSSet::setWithObjects({NSStr("a"), NSStr("b")})},
        {NSStr("error"), NSError::errorWithDomain("D", 1)},
    });
    auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_TRUE(data);
    const std::vector<uint8_t>& original = data->vector();
    std::size_t decoded = 0, failed = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        // The first three masks flip a single bit, low, middle and high, and the last inverts the
        // whole byte. XOR with a mask other than zero changes the byte each time, so no round
        // repeats the original.
        for (uint8_t change : {uint8_t(0x01), uint8_t(0x10), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> damaged = original;
            damaged[i] ^= change;
            std::shared_ptr<NSError> error;
            id value = NSKeyedUnarchiver::unarchiveObjectWithData(std::make_shared<NSData>(damaged), &error);
            if (!value && !error) {
                // Only an intact archive of nil decodes to nil without an error:
                // the change turned the root reference into 0.
                auto plist = as<NSDictionary>(
                    NSPropertyListSerialization::propertyListWithData(std::make_shared<NSData>(damaged), 0));
                // Each step allows for null, since the damaged list may lack the key or hold
                // another type there. In that case rootRef ends up null and the check fails with
                // the byte's position.
                auto top = plist ? as<NSDictionary>(plist->objectForKey("$top")) : nullptr;
                auto rootRef = top ? as<NSPropertyListUID>(top->objectForKey("root")) : nullptr;
                EXPECT_TRUE(rootRef && rootRef->value() == 0) << "byte " << i << " gave nil without an error";
            }
            // A value and an error together would leave the caller unsure whether to use the
            // result, so at most one may be set.
            EXPECT_FALSE(value && error) << "byte " << i;
            // Counts both outcomes so that the loop cannot pass by always failing or never
            // noticing the damage.
            value ? ++decoded : ++failed;
        }
    }
    EXPECT_GT(failed, 0u);
    EXPECT_GT(decoded, 0u);  // some changes only alter text or numbers
    // Covers each length from 0 up to one byte short. A binary property list ends with a trailer
    // that locates its contents, so a shortened file must not open.
    for (std::size_t length = 0; length < original.size(); ++length) {
        std::shared_ptr<NSError> error;
        auto truncated = std::make_shared<NSData>(
            std::vector<uint8_t>(original.begin(), original.begin() + static_cast<long>(length)));
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(truncated, &error));
        EXPECT_TRUE(error);
    }
}

TEST_F(KeyedArchiver, ArchiveLayoutAndTheCoderObjects) {
    auto data = NSKeyedArchiver::archivedDataWithRootObject(NSArr({NSStr("a")}));
    ASSERT_TRUE(data);
    // The first eight bytes are the signature and version of a binary property list.
    EXPECT_EQ(std::string(data->view().substr(0, 8)), "bplist00");
    auto plist = as<NSDictionary>(NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable));
    ASSERT_TRUE(plist);
    EXPECT_EQ(as<NSString>(plist->objectForKey("$archiver"))->text(), "NSKeyedArchiver");
    EXPECT_EQ(as<NSNumber>(plist->objectForKey("$version"))->intValue(), 100000);
    auto objects = as<NSArray>(plist->objectForKey("$objects"));
    ASSERT_TRUE(objects);
    // The first place is reserved for nil, which is why a reference with the value 0 means nil
    // throughout these tests.
    EXPECT_TRUE(objects->objectAtIndex(0)->isEqual(NSStr("$null")));
    auto top = as<NSDictionary>(plist->objectForKey("$top"));
    ASSERT_TRUE(top);
    // The root is stored as a reference and not inline, so it can also be referred to from within
    // the graph.
    EXPECT_TRUE(isKind<NSPropertyListUID>(top->objectForKey("root")));

    // Several top-level keys through the coder objects themselves.
    NSKeyedArchiver archiver;
    archiver.encodeObject(attachment(), "attachment");
    archiver.encodeInt(7, "count");
    archiver.encodeObject(nullptr, "nothing");
    EXPECT_THROW(archiver.decodeIntForKey("count"), NSExceptionError);
    // Finishes the archive. After this the archiver accepts no further values, as the attempt to
    // encode "late" shows.
    auto encoded = archiver.encodedData();
    ASSERT_TRUE(encoded);
    EXPECT_THROW(archiver.encodeInt(1, "late"), NSExceptionError);

    NSKeyedUnarchiver unarchiver(encoded);
    EXPECT_FALSE(unarchiver.error());
    EXPECT_EQ(unarchiver.decodeIntForKey("count"), 7);
    // The key was encoded with nil, so it exists although its value decodes to nil. Decoding alone
    // could not tell it from a key that was not written.
    EXPECT_TRUE(unarchiver.containsValueForKey("nothing"));
    EXPECT_FALSE(unarchiver.decodeObjectForKey("nothing"));
    EXPECT_TRUE(unarchiver.decodeObjectOfClass<DKCrashAttachment>("attachment"));
    // No value was encoded under this key, since the archive was not made from a single root.
    // Asking for it gives nil and leaves error unset.
    EXPECT_FALSE(unarchiver.decodeObjectForKey("root"));
    EXPECT_FALSE(unarchiver.error());
    EXPECT_THROW(unarchiver.encodeInt(1, "x"), NSExceptionError);
    // Comes after the checks for no error, because it causes one: the attachment exists but is not
    // a string. The coder returns nil and keeps the failure in error, without raising.
    EXPECT_FALSE(unarchiver.decodeObjectOfClass<NSString>("attachment"));
    ASSERT_TRUE(unarchiver.error());
    EXPECT_EQ(unarchiver.error()->code(), NSCoderReadCorruptError);
}

TEST_F(KeyedArchiver, ArchivesInFiles) {
    TemporaryFolder temporary("archive-test");
    // Refers to the path inside temporary, so it is valid as long as that object lives.
    const std::string& folder = temporary.path();
    std::string path = folder + "/DKFeedbackManager.plist";
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject(NSArr({attachment()}), path));
    auto back = as<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithFile(path));
    ASSERT_TRUE(back);
    EXPECT_TRUE(isKind<DKCrashAttachment>(back->objectAtIndex(0)));

    std::shared_ptr<NSError> error;
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithFile(folder + "/missing", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 260);
    EXPECT_FALSE(NSKeyedArchiver::archiveRootObject(std::make_shared<NSObject>(), folder + "/bad", &error));
    // The plain object cannot be encoded, and the failure must leave no empty or partial file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder + "/bad"));
    // The root is fine this time; the failure comes from the folders, which are not created on the
    // way.
    EXPECT_FALSE(NSKeyedArchiver::archiveRootObject(NSStr("x"), folder + "/no/such/folder/file", &error));
}

TEST_F(KeyedArchiver, ACoderWorksInOneDirectionOnly) {
    NSKeyedArchiver archiver;
    // Using a coder the wrong way round is a programming mistake, so it raises an exception
    // instead of setting an error as damaged data does.
    EXPECT_RAISES(NSInvalidArgumentException, archiver.decodeObjectForKey("key"));
    // Announcing belongs to decoding, since only a factory has a half-built object to offer, so an
    // archiver refuses it too.
    EXPECT_RAISES(NSInvalidArgumentException, archiver.announceObject(NSStr("x")));
    auto data = NSKeyedArchiver::archivedDataWithRootObject(NSStr("root"));
    ASSERT_TRUE(data);
    NSKeyedUnarchiver unarchiver(data);
    EXPECT_RAISES(NSInvalidArgumentException, unarchiver.encodeInt(1, "key"));
}
