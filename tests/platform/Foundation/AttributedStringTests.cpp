/*
 * Checks attributed strings through a printed form of their runs: edits, reads with effective
 * ranges, enumeration, equality and copies. Most tests build a mutable string, change it and
 * compare the whole run structure, in which neighbours with equal attributes must have been joined
 * and lengths count UTF-16 units. Because the printed form holds lengths, keys and values
 * together, one string comparison catches a wrong split, a missed join or a lost attribute.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSMutableAttributedString.h"
#include "TestSupport/Raises.h"

namespace {

// The runs as "length{key=value,...}" pieces, keys sorted, so that tables read
// the whole run structure at once.
std::string runsOf(const NSAttributedString& text) {
    std::string out;
    for (const auto& run : text.runs()) {
        std::map<std::string, std::string> sorted;
        run.attributes->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            sorted[as<NSString>(key)->text()] = value->description()->text();
        });
        out += std::to_string(run.length) + "{";
        for (const auto& [key, value] : sorted) {
            // The text ends in an opening brace just before the first pair, so later pairs get a
            // comma: 2{a=1,b=2}. A run without attributes prints as 2{}.
            out += (out.back() == '{' ? "" : ",") + key + "=" + value;
        }
        out += "}";
    }
    return out;
}

std::shared_ptr<NSDictionary> attrs(std::initializer_list<std::pair<const char*, int>> pairs) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto& [key, value] : pairs) d->setObjectForKey(NSNum(value), key);
    return d->copy();
}

TEST(AttributedString, EditsKeepRunsJoinedAndInUTF16Units) {
    using Edit = std::function<void(NSMutableAttributedString&)>;
    struct Case {
        const char* what;
        Edit edit;
        const char* text;
        const char* runs;
    };
    // Every case starts from "abcdef" with a=1 throughout.
    const Case cases[] = {
        {"add in the middle", [](auto& s) { s.addAttribute("b", NSNum(2), NSMakeRange(2, 2)); }, "abcdef",
         "2{a=1}2{a=1,b=2}2{a=1}"},
        {"add the same value joins back",
         [](auto& s) {
             // After the first call the runs are 3{a=1,b=2}3{a=1}; the second makes the halves
             // equal, and they must become one run of 6.
             s.addAttribute("b", NSNum(2), NSMakeRange(0, 3));
             s.addAttribute("b", NSNum(2), NSMakeRange(3, 3));
         },
         "abcdef", "6{a=1,b=2}"},
        {"remove over part", [](auto& s) { s.removeAttribute("a", NSMakeRange(4, 2)); }, "abcdef", "4{a=1}2{}"},
        {"remove then add back joins",
         [](auto& s) {
             // The removal leaves 1{a=1}2{}3{a=1}. Putting a=1 back has to join on both sides of
             // the edited range, not just one.
             s.removeAttribute("a", NSMakeRange(1, 2));
             s.addAttributes(*attrs({{"a", 1}}), NSMakeRange(1, 2));
         },
         "abcdef", "6{a=1}"},
        {"set replaces all",
         [](auto& s) {
             // Setting replaces the dictionary instead of merging into it, so a=1 is gone from the
             // first character.
             s.setAttributes(attrs({{"c", 3}}), NSMakeRange(0, 1));
         },
         "abcdef", "1{c=3}5{a=1}"},
        {"set nil clears", [](auto& s) { s.setAttributes(nullptr, NSMakeRange(5, 1)); }, "abcdef", "5{a=1}1{}"},
        {"replace takes the first replaced character's attributes",
         [](auto& s) {
             // Character 2 carries b and character 3 does not. The three new characters all follow
             // character 2, giving runs of 2, 3 and 2.
             s.addAttribute("b", NSNum(2), NSMakeRange(2, 1));
             s.replaceCharactersInRange(NSMakeRange(2, 2), "XYZ");
         },
         "abXYZef", "2{a=1}3{a=1,b=2}2{a=1}"},
        {"insert takes the previous character's attributes",
         [](auto& s) {
             // Position 2 lies between a character with b and one without; the inserted text
             // follows the one before it, so the first run grows from 2 to 4.
             s.addAttribute("b", NSNum(2), NSMakeRange(0, 2));
             s.replaceCharactersInRange(NSMakeRange(2, 0), "--");
         },
         "ab--cdef", "4{a=1,b=2}4{a=1}"},
        {"insert at the start takes the first character's",
         [](auto& s) {
             // Nothing precedes position 0, so the new text takes its attributes from the
             // character it pushes along.
             s.addAttribute("b", NSNum(2), NSMakeRange(0, 1));
             s.replaceCharactersInRange(NSMakeRange(0, 0), "<");
         },
         "<abcdef", "2{a=1,b=2}5{a=1}"},
        {"delete joins the neighbours",
         [](auto& s) {
             // Once the two characters with b are gone, ab and ef meet with equal attributes and
             // must print as one run.
             s.addAttribute("b", NSNum(2), NSMakeRange(2, 2));
             s.deleteCharactersInRange(NSMakeRange(2, 2));
         },
         "abef", "4{a=1}"},
        {"insert attributed text",
         [](auto& s) {
             // Inserted attributed text keeps its own attributes and does not pick up a=1. The
             // single emoji counts as two UTF-16 units, hence the run 2{e=5}.
             s.insertAttributedString(*NSAttributedString::attributedStringWithString("\U0001F600", attrs({{"e", 5}})),
                                      3);
         },
         "abc\U0001F600def", "3{a=1}2{e=5}3{a=1}"},
        {"append itself",
         [](auto& s) {
             // Source and target are the same object here, so the append must not lose or repeat
             // runs while it changes them. The runs at the seam differ in b and stay apart, which
             // leaves four.
             s.addAttribute("b", NSNum(2), NSMakeRange(5, 1));
             s.appendAttributedString(s);
         },
         "abcdefabcdef", "5{a=1}1{a=1,b=2}5{a=1}1{a=1,b=2}"},
        {"delete everything", [](auto& s) { s.deleteCharactersInRange(NSMakeRange(0, 6)); }, "", ""},
        {"set attributed string",
         [](auto& s) { s.setAttributedString(*NSAttributedString::attributedStringWithString("xy")); }, "xy", "2{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh string for each case keeps one edit from affecting the next.
        auto s = NSMutableAttributedString::attributedStringWithString("abcdef", attrs({{"a", 1}}));
        c.edit(*s);
        EXPECT_EQ(s->string()->text(), c.text);
        EXPECT_EQ(runsOf(*s), c.runs);
    }
}

TEST(AttributedString, ReadingAtIndexesAroundSurrogatePairs) {
    // "a😀b😀c": the pairs take two UTF-16 units each.
    auto s = NSMutableAttributedString::attributedStringWithString("a\U0001F600b\U0001F600c", attrs({{"a", 1}}));
    // Units are a at 0, the first pair at 1 and 2, b at 3, the second pair at 4 and 5, and c at 6.
    ASSERT_EQ(s->length(), 7u);
    s->addAttribute("f", NSNum(1), NSMakeRange(1, 2));  // the first pair
    s->addAttribute("f", NSNum(1), NSMakeRange(4, 2));  // the second
    // This range starts on the second half of a pair and runs on over c. Attribute ranges are kept
    // by unit and are not widened to whole characters.
    s->addAttribute("g", NSNum(7), NSMakeRange(5, 2));

    NSRange range{};
    EXPECT_TRUE(s->attributeAtIndex("f", 2, &range));
    EXPECT_EQ(range, NSMakeRange(1, 2));
    // The range is filled in even when the attribute is absent: it then gives the stretch that
    // lacks it.
    EXPECT_FALSE(s->attributeAtIndex("f", 3, &range));
    EXPECT_EQ(range, NSMakeRange(3, 1));
    // Runs differ at 5 (g starts) while f stays; the longest range of f spans them.
    EXPECT_TRUE(s->attributeAtIndex("f", 4, &range));
    // Without a limiting range the answer ends with the run, at 5. With one, as in the next call,
    // runs that agree on this key are joined.
    EXPECT_EQ(range, NSMakeRange(4, 1));
    EXPECT_TRUE(s->attributeAtIndex("f", 4, &range, NSMakeRange(0, 7)));
    EXPECT_EQ(range, NSMakeRange(4, 2));
    EXPECT_FALSE(s->attributeAtIndex("f", 0, &range, NSMakeRange(0, 7)));
    EXPECT_EQ(range, NSMakeRange(0, 1));
    // Limited to a range.
    EXPECT_TRUE(s->attributeAtIndex("g", 6, &range, NSMakeRange(6, 1)));
    EXPECT_EQ(range, NSMakeRange(6, 1));
    // Unit 5 has a, f and g, while unit 6 has lost f, so the full set of attributes holds for one
    // unit.
    auto all = s->attributesAtIndex(5, &range, NSMakeRange(5, 2));
    EXPECT_EQ(all->count(), 3u);
    EXPECT_EQ(range, NSMakeRange(5, 1));

    // Valid indexes are 0 to 6, so 7 and the range 6+2 pass the end. Even an empty range is
    // refused when it starts at 8, beyond the length of 7. A nil value raises an argument error
    // instead.
    EXPECT_RAISES(NSRangeException, (void)s->attributesAtIndex(7));
    EXPECT_RAISES(NSRangeException, (void)s->attributedSubstringFromRange(NSMakeRange(6, 2)));
    EXPECT_RAISES(NSRangeException, s->addAttribute("x", NSNum(1), NSMakeRange(8, 0)));
    EXPECT_RAISES(NSInvalidArgumentException, s->addAttribute("x", nullptr, NSMakeRange(0, 1)));
    // A failed call changed nothing.
    EXPECT_EQ(runsOf(*s), "1{a=1}2{a=1,f=1}1{a=1}1{a=1,f=1}1{a=1,f=1,g=7}1{a=1,g=7}");

    // The cut falls inside the first pair, and the length is still the 4 units asked for. Runs are
    // clipped to the range: the first one keeps 1 of its 2 units.
    auto sub = s->attributedSubstringFromRange(NSMakeRange(2, 4));
    EXPECT_EQ(sub->length(), 4u);
    EXPECT_EQ(runsOf(*sub), "1{a=1,f=1}1{a=1}1{a=1,f=1}1{a=1,f=1,g=7}");
}

TEST(AttributedString, Enumeration) {
    auto s = NSMutableAttributedString::attributedStringWithString("0123456789");
    s->addAttribute("k", NSNum(1), NSMakeRange(0, 4));
    s->addAttribute("other", NSNum(9), NSMakeRange(2, 1));
    s->addAttribute("k", NSNum(2), NSMakeRange(6, 2));

    auto collect = [&](NSRange range, NSAttributedStringEnumerationOptions options) {
        std::vector<std::string> seen;
        s->enumerateAttributeInRange("k", range, options, [&](const id& value, NSRange r, bool&) {
            seen.push_back(std::to_string(r.location) + "+" + std::to_string(r.length) + "=" +
                           (value ? value->description()->text() : "nil"));
        });
        return seen;
    };
    using V = std::vector<std::string>;
    // The run split made by the other key at 2 is hidden, since k has the same value on both
    // sides. Stretches without k are reported too, with a nil value.
    EXPECT_EQ(collect(NSMakeRange(0, 10), 0), (V{"0+4=1", "4+2=nil", "6+2=2", "8+2=nil"}));
    // With this option the stored runs show through, so 0+4 comes as 2, 1 and 1.
    EXPECT_EQ(collect(NSMakeRange(0, 10), NSAttributedStringEnumerationLongestEffectiveRangeNotRequired),
              (V{"0+2=1", "2+1=1", "3+1=1", "4+2=nil", "6+2=2", "8+2=nil"}));
    // The range covers 3 to 6, so the values at both ends are clipped to one unit each, and the
    // stretches come last to first.
    EXPECT_EQ(collect(NSMakeRange(3, 4), NSAttributedStringEnumerationReverse), (V{"6+1=2", "4+2=nil", "3+1=1"}));

    std::vector<NSRange> ranges;
    s->enumerateAttributesInRange(NSMakeRange(1, 9), 0, [&](const auto&, NSRange r, bool& stop) {
        ranges.push_back(r);
        // From index 1 there are six runs; setting stop during the third call must prevent the
        // other three.
        stop = ranges.size() == 3;
    });
    EXPECT_EQ(ranges, (std::vector<NSRange>{{1, 1}, {2, 1}, {3, 1}}));
    // The range 5+6 ends at 11, past the length of 10.
    EXPECT_RAISES(NSRangeException, s->enumerateAttributesInRange(NSMakeRange(5, 6), 0, [](auto&&...) {}));
}

TEST(AttributedString, EqualityAndCopies) {
    auto a = NSMutableAttributedString::attributedStringWithString("hello", attrs({{"a", 1}}));
    auto b = NSMutableAttributedString::attributedStringWithString("he", attrs({{"a", 1}}));
    b->appendAttributedString(*NSAttributedString::attributedStringWithString("llo", attrs({{"a", 1}})));
    EXPECT_TRUE(a->isEqual(b));  // same text and attributes, however they were built
    EXPECT_EQ(a->hash(), b->hash());

    auto frozen = a->copy();
    EXPECT_EQ(frozen->className(), "NSAttributedString");
    // The text stays the same and one character's attributes change, so the comparison must look
    // at the runs as well.
    a->addAttribute("a", NSNum(2), NSMakeRange(4, 1));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_TRUE(frozen->isEqual(b));  // the copy did not change with the original
    // A plain string with the same text is not equal to an attributed one.
    EXPECT_FALSE(a->isEqual(NSStr("hello")));

    auto mutableAgain = frozen->mutableCopy();
    mutableAgain->replaceCharactersInRange(NSMakeRange(0, 1), "J");
    EXPECT_EQ(mutableAgain->string()->text(), "Jello");
    EXPECT_EQ(frozen->string()->text(), "hello");

    // Different text, same attributes; same text, different attributes.
    EXPECT_FALSE(NSAttributedString::attributedStringWithString("x")->isEqual(
        NSAttributedString::attributedStringWithString("y")));
    EXPECT_FALSE(NSAttributedString::attributedStringWithString("x")->isEqual(
        NSAttributedString::attributedStringWithString("x", attrs({{"a", 1}}))));
    // A default-built string and one made from empty text have no runs to tell them apart, so they
    // are equal.
    EXPECT_TRUE(NSAttributedString().isEqual(NSAttributedString::attributedStringWithString("")));
}

}  // namespace
