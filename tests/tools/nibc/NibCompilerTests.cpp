// The interface-file compiler: the property list a screen compiles to, the
// normalised form of every kind of value (checked against UIKit's own
// constants), each fault of a source reported with the object that has it, and
// the program as the build runs it (exit status, messages, no output on error).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/JSONDecoder.h"
#include "NibCompiler.h"
#include "NibSchema.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIBarCommon.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIView.h"

namespace nib_compiler_tests {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Any JSON value, also a bare number or string (the strict decoder takes arrays and objects only).
id parseJSON(const std::string& text) {
    // The brackets turn a bare value into a document the decoder takes: 1.0 becomes [1.0], and the
    // value is taken out again at index 0.
    const std::string wrapped = "[" + text + "]";
    auto decoder = JSONDecoder::decoder();
    const auto value = as<NSArray>(decoder->objectWithUTF8String(wrapped.data(), wrapped.size()));
    // The failure is recorded but the test runs on. This matters because sameTree counts two nulls
    // as equal: a malformed expectation compared with a failed compile would otherwise pass.
    if (!value) ADD_FAILURE() << "the test's own JSON is malformed: " << text;
    return value ? value->objectAtIndex(0) : nullptr;
}

// Used for failure messages, where the tree may be null because nothing compiled, so null gets a
// text of its own instead of being dereferenced.
std::string describe(const id& value) { return value ? value->description()->text() : "nil"; }

// Equal trees, and equal kinds of number: a boolean, a whole number and a real
// (a JSON number written with a fraction or an exponent) are told apart.
bool sameTree(const id& expected, const id& actual) {
    // Nulls are settled first because the code below calls methods on both sides. Two nulls match;
    // a null against a value does not.
    if (!expected || !actual) return !expected && !actual;
    if (auto number = as<NSNumber>(expected)) {
        auto other = as<NSNumber>(actual);
        // The kinds must agree before the values are looked at. So true does not match 1, and 1
        // does not match 1.0, although their numeric values are equal.
        if (!other || number->isBool() != other->isBool() || number->isFloatingPoint() != other->isFloatingPoint())
            return false;
        // Reals get a tolerance because fractions such as 128/255 may differ in the last digits
        // between the compiler's arithmetic and the decimal text of the expectation. Whole numbers
        // must match exactly.
        return number->isFloatingPoint() ? std::fabs(number->doubleValue() - other->doubleValue()) < 1e-9
                                         : number->longLongValue() == other->longLongValue();
    }
    // Order counts in an array: items are compared pairwise by index, each with the same strict
    // rules for numbers.
    if (auto list = as<NSArray>(expected)) {
        auto other = as<NSArray>(actual);
        // The equal count also lets the loop below use one index for both arrays without running
        // past the end of the shorter one.
        if (!other || other->count() != list->count()) return false;
        for (std::size_t i = 0; i < list->count(); ++i)
            if (!sameTree(list->objectAtIndex(i), other->objectAtIndex(i))) return false;
        return true;
    }
    // Key order plays no part. With equal counts and unique keys, finding each expected key with
    // an equal value in the other dictionary proves that it has no extra key either.
    if (auto dictionary = as<NSDictionary>(expected)) {
        auto other = as<NSDictionary>(actual);
        if (!other || other->count() != dictionary->count()) return false;
        bool same = true;
        dictionary->enumerateKeysAndObjects([&](const id& key, const id& object, bool& stop) {
            // A key the other dictionary lacks gives null here, which the null check at the top of
            // sameTree turns into a mismatch.
            same = sameTree(object, other->objectForKey(key));
            // Stopping at the first mismatch also protects the result: a later matching key would
            // otherwise set it back to true.
            stop = !same;
        });
        return same;
    }
    // Strings and the remaining kinds end up here and use their own equality. Both sides are known
    // to be non-null by now.
    return expected->isEqual(actual.get());
}

// For tests that look at the messages only; the tree is dropped. The file name passed here does
// not appear in the expected messages of these in-process tests.
std::vector<std::string> compileErrors(const std::string& json) {
    return nibc::compileInterfaceFile(json, "Test.ui.json").errors;
}

// The compiled form of one property of a one-object file.
id compiledProperty(const std::string& className, const std::string& property, const std::string& jsonValue,
                    const std::string& base = "") {
    // The value is pasted in as it stands, so a string must bring its own JSON quotes. For UIView,
    // alpha and 1 the text becomes {"objects": [{"id": "it", "class": "UIView", "alpha": 1}]}. An
    // empty base leaves the "base" key out altogether, as a plain UIKit class requires.
    const std::string json = "{\"objects\": [{\"id\": \"it\", \"class\": \"" + className + "\"" +
                             (base.empty() ? "" : ", \"base\": \"" + base + "\"") + ", \"" + property +
                             "\": " + jsonValue + "}]}";
    const auto result = nibc::compileInterfaceFile(json, "Test.ui.json");
    // A missing tree means the source was refused. The compiler's messages go into the failure and
    // null is returned, so a caller looping over a table can go on to its next row.
    if (!result.nib) {
        ADD_FAILURE() << json << " does not compile: " << ::testing::PrintToString(result.errors);
        return nullptr;
    }
    // The source holds exactly one object, so its properties are at index 0 of the compiled list.
    // A property absent from the compiled form comes back as null and fails the caller's
    // comparison.
    const auto objects = as<NSArray>(as<NSDictionary>(result.nib)->objectForKey("objects"));
    return as<NSDictionary>(as<NSDictionary>(objects->objectAtIndex(0))->objectForKey("properties"))
        ->objectForKey(property);
}

// The fixture's compiled form, as the loader will read it.
constexpr const char* kWelcomeCompiled = R"({
  "version": 1, "file": "Welcome.ui.json", "owner": "ORBWelcomViewController",
  "objects": [
    {"id": "root", "class": "UIView",
     "properties": {"frame": [0.0, 0.0, 320.0, 416.0], "autoresizing": 18, "backgroundColor": [0.0, 0.0, 0.0, 1.0]},
     "subviews": [
       {"id": "logo", "class": "UIImageView", "subviews": [],
        "properties": {"frame": [100.0, 40.0, 120.0, 60.0], "image": "logo.png", "contentMode": 4, "autoresizing": 5}},
       {"id": "loginLabel", "class": "UILabel", "subviews": [],
        "properties": {"frame": [20.0, 120.0, 280.0, 24.0], "text": "Log in",
                       "font": {"name": "HelveticaNeueLTStd-Bd", "size": 16.0}, "textColor": [1.0, 1.0, 1.0, 1.0],
                       "textAlignment": 1, "numberOfLines": 0, "lineBreakMode": 4}},
       {"id": "oldPrice", "class": "UILabelStrikeThrough", "base": "UILabel", "subviews": [],
        "properties": {"frame": [20.0, 150.0, 280.0, 20.0], "font": {"system": "regular", "size": 13.0},
                       "textColor": [0.5, 0.5, 0.5, 1.0], "hidden": true}},
       {"id": "loginButton", "class": "UIButton", "subviews": [],
        "properties": {"frame": [20.0, 340.0, 280.0, 44.0], "buttonType": 0,
                       "title": {"normal": "Log in", "disabled": "Wait"},
                       "titleColor": {"normal": [1.0, 1.0, 1.0, 1.0], "highlighted": [1.0, 1.0, 1.0, 0.5019607843137255]},
                       "backgroundImage": {"normal": "button.png", "highlighted": "button_s.png"},
                       "font": {"system": "bold", "size": 15.0}, "contentEdgeInsets": [0.0, 10.0, 0.0, 10.0],
                       "tag": 1}}
     ]}
  ],
  "outlets": [["owner", "view", "root"], ["owner", "loginLabel", "loginLabel"], ["owner", "loginButton", "loginButton"]],
  "actions": [["loginButton", "touchUpInside", "owner", "loginUser:"],
              ["loginButton", "touchDown", "firstResponder", "buttonTouched"]]
})";

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, so
// callers notice it only through what they compare the text with.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that is closed at the end of the statement, so the text is on disk
// before a compiler process started afterwards opens the file.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A compiled file read back with the platform's property-list reader, with the format it was in.
id readNib(const std::string& path, NSPropertyListFormat* format) {
    // When the file cannot be loaded the function returns before the reader runs, and the caller's
    // format variable keeps the value it had.
    const auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return nullptr;
    return NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, format);
}

