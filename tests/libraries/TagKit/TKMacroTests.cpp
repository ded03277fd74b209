// Every built-in macro by its function id: a table per family with the
// expected value or log line, and the macros that read the device, the clock,
// the data layer and the random generator.
#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "TKLineRecorder.h"
#include "TKRuleValues.h"
#include "TagKit/TKMacros.h"
#include "TagKit/TKRuntime.h"
#include "UIKit/UIScreen.h"

// Inside the namespace of the value helpers, so that their names come first,
// and in one of its own: in a unity batch these names meet other files'.
namespace tkv::macro_tests {

// Evaluates macros by looking up their id in a runtime built from an empty resource, and compares
// the result's text and the log with a table row. The fixture captures the tag manager's log for
// its lifetime, and check() empties it after each row, so a stray line fails the row that caused
// it. Tests whose result has no fixed text, or whose type matters, call run() themselves and look
// at the value.
struct MacroCase {
    std::string id;
    TKParameters parameters;
    std::string expected;  // show() of the result
    // Left empty, it demands that the row logs nothing; it does not mean that the log is ignored.
    std::string logLine = {};
};

// The macros as the runtime registers them, by id.
class TKMacroTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept by the fixture so that a test can push values into the same data layer the
        // runtime's macros read.
        dataLayer_ = TKDataLayer::dataLayer();
        tkp::TKPResource empty;
        runtime_ = TKRuntime::runtimeWithResource(TKResourceUtil::expandResource(empty), dataLayer_, nullptr, nullptr);
    }
    TKPValueRef run(const std::string& id, const TKParameters& parameters) {
        const auto found = runtime_->macroMap().find(id);
        EXPECT_NE(found, runtime_->macroMap().end()) << id;
        return found->second->evaluate(parameters);
    }
    void check(const std::vector<MacroCase>& cases) {
        for (const auto& c : cases) {
            EXPECT_EQ(show(run(c.id, c.parameters)), c.expected) << c.id << " row expecting " << c.expected;
            // Taking the lines also clears them, so this must happen once per row, after the macro
            // has run.
            const auto lines = log_.takeLines();
            if (c.logLine.empty()) {
                EXPECT_TRUE(lines.empty()) << c.id << ": " << (lines.empty() ? "" : lines[0]);
            } else {
                // Compares the whole list, so a second line fails the row even when the expected
                // one is there.
                EXPECT_EQ(lines, std::vector<std::string>{c.logLine}) << c.id;
            }
        }
    }

    // Declared first so that capture starts before SetUp() builds the runtime and ends only after
    // the runtime and the data layer are destroyed.
    TKLogCapture log_;
    std::shared_ptr<TKDataLayer> dataLayer_;
    std::shared_ptr<TKRuntime> runtime_;
};

TEST_F(TKMacroTest, HashDigestsInUpperCaseHex) {
    // Without "algorithm" the digest is MD5, which the error lines of the malformed base16 rows
    // name, and without "input_format" the argument is hashed as text. A default value as input
    // gives the default value back without a log line, unlike an unknown algorithm or format.
    check({
        {"_hsh", {{"arg0", str("abc")}}, "900150983CD24FB0D6963F7D28E17F72"},
        {"_hsh", {{"arg0", str("abc")}, {"algorithm", str("SHA-1")}}, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"_hsh",
         {{"arg0", str("abc")}, {"algorithm", str("SHA-256")}},
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"_hsh",
         {{"arg0", str("abc")}, {"algorithm", str("SHA-384")}},
         "CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7"},
        {"_hsh",
         {{"arg0", str("abc")}, {"algorithm", str("SHA-512")}},
         "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643C"
         "E80E2A9AC94FA54CA49F"},
        // The bytes of hexadecimal input: "abc" again.
        {"_hsh", {{"arg0", str("616263")}, {"input_format", str("base16")}}, "900150983CD24FB0D6963F7D28E17F72"},
        {"_hsh", {{"arg0", TKTypes::defaultValue()}}, "<default>"},
        {"_hsh", {{"arg0", str("abc")}, {"algorithm", str("MD4")}}, "<default>", "error|Hash error. Algorithm: MD4"},
        {"_hsh",
         {{"arg0", str("abc")}, {"input_format", str("base32")}},
         "<default>",
         "error|Hash: unknown input format: base32"},
        // Odd or non-hexadecimal input is caught like a digest failure.
        {"_hsh",
         {{"arg0", str("616")}, {"input_format", str("base16")}},
         "<default>",
         "error|Hash error. Algorithm: MD5"},
        {"_hsh",
         {{"arg0", str("zz")}, {"input_format", str("base16")}},
         "<default>",
         "error|Hash error. Algorithm: MD5"},
    });
}

