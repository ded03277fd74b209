/*
 * Checks the property list reader and writer through NSPropertyListSerialization and through the
 * functions that load and save arrays and dictionaries as files. Small helpers wrap text or bytes
 * as NSData and call the serializer, while others assemble binary files by hand or decode the
 * trailer of written ones, so reader and writer can each be tested without the other. The tests go
 * from exact output and round trips to variant input, mutability options, values the writer
 * refuses, damaged data, depth limits and files on disk. Larger tests run a table of named cases,
 * with SCOPED_TRACE naming the failing one. No state is shared between tests, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "Foundation/Foundation.h"
#include "Foundation/NSArray+PropertyList.h"
#include "Foundation/NSDictionary+PropertyList.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSPropertyListUID.h"
#include "TestSupport/Environment.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<NSData> dataOf(const std::string& text) { return NSData::dataWithString(text); }
std::shared_ptr<NSData> dataOf(const Bytes& bytes) { return std::make_shared<NSData>(bytes); }

std::string textOf(const std::shared_ptr<NSData>& data) { return std::string(data->view()); }

// Passes null for format and error unless the caller supplies somewhere to put them, so tests that
// look only at the value also exercise the reader with both outputs left out.
id read(const std::shared_ptr<NSData>& data, NSPropertyListReadOptions options = NSPropertyListImmutable,
        NSPropertyListFormat* format = nullptr, std::shared_ptr<NSError>* error = nullptr) {
    return NSPropertyListSerialization::propertyListWithData(data, options, format, error);
}

// The options argument is fixed at 0 for every write in these tests; only the format and the error
// output vary.
std::shared_ptr<NSData> write(const id& plist, NSPropertyListFormat format, std::shared_ptr<NSError>* error = nullptr) {
    return NSPropertyListSerialization::dataWithPropertyList(plist, format, 0, error);
}

// A binary property list assembled by hand from encoded objects: header,
// objects, offset table (one-byte offsets) and trailer.
Bytes bplist(const std::vector<Bytes>& objects, uint64_t top = 0, uint8_t refSize = 1) {
    // The eight header bytes come first and count towards every offset, so object 0 always starts
    // at offset 8.
    Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const Bytes& object : objects) {
        // The offset is taken before the object is appended, so it marks the object's first byte.
        // Objects {0xA1, 1} and {0x51, 'a'} get offsets 8 and 10.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    uint64_t table = out.size();
    // Each offset is below the table's own position, so one byte is enough while the table starts
    // at 254 or lower. The 600 nested arrays take 599 * 3 + 1 = 1798 bytes, which puts the table
    // at 1806 and needs two. Nothing wider is written, so the objects must end before 65536.
    uint8_t offsetSize = table + 1 > 0xFF ? 2 : 1;
    for (uint64_t offset : offsets) {
        // Numbers are stored high byte first, so the upper half goes out before the lower.
        if (offsetSize == 2) out.push_back(static_cast<uint8_t>(offset >> 8));
        out.push_back(static_cast<uint8_t>(offset));
    }
    // The trailer is always 32 bytes: six zeros, the two sizes, then three 8-byte numbers. Tests
    // that patch single trailer bytes depend on this layout.
    out.insert(out.end(), 6, 0);
    out.push_back(offsetSize);
    out.push_back(refSize);
    auto be64 = [&](uint64_t v) {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The order is fixed: object count, index of the top object, position of the offset table.
    // They land at trailer bytes 8, 16 and 24, where trailerOf() reads them back.
    be64(objects.size());
    be64(top);
    be64(table);
    return out;
}

// The trailer fields the layout test looks at, widened to plain integers. top is an object index,
// whereas table is a byte position from the start of the file.
struct Trailer {
    unsigned offsetSize, refSize;
    uint64_t count, top, table;
};

// Decodes the last 32 bytes of a binary property list. The data must be at least that long, since
// the pointer is set back from the end without a check; callers first assert that the write
// succeeded.
Trailer trailerOf(const std::shared_ptr<NSData>& data) {
    const uint8_t* t = data->bytes() + data->length() - 32;
    auto be = [&](int at) {
        uint64_t v = 0;
        // Each step shifts the bytes read so far up by eight bits and adds the next one, so a
        // final pair 0x01 0x2D gives 256 + 45 = 301.
        for (int i = 0; i < 8; ++i) v = (v << 8) | t[at + i];
        return v;
    };
    return {t[6], t[7], be(8), be(16), be(24)};
}

// The instant 2015-03-07T14:05:09Z. It has no fraction of a second, so the XML date, which is
// written to whole seconds, can give back an equal value.
std::shared_ptr<NSDate> date20150307() { return NSDate::dateWithTimeIntervalSince1970(1425737109); }

}  // namespace

TEST(PropertyList, WritesXMLExactlyAsThePlatform) {
    // The key k is listed first but expected last, so the output has to follow key order, not the
    // order of insertion. Its value is the largest unsigned 64-bit number, which would come out as
    // -1 if it passed through a signed type.
    auto plist = NSDictionary::dictionaryWithPairs({
        {NSStr("k"), NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL)},
        {NSStr("a"), NSStr("x<&>y")},
        {NSStr("b"), NSNum(42)},
        {NSStr("c"), NSNum(0.5)},
        {NSStr("d"), NSBool(true)},
        {NSStr("e"), NSBool(false)},
        {NSStr("f"), date20150307()},
        {NSStr("g"), NSData::dataWithBytes("\x00\x01\x02\x03", 4)},
        {NSStr("h"), NSArr({NSStr("one"), NSArray::array()})},
        {NSStr("i"), NSDictionary::dictionary()},
        {NSStr("j"), NSNum(-7)},
    });
    auto data = write(plist, NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(data);
    // The whole text is compared, so indentation, line breaks, escaping and the short forms for
    // empty containers are all pinned down. The bytes 0 to 3 become AAECAw== on a line of their
    // own, indented like the data tag.
    EXPECT_EQ(textOf(data),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>a</key>\n\t<string>x&lt;&amp;&gt;y</string>\n"
              "\t<key>b</key>\n\t<integer>42</integer>\n"
              "\t<key>c</key>\n\t<real>0.5</real>\n"
              "\t<key>d</key>\n\t<true/>\n"
              "\t<key>e</key>\n\t<false/>\n"
              "\t<key>f</key>\n\t<date>2015-03-07T14:05:09Z</date>\n"
              "\t<key>g</key>\n\t<data>\n\tAAECAw==\n\t</data>\n"
              "\t<key>h</key>\n\t<array>\n\t\t<string>one</string>\n\t\t<array/>\n\t</array>\n"
              "\t<key>i</key>\n\t<dict/>\n"
              "\t<key>j</key>\n\t<integer>-7</integer>\n"
              "\t<key>k</key>\n\t<integer>18446744073709551615</integer>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(PropertyList, WritesAnArrayOfStringsAsXML) {
    auto data = write(NSArr({NSStr("first entry"), NSStr("second")}), NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(data);
    std::string text = textOf(data);
    // The nested indentation and the closing tags are part of the searched text; on a mismatch the
    // full output is printed.
    EXPECT_NE(text.find("<plist version=\"1.0\">\n<array>\n\t<string>first "
                        "entry</string>\n\t<string>second</string>\n</array>\n</plist>\n"),
              std::string::npos)
        << text;
}

TEST(PropertyList, XMLRealsAndLongDataLines) {
    auto data =
        write(NSArr({NSNum(0.1), NSNum(3.0), NSNum(std::numeric_limits<double>::infinity()),
                     NSNum(-std::numeric_limits<double>::infinity()), NSData::dataWithString(std::string(60, 'x'))}),
              NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(data);
    std::string text = textOf(data);
    // 17 significant digits are enough to bring any double back exactly, which is why 0.1 shows
    // its rounding tail while 3.0 is written without a fraction.
    EXPECT_NE(text.find("<real>0.10000000000000001</real>"), std::string::npos);
    EXPECT_NE(text.find("<real>3</real>"), std::string::npos);
    EXPECT_NE(text.find("<real>+infinity</real>"), std::string::npos);
    EXPECT_NE(text.find("<real>-infinity</real>"), std::string::npos);
    // 60 bytes are 80 base-64 characters: one full line of 76 and the rest.
    auto start = text.find("<data>\n\t") + 8;
    // start was moved 8 characters past the match, over the opening tag, the line break and the
    // tab, so the distance to the next line break is the length of the first base-64 line alone.
    auto end = text.find('\n', start);
    EXPECT_EQ(end - start, 76u);
}

TEST(PropertyList, RoundTripsEveryKindInBothFormats) {
    // The integers sit on both sides of the points where a value needs more bytes: 255 and 256,
    // 65535 and 65536, then 2^32. The 70000-character string has a length that does not fit in 16
    // bits. The data case gives its length of 10 explicitly because its first byte is zero, and
    // some literals are split so that a following letter b is not taken as part of a hex escape.
    struct Case {
        const char* name;
        id value;
    } cases[] = {
        {"ascii string", NSStr("hello")},
        {"empty string", NSStr("")},
        {"unicode string", NSStr("bl\xC3\xA5"
                                 "b\xC3\xA6"
                                 "r \xF0\x9F\x98\x80 \xE2\x80\x99")},
        {"long string", NSStr(std::string(70000, 'z'))},
        {"zero", NSNum(0)},
        {"one byte", NSNum(255)},
        {"two bytes", NSNum(256)},
        {"two bytes max", NSNum(65535)},
        {"four bytes", NSNum(65536)},
        {"eight bytes", NSNum(4294967296LL)},
        {"negative", NSNum(-1)},
        {"int64 min", NSNum(std::numeric_limits<long long>::min())},
        {"int64 max", NSNum(std::numeric_limits<long long>::max())},
        {"uint64 max", NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max())},
        {"uint64 above int64", NSNumber::numberWithUnsignedLongLong(9223372036854775808ULL)},
        {"real", NSNum(0.1)},
        {"negative real", NSNum(-2.5e-300)},
        {"big real", NSNum(1.7976931348623157e308)},
        {"true", NSBool(true)},
        {"false", NSBool(false)},
        {"date", date20150307()},
        {"date year 1", NSDate::dateWithTimeIntervalSince1970(-62135596800.0)},
        {"empty data", NSData::data()},
        {"data", NSData::dataWithString(std::string("\0\xff\x10 binary", 10))},
        {"nested",
         NSArr({NSArr({NSArr({NSStr("deep")})}), NSDictionary::dictionaryWithPairs({{NSStr("k"), NSArr({})}})})},
        {"dictionary",
         NSDictionary::dictionaryWithPairs({{NSStr("\xC3\xA9t\xC3\xA9"), NSNum(1)}, {NSStr(""), NSStr("empty key")}})},
    };
    for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == NSPropertyListXMLFormat_v1_0 ? " (XML)" : " (binary)"));
            std::shared_ptr<NSError> error;
            // The same value goes through write() and then read(), with the error text printed if
            // either step fails.
            auto data = write(c.value, format, &error);
            ASSERT_TRUE(data) << (error ? error->descriptionText() : "");
            // Starts out zeroed and is filled in by the reader, which has to recognise the format
            // from the bytes alone because read() is never told which one was written.
            NSPropertyListFormat found{};
            id back = read(data, NSPropertyListImmutable, &found, &error);
            ASSERT_TRUE(back) << (error ? error->descriptionText() : "");
            EXPECT_EQ(found, format);
            EXPECT_TRUE(back->isEqual(c.value)) << back->descriptionText();
            // Equality by value does not show what kind of number came back, so the boolean and
            // floating-point kinds are compared separately; a true must not return as the integer
            // 1.
            if (auto number = as<NSNumber>(c.value)) {
                auto n = as<NSNumber>(back);
                EXPECT_EQ(n->isBool(), number->isBool());
                EXPECT_EQ(n->isFloatingPoint(), number->isFloatingPoint());
                if (number->isBool()) {
                    // Compares pointers, not values: a boolean that was read must be the very
                    // object NSBool() hands out.
                    EXPECT_EQ(n.get(), NSBool(number->boolValue()).get()) << "not the shared singleton";
                }
                if (!number->isFloatingPoint()) {
                    // The unsigned view covers the whole range of the table. Values above the
                    // signed maximum, such as 2^63, fit as they are, and negative ones convert the
                    // same way on both sides.
                    EXPECT_EQ(n->unsignedLongLongValue(), number->unsignedLongLongValue());
                }
            }
        }
    }
}

TEST(PropertyList, BinaryReadsAHandAssembledFile) {
    // {"a": 1, "é": [3.5, true]} with a UTF-16 key, a real and a boolean.
    auto data = dataOf(bplist({
        {0xD2, 1, 2, 3, 4},                    // dict, keys 1 2, values 3 4
        {0x51, 'a'},                           // "a"
        {0x61, 0x00, 0xE9},                    // "é" in UTF-16
        {0x10, 0x01},                          // 1
        {0xA2, 5, 6},                          // [5, 6]
        {0x23, 0x40, 0x0C, 0, 0, 0, 0, 0, 0},  // 3.5
        {0x09},                                // true
    }));
    NSPropertyListFormat format{};
    auto dict = as<NSDictionary>(read(data, NSPropertyListImmutable, &format));
    ASSERT_TRUE(dict);
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    // Checks that keys and values are paired by position: after 0xD2 come the two key references
    // and then the two value references, so key 1 belongs to object 3 and key 2 to object 4.
    EXPECT_EQ(as<NSNumber>(dict->objectForKey("a"))->intValue(), 1);
    auto array = as<NSArray>(dict->objectForKey("\xC3\xA9"));
    ASSERT_TRUE(array);
    EXPECT_EQ(as<NSNumber>(array->objectAtIndex(0))->doubleValue(), 3.5);
    // A boolean from a binary file must be the shared object too, hence the pointer comparison.
    EXPECT_EQ(array->objectAtIndex(1).get(), NSBool(true).get());
}

TEST(PropertyList, BinaryLayoutSharesLeavesAndSizesReferencesByCount) {
    // The two equal strings are separate objects in memory, so finding one entry in the file shows
    // that leaves are merged by value, not by address.
    auto shared = NSStr("same");
    auto small = write(NSArr({shared, NSStr("same"), NSNum(7), NSNum(7), NSBool(true), NSNum(1)}),
                       NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(small);
    Trailer t = trailerOf(small);
    EXPECT_EQ(std::string(small->view().substr(0, 8)), "bplist00");
    EXPECT_EQ(t.count, 5u);  // the array, "same", 7, true and 1 (true and 1 stay apart)
    EXPECT_EQ(t.refSize, 1u);
    // The outermost object is written first, so it has index 0.
    EXPECT_EQ(t.top, 0u);
    // The offset table is followed directly by the 32-byte trailer, with no gap and nothing after
    // it.
    EXPECT_EQ(t.table + t.count * t.offsetSize + 32, small->length());

    auto many = NSMutableArray::array();
    // 300 different strings and the array make 301 objects. The highest index, 300, no longer fits
    // in one byte, so references must grow to two bytes each.
    for (int i = 0; i < 300; ++i) many->addObject(NSStr("item " + std::to_string(i)));
    auto large = write(many, NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(large);
    t = trailerOf(large);
    EXPECT_EQ(t.count, 301u);
    EXPECT_EQ(t.refSize, 2u);
    // The strings alone take up more than 255 bytes, so the offsets need two bytes as well. This
    // size follows from the length of the file and not from the number of objects.
    EXPECT_EQ(t.offsetSize, 2u);
    auto back = as<NSArray>(read(large));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(many));
}

TEST(PropertyList, MutabilityOptions) {
    // Holds an empty dictionary inside an array, two equal strings, a data object and a string
    // outside ASCII, so that containers and both kinds of leaf can be checked at different depths.
    auto plist = NSDictionary::dictionaryWithPairs(
        {{NSStr("list"), NSArr({NSDictionary::dictionary(), NSStr("gate"), NSStr("gate")})},
         {NSStr("blob"), NSData::dataWithString("x")},
         {NSStr("name"), NSStr("Ål")}});
    for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        auto data = write(plist, format);
        ASSERT_TRUE(data);

        // The same bytes are read once with each option, so any difference in the result comes
        // from the option alone.
        auto fixed = as<NSDictionary>(read(data, NSPropertyListImmutable));
        ASSERT_TRUE(fixed);
        EXPECT_FALSE(isKind<NSMutableDictionary>(fixed));
        EXPECT_FALSE(isKind<NSMutableArray>(fixed->objectForKey("list")));
        EXPECT_FALSE(isKind<NSMutableData>(fixed->objectForKey("blob")));
        EXPECT_FALSE(isKind<NSMutableString>(fixed->objectForKey("name")));

        // With this option the containers become mutable at every level checked, including the
        // dictionary inside the list, while data and strings stay immutable.
        auto containers = as<NSMutableDictionary>(read(data, NSPropertyListMutableContainers));
        ASSERT_TRUE(containers);
        auto list = as<NSMutableArray>(containers->objectForKey("list"));
        ASSERT_TRUE(list);
        EXPECT_TRUE(isKind<NSMutableDictionary>(list->objectAtIndex(0)));
        EXPECT_FALSE(isKind<NSMutableData>(containers->objectForKey("blob")));
        EXPECT_FALSE(isKind<NSMutableString>(containers->objectForKey("name")));
        list->addObject(NSStr("more"));  // really mutable

        auto leaves = as<NSMutableDictionary>(read(data, NSPropertyListMutableContainersAndLeaves));
        ASSERT_TRUE(leaves);
        EXPECT_TRUE(isKind<NSMutableData>(leaves->objectForKey("blob")));
        auto name = as<NSMutableString>(leaves->objectForKey("name"));
        ASSERT_TRUE(name);
        // Appending to a string outside ASCII shows that the decoded text is intact and can really
        // be changed.
        name->appendString("esund");
        EXPECT_EQ(name->text(), "Ålesund");
        // Equal strings (stored once in the binary form) become separate objects.
        auto leafList = as<NSArray>(leaves->objectForKey("list"));
        ASSERT_TRUE(leafList);
        auto first = as<NSMutableString>(leafList->objectAtIndex(1));
        auto second = as<NSMutableString>(leafList->objectAtIndex(2));
        ASSERT_TRUE(first && second);
        // Changes one of the two equal strings. If both places held the same object, the second
        // would read B12 as well.
        first->setString("B12");
        EXPECT_EQ(second->text(), "gate");
        // Keys stay immutable: changing one would change its hash inside the dictionary.
        leaves->enumerateKeysAndObjects(
            [](const id& key, const id&, bool&) { EXPECT_FALSE(isKind<NSMutableString>(key)); });
    }
}

TEST(PropertyList, MutableContainersAreNotSharedBetweenPlaces) {
    // One empty array referenced twice by the outer array.
    auto data = dataOf(bplist({{0xA2, 1, 1}, {0xA0}}));
    // Two references to one stored array must give two arrays here, otherwise adding to one would
    // change the other. The immutable read below may hand out the same object twice, because
    // nobody can modify it.
    auto outer = as<NSArray>(read(data, NSPropertyListMutableContainers));
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->count(), 2u);
    EXPECT_NE(outer->objectAtIndex(0).get(), outer->objectAtIndex(1).get());
    auto frozen = as<NSArray>(read(data, NSPropertyListImmutable));
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->objectAtIndex(0).get(), frozen->objectAtIndex(1).get());
}

TEST(PropertyList, ReadsTheXMLVariantsOtherWritersProduce) {
    // Each case pairs a complete document with the value it must produce. They cover a bare value
    // without the plist element, numeric character references in decimal and hex, and base-64
    // without padding: the six characters AAECAw carry 36 bits, enough for four bytes with four
    // bits left over.
    struct Case {
        const char* name;
        std::string xml;
        id expected;
    } cases[] = {
        {"no plist element", "<string>bare</string>", NSStr("bare")},
        {"comments and white space",
         "<?xml version=\"1.0\"?>\n<!-- c --><plist version=\"1.0\"> <!-- c -->\n<array> <!-- c --> <integer> 12 "
         "</integer>\n</array>\n</plist>\n",
         NSArr({NSNum(12)})},
        {"entities", "<plist><string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#65;&#x42;&#x1F600;</string></plist>",
         NSStr("<a> & \"b\" 'c' AB\xF0\x9F\x98\x80")},
        {"CDATA", "<plist><string><![CDATA[<not a tag> & co]]></string></plist>", NSStr("<not a tag> & co")},
        {"empty elements", "<plist><array><string/><dict/><array/><data/><true></true></array></plist>",
         NSArr({NSStr(""), NSDictionary::dictionary(), NSArray::array(), NSData::data(), NSBool(true)})},
        {"hex and signed integers",
         "<array><integer>0x1F</integer><integer>+5</integer><integer>-9223372036854775808</integer></array>",
         NSArr({NSNum(31), NSNum(5), NSNum(std::numeric_limits<long long>::min())})},
        {"reals", "<array><real>1e3</real><real>-.5</real><real>+2.25</real></array>",
         NSArr({NSNum(1000.0), NSNum(-0.5), NSNum(2.25)})},
        {"data with line breaks, no padding", "<data>\n  AAEC\n  Aw\n</data>",
         NSData::dataWithBytes("\x00\x01\x02\x03", 4)},
        {"doctype with internal subset", "<!DOCTYPE plist [ <!ENTITY x \"y\"> ]><plist><false/></plist>",
         NSBool(false)},
        {"doctype with public and system identifiers",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
         "\"http://example.com/plist.dtd\">\n"
         "<plist version=\"1.0\"><true/></plist>\n",
         NSBool(true)},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF<plist><string>x</string></plist>", NSStr("x")},
        {"duplicate keys: the last wins",
         "<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>",
         NSDictionary::dictionaryWithPairs({{NSStr("k"), NSNum(2)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NSError> error;
        NSPropertyListFormat format{};
        id value = read(dataOf(c.xml), NSPropertyListImmutable, &format, &error);
        ASSERT_TRUE(value) << (error ? error->descriptionText() : "");
        // The format is reported as XML even for documents that have neither an XML declaration
        // nor a plist element.
        EXPECT_EQ(format, NSPropertyListXMLFormat_v1_0);
        EXPECT_TRUE(value->isEqual(c.expected)) << value->descriptionText();
    }

    // Kept out of the table because NaN is not equal to itself, so an expected value could not be
    // compared in the usual way. The other two entries show that both a long and a short spelling
    // of infinity are accepted.
    auto special = as<NSArray>(read(dataOf("<array><real>nan</real><real>+infinity</real><real>-INF</real></array>")));
    ASSERT_TRUE(special);
    EXPECT_TRUE(std::isnan(as<NSNumber>(special->objectAtIndex(0))->doubleValue()));
    EXPECT_EQ(as<NSNumber>(special->objectAtIndex(1))->doubleValue(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(as<NSNumber>(special->objectAtIndex(2))->doubleValue(), -std::numeric_limits<double>::infinity());

    // UTF-16 text with a byte-order mark.
    std::string utf16{'\xFF', '\xFE'};
    std::u16string units = u"<string>\u00E5</string>";
    // The mark FF FE announces little-endian text, so the low byte of every unit goes first. The
    // unit 0x00E5 becomes E5 00.
    for (char16_t u : units) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    id text = read(dataOf(utf16));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isEqual(NSStr("\xC3\xA5")));
}

TEST(PropertyList, WriteRejectsWhatTheFormatsCannotCarry) {
    // Holds a reference to itself, so a writer that followed it without a limit would never
    // finish. It also keeps itself alive until the reference is removed.
    auto cyclic = NSMutableArray::array();
    cyclic->addObject(NSStr("x"));
    cyclic->addObject(cyclic);
    id deep = NSStr("leaf");
    // 600 arrays around one string, more than the 513 that TheDeepestWritableTreeReadsBack shows
    // to be writable.
    for (int i = 0; i < 600; ++i) deep = NSArr({deep});
    auto numberKey = std::make_shared<NSDictionary>(NSDictionary::Storage{{NSNum(1), NSStr("v")}});

    // Validity is recorded per format because the two differ. 1e12 seconds after 1970 lies tens of
    // thousands of years ahead, past the four-digit year of an XML date, while the binary form
    // stores a date as a floating-point number of seconds. A UID is likewise valid only in binary.
    struct Case {
        const char* name;
        id plist;
        bool validXML, validBinary;
    } cases[] = {
        {"nil", nullptr, false, false},
        {"null object", NSNull::null(), false, false},
        {"null inside", NSArr({NSStr("a"), NSNull::null()}), false, false},
        {"number key", numberKey, false, false},
        {"set", NSSet::setWithObjects({NSStr("a")}), false, false},
        {"cycle", cyclic, false, false},
        {"too deep", deep, false, false},
        {"date beyond year 9999", NSDate::dateWithTimeIntervalSince1970(1e12), false, true},
        {"UID", NSPropertyListUID::uidWithValue(3), false, true},
        {"plain", NSArr({NSStr("ok")}), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The validity check must agree with what write() does below: whatever it turns down has
        // to fail there as well, with the write error code.
        EXPECT_EQ(NSPropertyListSerialization::propertyListIsValidForFormat(c.plist, NSPropertyListXMLFormat_v1_0),
                  c.validXML);
        EXPECT_EQ(NSPropertyListSerialization::propertyListIsValidForFormat(c.plist, NSPropertyListBinaryFormat_v1_0),
                  c.validBinary);
        for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
            bool valid = format == NSPropertyListXMLFormat_v1_0 ? c.validXML : c.validBinary;
            // Only refused combinations go on to be written; the accepted kinds are covered by the
            // round-trip test.
            if (valid) continue;
            std::shared_ptr<NSError> error;
            EXPECT_FALSE(write(c.plist, format, &error));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
            EXPECT_EQ(error->code(), NSPropertyListWriteInvalidError);
        }
    }
    cyclic->removeAllObjects();  // break the cycle so the array can be freed
    std::shared_ptr<NSError> error;
    // Even an empty array, which both other formats can hold, is refused when the OpenStep format
    // is asked for.
    EXPECT_FALSE(write(NSArr({}), NSPropertyListOpenStepFormat, &error));
    EXPECT_TRUE(error);
}

namespace {

// n arrays nested in each other, innermost empty, as a binary property list.
Bytes nestedArrays(int n) {
    // Object 0 is the outermost array and object n - 1 the empty one. The references start out as
    // zeros and are filled in by the second loop.
    std::vector<Bytes> objects;
    for (int i = 0; i < n - 1; ++i) objects.push_back({0xA1, static_cast<uint8_t>(0), static_cast<uint8_t>(0)});
    objects.push_back({0xA0});
    // Two-byte references: object i refers to i + 1.
    for (int i = 0; i < n - 1; ++i) {
        // High byte first, like all numbers in the format: object 299 refers to 300, stored as
        // 0x01 0x2C. One byte could not address the 500 or 600 objects the tests ask for.
        objects[i][1] = static_cast<uint8_t>((i + 1) >> 8);
        objects[i][2] = static_cast<uint8_t>(i + 1);
    }
    // The reference size of 2 must match the two bytes written per element above, or the reader
    // would split the references wrongly.
    return bplist(objects, 0, 2);
}

// Opens n arrays and closes them again, the XML counterpart of nestedArrays(). There is no plist
// element around them.
std::string nestedXML(int n) {
    std::string xml;
    for (int i = 0; i < n; ++i) xml += "<array>";
    for (int i = 0; i < n; ++i) xml += "</array>";
    return xml;
}

}  // namespace

TEST(PropertyList, MalformedInputGivesNilAndAnError) {
    // The sound file that many cases damage in one place. It is 46 bytes long: the header, objects
    // at 8 and 10, the offset table at 12 with one byte per object, and the trailer from 14 on.
    Bytes valid = bplist({{0xA1, 1}, {0x51, 'a'}});
    // Returns a copy of the valid file with one trailer byte replaced. Byte 6 is the offset size,
    // 7 the reference size, 23 the low byte of the top index and 31 the low byte of the table
    // position.
    auto withTrailer = [&](int at, uint8_t value) {
        Bytes b = valid;
        b[b.size() - 32 + at] = value;
        return b;
    };
    // The low nibble F says that the count follows as an integer object, and 0x13 introduces one
    // of eight bytes. The count is then 2^64 - 1, which would wrap around if it were simply added
    // to a position.
    Bytes hugeCount = bplist({{0x4F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    // Claims 2^63 - 1 elements, so multiplying by the reference size or reserving memory before
    // checking the count would go wrong.
    Bytes hugeArray = bplist({{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    Bytes zeroObjects = valid;
    // Clears trailer bytes 8 to 15, the object count, and leaves the rest of the file as it was.
    std::fill(zeroObjects.end() - 24, zeroObjects.end() - 16, 0);

    // Cases that patch the byte 34 from the end change the offset of object 0, and 33 from the end
    // that of object 1. The string that runs past the end claims ten characters but has two: all
    // ten would still lie inside the file and be ASCII, so the reader has to stop at the offset
    // table, not at the end of the file. The 128-bit integer is 2^64, one more than an unsigned
    // 64-bit number can hold.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not a property list", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"binary: header only", Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}},
        {"binary: other version",
         [&] {
             Bytes b = valid;
             b[7] = '1';
             return b;
         }()},
        {"binary: truncated trailer", Bytes(valid.begin(), valid.end() - 1)},
        {"binary: offset size 0", withTrailer(6, 0)},
        {"binary: offset size 9", withTrailer(6, 9)},
        {"binary: reference size 0", withTrailer(7, 0)},
        {"binary: no objects", zeroObjects},
        {"binary: top object out of range", withTrailer(23, 5)},
        {"binary: offset table beyond the file", withTrailer(31, 200)},
        {"binary: offset table in the header", withTrailer(31, 3)},
        {"binary: object offset in the header",
         [&] {
             Bytes b = valid;
             b[b.size() - 34] = 2;
             return b;
         }()},
        {"binary: object offset past the objects",
         [&] {
             Bytes b = valid;
             b[b.size() - 33] = 0x7F;
             return b;
         }()},
        {"binary: reference out of range", bplist({{0xA1, 7}, {0x51, 'a'}})},
        {"binary: array contains itself", bplist({{0xA1, 0}})},
        {"binary: two arrays contain each other", bplist({{0xA1, 1}, {0xA1, 0}})},
        {"binary: dictionary refers to itself", bplist({{0xD1, 1, 0}, {0x51, 'k'}})},
        {"binary: string runs past the end", bplist({{0x5A, 'a', 'b'}})},
        {"binary: data count past the end", hugeCount},
        {"binary: array count past the end", hugeArray},
        {"binary: count marker not an integer", bplist({{0x5F, 0x51, 'a'}})},
        {"binary: number key", bplist({{0xD1, 1, 1}, {0x10, 0x01}})},
        {"binary: high byte in an ASCII string", bplist({{0x51, 0xC3}})},
        {"binary: unknown kind", bplist({{0x70}})},
        {"binary: fill byte", bplist({{0x0F}})},
        {"binary: UID of nine bytes", bplist({{0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9}})},
        {"binary: 128-bit integer out of range", bplist({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {"binary: integer of 32 bytes", bplist({{0x15, 0}})},
        {"binary: bad real size", bplist({{0x21, 0, 0}})},
        {"binary: truncated date", bplist({{0x33, 0, 0, 0}})},
        {"binary: nested 600 deep", nestedArrays(600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NSError> error;
        // Also passes null for the format, so failing reads must cope without that output.
        EXPECT_FALSE(read(dataOf(c.bytes), NSPropertyListImmutable, nullptr, &error));
        // Stops the test if no error was set, because the next lines dereference it.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    }

    // Broken structure, values and encoding. Several sit just outside a limit:
    // -9223372036854775809 is one below the smallest signed 64-bit integer, 1e999 overflows a
    // double, D800 is half of a surrogate pair and 110000 is one past the last Unicode code point.
    // A single base-64 character holds six bits, less than one byte.
    const char* xmlCases[] = {
        "<plist",
        "<plist version=\"1.0\">",
        "<plist></plist>",
        "<plist/>",
        "<dict><key>a</key></dict>",
        "<dict><string>x</string></dict>",
        "<dict><key>a</key><string>x</string>",
        "<string>unterminated",
        "<string>a<b/></string>",
        "<array></dict>",
        "<integer>12x</integer>",
        "<integer></integer>",
        "<integer>99999999999999999999</integer>",
        "<integer>-9223372036854775809</integer>",
        "<real>abc</real>",
        "<real>1e999</real>",
        "<date>2015-13-01T00:00:00Z</date>",
        "<date>2015-02-30T00:00:00Z</date>",
        "<date>2015-03-07 14:05:09</date>",
        "<data>!!!</data>",
        "<data>QQ==QQ</data>",
        "<data>A</data>",
        "<foo/>",
        "<true>x</true>",
        "<string>&bogus;</string>",
        "<string>&#xD800;</string>",
        "<string>&#x110000;</string>",
        "<string>&amp</string>",
        "<string>\xFF\xFE</string>",
        "<string>a</string>garbage",
        "<string>a</string><string>b</string>",
        "<!-- unterminated",
        "<?xml version=\"1.0\"",
        "<!DOCTYPE plist",
        "<![CDATA[x]]>",
        "<string><![CDATA[x</string>",
        "<key>k</key>",
        "   ",
    };
    for (const char* xml : xmlCases) {
        SCOPED_TRACE(xml);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(read(dataOf(std::string(xml)), NSPropertyListImmutable, nullptr, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
    }
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(read(dataOf(nestedXML(600)), NSPropertyListImmutable, nullptr, &error));
    EXPECT_TRUE(error);
    // The depth limit must not turn away input that is merely deep: 500 levels are read in both
    // formats, 600 in neither.
    EXPECT_TRUE(read(dataOf(nestedXML(500))));
    EXPECT_TRUE(read(dataOf(nestedArrays(500))));
    EXPECT_FALSE(read(nullptr, NSPropertyListImmutable, nullptr, &error));
}

TEST(PropertyList, TheDeepestWritableTreeReadsBack) {
    id deep = NSStr("leaf");
    // 513 arrays around a string are the most the writer accepts. The reader must allow at least
    // as much, otherwise a file could be written that cannot be loaded again.
    for (int i = 0; i < 513; ++i) deep = NSArr({deep});
    for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        auto data = write(deep, format);
        ASSERT_TRUE(data);
        std::shared_ptr<NSError> error;
        id back = read(data, NSPropertyListImmutable, nullptr, &error);
        ASSERT_TRUE(back) << error->descriptionText();
        EXPECT_TRUE(back->isEqual(deep));
        // One more level is refused in both formats, which fixes the limit at exactly 513 arrays
        // around a leaf.
        EXPECT_FALSE(write(NSArr({deep}), format));
    }
}

TEST(PropertyList, SharedReferencesCannotBlowUpMutableReading) {
    // 60 arrays, each holding the next one twice: 2^60 paths through 60 objects.
    std::vector<Bytes> objects;
    // Object i refers to object i + 1 twice, so the number of places doubles with every level
    // although the file stays tiny.
    for (int i = 0; i < 59; ++i) objects.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    objects.push_back({0xA0});
    auto data = dataOf(bplist(objects));
    EXPECT_TRUE(read(data, NSPropertyListImmutable));  // shared, so cheap
    std::shared_ptr<NSError> error;
    // Mutable containers need a separate array for each place, here 1 + 2 + 4 + ... + 2^59 = 2^60
    // - 1 of them. The reader must give up with an error instead of trying to build them.
    EXPECT_FALSE(read(data, NSPropertyListMutableContainers, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
}

TEST(PropertyList, EveryTruncationAndByteChangeIsHandled) {
    // A small tree with several kinds of value, so that the damage below hits strings, numbers, a
    // date, data, containers and their references.
    auto plist = NSDictionary::dictionaryWithPairs({
        {NSStr("name"), NSStr("Wayminder \xE2\x9C\x88")},
        {NSStr("count"), NSNum(70000)},
        {NSStr("when"), date20150307()},
        {NSStr("list"), NSArr({NSNum(1.5), NSBool(true), NSData::dataWithString("bytes"), NSArr({})})},
    });
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
        auto data = write(plist, format);
        ASSERT_TRUE(data);
        const Bytes& original = data->vector();
        std::size_t failures = 0;
        // Tries every proper prefix, from no bytes at all up to one byte short of the whole.
        for (std::size_t length = 0; length < original.size(); ++length) {
            std::shared_ptr<NSError> error;
            id value = read(dataOf(Bytes(original.begin(), original.begin() + static_cast<long>(length))),
                            NSPropertyListImmutable, nullptr, &error);
            // A cut file may still be readable, for instance XML that lost only its final line
            // break. So the rule is not that reading fails, but that it gives either a value or an
            // error.
            EXPECT_TRUE(value || error) << "length " << length;
            failures += !value;
        }
        // Guards against a reader that accepts everything; the empty prefix at least must fail.
        EXPECT_GT(failures, 0u);
        for (std::size_t i = 0; i < original.size(); ++i) {
            // XOR with these flips the lowest bit, the highest bit or all eight, so the byte
            // always really changes.
            for (uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                Bytes damaged = original;
                damaged[i] ^= change;
                std::shared_ptr<NSError> error;
                // Reads with the option that makes everything mutable, so damaged references also
                // pass through the code that builds separate copies. A changed letter inside a
                // string can still give a valid list, hence the same either-or rule.
                id value = read(dataOf(damaged), NSPropertyListMutableContainersAndLeaves, nullptr, &error);
                EXPECT_TRUE(value || error) << "byte " << i;
            }
        }
    }
}

TEST(PropertyList, ArraysAndDictionariesInFiles) {
    TemporaryFolder folder("plist-test");
    std::string path = folder.path() + "/log_entries.plist";
    auto entries = NSArr({NSStr("first"), NSStr("second")});
    // The last argument is true here and false for the dictionary below, so both ways of writing
    // are used.
    ASSERT_TRUE(writeToFile(*entries, path, true));

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // rfind() with position 0 can match only at the very start, so this checks that the file
    // begins with the declaration.
    EXPECT_EQ(text.str().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(text.str().find("<array>\n\t<string>first</string>\n\t<string>second</string>\n</array>"),
              std::string::npos);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              1);

    auto back = arrayWithContentsOfFile(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(entries));
    auto mutableBack = mutableArrayWithContentsOfFile(path);
    ASSERT_TRUE(mutableBack);
    // Adding an element shows that the array is mutable in use and not just by type.
    mutableBack->addObject(NSStr("third"));
    EXPECT_FALSE(dictionaryWithContentsOfFile(path));  // an array, not a dictionary

    auto settings = NSDictionary::dictionaryWithPairs({{NSStr("k"), NSNum(1)}});
    std::string dictPath = folder.path() + "/settings.plist";
    ASSERT_TRUE(writeToFile(*settings, dictPath, false));
    auto dict = dictionaryWithContentsOfFile(dictPath);
    ASSERT_TRUE(dict);
    EXPECT_TRUE(dict->isEqual(settings));
    EXPECT_TRUE(mutableDictionaryWithContentsOfFile(dictPath));

    // Binary files are read too.
    auto binary = write(settings, NSPropertyListBinaryFormat_v1_0);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before it is read on the next line.
    std::ofstream(folder.path() + "/binary.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(binary->bytes()), static_cast<std::streamsize>(binary->length()));
    EXPECT_TRUE(dictionaryWithContentsOfFile(folder.path() + "/binary.plist"));

    EXPECT_FALSE(arrayWithContentsOfFile(folder.path() + "/missing.plist"));
    EXPECT_FALSE(arrayWithContentsOfFile(folder.path()));  // a folder
    // The null object cannot be written, so the call must fail and leave no file behind under the
    // requested name.
    EXPECT_FALSE(writeToFile(*NSArr({NSNull::null()}), folder.path() + "/bad.plist", true));
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/bad.plist"));
    // Missing parent folders are not created; the write fails instead.
    EXPECT_FALSE(writeToFile(*entries, folder.path() + "/no/such/folder/x.plist", true));
}