// Runs the compiler built for the tests as a separate process, which lets a test see what
// compileInterfaceFile cannot show: the exit status, the printed text and the files left behind.
ChildResult runCompiler(const std::vector<std::string>& arguments) {
    ChildProcess::Options options;
    options.arguments = arguments;
    return runChild(WAYMINDER_NIBC, options);
}

// Bare names of the entries directly in the folder, subfolders not searched. The set makes the
// result independent of the order in which the file system lists them, so tests can compare the
// whole content of a folder and catch leftovers.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Compiles in process, without the program around it. The name passed in has to be
// "Welcome.ui.json" because the compiled tree records it under "file" and the expectation contains
// it.
TEST(NibCompiler, CompilesAScreenToItsNormalisedTree) {
    const auto result = nibc::compileInterfaceFile(readText(WAYMINDER_NIBC_FIXTURE), "Welcome.ui.json");
    // Stopping here prints the compiler's own messages; going on would only show a null tree that
    // differs from the expected one.
    ASSERT_THAT(result.errors, IsEmpty());
    EXPECT_TRUE(sameTree(parseJSON(kWelcomeCompiled), result.nib)) << describe(result.nib);
}

// Each row sends one value through compiledProperty and compares the outcome with JSON parsed by
// the test. The comparison tells 1 from 1.0, so a row checks the kind of number as well as its
// value.
TEST(NibCompiler, NormalisesEveryKindOfValueToThePlatformsValues) {
    // The compiled text is a std::string, unlike the other fields, because the enumeration rows
    // build it at run time from UIKit's constants.
    struct Case {
        const char* className;
        const char* property;
        const char* source;    // the value in the interface file
        std::string compiled;  // its compiled form, as JSON
    };
    // Writes a constant as JSON text without a fraction, so it is parsed as a whole number.
    // Flexible width and height, 2 | 16, give "18", the number that the compiled Welcome screen
    // has as well.
    const auto integer = [](long value) { return std::to_string(value); };
    // Colours become four reals from 0 to 1, each pair of hex digits divided by 255: in "#FF8000"
    // the 80 is 128, and 128/255 is 0.50196. A bare number is a white level used for red, green
    // and blue, with alpha 1. The declared type of a property decides the kind of number, not the
    // way it was written: alpha 1 becomes 1.0, while tag 12.0 becomes 12.
    const std::vector<Case> cases = {
        {"UIView", "frame", "[1, 2.5, 3, 4]", "[1.0, 2.5, 3.0, 4.0]"},
        {"UILabel", "shadowOffset", "[0, -1]", "[0.0, -1.0]"},
        {"UIButton", "imageEdgeInsets", "[1, 2, 3, 4]", "[1.0, 2.0, 3.0, 4.0]"},
        {"UIView", "alpha", "1", "1.0"},
        {"UIView", "hidden", "false", "false"},
        {"UIView", "tag", "-7", "-7"},
        {"UIView", "tag", "12.0", "12"},
        {"UILabel", "text", "\"\"", "\"\""},
        // colours: hex with and without alpha, a white level, the names
        {"UIView", "backgroundColor", "\"#FF8000\"", "[1.0, 0.5019607843137255, 0.0, 1.0]"},
        {"UIView", "backgroundColor", "\"#00ff0040\"", "[0.0, 1.0, 0.0, 0.25098039215686274]"},
        {"UIView", "backgroundColor", "0.25", "[0.25, 0.25, 0.25, 1.0]"},
        {"UIView", "backgroundColor", "\"clear\"", "[0.0, 0.0, 0.0, 0.0]"},
        {"UIView", "backgroundColor", "\"darkGray\"",
         "[0.3333333333333333, 0.3333333333333333, 0.3333333333333333, 1.0]"},
        {"UIView", "backgroundColor", "\"lightGray\"",
         "[0.6666666666666666, 0.6666666666666666, 0.6666666666666666, 1.0]"},
        {"UINavigationBar", "barTintColor", "\"red\"", "[1.0, 0.0, 0.0, 1.0]"},
        // fonts
        {"UILabel", "font", "[\"Georgia\", 12.5]", R"({"name": "Georgia", "size": 12.5})"},
        {"UIButton", "font", "[\"system\", 14]", R"({"system": "regular", "size": 14.0})"},
        {"UIButton", "font", "[\"boldSystem\", 14]", R"({"system": "bold", "size": 14.0})"},
        // enumerations and masks, by UIKit's own constants
        {"UIView", "autoresizing", "\"width height\"",
         integer(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight)},
        {"UIView", "autoresizing", "\"left right top bottom\"",
         integer(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin)},
        {"UIView", "autoresizing", "\"\"", integer(UIViewAutoresizingNone)},
        {"UIView", "contentMode", "\"scaleAspectFill\"",
         integer(static_cast<long>(UIViewContentMode::ScaleAspectFill))},
        {"UIView", "contentMode", "\"bottomRight\"", integer(static_cast<long>(UIViewContentMode::BottomRight))},
        {"UILabel", "textAlignment", "\"right\"", integer(NSTextAlignmentRight)},
        {"UILabel", "textAlignment", "\"natural\"", integer(NSTextAlignmentNatural)},
        {"UILabel", "lineBreakMode", "\"truncatingMiddle\"", integer(NSLineBreakByTruncatingMiddle)},
        {"UILabel", "lineBreakMode", "\"charWrapping\"", integer(NSLineBreakByCharWrapping)},
        {"UIButton", "contentHorizontalAlignment", "\"fill\"", integer(UIControlContentHorizontalAlignmentFill)},
        {"UIButton", "contentVerticalAlignment", "\"top\"", integer(UIControlContentVerticalAlignmentTop)},
        {"UIButton", "buttonType", "\"roundedRect\"", integer(UIButtonTypeRoundedRect)},
        {"UINavigationBar", "barStyle", "\"black\"", integer(UIBarStyleBlack)},
        // per state: any subset of the states, each value normalised
        {"UIButton", "titleShadowColor", R"({"selected": "black", "disabled": 1})",
         R"({"selected": [0.0, 0.0, 0.0, 1.0], "disabled": [1.0, 1.0, 1.0, 1.0]})"},
        {"UIButton", "image", R"({"highlighted": "a.png"})", R"({"highlighted": "a.png"})"},
        // lists: the items in order, also none
        {"UISegmentedControl", "segmentTitles", R"(["Day", "Week", ""])", R"(["Day", "Week", ""])"},
        {"UISegmentedControl", "segmentTitles", "[]", "[]"},
        // inherited properties
        {"UIButton", "enabled", "false", "false"},
        {"UIWindow", "clipsToBounds", "true", "true"},
    };
    for (const auto& c : cases) {
        // Names the row in every failure raised inside the loop, also one raised in
        // compiledProperty or parseJSON, for example "UIView.alpha = 1".
        SCOPED_TRACE(std::string(c.className) + "." + c.property + " = " + c.source);
        // A row that does not compile yields null here, which cannot equal the parsed expectation,
        // so it fails without ending the loop.
        const id compiled = compiledProperty(c.className, c.property, c.source);
        EXPECT_TRUE(sameTree(parseJSON(c.compiled), compiled)) << describe(compiled);
    }
}

