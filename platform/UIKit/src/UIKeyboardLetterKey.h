// A letter key of the drawn keyboard (UIKeyboard.h).
//
// A tap types the key's title as drawn, through UIApplication::typeText. A
// key with alternates (accented and related letters), held still on the key
// for half a second on the run loop's clock, shows them in a callout above
// it, in capitals when the key shows a capital. Sliding the finger off the
// key chooses the alternate whose column holds it (the row's ends beyond
// them); back on the key, the key itself. Lifting the finger types the choice
// as one composed character, or the key's own letter when nothing was chosen.
// A callout closed by UIKeyboardDismissCallout (a second finger, the keyboard
// going away or changing its keys) types nothing. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKeyboardButton.h"

class NSTimer;
class UILabel;
class UITouch;

// How long a finger holds a key before its callout opens.
inline constexpr double UIKeyboardAlternatesHoldSeconds = 0.5;

// The alternates of a lower-case ASCII letter, in capitals or not, in the
// callout's order; empty for a letter without any.
std::vector<std::string> UIKeyboardAlternatesOf(char letter, bool capitals);

class UIKeyboardLetterKey : public UIKeyboardButton {
public:
    ~UIKeyboardLetterKey() override;
    std::string className() const override { return "UIKeyboardLetterKey"; }

    // The key's letter (lower-case ASCII) and whether it shows as a capital:
    // sets the title and the alternates.
    void setLetter(char letter, bool capital);
    // The key's letter, lower-case.
    char letter() const { return letter_; }

    // The open callout (the key's window holds it, above the key), nil when
    // none is open; its labels are the alternates, left to right.
    std::shared_ptr<UIView> callout() const { return callout_; }
    // The finger the key follows; nil when none.
    std::shared_ptr<UITouch> trackedTouch() const { return touch_.lock(); }
    // Closes the callout; the finger then types nothing when it lifts.
    void dismissCallout();

    bool beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
    bool continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                   const std::shared_ptr<UIEvent>& event) override;
    void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;
    void cancelTrackingWithEvent(const std::shared_ptr<UIEvent>& event) override;

private:
    void held();
    void openCallout();
    void choose(const UITouch& touch);
    void closeCallout();
    void stopHold();

    char letter_ = 'a';
    std::string title_;
    std::vector<std::string> alternates_;
    std::shared_ptr<NSTimer> holdTimer_;
    std::weak_ptr<UITouch> touch_;
    std::shared_ptr<UIView> callout_;
    std::vector<std::shared_ptr<UILabel>> cells_;
    // The chosen alternate; -1 for the key itself.
    int chosen_ = -1;
    // The callout was dismissed: the lift types nothing.
    bool spent_ = false;
};
