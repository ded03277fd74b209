#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Foundation.h"
#include "TestSupport/Raises.h"

namespace {

std::shared_ptr<NSRegularExpression> regex(const std::string& pattern, NSRegularExpressionOptions options = 0,
                                           std::int32_t matchStepLimit = NSRegularExpressionDefaultMatchStepLimit) {
    std::shared_ptr<NSError> error;
    auto re = NSRegularExpression::regularExpressionWithPattern(pattern, options, matchStepLimit, &error);
    EXPECT_TRUE(re) << pattern;
    EXPECT_FALSE(error) << pattern;
    return re;
}

std::string group(const NSString& s, const std::shared_ptr<NSTextCheckingResult>& match, std::size_t index) {
    NSRange r = match->rangeAtIndex(index);
    return r.location == NSNotFound ? "<none>" : s.substringWithRange(r)->text();
}

// Four to twelve word characters of any script, nothing else.
TEST(RegularExpression, UnicodeWordPassword) {
    auto re = regex(R"(^\w\w{2,10}\w$)");
    struct Case {
        const char* text;
        bool matches;
    } cases[] = {
        {"abcd", true},
        {"abc", false},
        {"abcdefghijkl", true},
        {"abcdefghijklm", false},
        {"\u00E5\u00F8\u00E6\u00F8", true},
        {"\u03A9\u03BC\u03AD\u03B3\u03B1", true},
        {"\u0661\u0662\u0663\u0664", true},  // Arabic-Indic digits
        {"ab_cd", true},
        {"ab cd", false},
        {"ab-cd", false},
        {" abcd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto s = NSStr(c.text);
        EXPECT_EQ(re->numberOfMatchesInString(*s) == 1, c.matches) << c.text;
        EXPECT_EQ(static_cast<bool>(re->firstMatchInString(*s)), c.matches) << c.text;
    }
}

TEST(RegularExpression, BadPatternGivesNilAndError) {
    const char* patterns[] = {"(", "[a-", "*a", "a{2,1}", "(?<name", "\\"};
    for (const char* p : patterns) {
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern(p, 0, &error)) << p;
        ASSERT_TRUE(error) << p;
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), 2048);
        EXPECT_TRUE(isEqualObjects(error->userInfo()->objectForKey("NSInvalidValue"), NSStr(p)));
    }
    EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern("(", 0, nullptr));  // no error asked for
}

TEST(RegularExpression, OptionsAndLazyQuantifiers) {
    auto hello = NSStr("Say HeLLo");
    EXPECT_FALSE(regex("hello")->firstMatchInString(*hello));
    EXPECT_EQ(regex("hello", NSRegularExpressionCaseInsensitive)->firstMatchInString(*hello)->range(),
              NSMakeRange(4, 5));
    EXPECT_EQ(regex("a.b", NSRegularExpressionIgnoreMetacharacters)->numberOfMatchesInString(*NSStr("axb a.b")), 1u);
    EXPECT_EQ(regex("^x", NSRegularExpressionAnchorsMatchLines)->numberOfMatchesInString(*NSStr("x\nx")), 2u);
    EXPECT_EQ(regex("a.b")->numberOfMatchesInString(*NSStr("a\nb")), 0u);
    EXPECT_EQ(regex("a.b", NSRegularExpressionDotMatchesLineSeparators)->numberOfMatchesInString(*NSStr("a\nb")), 1u);

    auto tags = NSStr("<a><bc>");
    auto lazy = regex("<(.+?)>")->matchesInString(*tags);
    ASSERT_EQ(lazy->count(), 2u);
    EXPECT_EQ(group(*tags, as<NSTextCheckingResult>(lazy->objectAtIndex(0)), 1), "a");
    EXPECT_EQ(group(*tags, as<NSTextCheckingResult>(lazy->objectAtIndex(1)), 1), "bc");
    auto greedy = regex("<(.+)>")->matchesInString(*tags);
    ASSERT_EQ(greedy->count(), 1u);
    EXPECT_EQ(group(*tags, as<NSTextCheckingResult>(greedy->objectAtIndex(0)), 1), "a><bc");
}