TEST_F(TKMacroTest, EncodeBetweenEveryPairOfFormats) {
    // "hi?>" in each form: its bytes 68 69 3F 3E.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"text", "hi?>"}, {"base16", "68693F3E"}, {"base64", "aGk/Pg=="}, {"base64url", "aGk_Pg=="}};
    // The sample text makes the formats differ: the low six bits of 3F are 63, written "/" in
    // base64 and "_" in base64url, and four bytes need the "==" padding.
    for (const auto& [inFormat, input] : forms) {
        for (const auto& [outFormat, output] : forms) {
            // Text is an input format only; the last row below shows it refused as output. That
            // leaves 12 of the 16 pairs.
            if (outFormat == "text") continue;
            // Nothing takes the log in this loop, so a line logged by one of these calls fails the
            // first row of check() below.
            EXPECT_EQ(
                show(run("_enc",
                         {{"arg0", str(input)}, {"input_format", str(inFormat)}, {"output_format", str(outFormat)}})),
                output)
                << inFormat << " -> " << outFormat;
        }
    }
    // The defaults are text in and base16 out. Empty input gives the default value, while
    // undecodable base64 gives an empty string without a log line; undecodable base16, such as the
    // three digits 686, is logged as an error.
    check({
        {"_enc", {{"arg0", str("hi?>")}}, "68693F3E"},
        {"_enc", {{"arg0", str("hi?>")}, {"output_format", str("base64")}, {"no_padding", boolean(true)}}, "aGk/Pg"},
        {"_enc", {{"arg0", str("")}}, "<default>"},
        {"_enc",
         {{"arg0", str("686")}, {"input_format", str("base16")}},
         "<default>",
         "error|Encode: invalid input: 686"},
        // Text the base-64 codec rejects decodes to no bytes: the empty string.
        {"_enc", {{"arg0", str("!!!")}, {"input_format", str("base64")}}, ""},
        {"_enc",
         {{"arg0", str("x")}, {"input_format", str("rot13")}},
         "<default>",
         "error|Encode: unknown input format: rot13"},
        {"_enc",
         {{"arg0", str("x")}, {"output_format", str("text")}},
         "<default>",
         "error|Encode: unknown output format: text"},
    });
}

TEST_F(TKMacroTest, JoinListsAndMapsWithEscaping) {
    // One item holds the separator and one a backslash, so each escape mode has something to
    // change.
    const auto items = list({str("a"), str("b,c"), str("d\\e")});
    const auto pairs = map({{str("k 1"), str("v=1")}, {str("k2"), integer(2)}});
    // Backslash mode escapes the separators in use and the backslash itself: "b,c" becomes "b\,c"
    // and "d\e" becomes "d\\e". For a map the key-value separator counts too and is "=" by
    // default, so "v=1" turns into "v\=1"; with ":" and ";" as separators it stays as it is.
    // Without "item_separator" the items run together.
    check({
        {"_jn", {{"arg0", items}, {"item_separator", str(",")}}, "a,b,c,d\\e"},
        {"_jn", {{"arg0", items}, {"item_separator", str(",")}, {"escape", str("backslash")}}, "a,b\\,c,d\\\\e"},
        {"_jn", {{"arg0", items}, {"item_separator", str(",")}, {"escape", str("url")}}, "a,b%2Cc,d%5Ce"},
        {"_jn", {{"arg0", items}}, "ab,cd\\e"},
        {"_jn", {{"arg0", pairs}, {"item_separator", str("&")}}, "k 1=v=1&k2=2"},
        {"_jn", {{"arg0", pairs}, {"item_separator", str("&")}, {"escape", str("url")}}, "k%201=v%3D1&k2=2"},
        {"_jn",
         {{"arg0", pairs},
          {"item_separator", str(";")},
          {"key_value_separator", str(":")},
          {"escape", str("backslash")}},
         "k 1:v=1;k2:2"},
        {"_jn", {{"arg0", pairs}, {"item_separator", str("&")}, {"escape", str("backslash")}}, "k 1=v\\=1&k2=2"},
        {"_jn", {{"arg0", str("a,b")}, {"item_separator", str(",")}, {"escape", str("backslash")}}, "a\\,b"},
        {"_jn", {{"arg0", items}, {"escape", str("html")}}, "<default>", "error|Joiner: unsupported escape type"},
    });
    // A map with more keys than values pairs up to the shorter list.
    const auto uneven =
        TKPValue::Builder(tkp::TKPValue::Map).addMapKeys({str("a"), str("b")}).addMapValues({str("1")}).build();
    // The key "b" is dropped whole, without a trailing "&" or an empty value.
    EXPECT_EQ(show(run("_jn", {{"arg0", uneven}, {"item_separator", str("&")}})), "a=1");
}

