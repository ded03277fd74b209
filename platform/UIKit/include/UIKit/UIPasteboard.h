// The general pasteboard: one item, a string or a URL, kept in the process.
// When the desktop window runs, its host installs a hook that also hands
// what is put here to the desktop's clipboard (as text), so this library
// needs no desktop toolkit. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSURL;

class UIPasteboard : public NSObject {
    struct Private {};

public:
    explicit UIPasteboard(Private) {}
    std::string className() const override { return "UIPasteboard"; }

    static std::shared_ptr<UIPasteboard> generalPasteboard();

    // The string on the pasteboard; nil when it holds none (empty, or a URL).
    std::shared_ptr<NSString> string() const;
    // Puts a string on the pasteboard in place of what it held; nil empties it.
    void setString(const std::shared_ptr<NSString>& string);
    // The URL on the pasteboard; nil when it holds none.
    std::shared_ptr<NSURL> URL() const;
    // Puts a URL on the pasteboard in place of what it held; nil empties it.
    void setURL(const std::shared_ptr<NSURL>& url);

    // The desktop clipboard's hook: called with the text of each string or
    // URL put on the general pasteboard. An empty function removes it.
    static void setSystemClipboardHook(std::function<void(const std::string& text)> hook);

private:
    std::shared_ptr<NSString> string_;
    std::shared_ptr<NSURL> url_;
};
