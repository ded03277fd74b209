/*
 * Checks how decoded JSON and property list objects turn into tag resources, and which bundle file
 * a container takes its defaults from. The first tests hand JSON text or single objects straight
 * to the converter and render the macros as short strings, so type and value are compared
 * together. The fixture tests write files into a bundle folder of their own and read them back
 * through a storage object or a container. Log lines are captured on the side, and reading them
 * empties the capture, so a test that checks lines case by case starts each case with an empty
 * one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "TKLineRecorder.h"
#include "TKResourceFixture.h"
#include "TKTestValues.h"
#include "TagKit/TKContainer.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKManager.h"
#include "TagKit/TKResourceStorage.h"
#include "TagKit/TKRuntime.h"
#include "TagKit/TKSerialization.h"
#include "TagKit/TKTypes.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"

using namespace tagkit_tests;

namespace {

// "<Type>:<text>" of a runtime value, the map's entries in key order.
std::string dcShow(const TKPValueRef& value) {
    // Maps recurse, since a map's value can be a map again. Keys and values are parallel lists:
    // key i belongs to value i.
    if (value->type() == tkp::TKPValue::Map) {
        // The sorted map makes the text independent of the order the decoder delivers: {"z":
        // "deep", "ok": true} shows as "Map{ok=Boolean:true;z=String:deep;}".
        std::map<std::string, std::string> entries;
        for (std::size_t i = 0; i < value->mapKeys().size(); ++i) {
            entries[TKTypes::valueToString(value->mapKeys()[i])->text()] = dcShow(value->mapValues()[i]);
        }
        std::string text = "Map{";
        for (const auto& [key, shown] : entries) text += key + "=" + shown + ";";
        return text + "}";
    }
    // The type name in front keeps values with equal text apart, such as Integer:1 and String:1.
    return tkp::TKPValue_Type_Name(value->type()) + ":" + TKTypes::valueToString(value)->text();
}

// The macros of a resource as name -> shown constant, checking that each is
// one "_c" call named by its key.
std::map<std::string, std::string> dcConstants(const TKExpandedResource& resource) {
    std::map<std::string, std::string> constants;
    for (const auto& [name, calls] : resource.allMacros()) {
        // Only the EXPECT forms fit here: the ASSERT forms return without a value and do not
        // compile in a function that returns the map.
        EXPECT_EQ(calls.size(), 1u) << name;
        const auto& call = calls.front();
        // The three properties are the function, the instance name and the value, so a property
        // added by the converter fails here.
        EXPECT_EQ(call->properties()->size(), 3u) << name;
        EXPECT_EQ(call->propertyForKey(TKExpandedFunctionCall::functionKey())->type(), tkp::TKPValue::FunctionId);
        EXPECT_EQ(call->propertyForKey(TKExpandedFunctionCall::functionKey())->functionId()->text(), "_c");
        EXPECT_EQ(TKTypes::valueToString(call->propertyForKey(TKExpandedFunctionCall::instanceNameKey()))->text(),
                  name);
        constants[name] = dcShow(call->propertyForKey("value"));
    }
    return constants;
}

// Conversion exceptions pass through to the caller, which the refusal test below relies on. Text
// that does not parse raises nothing and gives a resource without macros.
std::shared_ptr<TKExpandedResource> dcExpandJson(const std::string& json) {
    return TKSerialization::expandResourceFromData(NSData::dataWithString(json));
}

struct JsonCase {
    std::string json;
    std::map<std::string, std::string> constants;
    std::vector<std::string> lines;  // logged while converting
};

// Whole numbers become Integer, while 1.5 and 1e3 become strings; 1e3 shows as "1000" although its
// value is whole. Truncated and empty text both decode to nil, which costs one error line but
// still yields a resource.
TEST(TKSerialization, JsonConstantsBecomeConstantMacros) {
    const std::vector<JsonCase> cases = {
        {R"({"a": "b"})", {{"a", "String:b"}}, {}},
        {R"({"t": true, "f": false, "i": 12, "n": -7, "d": 1.5, "e": 1e3})",
         {{"t", "Boolean:true"},
          {"f", "Boolean:false"},
          {"i", "Integer:12"},
          {"n", "Integer:-7"},
          {"d", "String:1.5"},
          {"e", "String:1000"}},
         {}},
        {R"({"m": {"x": 1, "y": {"z": "deep", "ok": true}}})",
         {{"m", "Map{x=Integer:1;y=Map{ok=Boolean:true;z=String:deep;};}"}},
         {}},
        // Keys that differ only in letter case are different macros.
        {R"({"Key": "upper", "key": "lower"})", {{"Key", "String:upper"}, {"key", "String:lower"}}, {}},
        {"{}", {}, {}},
        // A top level that is not a map gives no macros; only nil is logged.
        {"42", {}, {}},
        {R"("text")", {}, {}},
        {"{\"a\": ", {}, {"error|Converting to Value from unknown object type: nil"}},
        {"", {}, {"error|Converting to Value from unknown object type: nil"}},
    };
    for (const auto& c : cases) {
        // Made before the conversion and anew for each case, so that the lines compared below
        // belong to this case alone.
        TKLogCapture capture;
        const auto resource = dcExpandJson(c.json);
        ASSERT_NE(resource, nullptr) << c.json;
        EXPECT_EQ(dcConstants(*resource), c.constants) << c.json;
        // Plain constants carry no rules and no version, so these fields must keep their empty
        // defaults.
        EXPECT_TRUE(resource->rules().empty()) << c.json;
        EXPECT_EQ(resource->version()->text(), "") << c.json;
        EXPECT_EQ(resource->resourceFormatVersion(), 0) << c.json;
        EXPECT_EQ(capture.takeLines(), c.lines) << c.json;
    }
}

// The refusal is an exception that names the class, and one unsupported object deep inside spoils
// the whole input. A list at the top level raises too, unlike a top-level 42 or string, which
// merely gives no macros.
TEST(TKSerialization, ListsNullsAndOtherObjectsAreRefusedAnywhere) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"a": [1, 2]})", "Type JCArray is not supported"},
        {R"({"a": {"b": {"c": []}}})", "Type JCArray is not supported"},
        {R"({"a": null})", "Type NSNull is not supported"},
        {R"({"a": {"b": null}})", "Type NSNull is not supported"},
        {R"([{"a": 1}])", "Type JCArray is not supported"},
    };
    for (const auto& [json, reason] : cases) {
        EXPECT_RAISES_REASON("NotSupportedException", reason, dcExpandJson(json)) << json;
    }
    // JSON has no dates, so this case calls the converter directly; property lists can hold them.
    EXPECT_RAISES_REASON("NotSupportedException", "Type NSDate is not supported",
                         TKSerialization::deserializedObjectToNSObject(NSDate::date()));
}

// A boolean number becomes a TKBoolean, whereas the integer 1 must stay a number and not turn into
// true. Nil passes through as nil.
TEST(TKSerialization, BooleansOnlyFromBooleanNumbers) {
    const auto fromTrue = as<TKBoolean>(TKSerialization::deserializedObjectToNSObject(NSNumber::numberWithBool(true)));
    ASSERT_NE(fromTrue, nullptr);
    EXPECT_TRUE(fromTrue->boolValue());
    // A new object each time, never a shared one that a caller could change.
    EXPECT_NE(TKSerialization::deserializedObjectToNSObject(NSNumber::numberWithBool(true)), fromTrue);
    const auto one = NSNumber::numberWithInt(1);
    // Comparing shared pointers compares identity: the very same number object comes back, not an
    // equal copy.
    EXPECT_EQ(TKSerialization::deserializedObjectToNSObject(one), one);
    EXPECT_EQ(TKSerialization::deserializedObjectToNSObject(nullptr), nullptr);
    EXPECT_EQ(dcShow(TKSerialization::deserializedObjectToValue(one)), "Integer:1");
}

// Goes one step beyond the shape of the macros: the runtime must be able to evaluate them by name
// and give back the typed values.
TEST(TKSerialization, TheRuntimeAnswersTheConstants) {
    const auto resource = dcExpandJson(R"({"a": "b", "n": 12, "flag": true})");
    const auto runtime = TKRuntime::runtimeWithResource(resource, TKDataLayer::dataLayer(), nullptr, nullptr);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(dcShow(runtime->evaluateMacroReference("a")->value()), "String:b");
    EXPECT_EQ(dcShow(runtime->evaluateMacroReference("n")->value()), "Integer:12");
    EXPECT_TRUE(TKTypes::valueToBoolean(runtime->evaluateMacroReference("flag")->value())->boolValue());
}

// The default containers of the app bundle, each test with a bundle folder
// of its own as the main bundle.
class TKDefaultContainerFiles : public ::testing::Test {
protected:
    void SetUp() override { NSBundle::setMainBundlePath(bundle_.path()); }
    // The main bundle path is shared by the whole process, so it is reset to keep later tests from
    // looking into this test's folder.
    void TearDown() override { NSBundle::setMainBundlePath(""); }

    // The name is relative to the bundle folder and includes the extension. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(NSData::dataWithString(bytes)->writeToFile(bundle_.path() + "/" + name, true));
    }
    // The body lands directly in the top-level dictionary, so callers pass key and value elements
    // without a dict around them.
    static std::string plist(const std::string& body) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
               body + "</dict></plist>";
    }
    static std::string serialized(const tkp::TKPResource& resource) {
        std::string bytes;
        // The partial form skips the check for required fields, which lets a test write a
        // deliberately incomplete resource.
        EXPECT_TRUE(resource.SerializePartialToString(&bytes));
        return bytes;
    }

    TemporaryFolder bundle_;
    TKLogCapture capture_;
    // The id given here plays no part in the lookups: the tests pass the file's base name to each
    // read call.
    TKResourceStorageImpl storage_{text("unused")};
};

// The three files share a base name but hold different greetings, so a reader that opened the
// wrong one would show it. The binary file has no extension; the other two readers append their
// own.
TEST_F(TKDefaultContainerFiles, EachReaderFindsItsOwnFile) {
    TKResourceFixture fixture;
    fixture.macro("_c", "greeting", {{"value", fixture.string("binary")}});
    fixture.raw().set_version("7");
    put("TK-ALL", serialized(fixture.resource()));
    put("TK-ALL.plist", plist("<key>greeting</key><string>plist</string><key>n</key><integer>3</integer>"
                              "<key>yes</key><true/>"));
    put("TK-ALL.json", R"({"greeting": "json"})");

    const auto binary = storage_.loadResourceFromContainerFile(text("TK-ALL"));
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->version(), "7");
    const auto fromPlist = storage_.loadExpandedResourceFromPlistFile(text("TK-ALL"));
    ASSERT_NE(fromPlist, nullptr);
    EXPECT_EQ(dcConstants(*fromPlist), (std::map<std::string, std::string>{
                                           {"greeting", "String:plist"}, {"n", "Integer:3"}, {"yes", "Boolean:true"}}));
    const auto fromJson = storage_.loadExpandedResourceFromJsonFile(text("TK-ALL"));
    ASSERT_NE(fromJson, nullptr);
    EXPECT_EQ(dcConstants(*fromJson), (std::map<std::string, std::string>{{"greeting", "String:json"}}));
    const auto lines = capture_.takeLines();
    const std::vector<std::string> expected = {"verbose|Loading default container from TK-ALL",
                                               "verbose|loading default container from TK-ALL.plist",
                                               "verbose|loading default container from TK-ALL.json"};
    // The JSON reader also logs the decoded object (its text is Foundation's).
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1], expected[1]);
    EXPECT_EQ(lines[2], expected[2]);
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this prefix.
    EXPECT_EQ(lines[3].rfind("verbose|", 0), 0u);
}

// The exact comparison also shows that no "loading" line is logged when the file is missing.
TEST_F(TKDefaultContainerFiles, MissingFilesAreOneWarningEach) {
    EXPECT_EQ(storage_.loadResourceFromContainerFile(text("TK-NONE")), nullptr);
    EXPECT_EQ(storage_.loadExpandedResourceFromPlistFile(text("TK-NONE")), nullptr);
    EXPECT_EQ(storage_.loadExpandedResourceFromJsonFile(text("TK-NONE")), nullptr);
    EXPECT_EQ(capture_.takeLines(), (std::vector<std::string>{"warning|Cannot find binary resource file 'TK-NONE'.",
                                                              "warning|Cannot find resource file 'TK-NONE.plist'.",
                                                              "warning|Cannot find resource file 'TK-NONE.json'."}));
}

// Binary files can fail at two stages: bytes that do not parse, and bytes that parse but lack a
// required field. For the other formats, the converter's exception must end as a warning and a nil
// result instead of reaching the caller.
TEST_F(TKDefaultContainerFiles, BadFilesAreLoggedAndGiveNil) {
    // A serialized resource whose value lacks its required type.
    tkp::TKPResource incomplete;
    incomplete.add_value();
    put("TK-GARBAGE", "\xff\xff\xff garbage");
    put("TK-INCOMPLETE", serialized(incomplete));
    put("TK-DATE.plist", plist("<key>when</key><date>2020-01-01T00:00:00Z</date>"));
    put("TK-NESTED-DATE.plist", plist("<key>m</key><dict><key>when</key><date>2020-01-01T00:00:00Z</date></dict>"));
    put("TK-ARRAY.json", R"({"list": [1]})");
    put("TK-NULL.json", R"({"m": {"n": null}})");

    struct BadCase {
        std::string id;
        std::function<bool(TKResourceStorageImpl&, const std::shared_ptr<NSString>&)> read;  // true when nil
        std::string lineStart;
        // Text expected anywhere in the line; the empty string is found in every line, so it
        // checks nothing more.
        std::string lineHolds;
    };
    // The readers return different resource types, so each is wrapped to answer just whether it
    // gave nil.
    const auto binary = [](TKResourceStorageImpl& s, const std::shared_ptr<NSString>& id) {
        return s.loadResourceFromContainerFile(id) == nullptr;
    };
    const auto fromPlist = [](TKResourceStorageImpl& s, const std::shared_ptr<NSString>& id) {
        return s.loadExpandedResourceFromPlistFile(id) == nullptr;
    };
    const auto fromJson = [](TKResourceStorageImpl& s, const std::shared_ptr<NSString>& id) {
        return s.loadExpandedResourceFromJsonFile(id) == nullptr;
    };
    const std::vector<BadCase> cases = {
        {"TK-GARBAGE", binary, "warning|Error reading resource from binary container file", ""},
        {"TK-INCOMPLETE", binary, "warning|Resource from container not initialized.", ""},
        {"TK-DATE", fromPlist, "warning|Error reading resource from plist file: ", "Type NSDate is not supported"},
        {"TK-NESTED-DATE", fromPlist,
         "warning|Error reading resource from plist file: ", "Type NSDate is not supported"},
        {"TK-ARRAY", fromJson, "warning|Error reading resource from json file: ", "Type JCArray is not supported"},
        {"TK-NULL", fromJson, "warning|Error reading resource from json file: ", "Type NSNull is not supported"},
    };
    for (const auto& c : cases) {
        // Drops what earlier cases logged, so that the last line below comes from this read.
        capture_.takeLines();
        EXPECT_TRUE(c.read(storage_, text(c.id))) << c.id;
        const auto lines = capture_.takeLines();
        ASSERT_FALSE(lines.empty()) << c.id;
        // Only the last line is judged, because progress lines may come before the warning.
        EXPECT_EQ(lines.back().rfind(c.lineStart, 0), 0u) << c.id << ": " << lines.back();
        EXPECT_NE(lines.back().find(c.lineHolds), std::string::npos) << c.id << ": " << lines.back();
    }
}

// Unlike the refused objects above, these inputs give a resource without macros, not nil. The
// number is silent; only the broken text, decoded to nil, logs an error.
TEST_F(TKDefaultContainerFiles, JsonFileOfAScalarOrOfBadJsonIsAnEmptyResource) {
    put("TK-NUMBER.json", "42");
    put("TK-BROKEN.json", "{\"a\": 1,");
    for (const std::string id : {"TK-NUMBER", "TK-BROKEN"}) {
        capture_.takeLines();
        const auto resource = storage_.loadExpandedResourceFromJsonFile(text(id));
        ASSERT_NE(resource, nullptr) << id;
        EXPECT_TRUE(resource->allMacros().empty()) << id;
        std::vector<std::string> errors;
        for (const auto& line : capture_.takeLines()) {
            // Progress lines are left out, so that only warnings and errors are compared.
            if (line.rfind("verbose|", 0) != 0) errors.push_back(line);
        }
        const std::vector<std::string> expected =
            id == "TK-BROKEN" ? std::vector<std::string>{"error|Converting to Value from unknown object type: nil"}
                              : std::vector<std::string>{};
        EXPECT_EQ(errors, expected) << id;
    }
}

// The first file that yields a resource wins, and an unreadable one counts as absent. C-BAD falls
// from its broken binary to the property list; C-BAD-PLIST has no binary and a refused date, so it
// ends at JSON.
TEST_F(TKDefaultContainerFiles, AContainerStartsFromTheBinaryThenThePropertyListThenTheJsonFile) {
    // One container id per case, each with the files of its case.
    TKResourceFixture fixture;
    // The macro "source" holds the kind of file it came from, so reading that one key tells which
    // file was used.
    fixture.macro("_c", "source", {{"value", fixture.string("binary")}});
    put("C-ALL", serialized(fixture.resource()));
    put("C-ALL.plist", plist("<key>source</key><string>plist</string>"));
    put("C-ALL.json", R"({"source": "json"})");
    put("C-PJ.plist", plist("<key>source</key><string>plist</string>"));
    put("C-PJ.json", R"({"source": "json"})");
    put("C-J.json", R"({"source": "json"})");
    put("C-BAD", "\xff not a resource");
    put("C-BAD.plist", plist("<key>source</key><string>plist</string>"));
    put("C-BAD-PLIST.plist", plist("<key>source</key><date>2020-01-01T00:00:00Z</date>"));
    put("C-BAD-PLIST.json", R"({"source": "json"})");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C-ALL", "binary"}, {"C-PJ", "plist"},       {"C-J", "json"},
        {"C-BAD", "plist"},  {"C-BAD-PLIST", "json"}, {"C-NONE", ""},
    };
    const auto manager = std::make_shared<TKManager>(TKDataLayer::dataLayer());
    for (const auto& [containerId, source] : cases) {
        const auto container = TKContainer::containerWithId(text(containerId), manager);
        ASSERT_NE(container, nullptr) << containerId;
        // With no file at all, as for C-NONE, the key still reads as an empty string and not as
        // nil, so taking its text works.
        EXPECT_EQ(container->stringForKey(text("source"))->text(), source) << containerId;
        container->close();
    }
}

}  // namespace