TEST_F(TKMacroTest, RegexGroups) {
    const auto subject = str("Flight LX318 to ZRH");
    // Group 0 is the whole match, and without "group" it is group 1. The pattern "(a)|(F)" does
    // match, but through its second half, so group 1 took no part and the default value results. A
    // missing or negative group is silent; only a pattern that does not compile is logged.
    check({
        {"_reg", {{"arg0", subject}, {"arg1", str("([A-Z]{2})(\\d+)")}}, "LX"},
        {"_reg", {{"arg0", subject}, {"arg1", str("([A-Z]{2})(\\d+)")}, {"group", integer(2)}}, "318"},
        {"_reg", {{"arg0", subject}, {"arg1", str("[A-Z]{2}\\d+")}, {"group", integer(0)}}, "LX318"},
        // No capture group and no "group": group 1 does not exist.
        {"_reg", {{"arg0", subject}, {"arg1", str("[A-Z]{2}\\d+")}}, "<default>"},
        {"_reg", {{"arg0", subject}, {"arg1", str("(zrh)")}}, "<default>"},
        {"_reg", {{"arg0", subject}, {"arg1", str("(zrh)")}, {"ignore_case", boolean(true)}}, "ZRH"},
        {"_reg", {{"arg0", subject}, {"arg1", str("(a)|(F)")}}, "<default>"},
        {"_reg", {{"arg0", subject}, {"arg1", str("(F)")}, {"group", integer(-1)}}, "<default>"},
        {"_reg", {{"arg0", subject}, {"arg1", str("(")}}, "<default>", "error|Invalid regex pattern: ("},
        {"_reg", {{"arg0", TKTypes::defaultValue()}, {"arg1", str("(F)")}}, "<default>"},
        // A runaway pattern runs out of work: no match, the default value.
        {"_reg", {{"arg0", str(std::string(40, 'a') + "!")}, {"arg1", str("^((a+)+)$")}}, "<default>"},
    });
    // A group that is no number: the conversion's line, then the macro's.
    EXPECT_EQ(show(run("_reg", {{"arg0", subject}, {"arg1", str("(F)")}, {"group", str("one")}})), "<default>");
    EXPECT_EQ(log_.takeLines(), (std::vector<std::string>{"error|Failed to convert one to a number.",
                                                          "error|Invalid group number: one"}));
}

TEST_F(TKMacroTest, ConstantsAndTheDevice) {
    const auto screen = UIScreen::mainScreen();
    // Bounds times scale gives the size in pixels, cut to whole numbers, width first.
    const std::string resolution = std::to_string(static_cast<int>(screen->bounds().size.width * screen->scale())) +
                                   "x" +
                                   std::to_string(static_cast<int>(screen->bounds().size.height * screen->scale()));
    // This program registers no advertiser-id class (tests/libraries/TagKit/AdIdAccess does).
    EXPECT_EQ(NSClassFromString("TKActualAdIdAccess"), nullptr);
    // Without the advertiser-id class the id macros give the default value, but "_ate" still
    // answers with a real false.
    check({
        {"_c", {{"value", integer(7)}}, "7"},
        {"_ctv", {}, ""},
        {"_tkv", {}, "3.07"},
        {"_p", {}, "iOS"},
        {"_dn", {}, "iPhone"},
        {"_ov", {}, "7.1"},
        {"_sv", {}, "7.1"},
        {"_rs", {}, resolution},
        {"_ai", {}, NSBundle::mainBundle()->bundleIdentifier()->text()},
        // No advertiser-id class in this program.
        {"_adi", {}, "<default>"},
        {"_aid", {}, "<default>"},
        {"_awid", {}, "<default>"},
        {"_ate", {}, "false"},
        {"_e", {}, "<default>"},
    });
    const auto version = run("_rv", {});
    // The type is checked apart, since show() prints a number and a string of the same digits
    // alike.
    EXPECT_EQ(version->type(), tkp::TKPValue::Integer);
    // The request targets expected in TKManagerTests.cpp carry the same number after "v=i", so the
    // two have to change together.
    EXPECT_EQ(version->integer(), 65606237);
    const auto language = NSLocale::preferredLanguages();
    EXPECT_EQ(show(run("_l", {})), as<NSString>(language->objectAtIndex(0))->lowercaseString()->text());
    // The value itself is not pinned: it only has to be the same on two calls and not the default
    // value.
    EXPECT_EQ(show(run("_an", {})), show(run("_an", {})));
    EXPECT_NE(show(run("_an", {})), "<default>");
}