// A class unknown to the schema is accepted when it names a UIKit base, and its properties are
// then those of that base. The name of the custom class itself has no influence on what is
// allowed.
TEST(NibCompiler, ChecksACustomClassAgainstItsBase) {
    // textAlignment is found through UILabel, and "center" compiles to 1 just as it would on a
    // plain UILabel.
    EXPECT_TRUE(
        sameTree(parseJSON("1"), compiledProperty("ORBSubMenuCellLabel", "textAlignment", "\"center\"", "UILabel")));
    // numberOfPages is refused because UIButton is the base, however much the class name suggests
    // a page control. The message gives both names, since the base is what decides.
    EXPECT_THAT(
        compileErrors(R"({"objects": [{"id": "dots", "class": "CustomPageControl", "base": "UIButton",
                                               "numberOfPages": 3}]})"),
        ElementsAre("object \"dots\": unknown property \"numberOfPages\" of CustomPageControl (base UIButton)"));
}

// Each case holds a source with one fault or several related ones and lists the complete messages
// it must produce. Wording, number and order are all part of the check, so a changed message in
// the compiler needs the same change here.
TEST(NibCompiler, ReportsEachFaultWithTheObjectThatHasIt) {
    // The name only labels the case in a failure. The errors are the entire expected list, not a
    // selection from it.
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> errors;
    };
    // A valid object for the connection cases, so that every message they produce comes from the
    // outlets or actions and none from the object.
    const std::string button = R"({"id": "loginButton", "class": "UIButton"})";
    // The rest goes directly behind the objects array and must therefore start with a comma: no
    // objects and a rest of , "outlet": [] give {"objects": [], "outlet": []}.
    const auto withObjects = [](const std::string& objects, const std::string& rest = "") {
        return "{\"objects\": [" + objects + "]" + rest + "}";
    };
    // Faults do not hide each other: the UILabel with seven wrong values gets seven messages, in
    // the order of the source. An unknown class is the exception, since its properties cannot be
    // checked: the bad frame beside "UIViw" is not mentioned. A mixed list is reported once, at
    // the first item that differs from item 0, so [true, "Week", 3] names items 0 and 1. For
    // connections, entries of the wrong shape come first, which puts outlets[5] before the outlet
    // to "rooot".
    const std::vector<Case> cases = {
        {"malformed JSON", "{\"objects\": [\n{\"id\": \"a\",}]}", {"line 2: malformed JSON: Unexpected '}'."}},
        {"not an object", "[1]", {"the file must hold one JSON object with \"objects\", got an array"}},
        {"objects missing", "{\"owner\": \"Screen\"}", {"\"objects\" is missing"}},
        {"unknown top-level key",
         withObjects("", ", \"outlet\": []"),
         {"unknown key \"outlet\" at the top level (owner, objects, outlets, actions)"}},
        {"owner not a class name",
         "{\"owner\": 3, \"objects\": []}",
         {"\"owner\" must be the owner's class name, got a number"}},
        {"object not an object",
         withObjects("\"root\""),
         {"objects[0]: an object must be a JSON object, got a string"}},
        {"id missing",
         withObjects(R"({"class": "UIView", "subviews": [{"id": 4, "class": "UIView"}]})"),
         {"objects[0]: \"id\" is missing", "objects[0].subviews[0]: \"id\" must be a non-empty string, got a number"}},
        {"reserved id",
         withObjects(R"({"id": "owner", "class": "UIView"})"),
         {"objects[0]: the id \"owner\" is reserved for the placeholder"}},
        {"duplicate id",
         withObjects(R"({"id": "a", "class": "UIView", "subviews": [{"id": "a", "class": "UIView"}]})"),
         {"object \"a\": duplicate id (also objects[0])"}},
        {"class missing", withObjects(R"({"id": "a"})"), {"object \"a\": \"class\" is missing"}},
        {"unknown class",
         withObjects(R"({"id": "a", "class": "UIViw", "frame": "ignored"})"),
         {"object \"a\": unknown class \"UIViw\" (a custom class names its UIKit class in \"base\")"}},
        {"unknown base",
         withObjects(R"({"id": "a", "class": "Dots", "base": "UIPageCtrl"})"),
         {"object \"a\": unknown base class \"UIPageCtrl\" of Dots"}},
        {"base of a UIKit class",
         withObjects(R"({"id": "a", "class": "UILabel", "base": "UIView"})"),
         {"object \"a\": \"base\" is only for custom classes, and UILabel is a UIKit class"}},
        {"unknown property",
         withObjects(R"({"id": "loginButton", "class": "UIButton", "titel": "Go"})"),
         {"object \"loginButton\": unknown property \"titel\" of UIButton"}},
        {"property of a subclass only",
         withObjects(R"({"id": "a", "class": "UIView", "text": "x"})"),
         {"object \"a\": unknown property \"text\" of UIView"}},
        {"wrong value types",
         withObjects(R"({"id": "a", "class": "UILabel", "frame": [1, 2, 3], "hidden": 1, "text": 5, "tag": 1.5,
                         "shadowOffset": [1, "2"], "font": ["Georgia"], "alpha": "1"})"),
         {"object \"a\": property \"frame\": expected a rectangle [x, y, width, height], got an array of 3 values",
          "object \"a\": property \"hidden\": expected true or false, got a number",
          "object \"a\": property \"text\": expected a string, got a number",
          "object \"a\": property \"tag\": expected a whole number, got a number",
          "object \"a\": property \"shadowOffset\": expected a size [width, height], got an array of 2 values",
          "object \"a\": property \"font\": expected a font [name, size], [\"system\", size] or [\"boldSystem\", "
          "size], got an array",
          "object \"a\": property \"alpha\": expected a number, got a string"}},
        {"values out of range",
         withObjects(R"({"id": "a", "class": "UILabel", "alpha": 1.5, "numberOfLines": -1, "font": ["system", 0],
                         "textColor": 2})"),
         {"object \"a\": property \"alpha\": must be between 0 and 1, got 1.5",
          "object \"a\": property \"numberOfLines\": must be at least 0, got -1",
          "object \"a\": property \"font\": the font size must be above 0, got 0",
          "object \"a\": property \"textColor\": a white level must be between 0 and 1, got 2"}},
        {"bad names",
         withObjects(R"({"id": "a", "class": "UILabel", "textAlignment": "middle", "autoresizing": "width hieght",
                         "textColor": "purple", "backgroundColor": "#12345", "image": "x.png"})"),
         {"object \"a\": property \"textAlignment\": unknown name \"middle\" (left, center, right, justified, "
          "natural)",
          "object \"a\": property \"autoresizing\": unknown name \"hieght\" (left, width, right, top, height, bottom)",
          "object \"a\": property \"textColor\": unknown colour \"purple\" (clear, black, white, red, blue, darkGray, "
          "gray, lightGray, \"#RRGGBB\", \"#RRGGBBAA\")",
          "object \"a\": property \"backgroundColor\": \"#12345\" is no colour: \"#RRGGBB\" or \"#RRGGBBAA\" in hex",
          "object \"a\": unknown property \"image\" of UILabel"}},
        {"per-state values",
         withObjects(R"({"id": "b", "class": "UIButton", "title": "Go", "image": {}, "titleColor": {"pressed": "red"},
                         "backgroundImage": {"normal": ""}})"),
         {"object \"b\": property \"title\": expected an object of values by state (normal, highlighted, disabled, "
          "selected), got a string",
          "object \"b\": property \"image\": expected an object of values by state (normal, highlighted, disabled, "
          "selected), got an object",
          "object \"b\": property \"titleColor\": unknown state \"pressed\" (normal, highlighted, disabled, selected)",
          "object \"b\": property \"backgroundImage\", state \"normal\": expected an image name, got a string"}},
        {"arrays where they do not belong",
         withObjects(R"({"id": "tabs", "class": "UISegmentedControl", "segmentTitles": ["Day", 2],
                         "tintColor": ["red", "blue"], "tag": [1], "enabled": []},
                        {"id": "go", "class": "UIButton", "title": {"normal": ["Go", "Stop"]}},
                        {"id": "more", "class": "UISegmentedControl", "segmentTitles": "Day"},
                        {"id": "nested", "class": "UISegmentedControl", "segmentTitles": [["Day"], ["Week"]]},
                        {"id": "kinds", "class": "UISegmentedControl", "segmentTitles": [true, "Week", 3]})"),
         {"object \"tabs\": property \"segmentTitles\": an array of mixed types (item 0 is a string, item 1 is a "
          "number)",
          "object \"tabs\": property \"tintColor\": expected a single value, got an array of 2 values (only list "
          "properties take arrays)",
          "object \"tabs\": property \"tag\": expected a single value, got an array of 1 value (only list "
          "properties take arrays)",
          "object \"tabs\": property \"enabled\": expected a single value, got an array of 0 values (only list "
          "properties take arrays)",
          "object \"go\": property \"title\", state \"normal\": expected a single value, got an array of 2 values "
          "(only list properties take arrays)",
          "object \"more\": property \"segmentTitles\": expected an array of values, got a string",
          "object \"nested\": property \"segmentTitles\", item 0: expected a single value, got an array of 1 "
          "value (only list properties take arrays)",
          "object \"nested\": property \"segmentTitles\", item 1: expected a single value, got an array of 1 "
          "value (only list properties take arrays)",
          "object \"kinds\": property \"segmentTitles\": an array of mixed types (item 0 is a boolean, item 1 is "
          "a string)"}},
        {"subviews not an array",
         withObjects(R"({"id": "a", "class": "UIView", "subviews": {}})"),
         {"object \"a\": \"subviews\" must be an array, got an object"}},
        {"dangling outlets",
         withObjects(button, R"(, "outlets": [["owner", "view", "rooot"], ["ownr", "button", "loginButton"],
                                              ["owner", "loginButton", "loginButton"], ["owner", "loginButton", "owner"],
                                              ["owner", "bad name", "loginButton"], ["owner", "view"]])"),
         {"outlets[5]: expected [source, outlet name, destination]",
          "outlet \"view\" of \"owner\": unknown destination \"rooot\"",
          "outlet \"button\" of \"ownr\": unknown source \"ownr\"",
          "outlet \"loginButton\" of \"owner\": connected twice",
          "outlet \"bad name\" of \"owner\": \"bad name\" is no outlet name"}},
        {"dangling actions",
         withObjects(button + R"(, {"id": "label", "class": "UILabel"})",
                     R"(, "actions": [["loginButon", "touchUpInside", "owner", "go:"],
                                      ["label", "touchUpInside", "owner", "go:"],
                                      ["loginButton", "touchUp", "owner", "go:"],
                                      ["loginButton", "touchUpInside", "screen", "go:"],
                                      ["loginButton", "touchUpInside", "owner", "go:with:event:"],
                                      ["loginButton", "touchUpInside", "owner", "go::"],
                                      ["owner", "touchUpInside", "owner", "go"],
                                      ["loginButton", "touchUpInside", "owner"]])"),
         {"actions[7]: expected [source, event, target, selector]",
          "action \"go:\" of \"loginButon\": unknown source \"loginButon\"",
          "action \"go:\" of \"label\": the source is a UILabel, not a control",
          "action \"go:\" of \"loginButton\": unknown event \"touchUp\" (touchDown, touchDownRepeat, touchDragInside, "
          "touchDragOutside, touchDragEnter, touchDragExit, touchUpInside, touchUpOutside, touchCancel, valueChanged, "
          "editingDidBegin, editingChanged, editingDidEnd, editingDidEndOnExit, allTouchEvents, allEditingEvents, "
          "allEvents)",
          "action \"go:\" of \"loginButton\": unknown target \"screen\"",
          "action \"go:with:event:\" of \"loginButton\": \"go:with:event:\" is no action selector (\"name\", "
          "\"name:\" or \"name:forEvent:\")",
          "action \"go::\" of \"loginButton\": \"go::\" is no action selector (\"name\", \"name:\" or "
          "\"name:forEvent:\")",
          "action \"go\" of \"owner\": the source must be a control of the file, not a placeholder"}},
    };
    for (const auto& c : cases) {
        // Many cases share ids such as "a", so the messages alone would not tell which case
        // failed.
        SCOPED_TRACE(c.name);
        const auto result = nibc::compileInterfaceFile(c.json, "Test.ui.json");
        // Comparing the whole lists makes a missing, an additional or a reordered message fail.
        EXPECT_EQ(result.errors, c.errors);
        // Any of these faults withholds the tree completely; a partly compiled screen is never
        // returned for them.
        EXPECT_FALSE(result.nib);
    }
}

