// The standard edit actions of a responder that edits text: the edit menu
// (UIKit/UIMenuController.h), the desktop window's shortcuts and the test
// driver send them to the key window's first responder. Each action is named
// by its selector: "select:", "selectAll:", "cut:", "copy:", "paste:".
// Main thread only.
#pragma once

#include <string>

#include "Foundation/NSForward.h"

inline constexpr const char* UIEditActionSelect = "select:";
inline constexpr const char* UIEditActionSelectAll = "selectAll:";
inline constexpr const char* UIEditActionCut = "cut:";
inline constexpr const char* UIEditActionCopy = "copy:";
inline constexpr const char* UIEditActionPaste = "paste:";

class UIResponderStandardEditActions {
public:
    virtual ~UIResponderStandardEditActions() = default;

    // Whether the action can be taken now; false for a name that is none of
    // the above. sender is the edit menu when the menu asks, else nil.
    virtual bool canPerformAction(const std::string& action, const id& sender) const = 0;
    virtual void select(const id& sender) = 0;
    virtual void selectAll(const id& sender) = 0;
    virtual void cut(const id& sender) = 0;
    virtual void copy(const id& sender) = 0;
    virtual void paste(const id& sender) = 0;

    // Takes the named action when canPerformAction allows it; answers whether it did.
    bool performEditAction(const std::string& action, const id& sender);
};

// Sends the action to the key window's first responder when it takes edit
// actions and can perform this one now; answers whether it was taken.
bool UIEditActionSendToFirstResponder(const std::string& action, const id& sender);
