// What the tag hit store and dispatcher share: the worker thread "TKThread",
// the location of the store file and the User-Agent of tag hits.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"

class TKDispatchUtil {
public:
    TKDispatchUtil() = delete;

    // "TKThread", made and started at the first call; it lives on its run loop
    // for the rest of the process and runs posted work one item at a time, in order.
    static std::shared_ptr<NSThread> thread();
    // On "TKThread" the block runs at once, whatever wait says; elsewhere it is
    // posted, and wait makes the caller block until it has run.
    static void background(std::function<void()> block, bool wait);

    // The file in the Library folder; nil when there is none.
    static std::shared_ptr<NSString> databaseFullPath(const std::string& name);
    static std::shared_ptr<NSURL> databaseFullURL(const std::string& name);

    // "TagKit/3.07 (<model>; U; CPU <system> <version> like Mac OS X; <language>-<country>)"
    // of the current device and locale (the analytics User-Agent's format and
    // facts, ATKHitUtil), built anew for each request; without a country the
    // language stands alone.
    static std::shared_ptr<NSString> userAgentString();
};