// The counterpart of the dangling connection cases: ends that are objects of the file or
// placeholders, and the three selector forms without argument, with one argument and with an
// event.
TEST(NibCompiler, AcceptsConnectionsOfEveryShape) {
    const auto result = nibc::compileInterfaceFile(
        R"({"objects": [{"id": "cell", "class": "UIView", "subviews": [{"id": "go", "class": "UIButton"}]}],
            "outlets": [["cell", "button", "go"], ["go", "delegate", "owner"], ["owner", "cell", "cell"]],
            "actions": [["go", "touchUpInside", "owner", "go"], ["go", "touchDown", "cell", "go:"],
                        ["go", "valueChanged", "firstResponder", "go:forEvent:"]]})",
        "Cell.ui.json");
    // Has to be an ASSERT: after a refused source the tree would be null, and the lines below call
    // methods on it.
    ASSERT_THAT(result.errors, IsEmpty());
    const auto nib = as<NSDictionary>(result.nib);
    // Outlets are compiled as the same triples of names in source order. A nested object can be
    // connected like a top-level one, and the owner can stand at either end.
    EXPECT_TRUE(
        sameTree(parseJSON(R"([["cell", "button", "go"], ["go", "delegate", "owner"], ["owner", "cell", "cell"]])"),
                 nib->objectForKey("outlets")));
    // Events stay names in the compiled form, unlike the enumerated properties, which become
    // UIKit's numbers.
    EXPECT_TRUE(sameTree(parseJSON(R"([["go", "touchUpInside", "owner", "go"], ["go", "touchDown", "cell", "go:"],
                                      ["go", "valueChanged", "firstResponder", "go:forEvent:"]])"),
                         nib->objectForKey("actions")));
    // No owner declared: none compiled; an empty file has empty lists.
    EXPECT_FALSE(nib->objectForKey("owner"));
    // The comparison also counts keys, so this expected tree proves that no "owner" entry is
    // written, not even an empty one, while outlets and actions are present although the source
    // has neither.
    const auto empty = nibc::compileInterfaceFile(R"({"objects": []})", "Empty.ui.json");
    EXPECT_TRUE(sameTree(parseJSON(R"({"version": 1, "file": "Empty.ui.json", "objects": [], "outlets": [],
                                       "actions": []})"),
                         empty.nib));
}

