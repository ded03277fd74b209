// What a responder that takes typing implements: the keyboard (the desktop
// keyboard in a window, the test driver's type and key) sends the first
// responder of the key window its text and deletions through it.
#pragma once

#include <memory>

#include "Foundation/NSForward.h"

class UIKeyInput {
public:
    virtual ~UIKeyInput() = default;
    // Whether there is text to delete.
    virtual bool hasText() const = 0;
    // Typed text; the return key types "\n".
    virtual void insertText(const std::shared_ptr<NSString>& text) = 0;
    // The delete key.
    virtual void deleteBackward() = 0;
};
