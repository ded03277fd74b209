// The script the web view injects at document start into every frame of its
// pages, and the messages it sends back through a script-message handler:
//   - a frame's document starting and its load event (the frames' load
//     reports; the page's own come from the engine),
//   - a form submission (the submit event or form.submit()) with the form's
//     target, method and encoded body, sent before the engine asks about the
//     navigation, since the engine shows no request bodies,
//   - focus entering or leaving an editable element (the keyboard).
#pragma once

#include <string>

typedef struct _JSCValue JSCValue;

namespace UIWebViewFrameScript {

// The name of the script-message handler the script posts to.
inline constexpr char kHandlerName[] = "wayminderFrame";

// The script's source.
const char* source();

struct Message {
    enum class Kind { FrameStart, FrameLoad, FormSubmission, Focus, Unknown };
    Kind kind = Kind::Unknown;
    bool topFrame = false;
    // The frame's URL; for a form, the URL it submits to.
    std::string url;
    // A form's method ("GET", "POST") and encoded body and its content type.
    std::string method;
    std::string body;
    std::string contentType;
    // Focus: whether an editable element has it now.
    bool editable = false;
};

// Reads a message the script posted; Kind::Unknown for anything else.
Message read(JSCValue* value);

}  // namespace UIWebViewFrameScript