// The schema is a set of tables that grows by rows: a row that names a class,
// superclass or enumeration the tables lack would make its property
// unreachable without any error.
TEST(NibSchema, EveryRowNamesWhatTheTablesHold) {
    // Filled while the rows are read, so at each row it holds just the classes of the rows before
    // it. This makes the order of the table part of the check.
    std::set<std::string> classes;
    for (const auto& row : nibc::schemaClasses()) {
        // The row's own name is inserted only afterwards, so a class given as its own superclass
        // fails too. A null superclass marks a class without a parent in the table.
        EXPECT_TRUE(!row.superclass || classes.count(row.superclass)) << row.name << " before its superclass";
        // The second part of the insert result is false when the name was there already, which is
        // how duplicates are found without a separate lookup.
        EXPECT_TRUE(classes.insert(row.name).second) << row.name << " twice";
    }
    // Value names by enumeration. A name may occur in several enumerations, as "top" does for
    // autoresizing and contentVerticalAlignment, but only once within each.
    std::map<std::string, std::set<std::string>> enumerations;
    for (const auto& row : nibc::schemaEnumerations())
        EXPECT_TRUE(enumerations[row.enumeration].insert(row.name).second) << row.enumeration << "." << row.name;
    // Keyed by class and property together, because different classes may define a property of the
    // same name.
    std::set<std::pair<std::string, std::string>> properties;
    for (const auto& row : nibc::schemaProperties()) {
        SCOPED_TRACE(std::string(row.className) + "." + row.name);
        // This check needs the complete set of classes, so the class table has to be read before
        // the properties.
        EXPECT_TRUE(classes.count(row.className));
        EXPECT_TRUE(properties.emplace(row.className, row.name).second) << "twice";
        const bool named = row.type == nibc::ValueType::Enum || row.type == nibc::ValueType::Mask;
        // Checks both directions: an Enum or Mask row without an enumeration fails, and so does a
        // row of another type that names one.
        EXPECT_EQ(named, row.enumeration != nullptr);
        if (named) {
            // An enumeration is in the map only if at least one value row belongs to it, so one
            // without values counts as unknown.
            EXPECT_TRUE(enumerations.count(row.enumeration)) << row.enumeration;
        }
        // In an interface file the properties stand in the same JSON object as these four keys, so
        // a property with one of the names could not be told from the structure of the file. The
        // std::string makes each comparison go by characters and not by address.
        EXPECT_NE(std::string(row.name), "id");
        EXPECT_NE(std::string(row.name), "class");
        EXPECT_NE(std::string(row.name), "base");
        EXPECT_NE(std::string(row.name), "subviews");
    }
}