TEST(RegularExpression, GroupsAndRangesInUTF16Units) {
    auto re = regex(R"((\d+)-(\d+)?x)");
    EXPECT_EQ(re->numberOfCaptureGroups(), 2u);
    auto s = NSStr("\U0001F600 12-x 3-4x");
    auto matches = re->matchesInString(*s);
    ASSERT_EQ(matches->count(), 2u);
    auto first = as<NSTextCheckingResult>(matches->objectAtIndex(0));
    EXPECT_EQ(first->range(), NSMakeRange(3, 4));  // the emoji counts two units
    EXPECT_EQ(first->numberOfRanges(), 3u);
    EXPECT_EQ(first->rangeAtIndex(1), NSMakeRange(3, 2));
    EXPECT_EQ(first->rangeAtIndex(2).location, NSNotFound);  // took no part
    EXPECT_EQ(group(*s, first, 1), "12");
    auto second = as<NSTextCheckingResult>(matches->objectAtIndex(1));
    EXPECT_EQ(second->range(), NSMakeRange(8, 4));
    EXPECT_EQ(group(*s, second, 2), "4");
    EXPECT_RAISES(NSRangeException, first->rangeAtIndex(3)) << "group 3 accepted";
}

TEST(RegularExpression, SearchRangeAndAnchoring) {
    auto re = regex("abc");
    auto s = NSStr("abc abcabc");
    EXPECT_EQ(re->numberOfMatchesInString(*s, 0, NSMakeRange(1, 9)), 2u);
    EXPECT_EQ(re->firstMatchInString(*s, 0, NSMakeRange(1, 9))->range(), NSMakeRange(4, 3));
    EXPECT_EQ(re->numberOfMatchesInString(*s, NSMatchingAnchored, NSMakeRange(0, 10)), 1u);
    EXPECT_EQ(re->numberOfMatchesInString(*s, NSMatchingAnchored, NSMakeRange(4, 6)), 2u);
    // ^ matches at the start of the range unless anchoring bounds are off.
    EXPECT_EQ(regex("^abc")->numberOfMatchesInString(*s, 0, NSMakeRange(4, 6)), 1u);
    EXPECT_EQ(regex("^abc")->numberOfMatchesInString(*s, NSMatchingWithoutAnchoringBounds, NSMakeRange(4, 6)), 0u);
    EXPECT_RAISES(NSRangeException, re->matchesInString(*s, 0, NSMakeRange(5, 6))) << "range past the end accepted";
}

// The first match's range alone, anchored or not, on one expression whose
// searches follow each other: each search has its own range and options.
TEST(RegularExpression, RangeOfTheFirstMatchAnchoredOrNot) {
    auto re = regex("ab+");
    auto s = NSStr("xabb abbb");
    const NSRange none = NSMakeRange(NSNotFound, 0);
    const struct {
        NSMatchingOptions options;
        NSRange range;
        NSRange found;
    } cases[] = {
        {0, NSMakeRange(0, 9), NSMakeRange(1, 3)},
        {NSMatchingAnchored, NSMakeRange(0, 9), none},  // a later match does not count
        {NSMatchingAnchored, NSMakeRange(1, 8), NSMakeRange(1, 3)},
        {NSMatchingAnchored, NSMakeRange(5, 4), NSMakeRange(5, 4)},
        {NSMatchingAnchored, NSMakeRange(5, 2), NSMakeRange(5, 2)},  // the range ends the match
        {0, NSMakeRange(4, 5), NSMakeRange(5, 4)},
        {NSMatchingAnchored, NSMakeRange(4, 5), none},
        {0, NSMakeRange(9, 0), none},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.options) + " {" + std::to_string(c.range.location) + ", " +
                         std::to_string(c.range.length) + "}");
            const NSRange found = re->rangeOfFirstMatchInString(*s, c.options, c.range);
            EXPECT_EQ(found.location, c.found.location);
            EXPECT_EQ(found.length, c.found.length);
            const auto first = re->firstMatchInString(*s, c.options, c.range);
            EXPECT_EQ(first ? first->range().location : NSNotFound, c.found.location) << "the same as the first match";
        }
    }
    EXPECT_RAISES(NSRangeException, (void)re->rangeOfFirstMatchInString(*s, 0, NSMakeRange(5, 6)));
}

