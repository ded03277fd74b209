/*
 * Turns one finger's path over a letter key into at most one typed string. Touch-down arms a
 * timer; if it fires with the finger still on the key, a row of alternates opens, moves then
 * change the choice, and the lift types it. A dismissal in between marks the touch as spent, so
 * its lift is swallowed. One file-wide weak pointer names the key whose row is open; opening
 * another key's row closes it, and the free functions at the end reach the key through it.
 */
#include "UIKeyboardLetterKey.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CALayer.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"

namespace {

// The callout: a row of cells with a margin around it, a little above the key.
constexpr CGFloat kCalloutCellWidth = 30;
constexpr CGFloat kCalloutCellHeight = 42;
constexpr CGFloat kCalloutMargin = 4;
constexpr CGFloat kCalloutGap = 4;
// Kept off the screen's edges.
constexpr CGFloat kCalloutEdge = 2;

struct LetterAlternates {
    char letter;
    const char* lower;
    const char* upper;
};

// "ß" has no capital of one letter: it shows as it is on the capitals.
constexpr LetterAlternates kAlternates[] = {
    {'a', "à á â ä æ ã å ā", "À Á Â Ä Æ Ã Å Ā"},
    {'c', "ç ć č", "Ç Ć Č"},
    {'e', "è é ê ë", "È É Ê Ë"},
    {'i', "ì í î ï", "Ì Í Î Ï"},
    {'n', "ñ ń", "Ñ Ń"},
    {'o', "ò ó ô ö õ ø ō", "Ò Ó Ô Ö Õ Ø Ō"},
    {'s', "ß ś š", "ß Ś Š"},
    {'u', "ù ú û ü", "Ù Ú Û Ü"},
    {'y', "ÿ ý", "Ÿ Ý"},
    {'z', "ž ź ż", "Ž Ź Ż"},
};

// The key whose callout is open.
std::weak_ptr<UIKeyboardLetterKey>& openKey() {
    // Weak, so a key destroyed with its callout open simply reads as nil here.
    static std::weak_ptr<UIKeyboardLetterKey> key;
    return key;
}

void typeLetter(const std::string& text) {
    if (const auto application = UIApplication::sharedApplication()) application->typeText(NSStr(text));
}

}  // namespace

// Splits the matching row at its blanks: 'c' with capitals gives "Ç", "Ć" and "Č". Only lower-case
// letters match, so 'C' gives an empty list.
std::vector<std::string> UIKeyboardAlternatesOf(char letter, bool capitals) {
    std::vector<std::string> alternates;
    for (const auto& entry : kAlternates) {
        if (entry.letter != letter) continue;
        std::istringstream words(capitals ? entry.upper : entry.lower);
        for (std::string word; words >> word;) alternates.push_back(word);
    }
    return alternates;
}

UIKeyboardLetterKey::~UIKeyboardLetterKey() {
    // The run loop holds a scheduled timer itself, so letting go of the pointer would not stop it.
    if (holdTimer_) holdTimer_->invalidate();
}

// Expects no open callout: cells_ and chosen_ refer to the alternates_ that are replaced here.
void UIKeyboardLetterKey::setLetter(char letter, bool capital) {
    letter_ = letter;
    // The cast to unsigned char matters because toupper is undefined for negative char values.
    title_ = std::string(1, capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter))) : letter);
    alternates_ = UIKeyboardAlternatesOf(letter, capital);
    setTitle(title_, UIControlStateNormal);
}

bool UIKeyboardLetterKey::beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                                 const std::shared_ptr<UIEvent>& event) {
    UIKeyboardButton::beginTrackingWithTouch(touch, event);
    // A timer left from an earlier touch would otherwise open the callout too soon for this one.
    stopHold();
    touch_ = touch;
    chosen_ = -1;
    spent_ = false;
    // A letter without alternates, such as 'b', gets no timer and so can only be tapped.
    if (alternates_.empty()) return true;
    // The timer's block holds the key weakly, so a pending hold does not keep a removed key alive.
    const std::weak_ptr<UIKeyboardLetterKey> weakSelf = std::static_pointer_cast<UIKeyboardLetterKey>(selfView());
    holdTimer_ = NSTimer::timerWithTimeInterval(UIKeyboardAlternatesHoldSeconds, false, [weakSelf](const auto&) {
        if (const auto self = weakSelf.lock()) self->held();
    });
    // The common modes let the hold elapse while the run loop is in its tracking mode too.
    NSRunLoop::mainRunLoop()->addTimer(holdTimer_, NSRunLoopCommonModes);
    return true;
}

bool UIKeyboardLetterKey::continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                                    const std::shared_ptr<UIEvent>&) {
    if (callout_ && touch) choose(*touch);
    return true;
}

void UIKeyboardLetterKey::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>&) {
    stopHold();
    touch_.reset();
    if (spent_) {
        spent_ = false;
        return;
    }
    if (callout_) {
        // The lift may be at another point than the last move, so the choice is brought up to date
        // first.
        if (touch) choose(*touch);
        // Copied out before the callout closes, because closeCallout sets chosen_ back to -1.
        const std::string text = chosen_ < 0 ? title_ : alternates_[static_cast<std::size_t>(chosen_)];
        // Closed before typing: the text's change may lay the keys out anew.
        closeCallout();
        typeLetter(text);
        return;
    }
    // Without a callout, a finger that slid off the key before lifting types nothing.
    if (isTouchInside()) typeLetter(title_);
}

void UIKeyboardLetterKey::cancelTrackingWithEvent(const std::shared_ptr<UIEvent>&) {
    stopHold();
    touch_.reset();
    spent_ = false;
    closeCallout();
}