// Takes the program's whole way from source file to output file and expects the same tree as the
// in-process test, so writing and reading back must keep every kind of number.
TEST(NibCompilerProgram, WritesABinaryPropertyListThatReadsBackAsTheTree) {
    TemporaryFolder folder("wayminder-nibc");
    const std::string output = folder.path() + "/Welcome.nib";
    const auto run = runCompiler({WAYMINDER_NIBC_FIXTURE, output});
    // Without a successful run there is no output to read, so the test ends here and shows what
    // the program printed.
    ASSERT_TRUE(run.exitedWith(0)) << run.describe();
    // Success is silent: any text at all counts as a failure.
    EXPECT_EQ(run.output, "");
    // Initialised because readNib leaves it alone when the file cannot be loaded; the comparison
    // below would otherwise read an indeterminate value.
    NSPropertyListFormat format{};
    const id nib = readNib(output, &format);
    // The format is what the reader detected in the file. It is checked apart from the tree, since
    // another property-list format could carry the same content.
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    // The tree holds the bare file name "Welcome.ui.json" under "file", whatever path the program
    // was called with.
    EXPECT_TRUE(sameTree(parseJSON(kWelcomeCompiled), nib)) << describe(nib);
    // The exact content of the folder shows that no intermediate file stays beside the output.
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"Welcome.nib"});

    // The build compiles the same fixture with wayminder_interface_files.
    EXPECT_TRUE(sameTree(parseJSON(kWelcomeCompiled), readNib(WAYMINDER_NIBC_BUILT, &format)));
}

