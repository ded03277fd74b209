/*
 * Holds a string or a URL, the setting of one clearing the other, and passes what is put on the
 * general pasteboard on to a hook as text. The hook is a single function shared by the process,
 * and text goes outwards through it: the getters read the stored fields and do not consult it.
 */
#include "UIKit/UIPasteboard.h"

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKitMainThread.h"

namespace {

// A static inside the function is built on first use, so it is ready whatever the order in which
// other statics are set up.
std::function<void(const std::string&)>& systemHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void handToSystem(const std::shared_ptr<NSString>& text) {
    // Null text or an unset hook makes this do nothing, so clearing the general pasteboard does
    // not tell the hook.
    if (text && systemHook()) systemHook()(text->text());
}

}  // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    UIKitCheckMainThread("UIPasteboard generalPasteboard");
    static const auto general = std::make_shared<UIPasteboard>(Private{});
    return general;
}

std::shared_ptr<NSString> UIPasteboard::string() const {
    UIKitCheckMainThread("UIPasteboard string");
    return string_;
}

void UIPasteboard::setString(const std::shared_ptr<NSString>& string) {
    UIKitCheckMainThread("UIPasteboard setString");
    // A new string is made from the text, so the pasteboard does not share the caller's object.
    string_ = string ? NSString::stringWithText(string->text()) : nullptr;
    url_ = nullptr;
    if (this == generalPasteboard().get()) handToSystem(string_);
}

std::shared_ptr<NSURL> UIPasteboard::URL() const {
    UIKitCheckMainThread("UIPasteboard URL");
    return url_;
}

void UIPasteboard::setURL(const std::shared_ptr<NSURL>& url) {
    UIKitCheckMainThread("UIPasteboard setURL");
    url_ = url;
    string_ = nullptr;
    if (url && this == generalPasteboard().get()) handToSystem(url->absoluteString());
}

void UIPasteboard::setSystemClipboardHook(std::function<void(const std::string& text)> hook) {
    UIKitCheckMainThread("UIPasteboard setSystemClipboardHook");
    // The new hook replaces the earlier one, and an empty function turns the handing over off.
    systemHook() = std::move(hook);
}
