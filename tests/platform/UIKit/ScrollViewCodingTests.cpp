// A scroll view read from an interface file: every property the format
// gives it reaches its getter, and a file that sets nothing gives what code
// gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScrollView.h"

// The fixtures of the interface-file tests are not this program's; only the
// hand-made files are used here.
#ifndef WAYMINDER_NIB_FIXTURES
#define WAYMINDER_NIB_FIXTURES ""
#endif
#include "NibTestSupport.h"
#include "UIKit/UIPanGestureRecognizer.h"

namespace scroll_view_coding_tests {
namespace {

// Builds a scroll view by decoding a hand-made interface file, then checks it through its getters.
// The small helpers wrap plain values as the objects such a file holds, and each test passes its
// properties through the one loading function. One test gives values unlike the defaults; the
// other gives none and compares the result with a view made in code.
id number(double value) { return NSNumber::numberWithDouble(value); }
id yes(bool value) { return NSNumber::numberWithBool(value); }
id key(const char* text) { return NSString::stringWithText(text); }

// Makes a file with a single object of class UIScrollView, so the view is the first object that
// instantiating returns. A null dictionary stands for a file that sets no properties.
std::shared_ptr<UIScrollView> scrollViewFromFile(const id& properties) {
    // The file refers to its class by name, so the classes are registered before anything is
    // instantiated.
    UIKitRegisterClasses();
    auto object = nib_test_support::handMadeObject("scroller", "UIScrollView", properties);
    auto objects =
        UINib::nibWithData(nib_test_support::handMadeNib({object}), nullptr)->instantiateWithOwner(nullptr, nullptr);
    // Callers assert the result before they use it, so a failed load stops the test instead of
    // dereferencing null.
    return as<UIScrollView>(objects->objectAtIndex(0));
}

TEST(UIScrollViewCoding, EveryPropertyOfTheFileReachesItsGetter) {
    // Each flag is the opposite of UIKit's default, so a key that is ignored fails its check. The
    // inset numbers all differ, so swapped sides, or one inset read for the other, show up too.
    auto view = scrollViewFromFile(NSDictionary::dictionaryWithPairs({
        {key("frame"), NSArr({number(0), number(0), number(320), number(400)})},
        {key("contentSize"), NSArr({number(960), number(410)})},
        {key("contentInset"), NSArr({number(1), number(2), number(3), number(4)})},
        {key("scrollIndicatorInsets"), NSArr({number(5), number(6), number(7), number(8)})},
        {key("bounces"), yes(false)},
        {key("alwaysBounceVertical"), yes(true)},
        {key("alwaysBounceHorizontal"), yes(true)},
        {key("pagingEnabled"), yes(true)},
        {key("scrollEnabled"), yes(false)},
        {key("showsHorizontalScrollIndicator"), yes(false)},
        {key("showsVerticalScrollIndicator"), yes(false)},
        {key("directionalLockEnabled"), yes(true)},
        {key("delaysContentTouches"), yes(false)},
        {key("canCancelContentTouches"), yes(false)},
        {key("scrollsToTop"), yes(false)},
        {key("decelerationRate"), number(0.99)},
        {key("clipsToBounds"), yes(false)},
    }));
    ASSERT_TRUE(view);
    EXPECT_TRUE(CGSizeEqualToSize(view->contentSize(), CGSizeMake(960, 410)));
    // The file's four numbers come in the argument order of UIEdgeInsetsMake: top 1, left 2,
    // bottom 3, right 4.
    EXPECT_EQ(view->contentInset(), UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(view->scrollIndicatorInsets(), UIEdgeInsetsMake(5, 6, 7, 8));
    EXPECT_FALSE(view->bounces());
    EXPECT_TRUE(view->alwaysBounceVertical());
    EXPECT_TRUE(view->alwaysBounceHorizontal());
    EXPECT_TRUE(view->isPagingEnabled());
    EXPECT_FALSE(view->isScrollEnabled());
    // Decoding scrollEnabled must also switch off the pan recognizer, not just store the flag.
    EXPECT_FALSE(view->panGestureRecognizer()->isEnabled());
    EXPECT_FALSE(view->showsHorizontalScrollIndicator());
    EXPECT_FALSE(view->showsVerticalScrollIndicator());
    EXPECT_TRUE(view->isDirectionalLockEnabled());
    EXPECT_FALSE(view->delaysContentTouches());
    EXPECT_FALSE(view->canCancelContentTouches());
    EXPECT_FALSE(view->scrollsToTop());
    // Compared exactly, without a tolerance: 0.99 must come through the number object unchanged.
    EXPECT_EQ(view->decelerationRate(), UIScrollViewDecelerationRateFast);
    EXPECT_FALSE(view->clipsToBounds());
}

TEST(UIScrollViewCoding, KeysTheFileDoesNotHoldKeepTheDefaultsOfCode) {
    auto fromFile = scrollViewFromFile(nullptr);
    ASSERT_TRUE(fromFile);
    // The expected values come from a live view rather than literals, so a default changed for
    // both ways of making a view still passes.
    auto inCode = UIView::make<UIScrollView>(CGRectZero);
    EXPECT_TRUE(CGSizeEqualToSize(fromFile->contentSize(), inCode->contentSize()));
    EXPECT_EQ(fromFile->contentInset(), inCode->contentInset());
    EXPECT_EQ(fromFile->bounces(), inCode->bounces());
    EXPECT_EQ(fromFile->isPagingEnabled(), inCode->isPagingEnabled());
    EXPECT_EQ(fromFile->isScrollEnabled(), inCode->isScrollEnabled());
    EXPECT_EQ(fromFile->showsVerticalScrollIndicator(), inCode->showsVerticalScrollIndicator());
    EXPECT_EQ(fromFile->delaysContentTouches(), inCode->delaysContentTouches());
    EXPECT_EQ(fromFile->canCancelContentTouches(), inCode->canCancelContentTouches());
    EXPECT_EQ(fromFile->decelerationRate(), inCode->decelerationRate());
    EXPECT_EQ(fromFile->clipsToBounds(), inCode->clipsToBounds());
    // Equality alone would also hold if neither view clipped, so this pins the value itself.
    EXPECT_TRUE(inCode->clipsToBounds());
    // The pan is installed either way.
    ASSERT_EQ(fromFile->gestureRecognizers().size(), 1u);
    // Compares pointers: the one installed recognizer must be the very object the getter returns.
    EXPECT_EQ(fromFile->gestureRecognizers()[0], fromFile->panGestureRecognizer());
}

}  // namespace
}  // namespace scroll_view_coding_tests
