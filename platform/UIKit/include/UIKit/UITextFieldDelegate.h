// What a text field asks and tells the object that follows its editing. Held weakly.
#pragma once

#include <memory>

#include "Foundation/NSRange.h"

class NSString;
class UITextField;

// What a text field asks and tells its delegate (held weakly). The answers
// default to yes and the notices to nothing, as for a delegate that does not
// implement them.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField& /*textField*/) { return true; }
    virtual void textFieldDidBeginEditing(UITextField& /*textField*/) {}
    virtual bool textFieldShouldEndEditing(UITextField& /*textField*/) { return true; }
    virtual void textFieldDidEndEditing(UITextField& /*textField*/) {}
    // range in UTF-16 units of the current text; string empty for a deletion.
    virtual bool textFieldShouldChangeCharacters(UITextField& /*textField*/, NSRange /*range*/,
                                                 const std::shared_ptr<NSString>& /*string*/) {
        return true;
    }
    virtual bool textFieldShouldClear(UITextField& /*textField*/) { return true; }
    virtual bool textFieldShouldReturn(UITextField& /*textField*/) { return true; }
};
