/*
 * Checks value objects put together through TKPValue::Builder: their hash, their equality, the
 * identity of the objects they hold, and their conversion to and from the protobuf message. Hashes
 * are compared with numbers worked out by hand, and sizes with protobuf's own count for the
 * message from toMessage. Whether a field is present matters throughout: an unset field and one
 * set to its default read the same but are different values. A builder yields one value, so each
 * expectation that needs another starts a new builder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Foundation/NSException.h"
#include "TKTestValues.h"
#include "TagKit/TKPValue.h"
#include "TestSupport/Raises.h"

using namespace tagkit_tests;

namespace {

using Type = tkp::TKPValue;

TEST(TKPValue, ValueHashFollowsTheFormatsRule) {
    // Taken from the code under test, so the list case below pins how an item's hash is combined,
    // not the hash of the string itself.
    const uint64_t stringHash = stringValue("a")->valueHash();
    struct Case {
        const char* name;
        TKPValueRef value;
        uint64_t hash;
    };
    // The numbers fit a running hash that starts at 31, adds each payload and multiplies by 31,
    // then adds 1 at the end if the references flag is true. True gives 31 * (31 + 1) = 992, and
    // 993 with the flag. The map adds its key first: (31 + 992) * 31 = 31713, then (31713 + 961) *
    // 31 = 1012894. For integer -1 the sum 31 + UINT64_MAX wraps to 30, so the hash is 930. The
    // type is not mixed in: an empty list, map and template all give 31.
    const Case cases[] = {
        {"empty list", TKPValue::Builder(Type::List).build(), 31},
        {"empty map", TKPValue::Builder(Type::Map).build(), 31},
        {"empty template", TKPValue::Builder(Type::TemplateValue).build(), 31},
        {"empty list with references", TKPValue::Builder(Type::List).setContainsReferences(true).build(), 32},
        {"false", booleanValue(false), 961},
        {"true", booleanValue(true), 992},
        {"true with references", TKPValue::Builder(Type::Boolean).setBoolean(true).setContainsReferences(true).build(),
         993},
        {"tag reference", TKPValue::Builder(Type::TagReference).setTagReference(text("x")).build(), 31},
        {"integer 5", integerValue(5), 31 * (31 + 5)},
        // The signed integer enters as its bits, in wrapping unsigned arithmetic.
        {"integer -1", integerValue(-1), 31 * (31 + UINT64_MAX)},
        {"integer min", integerValue(INT64_MIN), 31 * (31 + (uint64_t{1} << 63))},
        {"list of a string", TKPValue::Builder(Type::List).addListItem(stringValue("a")).build(),
         31 * (31 + stringHash)},
        {"map", TKPValue::Builder(Type::Map).addMapEntry(booleanValue(true), booleanValue(false)).build(),
         31 * (31 * (31 + 992) + 961)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value->valueHash(), c.hash) << c.name;
    // Two tag references that differ only in their name hash alike.
    EXPECT_EQ(TKPValue::Builder(Type::TagReference).setTagReference(text("x")).build()->valueHash(),
              TKPValue::Builder(Type::TagReference).setTagReference(text("y")).build()->valueHash());
}

TEST(TKPValue, EqualityIsFieldByFieldWithPresence) {
    // Every call builds a new list around a new item, so a true result can't come from comparing
    // an object with itself.
    auto list = [](TKPValueRef item) { return TKPValue::Builder(Type::List).addListItem(std::move(item)).build(); };
    EXPECT_TRUE(list(stringValue("a"))->isEqualToValue(*list(stringValue("a"))));
    EXPECT_FALSE(list(stringValue("a"))->isEqualToValue(*list(stringValue("b"))));
    // A contains-references flag set to false differs from an unset one, on the wire and here.
    const auto unset = TKPValue::Builder(Type::List).build();
    // Equal hashes are allowed for unequal values; only the reverse would break hashed lookups.
    // The flag adds 0 to the hash when false, yet still takes up bytes when written, hence the
    // different sizes below.
    const auto setFalse = TKPValue::Builder(Type::List).setContainsReferences(false).build();
    EXPECT_EQ(unset->valueHash(), setFalse->valueHash());
    EXPECT_FALSE(unset->isEqualToValue(*setFalse));
    EXPECT_NE(unset->serializedSize(), setFalse->serializedSize());
    // A missing string differs from an empty one, though both read as "".
    const auto noString = TKPValue::Builder(Type::String).build();
    const auto emptyString = stringValue("");
    // The getter gives an empty text object, not null, for a missing string, so only hasString
    // tells the two apart.
    EXPECT_EQ(noString->string()->text(), "");
    EXPECT_FALSE(noString->hasString());
    EXPECT_FALSE(noString->isEqualToValue(*emptyString));
    EXPECT_TRUE(noString->isEqual(TKPValue::Builder(Type::String).build().get()));
    // Comparing with an object of another class gives false and does not raise.
    EXPECT_FALSE(noString->isEqual(text("").get()));
}

TEST(TKPValue, KeepsTheTextObjectItWasGiven) {
    const auto given = text("x");
    // The comparison below is of pointers: a builder that copied the text would fail here even
    // with equal characters.
    const auto value = TKPValue::Builder(Type::String).setString(given).build();
    EXPECT_EQ(value->string(), given);
    // A shared sub-value stays one object.
    const auto shared = stringValue("s");
    const auto list = TKPValue::Builder(Type::List).addListItem(shared).addListItem(shared).build();
    EXPECT_EQ(list->listItems()[0], list->listItems()[1]);
    // A refused nil leaves the builder usable, so the first build succeeds. That build uses the
    // builder up, and a second one raises.
    TKPValue::Builder builder(Type::List);
    EXPECT_RAISES(NSInvalidArgumentException, builder.addListItem(nullptr));
    builder.build();
    EXPECT_RAISES(NSInternalInconsistencyException, builder.build());
}

// Whole lists appended at once (as expansion does) follow the items added one
// by one, keep shared children as one object, and refuse nil like single items.
TEST(TKPValue, BulkAppendsFollowSingleItemsAndRefuseNil) {
    const auto a = stringValue("a");
    const auto b = stringValue("b");
    // The empty bulk append is accepted and adds nothing, so the size stays at 3.
    const auto list = TKPValue::Builder(Type::List).addListItem(a).addListItems({b, a}).addListItems({}).build();
    ASSERT_EQ(list->listItems().size(), 3u);
    EXPECT_EQ(list->listItems()[0], a);
    EXPECT_EQ(list->listItems()[1], b);
    EXPECT_EQ(list->listItems()[2], a);
    EXPECT_TRUE(
        list->isEqualToValue(*TKPValue::Builder(Type::List).addListItem(a).addListItem(b).addListItem(a).build()));
    // Keys and values are paired by position: a maps to b, and b to a. Appending them as two lists
    // must equal adding the entries one by one.
    const auto map = TKPValue::Builder(Type::Map).addMapKeys({a, b}).addMapValues({b, a}).build();
    EXPECT_TRUE(map->isEqualToValue(*TKPValue::Builder(Type::Map).addMapEntry(a, b).addMapEntry(b, a).build()));
    EXPECT_EQ(TKPValue::Builder(Type::TemplateValue).addTemplateTokens({a, b}).build()->templateTokens().size(), 2u);
    // In the first call a valid item comes before the nil, so appending items until the nil is met
    // would leave a behind, and the empty check at the end would fail.
    TKPValue::Builder builder(Type::List);
    EXPECT_RAISES(NSInvalidArgumentException, builder.addListItems({a, nullptr}));
    EXPECT_RAISES(NSInvalidArgumentException, builder.addMapKeys({nullptr}));
    EXPECT_RAISES(NSInvalidArgumentException, builder.addMapValues({nullptr}));
    EXPECT_RAISES(NSInvalidArgumentException, builder.addTemplateTokens({nullptr}));
    // Nothing of a refused list was kept.
    EXPECT_TRUE(builder.build()->listItems().empty());
}

// The serialised length that cache costs use is what protobuf writes for the
// equivalent message.
TEST(TKPValue, SerializedSizeEqualsProtobufsByteSize) {
    // Worked size: the long string takes 2 + 1 + 2 + 200 = 205 bytes, or 208 with its tag and
    // two-byte length as a list item. The integer takes 13, or 15 as an item. With 2 bytes for the
    // list's own type that makes 225, so the nested list needs a two-byte length too when it is
    // put inside the map and template below.
    const auto nested = TKPValue::Builder(Type::List)
                            .addListItem(stringValue(std::string(200, 'x')))  // two-byte length prefix
                            .addListItem(integerValue(-5))
                            .build();
    struct Case {
        const char* name;
        TKPValueRef value;
    };
    // The cases sit where a varint changes length or a field could be dropped: lengths above 127,
    // negative integers, and a zero or false that is set and so must still be written.
    const Case cases[] = {
        {"no field", TKPValue::Builder().build()},
        {"string", stringValue("hello")},
        {"long string", stringValue(std::string(300, 'y'))},
        {"negative integer", integerValue(-1)},
        {"large integer", integerValue(INT64_MAX)},
        {"zero", integerValue(0)},
        {"booleans", TKPValue::Builder(Type::Boolean).setBoolean(false).setContainsReferences(true).build()},
        {"nested list", nested},
        {"map", TKPValue::Builder(Type::Map).addMapEntry(stringValue("k"), nested).build()},
        {"macro reference", TKPValue::Builder(Type::MacroReference)
                                .setMacroReference(text("m"))
                                .setContainsReferences(true)
                                .addEscaping(tkp::TKPValue::EscapeUri)
                                .addEscaping(tkp::TKPValue::Text)
                                .addEscaping(tkp::TKPValue::EscapeHtml)
                                .build()},
        {"function id", TKPValue::Builder(Type::FunctionId).setFunctionId(text("_f")).build()},
        {"tag reference", TKPValue::Builder(Type::TagReference).setTagReference(text("t")).build()},
        {"template", TKPValue::Builder(Type::TemplateValue).addTemplateToken(nested).addTemplateToken(nested).build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = c.value->toMessage();
        EXPECT_EQ(c.value->serializedSize(), message.ByteSizeLong());
        // The message converts back to an equal value.
        const auto back = TKPValue::fromMessage(message);
        // Equality looks at presence, so this also fails if a conversion drops a field set to its
        // default or sets one that was missing.
        EXPECT_TRUE(back->isEqualToValue(*c.value)) << back->description()->text();
        EXPECT_EQ(back->valueHash(), c.value->valueHash());
    }
    // Two bytes for the type, one for the integer's tag and ten for -1, because a negative varint
    // is written as all 64 bits, seven to a byte.
    EXPECT_EQ(integerValue(-1)->serializedSize(), 2u + 1u + 10u);
}

TEST(TKPValue, FromMessageOfAnOutOfRangeTypeReadsAsStringWithoutText) {
    tkp::TKPValue message;
    const unsigned char bytes[] = {0x08, 0x2A};  // type 42
    // The partial parse is needed: 42 is no known type, so it goes to the unknown fields and the
    // required type stays missing, which a full parse would reject.
    ASSERT_TRUE(message.ParsePartialFromArray(bytes, sizeof bytes));
    const auto value = TKPValue::fromMessage(message);
    EXPECT_FALSE(value->hasType());
    EXPECT_EQ(value->type(), Type::String);
    EXPECT_FALSE(value->hasString());
    // The number 42 does not show up in the description either; the line after it shows the form
    // for a value whose fields are set.
    EXPECT_EQ(value->description()->text(), "");
    EXPECT_EQ(stringValue("a")->description()->text(), "type: String string: \"a\"");
}

}  // namespace