// The same faulty source is compiled twice, first to a path that does not exist and then over an
// existing file. Both runs must fail with status 1 and leave the folder as it was.
TEST(NibCompilerProgram, RefusesAFaultySourceWithoutTouchingTheOutput) {
    TemporaryFolder folder("wayminder-nibc");
    const fs::path source = fs::path(folder.path()) / "Login.ui.json";
    // Four faults of different kinds: an unknown property, a value of the wrong type, a mixed
    // list, and an outlet to an id that no object has. One run has to report them all.
    writeText(source, R"({"objects": [{"id": "loginButton", "class": "UIButton", "titel": "Go", "tag": "one"},
                                      {"id": "tabs", "class": "UISegmentedControl", "segmentTitles": ["Day", 2]}],
                         "outlets": [["owner", "view", "root"]]})");
    const std::string fresh = folder.path() + "/Fresh.nib";
    auto run = runCompiler({source.string(), fresh});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    // Each message is a line of its own that starts with the source path exactly as it was given
    // to the program. The faults of the objects come in source order, followed by those of the
    // connections.
    EXPECT_EQ(run.output, source.string() + ": object \"loginButton\": unknown property \"titel\" of UIButton\n" +
                              source.string() +
                              ": object \"loginButton\": property \"tag\": expected a whole number, "
                              "got a string\n" +
                              source.string() +
                              ": object \"tabs\": property \"segmentTitles\": an array of mixed types (item 0 is a "
                              "string, item 1 is a number)\n" +
                              source.string() + ": outlet \"view\" of \"owner\": unknown destination \"root\"\n");
    // Only the source itself is left, so neither an output nor an unfinished file was created.
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"Login.ui.json"});

    // A file compiled before stays as it was.
    const std::string old = folder.path() + "/Old.nib";
    // Any recognisable text will do, since the file is never read as a property list. It only has
    // to reveal a write.
    writeText(old, "earlier build");
    run = runCompiler({source.string(), old});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    // A program that opened the output before checking the source would have emptied the file, and
    // an empty string would be read here.
    EXPECT_EQ(readText(old), "earlier build");
    // The second run must not leave a temporary file next to the old output either.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"Login.ui.json", "Old.nib"}));
}

