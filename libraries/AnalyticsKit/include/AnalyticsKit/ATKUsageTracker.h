// Records which public operations of the tracker the app called. Every
// recorded call appends its one-character code to one process-wide sequence,
// which each hit carries as "&_u"; the codes are also kept per object.
#pragma once

#include <memory>
#include <string_view>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class ATKUsageTracker : public NSObject {
public:
    ATKUsageTracker() = default;
    ~ATKUsageTracker() override;

    // Records the selector (its name, "setOptOut:") for the class itself.
    static void trackAction(std::string_view selector);
    // Records the selector for target (by identity); selectors without a code record nothing.
    static void trackTarget(const void* target, std::string_view selector);
    // "." followed by the sequence when it is not empty, else the empty text;
    // a new empty sequence starts.
    static std::shared_ptr<NSString> getUsageSequence();
    // The codes recorded for target, plus those of the class itself when target
    // is another object, sorted and joined; both sets are cleared.
    static std::shared_ptr<NSString> getUsageClearingTarget(const void* target);

    // Records for this instance.
    void trackInstanceAction(std::string_view selector) { trackTarget(this, selector); }
    std::shared_ptr<NSString> getUsage() { return getUsageClearingTarget(this); }

    std::string className() const override { return "ATKUsageTracker"; }
};