void UIKeyboardLetterKey::dismissCallout() {
    // With no callout open, spent_ stays false, so a plain tap in progress still types its letter.
    if (!callout_) return;
    closeCallout();
    spent_ = true;
}

void UIKeyboardLetterKey::held() {
    holdTimer_.reset();
    const auto touch = touch_.lock();
    // Only a finger still on the key opens the callout, and only in a window.
    if (!touch || !isTracking() || !window() || !superview()) return;
    if (!CGRectContainsPoint(bounds(), touch->locationInView(this))) return;
    openCallout();
}

void UIKeyboardLetterKey::openCallout() {
    // The other key's finger is marked spent by this, so its later lift types nothing.
    if (const auto other = openKey().lock(); other && other.get() != this) other->dismissCallout();
    const auto panel = superview();
    const CGRect key = frame();
    const CGFloat panelWidth = panel->bounds().size.width;
    // Four alternates, as for 'e', give a width of 4 * 30 + 2 * 4 = 128 and a height of 42 + 2 * 4
    // = 50.
    const CGFloat width = static_cast<CGFloat>(alternates_.size()) * kCalloutCellWidth + 2 * kCalloutMargin;
    const CGFloat height = kCalloutCellHeight + 2 * kCalloutMargin;
    // From the key's left edge rightwards; where that would leave the screen,
    // leftwards from its right edge.
    CGFloat x = key.origin.x - kCalloutMargin;
    // For example, a 128-point row over a key from x 290 to 316 in a 320-point panel would start
    // at 286 and end at 414, past 318. It flips to 316 + 4 - 128 = 192, and the clamp below then
    // moves it to 190.
    if (x + width > panelWidth - kCalloutEdge) x = CGRectGetMaxX(key) + kCalloutMargin - width;
    // The left limit is applied last, so a row wider than the panel starts at 2 and overflows on
    // the right.
    x = std::max(kCalloutEdge, std::min(x, panelWidth - kCalloutEdge - width));
    callout_ = UIView::make(CGRectMake(x, key.origin.y - kCalloutGap - height, width, height));
    callout_->setBackgroundColor(UIColor::whiteColor());
    callout_->layer()->setCornerRadius(6);
    callout_->layer()->setBorderWidth(0.5);
    callout_->layer()->setBorderColor(UIColor::colorWithWhite(0.55, 1)->CGColor());
    // The callout takes no touches itself; the key goes on tracking the finger and works out the
    // cell in choose.
    callout_->setUserInteractionEnabled(false);
    cells_.clear();
    for (std::size_t i = 0; i < alternates_.size(); ++i) {
        auto cell = UIView::make<UILabel>(CGRectMake(kCalloutMargin + static_cast<CGFloat>(i) * kCalloutCellWidth,
                                                     kCalloutMargin, kCalloutCellWidth, kCalloutCellHeight));
        cell->setText(alternates_[i]);
        cell->setFont(UIFont::systemFontOfSize(20));
        cell->setTextAlignment(NSTextAlignmentCenter);
        cell->setTextColor(UIColor::blackColor());
        cell->setBackgroundColor(UIColor::clearColor());
        cell->layer()->setCornerRadius(4);
        callout_->addSubview(cell);
        cells_.push_back(std::move(cell));
    }
    panel->addSubview(callout_);
    openKey() = std::static_pointer_cast<UIKeyboardLetterKey>(selfView());
    chosen_ = -1;
}

// Needs an open callout and at least one alternate, as clamp requires a range that is not empty.
// Only x counts once the finger is off the key: at x 70 in the callout, (70 - 4) / 30 = 2.2 gives
// index 2, the third cell. At x 1, floor gives -1, which clamps to the first.
void UIKeyboardLetterKey::choose(const UITouch& touch) {
    int chosen = -1;
    if (!CGRectContainsPoint(bounds(), touch.locationInView(this))) {
        const CGFloat x = touch.locationInView(callout_.get()).x - kCalloutMargin;
        const int last = static_cast<int>(alternates_.size()) - 1;
        chosen = std::clamp(static_cast<int>(std::floor(x / kCalloutCellWidth)), 0, last);
    }
    if (chosen == chosen_) return;
    chosen_ = chosen;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const bool on = static_cast<int>(i) == chosen_;
        cells_[i]->setBackgroundColor(on ? UIColor::colorWithRed(0, 0.48, 1, 1) : UIColor::clearColor());
        cells_[i]->setTextColor(on ? UIColor::whiteColor() : UIColor::blackColor());
    }
}

void UIKeyboardLetterKey::closeCallout() {
    if (!callout_) return;
    callout_->removeFromSuperview();
    callout_.reset();
    cells_.clear();
    chosen_ = -1;
    // Clears the shared pointer only if it names this key, so another key's open callout stays
    // registered.
    if (openKey().lock().get() == this) openKey().reset();
}

void UIKeyboardLetterKey::stopHold() {
    if (!holdTimer_) return;
    holdTimer_->invalidate();
    holdTimer_.reset();
}

std::shared_ptr<UIView> UIKeyboardCallout() {
    const auto key = openKey().lock();
    return key ? key->callout() : nullptr;
}

void UIKeyboardDismissCallout() {
    if (const auto key = openKey().lock()) key->dismissCallout();
}

void UIKeyboardTouchesWillBegin(const UIEvent& event) {
    const auto key = openKey().lock();
    if (!key) return;
    const auto held = key->trackedTouch();
    for (const auto& touch : event.allTouches()) {
        // The holding finger is left out, since the event's touches may include it; one other new
        // finger is enough.
        if (touch->phase() == UITouchPhase::Began && touch != held) {
            key->dismissCallout();
            return;
        }
    }
}
