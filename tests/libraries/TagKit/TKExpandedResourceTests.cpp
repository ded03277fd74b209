/*
 * Builds small resources with TKResourceFixture, expands them with TKResourceUtil and compares the
 * resulting macros, rules and values. The fixture's methods return indexes, and later calls take
 * those indexes to refer to earlier parts, so a part is normally made before the one that uses it.
 * Many checks compare shared pointers, so they test that an object is shared and not just equal.
 * Defective resources must raise an exception and leave the expected log lines. The builders are
 * also tested directly, without a fixture or a log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/NSMutableString.h"
#include "TKLineRecorder.h"
#include "TKResourceFixture.h"
#include "TKTestValues.h"
#include "TagKit/TKExpandedFunctionCallBuilder.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKExpandedResourceBuilder.h"
#include "TagKit/TKExpandedRuleBuilder.h"
#include "TagKit/TKTypes.h"
#include "TestSupport/Raises.h"

namespace {

using Type = tkp::TKPValue;

class TKExpandedResourceTest : public ::testing::Test {
protected:
    // Taking the lines also empties the capture: the defect loop below compares exact line counts
    // case by case on this one log.
    std::vector<std::string> takeLines() { return log_.takeLines(); }
    // Expands the resource written to bytes and read back, as a container would.
    static std::shared_ptr<TKExpandedResource> expand(const TKResourceFixture& fixture) {
        tkp::TKPResource parsed;
        const auto bytes = fixture.bytes();
        // Partial parsing accepts a message that lacks required fields, so such a gap would reach
        // expandResource and not stop here.
        EXPECT_TRUE(parsed.ParsePartialFromString(bytes));
        // Nothing is caught here, so an exception for a defective resource passes on to the
        // calling test.
        return TKResourceUtil::expandResource(parsed);
    }
    TKLogCapture log_;
};

TEST_F(TKExpandedResourceTest, ExpandsCallsRulesAndMacrosByName) {
    TKResourceFixture f;
    // This string goes into both lists below, which is what lets the test see whether it is
    // expanded once or twice.
    const int shared = f.string("shared");
    const int a = f.list({shared, f.integer(7)});
    const int b = f.list({shared});
    const int name = f.string("page");
    // The reference takes the index of the value that holds the name, not the name itself.
    const int ref = f.macroReference(name, {Type::EscapeUri});
    const int templ = f.templ({f.string("x="), ref});
    const int map = f.map({{f.string("k"), f.boolean(true)}});
    // m1 and m2 have the same instance name and differ in their properties, so they must end up as
    // two entries under "page".
    const int m1 = f.macro("_c", "page", {{"value", a}, {"push_after_evaluate", map}});
    const int m2 = f.macro("_c", "page", {{"value", b}});
    const int m3 = f.macro("_c", "other", {{"value", templ}});
    const int t = f.tag("_img", "pixel", {{"url", templ}});
    const int p = f.predicate("_eq", "is", {{"arg0", f.string("a")}, {"arg1", f.string("a")}});
    // The six lists are, in order: positive predicates, negative predicates, tags to add, tags to
    // remove, macros to add and macros to remove. They hold indexes into the predicate, tag and
    // macro tables, not into the values.
    f.rule({{p}, {}, {t}, {}, {m1, m3}, {m2}});
    f.version("12");
    f.raw().set_resource_format_version(3);

    const auto resource = expand(f);
    EXPECT_TRUE(takeLines().empty());
    EXPECT_EQ(resource->version()->text(), "12");
    EXPECT_EQ(resource->resourceFormatVersion(), 3);
    // Three macros were made, but the table is keyed by instance name, which leaves two entries:
    // "page" and "other".
    ASSERT_EQ(resource->allMacros().size(), 2u);
    const auto* pages = resource->macrosByName("page");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->size(), 2u);
    // An unknown name gives a null pointer, not an empty list, so callers must test the result
    // before they dereference it.
    EXPECT_EQ(resource->macrosByName("none"), nullptr);

    // Macros of one name stay in the order they were made: this is m1 and the next is m2. The rule
    // checks below depend on that.
    const auto& first = (*pages)[0];
    const auto& second = (*pages)[1];
    // A value used by two lists is expanded once: both hold the same object.
    EXPECT_EQ(first->propertyForKey("value")->listItems()[0], second->propertyForKey("value")->listItems()[0]);
    EXPECT_EQ(TKTypes::valueToString(first->propertyForKey("value"))->text(), "[shared, 7]");
    // push_after_evaluate is not a property.
    EXPECT_EQ(first->propertyForKey("push_after_evaluate"), nullptr);
    ASSERT_NE(first->pushAfterEvaluate(), nullptr);
    EXPECT_EQ(first->pushAfterEvaluate()->type(), Type::Map);
    // The fixture's first argument, "_c", ends up as the property "function", whose value holds a
    // function id and not a plain string.
    EXPECT_EQ(first->propertyForKey("function")->functionId()->text(), "_c");

    // The macro reference keeps its escapings and flag, and its name as text.
    const auto other = (*resource->macrosByName("other"))[0]->propertyForKey("value");
    ASSERT_EQ(other->templateTokens().size(), 2u);
    // Token 0 is the string "x=" and token 1 is the reference, in the order given to templ.
    const auto& reference = other->templateTokens()[1];
    EXPECT_EQ(reference->type(), Type::MacroReference);
    EXPECT_EQ(reference->macroReference()->text(), "page");
    EXPECT_EQ(reference->escapings(), std::vector<TKPValue::Escaping>{Type::EscapeUri});
    EXPECT_TRUE(reference->containsReferences());

    ASSERT_EQ(resource->rules().size(), 1u);
    const auto& rule = resource->rules()[0];
    ASSERT_EQ(rule->positivePredicates().size(), 1u);
    EXPECT_EQ(rule->positivePredicates()[0]->propertyForKey("arg0")->string()->text(), "a");
    // The tag's url and the macro's value were made from the same template index, so both must
    // point to one expanded object.
    EXPECT_EQ(rule->addTags()[0]->propertyForKey("url"), other);
    // The rule holds the very call objects that are filed in the macro table, not copies, as the
    // vectors compare pointers.
    EXPECT_EQ(rule->addMacros(), (TKExpandedRule::Calls{first, (*resource->macrosByName("other"))[0]}));
    EXPECT_EQ(rule->removeMacros(), TKExpandedRule::Calls{second});
    EXPECT_TRUE(rule->negativePredicates().empty());

    // approximateByteSize: names in characters plus serialised values.
    std::size_t expected = 0;
    const auto properties = first->properties();
    // "value", for example, adds 5 for its key plus the byte size of its list as a message. The
    // pushed map adds nothing, since it is not among the properties.
    for (const auto& [key, value] : *properties) expected += key.size() + value->toMessage().ByteSizeLong();
    EXPECT_EQ(first->approximateByteSize(), expected);
    const auto copy = first->copy();
    EXPECT_NE(copy, first);
    // isEqual does not match a copy with its original even though the contents agree, so it cannot
    // be used to find a call by its copy. The pushed value is shared between the two.
    EXPECT_FALSE(copy->isEqual(first));
    EXPECT_EQ(copy->pushAfterEvaluate(), first->pushAfterEvaluate());
}

// The builders under their own names; the names nested in the built classes stay as aliases.
static_assert(std::is_same_v<TKExpandedFunctionCall::Builder, TKExpandedFunctionCallBuilder>);
static_assert(std::is_same_v<TKExpandedRule::Builder, TKExpandedRuleBuilder>);
static_assert(std::is_same_v<TKExpandedResource::Builder, TKExpandedResourceBuilder>);

TEST(TKExpandedBuilders, BuildCallsRulesAndResources) {
    using tagkit_tests::booleanValue;
    using tagkit_tests::stringValue;
    TKExpandedFunctionCallBuilder callBuilder;
    // The key "value" is added twice to show replacement, and the instance name decides under
    // which name the resource files this call later.
    callBuilder.addPropertyWithValue(stringValue("first"), "value")
        .addPropertyWithValue(stringValue("later"), "value")
        .addPropertyWithValue(stringValue("page"), TKExpandedFunctionCall::instanceNameKey())
        .setPushAfterEvaluate(booleanValue(true));
    // A plain build leaves the builder filled, so the second build still yields the same
    // properties. It has to come first, because the builder counts as spent after std::move.
    auto kept = callBuilder.build();
    auto call = std::move(callBuilder).build();
    for (const auto& made : {kept, call}) {
        EXPECT_EQ(TKTypes::valueToString(made->propertyForKey("value"))->text(), "later") << "the later value replaces";
        EXPECT_TRUE(made->pushAfterEvaluate());
    }
    // Two builds give two objects, which lets the macro table below hold both under one name.
    EXPECT_NE(kept, call);

    // A call without any properties is allowed. Here it serves as a second object that is easy to
    // tell from the first.
    auto other = TKExpandedFunctionCallBuilder().build();
    // The adding lists for tags and macros get call and the removing ones get other, so a mix-up
    // between adding and removing would show in the checks.
    auto rule = TKExpandedRuleBuilder()
                    .addPositivePredicate(call)
                    .addPositivePredicate(other)
                    .addNegativePredicate(other)
                    .addAddTag(call)
                    .addRemoveTag(other)
                    .addAddMacro(call)
                    .addRemoveMacro(other)
                    .build();
    EXPECT_EQ(rule->positivePredicates(), (TKExpandedRule::Calls{call, other}));
    EXPECT_EQ(rule->negativePredicates(), TKExpandedRule::Calls{other});
    EXPECT_EQ(rule->addTags(), TKExpandedRule::Calls{call});
    EXPECT_EQ(rule->removeTags(), TKExpandedRule::Calls{other});
    EXPECT_EQ(rule->addMacros(), TKExpandedRule::Calls{call});
    EXPECT_EQ(rule->removeMacros(), TKExpandedRule::Calls{other});

    TKExpandedResourceBuilder resourceBuilder;
    // Building before anything is set gives an empty version and not a null one, and the same
    // builder is filled and built again afterwards.
    EXPECT_EQ(resourceBuilder.build()->version()->text(), "") << "no version until one is set";
    auto version = NSMutableString::stringWithString("v1");
    auto resource = resourceBuilder.addRule(rule)
                        .addMacro(call)
                        .addMacro(kept)
                        .setVersion(version)
                        .setResourceFormatVersion(3)
                        .build();
    // Changing the string after the build would make the version read "v1-changed" if the resource
    // had kept the caller's object.
    version->appendString("-changed");
    EXPECT_EQ(resource->version()->text(), "v1") << "the version is copied";
    EXPECT_EQ(resource->resourceFormatVersion(), 3);
    EXPECT_EQ(resource->rules(), TKExpandedResource::Rules{rule});
    ASSERT_TRUE(resource->macrosByName("page"));
    // Both calls carry "page" as their instance name property, and they are listed in the order
    // they were added.
    EXPECT_EQ(*resource->macrosByName("page"), (TKExpandedRule::Calls{call, kept})) << "filed by instance name";
}

TEST_F(TKExpandedResourceTest, EmptyResourceAndOutOfRangeType) {
    TKResourceFixture f;
    f.version("v");
    // A resource with nothing but a version is valid and expands to empty tables.
    const auto empty = expand(f);
    EXPECT_TRUE(empty->rules().empty());
    EXPECT_TRUE(empty->allMacros().empty());
    EXPECT_EQ(empty->version()->text(), "v");

    // A value whose type number is out of range reads as a String without text.
    TKResourceFixture g;
    const int bad = g.string("x");
    g.macro("_c", "m", {{"value", bad}});
    // Parsing clears the message first, so the text "x" is lost and the type number alone is left.
    // As 42 is not a known type, protobuf does not set the field, and hasType is false below.
    ASSERT_TRUE(g.raw().mutable_value(bad)->ParsePartialFromString(std::string("\x08\x2A", 2)));  // type 42
    const auto resource = expand(g);
    const auto value = (*resource->macrosByName("m"))[0]->propertyForKey("value");
    EXPECT_FALSE(value->hasType());
    EXPECT_EQ(TKTypes::valueToString(value)->text(), "");
    // The unknown type is tolerated silently: no exception and no log line, unlike the defects in
    // the next test.
    EXPECT_TRUE(takeLines().empty());
}

// Each defect rejects the whole resource with its one error line.
TEST_F(TKExpandedResourceTest, DefectsRaiseInvalidResourceWithTheirErrorLine) {
    struct Case {
        const char* name;
        // Fills a fresh fixture with one defect. Where the fixture's own calls do not produce it,
        // the case edits the message through raw().
        std::function<void(TKResourceFixture&)> make;
        std::vector<std::string> lines;  // a line ending in "*" is matched as a prefix
    };
    // Values are numbered from 0 in the order they are made, so a first value made by list({0})
    // holds itself. Many cases write such indexes by hand, and an extra value placed before them
    // would shift the numbers.
    const Case cases[] = {
        {"list holding itself",
         [](auto& f) { f.list({0}); },
         {"error|Value cycle detected.  Current value reference: 0.  Previous value references: *"}},
        {"cycle over two steps",
         [](auto& f) {
             // Value 0 holds value 1 and value 1 holds value 0, so the path 0, 1, 0 closes the
             // cycle at 0.
             f.list({1});
             f.list({0});
         },
         {"error|Value cycle detected.  Current value reference: 0.  Previous value references: *"}},
        {"uneven map",
         [](auto& f) {
             const int k = f.string("k");
             const int m = f.map({{k, k}});
             // The map had one key and one value. Another key without a value makes it 2 against
             // 1.
             f.raw().mutable_value(m)->MutableExtension(tkp::TKPServingValue::ext)->add_map_key(k);
         },
         {"error|Uneven map keys (2) and map values (1)"}},
        {"list without serving extension",
         [](auto& f) {
             auto* v = f.raw().add_value();
             v->set_type(Type::List);
             // The item is put into the list directly, while expansion looks for item indexes in
             // the serving extension, which this value does not have.
             v->add_list_item()->set_type(Type::String);
         },
         {"error|Expected a ServingValue and didn't get one"}},
        {"unused tag reference",
         [](auto& f) {
             f.string("ok");
             // No tag, macro or rule refers to this value, yet it rejects the resource: values are
             // checked even when nothing uses them.
             auto* v = f.raw().add_value();
             v->set_type(Type::TagReference);
             v->set_tag_reference("t");
         },
         {"warning|Tag type of TagReference shouldn't be present", "error|Invalid value: type: TagReference*"}},
        {"macro reference without name",
         [](auto& f) {
             // The reference is value 0 itself, so its name index points back to it. Clearing that
             // index makes the missing name the defect found, and not a cycle.
             const int r = f.macroReference(0);
             f.raw().mutable_value(r)->MutableExtension(tkp::TKPServingValue::ext)->clear_macro_name_reference();
         },
         {"error|Missing macro name reference"}},
        {"value index out of range", [](auto& f) { f.list({5}); }, {"error|Index out of bounds detected: 5 in value"}},
        {"negative value index",
         [](auto& f) { f.list({-1}); },
         {"error|Index out of bounds detected: 18446744073709551615 in value"}},
        {"key index equal to the key count",
         [](auto& f) {
             f.macro("_c", "m");
             // The macro brings two keys, with indexes 0 and 1. The key count, 2, is therefore the
             // first index past the end, which tests the exact boundary.
             f.raw().mutable_property(0)->set_key(f.raw().key_size());
         },
         {"error|Index out of bounds detected: 2 in keys"}},
        {"property index out of range",
         [](auto& f) { f.raw().add_tag()->add_property(9); },
         {"error|Index out of bounds detected: 9 in properties"}},
        {"property value out of range",
         [](auto& f) {
             // A property's bad index is reported "in values", while a bad index inside a list, as
             // in the cases above, is reported "in value".
             f.macro("_c", "m", {{"value", 40}});
         },
         {"error|Index out of bounds detected: 40 in values"}},
        {"rule tag out of range",
         [](auto& f) {
             // There are no tags at all, so even index 0 is out of range.
             f.rule({{}, {}, {0}, {}, {}, {}});
         },
         {"error|Index out of bounds detected: 0 in tags"}},
        {"rule predicate out of range",
         [](auto& f) {
             // The index is treated as an unsigned 64-bit number, so -1 becomes 2^64 - 1, which is
             // past the end of any table and is printed that way.
             f.rule({{}, {-1}, {}, {}, {}, {}});
         },
         {"error|Index out of bounds detected: 18446744073709551615 in predicates"}},
        {"rule macro out of range",
         [](auto& f) {
             // One macro exists, at index 0, so the rule's index 1 is the first one past the end.
             f.macro("_c", "m");
             f.rule({{}, {}, {}, {}, {}, {1}});
         },
         {"error|Index out of bounds detected: 1 in macros"}},
        {"nested deeper than 100 levels",
         [](auto& f) {
             // Value k is a list holding value k + 1; the last is a string.
             for (int k = 0; k < 150; ++k) f.list({k + 1});
             // Lists 0 to 149 and this leaf, value 150, form a chain of 151 levels.
             f.string("leaf");
         },
         {"error|Value nested deeper than 100 levels: *"}},
        {"nested deeper through a value expanded earlier",
         [](auto& f) {
             // Values 0 to 59 are a chain ending in the string 60, expanded first; values 61 to 120
             // are a chain ending in value 0. The second path never holds more than 60 values.
             for (int k = 0; k < 60; ++k) f.list({k + 1});
             f.string("leaf");
             for (int k = 61; k < 120; ++k) f.list({k + 1});
             // This is value 120. The path from 61 has 60 lists and then the 61 values from 0 to
             // 60, 121 levels in all. Value 0 is already expanded by then, so its own depth must
             // be added to that of the path.
             f.list({0});
         },
         {"error|Value nested deeper than 100 levels: *"}},
        {"tree exponentially larger than its bytes",
         [](auto& f) {
             // Value k is a list holding value k + 1 twice: 2^40 leaves.
             for (int k = 0; k < 40; ++k) f.list({k + 1, k + 1});
             // The 41 values take few bytes, but the tree doubles at each level: a list 19 levels
             // above the leaf already stands for 2^20 - 1 = 1048575 values, over the limit.
             f.string("leaf");
         },
         {"error|Value holds more than 1000000 values: *"}},
        {"names walking one large list again and again",
         [](auto& f) {
             // A list of 8191 values in 12 levels names a macro reference, then a macro.
             int list = f.string("leaf");
             // Each pass turns n values into 2n + 1: 1, 3, 7 and so on up to 8191 after 12 passes.
             for (int k = 0; k < 12; ++k) list = f.list({list, list});
             // One walk over 8191 values stays below 10000, but two make 16382. The limit
             // therefore has to count the names of the whole resource together.
             f.macroReference(list);
             f.macro("_c", "m", {{"instance_name", list}});
         },
         {"error|Names hold more than 10000 values: *"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case restarts the numbering at 0, which the handwritten indexes need.
        TKResourceFixture f;
        c.make(f);
        EXPECT_RAISES_REASON("InvalidResourceException", "Resource is invalid", expand(f));
        const auto lines = takeLines();
        // The counts must agree before the loop indexes c.lines by the position in lines. A
        // mismatch ends the test, so later cases do not run.
        ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines[0]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& want = c.lines[i];
            if (!want.empty() && want.back() == '*') {
                // Searching backwards from position 0 can match only at the start, so this tests
                // for a prefix, with the star cut off.
                EXPECT_EQ(lines[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << lines[i];
            } else {
                EXPECT_EQ(lines[i], want);
            }
        }
    }
}

}  // namespace
