// The watchdog of one web visit: a one-shot timer on the main run loop that
// measures each navigation from its request to the end of its page load. Once
// a splash page ("nonairsplash", "luggagesplash", "seatingsplash", as written)
// has been requested, the user has confirmed the payment and the watchdog
// never starts again for this visit. The timer stops when the watchdog goes.
// The base of ORBAfterSaleTimeout and ORBOrderTravelTimeout, which tell their
// listener when the timer fires. Main thread only.
#pragma once

#include <memory>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class NSTimer;
class NSURL;

class ORBWebPurchaseTimeout : public NSObject {
public:
    ~ORBWebPurchaseTimeout() override;

    NSTimeInterval duration() const { return duration_; }
    bool userConfirmedCreditCardCredentials() const { return userConfirmedCreditCardCredentials_; }
    // The running timer, or nil.
    std::shared_ptr<NSTimer> timer() const { return timer_; }

    // Stop; then start unless the payment was confirmed.
    void webViewWillOpenStartPage();
    // Stop; then, unless the payment was confirmed: a splash page confirms it
    // (no timer, for good), any other page starts the timer.
    void webViewRedirectedToPageWithURL(const std::shared_ptr<NSURL>& url);
    // Stop.
    void loadedPage();
    // Stop (the flows' stoppedAfterSaleProcess and stoppedOrderTravelProcess).
    void stoppedProcess();
    void stopTimer();
    // A new timer of `duration` on the main run loop; none for a duration of 0 or less.
    void startTimer();
    static bool isSplashScreen(const std::shared_ptr<NSURL>& url);

protected:
    explicit ORBWebPurchaseTimeout(NSTimeInterval duration) : duration_(duration) {}
    // The timer fired: tell the listener.
    virtual void timerFired() = 0;

private:
    NSTimeInterval duration_;
    bool userConfirmedCreditCardCredentials_ = false;
    std::shared_ptr<NSTimer> timer_;
};
