// The attributed label's touches: the active link style, the delegate
// operation chosen per link kind, touches outside links handed up the
// responder chain, and the weakly held delegate.
#include <gtest/gtest.h>

#include "CoreText/CTStringAttributes.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSTimeZone.h"
#include "LabelTestSupport.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

namespace label_touch_tests {

using namespace label_support;

// "Boarding at gate" with a link on "Boarding" (0..8): x 5 is on it, x 250 on no text.
const CGPoint kOnLink{5, 10};
// Still inside the 300-point-wide label, so such a touch misses the text but not the label.
const CGPoint kOffLink{250, 10};

// The link is added after the text, since setting a text drops the earlier links. The caller gets
// the parent too, because it holds the record of touches handed up.
LabelInParent linkedLabel() {
    auto made = labelInParent(CGRectMake(0, 0, 300, 20), "Boarding at gate");
    made.label->addLinkToURL(NSURL::URLWithString("https://gate.example/b12"), NSMakeRange(0, 8));
    return made;
}

// Looks at the first character only, which is enough because the links in these tests start at 0.
// Red is the label's own active colour, as the tests that expect it set no other. The label must
// have text.
bool showsActive(DKAttributedLabel& label) {
    return isEqualObjects(label.attributedText()->attributeAtIndex(kCTForegroundColorAttributeName, 0),
                          UIColor::redColor()->CGColor());
}

// Plays each sequence on a fresh label and checks the active style after the first step and after
// every move, then what the delegate and the parent were told.
TEST(DKAttributedLabelTouches, Sequences) {
    enum Step { Began, Moved, Ended, Cancelled };
    struct Move {
        Step step;
        CGPoint at;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        bool tellsDelegate;
        std::vector<std::string> handedUp;
        // Also tells whether the sequence began on a link, which the check after each move relies
        // on.
        bool activeAfterFirst;
    };
    // Where a touch begins decides who gets the whole sequence. Begun on the link, it stays with
    // the label even when it ends elsewhere; begun outside, each step goes to the parent, and
    // moving onto the link later does not activate it.
    const std::vector<Case> cases = {
        {"end on the link", {{Began, kOnLink}, {Ended, kOnLink}}, true, {}, true},
        {"end off the link", {{Began, kOnLink}, {Moved, kOffLink}, {Ended, kOffLink}}, false, {}, true},
        {"off and back", {{Began, kOnLink}, {Moved, kOffLink}, {Moved, kOnLink}, {Ended, kOnLink}}, true, {}, true},
        {"cancelled", {{Began, kOnLink}, {Cancelled, kOnLink}}, false, {}, true},
        {"begin outside any link",
         {{Began, kOffLink}, {Moved, kOnLink}, {Ended, kOnLink}},
         false,
         {"began", "moved", "ended"},
         false},
        {"cancel outside any link", {{Began, kOffLink}, {Cancelled, kOffLink}}, false, {"began", "cancelled"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = linkedLabel();
        auto delegate = std::make_shared<RecordingDelegate>(std::set<std::string>{"url"});
        made.label->setDelegate(delegate);
        auto before = made.label->attributedText();
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            auto touches = touchAt(c.moves[i].at);
            switch (c.moves[i].step) {
                case Began:
                    made.label->touchesBegan(touches, nullptr);
                    break;
                case Moved:
                    made.label->touchesMoved(touches, nullptr);
                    break;
                case Ended:
                    made.label->touchesEnded(touches, nullptr);
                    break;
                case Cancelled:
                    made.label->touchesCancelled(touches, nullptr);
                    break;
            }
            if (i == 0) {
                EXPECT_EQ(showsActive(*made.label), c.activeAfterFirst);
            }
            if (c.moves[i].step == Moved) {
                // Comparing x is enough because the moves use just the two points above. For a
                // touch that began outside, the first operand keeps the expectation false even on
                // the link.
                EXPECT_EQ(showsActive(*made.label), c.activeAfterFirst && c.moves[i].at.x == kOnLink.x);
            }
        }
        // The whole list is compared, so a second call for the same sequence, for instance after
        // leaving the link and coming back, would fail.
        EXPECT_EQ(delegate->calls, c.tellsDelegate ? std::vector<std::string>{"url"} : std::vector<std::string>{});
        if (c.tellsDelegate) {
            EXPECT_TRUE(isEqualObjects(delegate->url, NSURL::URLWithString("https://gate.example/b12")));
        }
        EXPECT_EQ(made.parent->seen, c.handedUp);
        // A touch that ends on the link or is cancelled leaves the text as it was.
        if (c.tellsDelegate || c.moves.back().step == Cancelled) {
            EXPECT_TRUE(isEqualObjects(made.label->attributedText(), before));
        }
    }
}

// The label tries the operation made for the link's kind and falls back to the general "result"
// one when the delegate refuses. The first operation that accepts ends the search, so each case
// expects one call at most.
TEST(DKAttributedLabelTouches, DelegateOperationPerLinkKind) {
    auto date = NSDate::dateWithTimeIntervalSince1970(1'800'000'000);
    auto zone = NSTimeZone::timeZoneForSecondsFromGMT(3600);
    auto address = NSDictionary::dictionaryWithPairs({{NSStr(NSTextCheckingCityKey), NSStr("Lisbon")}});
    struct Case {
        const char* name;
        std::shared_ptr<NSTextCheckingResult> link;
        std::set<std::string> implemented;
        std::vector<std::string> calls;
    };
    // Covers "Boarding", so kOnLink falls on the link in every case.
    const NSRange r = NSMakeRange(0, 8);
    // For a date with a time zone the order is "date+zone", then "date", then "result". A date
    // without a zone goes to "date" even if the delegate also takes "date+zone", and a result of
    // no particular kind goes straight to "result".
    const std::vector<Case> cases = {
        {"url",
         NSTextCheckingResult::linkCheckingResultWithRange(r, NSURL::URLWithString("https://a.example")),
         {"url", "result"},
         {"url"}},
        {"url, fallback",
         NSTextCheckingResult::linkCheckingResultWithRange(r, NSURL::URLWithString("https://a.example")),
         {"phone", "result"},
         {"result"}},
        {"address",
         NSTextCheckingResult::addressCheckingResultWithRange(r, address),
         {"address", "result"},
         {"address"}},
        {"address, fallback", NSTextCheckingResult::addressCheckingResultWithRange(r, address), {"result"}, {"result"}},
        {"phone", NSTextCheckingResult::phoneNumberCheckingResultWithRange(r, NSStr("5550100")), {"phone"}, {"phone"}},
        {"phone, nothing implemented",
         NSTextCheckingResult::phoneNumberCheckingResultWithRange(r, NSStr("5550100")),
         {},
         {}},
        {"date", NSTextCheckingResult::dateCheckingResultWithRange(r, date), {"date", "date+zone"}, {"date"}},
        {"date with zone",
         NSTextCheckingResult::dateCheckingResultWithRange(r, date, zone, 5400),
         {"date", "date+zone", "result"},
         {"date+zone"}},
        {"date with zone, plain date only",
         NSTextCheckingResult::dateCheckingResultWithRange(r, date, zone, 5400),
         {"date", "result"},
         {"date"}},
        {"date with zone, result only",
         NSTextCheckingResult::dateCheckingResultWithRange(r, date, zone, 5400),
         {"result"},
         {"result"}},
        {"another kind",
         std::make_shared<NSTextCheckingResult>(std::vector<NSRange>{r}),
         {"url", "result"},
         {"result"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = labelInParent(CGRectMake(0, 0, 300, 20), "Boarding at gate");
        made.label->addLinkWithTextCheckingResult(c.link);
        auto delegate = std::make_shared<RecordingDelegate>(c.implemented);
        made.label->setDelegate(delegate);
        made.label->touchesBegan(touchAt(kOnLink), nullptr);
        made.label->touchesEnded(touchAt(kOnLink), nullptr);
        EXPECT_EQ(delegate->calls, c.calls);
        // The emptiness check comes first because one case expects no call at all, and calls[0]
        // would then read past the end.
        if (!c.calls.empty() && c.calls[0] == "date+zone") {
            EXPECT_TRUE(isEqualObjects(delegate->timeZone, zone));
            // The recorder starts with a duration of -1, so 5400 can only have arrived with the
            // call.
            EXPECT_EQ(delegate->duration, 5400);
        }
        // A touch on a link stays with the label even when no delegate operation accepts it.
        EXPECT_TRUE(made.parent->seen.empty());
    }
}

TEST(DKAttributedLabelTouches, WithoutActiveStyleTheDelegateIsStillTold) {
    auto made = linkedLabel();
    // An empty dictionary switches the active style off without switching off the link itself.
    made.label->setActiveLinkAttributes(NSDictionary::dictionary());
    auto delegate = std::make_shared<RecordingDelegate>(std::set<std::string>{"url"});
    made.label->setDelegate(delegate);
    auto before = made.label->attributedText();
    made.label->touchesBegan(touchAt(kOnLink), nullptr);
    // Compares the objects themselves, not their content: without an active style the label does
    // not even replace its text with an equal one.
    EXPECT_EQ(made.label->attributedText(), before) << "nothing changes on screen";
    made.label->touchesEnded(touchAt(kOnLink), nullptr);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"url"});
}

TEST(DKAttributedLabelTouches, TheDelegateIsHeldWeakly) {
    auto made = linkedLabel();
    auto delegate = std::make_shared<RecordingDelegate>(std::set<std::string>{"url"});
    made.label->setDelegate(delegate);
    EXPECT_EQ(made.label->delegate(), delegate);
    // Made before the reset, to see whether the label holds a strong reference. The test's pointer
    // is the only other owner, so the object must be gone once that is dropped.
    std::weak_ptr<RecordingDelegate> watch = delegate;
    delegate.reset();
    EXPECT_TRUE(watch.expired()) << "the label does not keep its delegate";
    EXPECT_FALSE(made.label->delegate());
    made.label->touchesBegan(touchAt(kOnLink), nullptr);
    made.label->touchesEnded(touchAt(kOnLink), nullptr);  // no delegate: nothing to tell
    // The touch still runs its full course without a delegate, and the active style is taken off
    // at the end.
    EXPECT_FALSE(showsActive(*made.label));
}

TEST(DKAttributedLabelTouches, OnlyWebLinksOfDetectedTextReachTheURLOperation) {
    // The null text leaves the label empty, so the detector types can be set before the first text
    // arrives and is searched.
    auto made = labelInParent(CGRectMake(0, 0, 400, 20), nullptr);
    made.label->setDataDetectorTypes(DKDataDetectorTypeLink | DKDataDetectorTypePhoneNumber);
    made.label->setText("www.example.com");
    auto delegate = std::make_shared<RecordingDelegate>(std::set<std::string>{"url"});
    made.label->setDelegate(delegate);
    made.label->touchesBegan(touchAt(kOnLink), nullptr);
    made.label->touchesEnded(touchAt(kOnLink), nullptr);
    ASSERT_EQ(delegate->calls, std::vector<std::string>{"url"});
    // The test passes no URL of its own, so this one comes from the detected text.
    ASSERT_TRUE(delegate->url);

    // Replaces the web link with a phone link while the delegate stays set. The count proves that
    // a link was found, so the missing call below is not due to failed detection.
    made.label->setText("+1 555 010 0199");
    ASSERT_EQ(made.label->links()->count(), 1u);
    made.label->touchesBegan(touchAt(kOnLink), nullptr);
    made.label->touchesEnded(touchAt(kOnLink), nullptr);
    // The single entry is the one from the web link. The delegate accepts neither "phone" nor
    // "result", so the fallback finds nothing either.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"url"}) << "a phone number finds no operation";
}

}  // namespace label_touch_tests
