// Drives the status bar's network activity indicator from the start and
// finish notifications of every URL connection operation.
//
// - The notifications arrive on whatever thread posts them (usually the
//   network thread); the count changes under the manager's lock and every
//   change is announced for key-value observation of "activityCount", on which
//   "isNetworkActivityIndicatorVisible" depends.
// - Only the main thread touches the application's indicator. Showing is
//   immediate (a perform on the main thread in the common modes); hiding waits
//   kNKNetworkActivityIndicatorInvisibilityDelay seconds on a one-shot timer of
//   the main run loop in the common modes, and any later change replaces that
//   timer, so back-to-back operations never make the indicator blink.
// - Disabled (the default), the manager counts but never touches the indicator.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSTimer;

inline constexpr double kNKNetworkActivityIndicatorInvisibilityDelay = 0.17;

class NKNetworkActivityIndicatorManager : public NSObject {
    struct Private {};

public:
    // The one manager of the process, made on first use; it observes the
    // operations' notifications from then on.
    static std::shared_ptr<NKNetworkActivityIndicatorManager> sharedManager();

    explicit NKNetworkActivityIndicatorManager(Private);
    ~NKNetworkActivityIndicatorManager() override;

    bool isEnabled() const;
    void setEnabled(bool enabled);

    int64_t activityCount() const;
    // Any value, a negative one included (it reads as no activity).
    void setActivityCount(int64_t count);
    void incrementActivityCount();
    void decrementActivityCount();

    // activityCount > 0.
    bool isNetworkActivityIndicatorVisible() const;
    // The pending hide, nil when none is pending.
    std::shared_ptr<NSTimer> activityIndicatorVisibilityTimer() const;

    id valueForKey(const std::string& key) override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;
    std::string className() const override { return "NKNetworkActivityIndicatorManager"; }

private:
    void startObserving();
    // Adds delta to the count (or stores value) under the lock, announced.
    void changeActivityCount(int64_t delta, bool relative);
    void updateNetworkActivityIndicatorVisibilityDelayed();
    // On the main thread, when enabled: the application's indicator follows
    // the count (a hide only when mayHide, which the delayed hide passes).
    void updateNetworkActivityIndicatorVisibility(bool mayHide);

    mutable std::mutex mutex_;
    bool enabled_ = false;
    int64_t activityCount_ = 0;
    std::shared_ptr<NSTimer> activityIndicatorVisibilityTimer_;
    std::vector<id> observerTokens_;
};
