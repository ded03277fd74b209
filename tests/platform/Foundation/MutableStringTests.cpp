/*
 * Exercises in-place editing of NSMutableString: inserting, deleting, replacing, range checks and
 * copying. Positions and lengths count UTF-16 units, not bytes or visible characters, and each
 * edit must leave length, hash and text in agreement.
 */
#include <gtest/gtest.h>

#include "Foundation/Foundation.h"
#include "TestSupport/Raises.h"

namespace {

TEST(MutableString, EditsKeepLengthAndHashCurrent) {
    auto s = NSMutableString::stringWithString("ab");
    EXPECT_EQ(s->length(), 2u);
    std::size_t oldHash = s->hash();

    // This character lies outside the basic plane and takes a surrogate pair, so the length goes
    // from 2 to 4.
    s->appendString("\U0001F600");
    EXPECT_EQ(s->length(), 4u);
    EXPECT_EQ(s->hash(), NSStr("ab\U0001F600")->hash());
    EXPECT_NE(s->hash(), oldHash);
    EXPECT_TRUE(s->isEqual(NSStr("ab\U0001F600")));

    s->insertString("-", 4);  // after the pair
    EXPECT_EQ(s->text(), "ab\U0001F600-");
    s->insertString(">", 0);
    EXPECT_EQ(s->text(), ">ab\U0001F600-");
    // In ">ab\U0001F600-" the pair occupies units 3 and 4, so this range removes the whole
    // character and never splits it.
    s->deleteCharactersInRange(NSMakeRange(3, 2));
    EXPECT_EQ(s->text(), ">ab-");
    EXPECT_EQ(s->length(), 4u);

    s->setString("\u00E5\u00E5");
    EXPECT_EQ(s->length(), 2u);
    s->replaceCharactersInRange(NSMakeRange(1, 1), "bc");
    EXPECT_EQ(s->text(), "\u00E5bc");
    EXPECT_EQ(s->className(), "NSMutableString");
}

TEST(MutableString, ReplaceOccurrencesCounts) {
    auto s = NSMutableString::stringWithString("Abc abc ABC");
    EXPECT_EQ(s->replaceOccurrencesOfString("abc", "x", NSCaseInsensitiveSearch, NSMakeRange(0, s->length())), 3u);
    EXPECT_EQ(s->text(), "x x x");
    // Units 1 to 4 of "x x x" are " x x", so the first x stays. Two replacements add one unit
    // each, taking the length from 5 to 7.
    EXPECT_EQ(s->replaceOccurrencesOfString("x", "yy", 0, NSMakeRange(1, 4)), 2u);
    EXPECT_EQ(s->text(), "x yy yy");
    EXPECT_EQ(s->length(), 7u);
    EXPECT_EQ(s->replaceOccurrencesOfString("q", "z", 0, NSMakeRange(0, s->length())), 0u);
    EXPECT_EQ(s->text(), "x yy yy");
}

TEST(MutableString, OutOfRangeRaises) {
    auto s = NSMutableString::stringWithString("abc");
    EXPECT_RAISES(NSRangeException, s->insertString("x", 4));
    EXPECT_RAISES(NSRangeException, s->deleteCharactersInRange(NSMakeRange(2, 2)));
    EXPECT_RAISES(NSRangeException, s->replaceOccurrencesOfString("a", "b", 0, NSMakeRange(0, 4)));
    // None of the three rejected edits may leave a partial change behind.
    EXPECT_EQ(s->text(), "abc");
}

TEST(MutableString, CopiesAreIndependent) {
    auto original = NSStr("base");
    auto m = original->mutableCopy();
    m->appendString("!");
    EXPECT_EQ(original->text(), "base");
    // The copy is an immutable snapshot, so the "?" appended next must not show up in it.
    auto frozen = m->copy();
    m->appendString("?");
    EXPECT_EQ(frozen->text(), "base!");
    EXPECT_FALSE(isKind<NSMutableString>(frozen));
    // Appending its own text is safe.
    m->appendString(m->text());
    EXPECT_EQ(m->text(), "base!?base!?");
}

}  // namespace
