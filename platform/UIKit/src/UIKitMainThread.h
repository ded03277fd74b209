// The UI kit belongs to the main thread: every entry point of a view, a window,
// a responder, a control or the application checks it first. Images
// (UIImage, UIImagePNGRepresentation) are exempt.
#pragma once

#include <string>

#include "Foundation/NSException.h"
#include "Foundation/NSThread.h"

// Raises NSInternalInconsistencyException, naming `what` (a class and method,
// "UIView addSubview"), unless called on the main thread.
inline void UIKitCheckMainThread(const char* what) {
    if (!NSThread::isMainThread()) {
        NSException::raise(NSInternalInconsistencyException, std::string(what) + " called off the main thread");
    }
}