// Separates the two failing exit statuses: 1 when the source cannot be compiled, 2 when the
// program is called with the wrong arguments.
TEST(NibCompilerProgram, ReportsAMissingSourceAndAWrongCall) {
    TemporaryFolder folder("wayminder-nibc");
    const std::string missing = folder.path() + "/Missing.ui.json";
    auto run = runCompiler({missing, folder.path() + "/Missing.nib"});
    EXPECT_TRUE(run.exitedWith(1)) << run.describe();
    // Only the beginning is fixed. The reason after the colon is left open, so the test does not
    // depend on its wording.
    EXPECT_THAT(run.output, ::testing::StartsWith(missing + ": cannot be read: "));
    // A source that cannot be read must not lead to an output file, not even an empty one.
    EXPECT_THAT(filesIn(folder.path()), IsEmpty());

    // The single path also names a file that does not exist, yet status 2 and the usage text are
    // expected: the number of arguments is judged before the source is looked at.
    run = runCompiler({missing});
    EXPECT_TRUE(run.exitedWith(2)) << run.describe();
    // The whole output is compared, so no message about the unreadable source may accompany the
    // usage line.
    EXPECT_EQ(run.output, "usage: wayminder-nibc <Name.ui.json> <Name.nib>\n");
}

}  // namespace nib_compiler_tests