TEST(RegularExpression, ReplacingWithTemplates) {
    auto s = NSStr("\U0001F600 a1 b2");
    auto re = regex(R"((\w)(\d))");
    struct Case {
        const char* templ;
        const char* result;
    } cases[] = {
        {"$2$1", "\U0001F600 1a 2b"}, {"[$0]", "\U0001F600 [a1] [b2]"}, {"\\$1", "\U0001F600 $1 $1"},
        {"$", "\U0001F600 $ $"},      {"$12", "\U0001F600 a2 b2"},  // group 1, then a literal 2
        {"$9", "\U0001F600  "},                                     // no such group
        {"", "\U0001F600  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(re->stringByReplacingMatchesInString(*s, c.templ)->text(), c.result) << c.templ;
    EXPECT_EQ(regex(R"(x(y)?)")->stringByReplacingMatchesInString(*NSStr("x-xy"), "[$1]")->text(), "[]-[y]");
    EXPECT_EQ(re->stringByReplacingMatchesInString(*s, 0, NSMakeRange(0, 5), "_")->text(), "\U0001F600 _ b2");
}

TEST(RegularExpression, SharedAcrossThreads) {
    auto re = regex(R"(\b(\w+)@(\w+)\.com\b)", NSRegularExpressionCaseInsensitive);
    auto s = NSStr("mail ANNA@example.com or bo@test.com today");
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(4);
    for (std::size_t t = 0; t < counts.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) counts[t] += re->numberOfMatchesInString(*s);
        });
    for (auto& t : threads) t.join();
    for (std::size_t c : counts) EXPECT_EQ(c, 400u);
}

// Each thread keeps the matchers of the expressions it searched with last,
// with the text each matched: searches that take turns among more
// expressions than a thread keeps, on texts longer and shorter than the one
// before and with and without characters beyond ASCII, each see their own
// pattern and their own whole text.
TEST(RegularExpression, SearchesTakingTurnsSeeTheirOwnPatternAndText) {
    const std::vector<std::string> patterns = {"a+", "b", "[0-9]+", "\\w+", "x|y", "\u00E9"};
    std::vector<std::shared_ptr<NSRegularExpression>> expressions;
    for (const auto& pattern : patterns) expressions.push_back(regex(pattern));
    const struct {
        const char* text;
        std::size_t counts[6];
    } cases[] = {
        {"aa b 12 x", {1, 1, 1, 4, 1, 0}},
        {"a", {1, 0, 0, 1, 0, 0}},
        {"\u00E9t\u00E9 b\U0001F600 9", {0, 1, 1, 3, 0, 2}},
        {"", {0, 0, 0, 0, 0, 0}},
        {"yyyy aaaa bbbb 1234 \u00E9", {1, 4, 1, 5, 4, 1}},
        {"b", {0, 1, 0, 1, 0, 0}},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            auto text = NSStr(c.text);
            for (std::size_t e = 0; e < expressions.size(); ++e) {
                EXPECT_EQ(expressions[e]->numberOfMatchesInString(*text), c.counts[e])
                    << patterns[e] << " in " << c.text;
                const auto first = expressions[e]->firstMatchInString(*text);
                EXPECT_EQ(static_cast<bool>(first), c.counts[e] > 0) << patterns[e] << " in " << c.text;
                if (first) {
                    EXPECT_LE(NSMaxRange(first->range()), text->length());
                }
            }
        }
    }
    // An expression let go while this thread keeps its matcher: the next one,
    // made where it was, searches with its own pattern.
    for (int i = 0; i < 3; ++i) {
        auto passing = regex("pass");
        EXPECT_EQ(passing->numberOfMatchesInString(*NSStr("pass pass")), 2u);
        passing.reset();
        auto failing = regex("fail");
        EXPECT_EQ(failing->numberOfMatchesInString(*NSStr("pass pass")), 0u);
    }
    // An expression let go on this thread while another thread that searched
    // with it still runs, and ends after.
    auto shared = regex("[a-z]+@[a-z]+");
    std::atomic<std::size_t> found{0};
    std::mutex released;
    std::unique_lock<std::mutex> hold(released);
    std::thread searcher([&] {
        found = shared->numberOfMatchesInString(*NSStr("kari@lund and bo@berg"));
        std::lock_guard<std::mutex> wait(released);
    });
    while (found == 0) std::this_thread::yield();
    shared.reset();
    hold.unlock();
    searcher.join();
    EXPECT_EQ(found.load(), 2u);
}

