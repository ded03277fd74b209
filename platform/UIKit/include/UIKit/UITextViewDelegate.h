// What a text view asks and tells the object that follows its editing. Held weakly.
#pragma once

#include <memory>

#include "Foundation/NSRange.h"
#include "UIKit/UIScrollViewDelegate.h"

class NSString;
class UITextView;

// What a text view asks and tells its delegate (held weakly, as the scroll
// view's delegate: setting one sets both). Answers default to yes, notices
// to nothing.
class UITextViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(UITextView& /*textView*/) { return true; }
    virtual void textViewDidBeginEditing(UITextView& /*textView*/) {}
    virtual bool textViewShouldEndEditing(UITextView& /*textView*/) { return true; }
    virtual void textViewDidEndEditing(UITextView& /*textView*/) {}
    // range in UTF-16 units of the current text; text empty for a deletion.
    virtual bool textViewShouldChangeText(UITextView& /*textView*/, NSRange /*range*/,
                                          const std::shared_ptr<NSString>& /*text*/) {
        return true;
    }
    virtual void textViewDidChange(UITextView& /*textView*/) {}
};