TEST_F(TKMacroTest, TimeFollowsTheClock) {
    // The macro takes no clock as a parameter, so the manual one has to exist and be set before
    // run().
    NSManualClock clock;
    clock.setDate(NSDate::dateWithTimeIntervalSince1970(1700000000.1234));
    const auto time = run("_t", {});
    EXPECT_EQ(time->type(), tkp::TKPValue::Integer);
    // Milliseconds since 1970: 1700000000.1234 seconds are 1700000000123.4, and the fraction is
    // lost. The result needs more than 32 bits.
    EXPECT_EQ(time->integer(), 1700000000123);
}

TEST_F(TKMacroTest, DataLayerValues) {
    // "gone" is present with a null while "never" is absent, and the rows below keep the two
    // apart: only an absent name reaches the fallback.
    dataLayer_->push(
        NSDictionary::dictionaryWithPairs({{text("flight"), text("LX318")}, {text("gone"), NSNull::null()}}));
    check({
        {"_v", {{"name", str("flight")}}, "LX318"},
        {"_v", {{"name", str("never")}}, "<default>"},
        {"_v", {{"name", str("never")}, {"default_value", str("fallback")}}, "fallback"},
        // A stored null is the default value, whatever the fallback.
        {"_v", {{"name", str("gone")}, {"default_value", str("fallback")}}, "<default>"},
    });
    const auto fallback = TKTypes::defaultValue();
    // Compared directly and not through show(), so a string that merely reads "<default>" would
    // not pass.
    EXPECT_EQ(run("_v", {{"name", str("never")}, {"default_value", fallback}}), fallback);
}

TEST_F(TKMacroTest, RandomNumbersStayInTheirRange) {
    // Also checks the type, so each draw below proves that the result is an integer, whatever else
    // is tested.
    const auto draw = [&](TKParameters parameters) {
        const auto value = run("_r", parameters);
        EXPECT_EQ(value->type(), tkp::TKPValue::Integer);
        return value->integer();
    };
    // Equal bounds are valid and give that bound, although the upper end is otherwise left out.
    EXPECT_EQ(draw({{"min", integer(5)}, {"max", integer(5)}}), 5);
    // Bounds may be strings that read as numbers, and may be negative.
    EXPECT_EQ(draw({{"min", str("-3")}, {"max", str("-3")}}), -3);
    // Both start outside 10 to 14, on the far side, so the first draw replaces them.
    int64_t low = 100, high = -1;
    // Only 10, 11, 12 and 13 can come up, so with even draws the chance of 2000 rounds missing
    // either end is negligible.
    for (int i = 0; i < 2000; ++i) {
        const auto n = draw({{"min", integer(10)}, {"max", integer(14)}});
        low = std::min(low, n);
        high = std::max(high, n);
    }
    // The upper end is never drawn.
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 13);
    // Invalid ranges (min above max, one bound missing or no number) draw from [0, 2147483647).
    for (const auto& parameters : std::vector<TKParameters>{{{"min", integer(9)}, {"max", integer(3)}},
                                                            {{"min", integer(-50)}},
                                                            {{"min", str("x")}, {"max", integer(-1)}},
                                                            {}}) {
        for (int i = 0; i < 200; ++i) {
            const auto n = draw(parameters);
            EXPECT_GE(n, 0);
            EXPECT_LT(n, 2147483647);
        }
    }
    // A span beyond 32 bits, and one beyond the 64-bit range, stay in range.
    for (int i = 0; i < 200; ++i) {
        // The shift is done in 64 bits because 1 << 40 does not fit an int.
        const auto n = draw({{"min", integer(0)}, {"max", integer(int64_t{1} << 40)}});
        EXPECT_GE(n, 0);
        EXPECT_LE(n, int64_t{1} << 40);
        // There are no bounds to compare, as every 64-bit integer lies between these two; draw()
        // still checks the type.
        draw({{"min", str("-1e300")}, {"max", str("1e300")}});
    }
}

TEST_F(TKMacroTest, CustomHandlersMayThrowAnything) {
    class Throwing : public TKCustomEvaluator {
    public:
        id evaluate(const std::shared_ptr<NSString>&, const std::shared_ptr<NSDictionary>&) override {
            throw std::runtime_error("handler broke");
        }
    };
    // Built directly around the handler, not looked up through run().
    TKCustomFunctionCall call(std::make_shared<Throwing>());
    // The exception must not leave evaluate(): the caller gets the default value, and the warning
    // joins the name from "function_call_macro_name" with the exception's own text.
    EXPECT_EQ(call.evaluate({{"function_call_macro_name", str("m")}}), TKTypes::defaultValue());
    EXPECT_EQ(log_.takeLines(), std::vector<std::string>{"warning|Custom macro/tag m threw exception handler broke"});
}

}  // namespace tkv::macro_tests
