// Labels, touches and a recording delegate for the attributed label's tests.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DistKitScreens/DKAttributedLabel.h"
#include "DistKitScreens/DKAttributedLabelDelegate.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTextCheckingResult.h"
#include "Foundation/NSURL.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"

namespace label_support {

// A parent that notes the touches its label hands up the responder chain.
class TouchRecorder : public UIView {
public:
    // Kept in order of arrival; the tests compare the whole list, so order and repeats matter.
    std::vector<std::string> seen;
    // None of these overrides calls the base class, so the responder chain ends here.
    void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { seen.push_back("began"); }
    void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { seen.push_back("moved"); }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { seen.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { seen.push_back("cancelled"); }
};

// Implements the operations named in `implemented` and notes each call.
class RecordingDelegate : public DKAttributedLabelDelegate {
public:
    explicit RecordingDelegate(std::set<std::string> implemented) : implemented_(std::move(implemented)) {}
    // Holds accepted calls only; an operation that was tried and refused leaves no entry.
    std::vector<std::string> calls;
    std::shared_ptr<NSURL> url;
    std::shared_ptr<NSString> phoneNumber;
    std::shared_ptr<NSDate> date;
    std::shared_ptr<NSTimeZone> timeZone;
    // The value -1 means that no call with a duration was accepted.
    NSTimeInterval duration = -1;

    // The URL is stored before the name is checked, so it can be set even though the call was
    // refused. Use calls to learn whether it was accepted.
    bool attributedLabelDidSelectLinkWithURL(DKAttributedLabel&, const std::shared_ptr<NSURL>& value) override {
        url = value;
        return note("url");
    }
    bool attributedLabelDidSelectLinkWithAddress(DKAttributedLabel&, const std::shared_ptr<NSDictionary>&) override {
        return note("address");
    }
    bool attributedLabelDidSelectLinkWithPhoneNumber(DKAttributedLabel&,
                                                     const std::shared_ptr<NSString>& value) override {
        phoneNumber = value;
        return note("phone");
    }
    bool attributedLabelDidSelectLinkWithDate(DKAttributedLabel&, const std::shared_ptr<NSDate>& value) override {
        date = value;
        return note("date");
    }
    bool attributedLabelDidSelectLinkWithDate(DKAttributedLabel&, const std::shared_ptr<NSDate>& value,
                                              const std::shared_ptr<NSTimeZone>& zone,
                                              NSTimeInterval seconds) override {
        // Checked before anything is stored, so a refused call leaves date, time zone and duration
        // as they were when the label goes on to the plain date operation.
        if (!implemented_.count("date+zone")) return false;
        date = value;
        timeZone = zone;
        duration = seconds;
        return note("date+zone");
    }
    bool attributedLabelDidSelectLinkWithTextCheckingResult(DKAttributedLabel&,
                                                            const std::shared_ptr<NSTextCheckingResult>&) override {
        return note("result");
    }

private:
    // Returning false stands for an operation the delegate does not implement, which makes the
    // label try its fallback.
    bool note(const std::string& name) {
        if (!implemented_.count(name)) return false;
        calls.push_back(name);
        return true;
    }
    // The names must match those passed to note exactly; a misspelt one simply counts as not
    // implemented.
    std::set<std::string> implemented_;
};

// A label of that frame in a recording parent, with the text set.
struct LabelInParent {
    std::shared_ptr<TouchRecorder> parent;
    std::shared_ptr<DKAttributedLabel> label;
};

// With a null text the label stays without one, so a test can change settings before setting the
// first text.
inline LabelInParent labelInParent(CGRect frame, const char* text) {
    LabelInParent made{UIView::make<TouchRecorder>(CGRectMake(0, 0, 400, 400)), UIView::make<DKAttributedLabel>(frame)};
    made.parent->addSubview(made.label);
    if (text) made.label->setText(text);
    return made;
}

// The point is a location in the window. It equals the point in the label only because the tests
// place label and parent at 0, 0; with another origin the offset must be added.
inline UITouchSet touchAt(CGPoint point) {
    auto touch = std::make_shared<UITouch>();
    touch->resetLocationInWindow(point);
    return {touch};
}

}  // namespace label_support