TEST(RegularExpression, RunawayBacktrackingGivesUp) {
    auto re = regex("(a+)+$", 0, 10);
    auto s = NSStr(std::string(40, 'a') + "!");
    EXPECT_FALSE(re->firstMatchInString(*s));
}

// The step limit belongs to each expression. A match that heavy backtracking
// precedes is found within the default limit; an expression of the same pattern
// with a small limit gives up before it, as if nothing further matched. Steps
// count the engine's work, not time, so the outcome does not depend on the machine.
TEST(RegularExpression, EachExpressionHasItsOwnMatchStepLimit) {
    const std::string pattern = "(a+)+$|x";
    auto text = NSStr(std::string(16, 'a') + "!x");
    auto patient = regex(pattern);
    auto hasty = regex(pattern, 0, 1);
    EXPECT_EQ(patient->matchStepLimit(), NSRegularExpressionDefaultMatchStepLimit);
    EXPECT_EQ(hasty->matchStepLimit(), 1);
    auto found = patient->firstMatchInString(*text);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->range(), NSMakeRange(17, 1));
    EXPECT_FALSE(hasty->firstMatchInString(*text));
    EXPECT_EQ(hasty->numberOfMatchesInString(*text), 0u);
    EXPECT_EQ(hasty->numberOfMatchesInString(*NSStr("x x")), 2u);  // little work: within any limit
    for (std::int32_t bad : {0, -1})
        EXPECT_RAISES(NSInvalidArgumentException,
                      (void)NSRegularExpression::regularExpressionWithPattern(pattern, 0, bad, nullptr))
            << bad;
}

}  // namespace

// The sign-up form's address rule: a long ICU pattern with quotes, backticks,
// hex escapes and nested groups must compile and match the whole address.
TEST(RegularExpression, LongEmailPatternMatchesWholeAddresses) {
    const std::string pattern =
        R"((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))";
    ASSERT_EQ(pattern.size(), 430u);
    auto re = regex(pattern);
    ASSERT_TRUE(re);
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"anna.berg@example.com", true},   {"anna.Berg@example.com", false},  // upper case is outside the pattern
        {"anna@localhost", false},                                            // a single-label domain
        {"anna@[192.168.1.20]", true},     {"anna@[192.168.1.256]", false},
        {" anna@example.com", false},      {"anna@example.com ", false},
        {"\"anna(x)\"@example.com", true},  // a quoted local part may hold ( and )
        {"anna(x)@example.com", false},    {"", false},
    };
    for (const auto& c : cases) {
        auto text = NSStr(c.text);
        auto match = re->firstMatchInString(*text);
        bool whole = match && match->range().location == 0 && match->range().length == text->length();
        EXPECT_EQ(whole, c.valid) << c.text;
    }
}
