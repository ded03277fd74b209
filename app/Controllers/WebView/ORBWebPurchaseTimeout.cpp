/*
 * Times page loads with a one-shot timer: a page request restarts it, and a finished load or the
 * end of the visit stops it. The event methods stop the old timer before they decide on a new one,
 * so two never run side by side. A requested splash page sets a flag that nothing here clears, and
 * later page events then only stop the timer.
 */
#include "Controllers/WebView/ORBWebPurchaseTimeout.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURL.h"

ORBWebPurchaseTimeout::~ORBWebPurchaseTimeout() { stopTimer(); }

void ORBWebPurchaseTimeout::webViewWillOpenStartPage() {
    stopTimer();
    if (!userConfirmedCreditCardCredentials_) startTimer();
}

void ORBWebPurchaseTimeout::webViewRedirectedToPageWithURL(const std::shared_ptr<NSURL>& url) {
    stopTimer();
    if (userConfirmedCreditCardCredentials_) return;
    if (isSplashScreen(url))
        userConfirmedCreditCardCredentials_ = true;
    else
        startTimer();
}

void ORBWebPurchaseTimeout::loadedPage() { stopTimer(); }

void ORBWebPurchaseTimeout::stoppedProcess() { stopTimer(); }

void ORBWebPurchaseTimeout::stopTimer() {
    if (!timer_) return;
    auto timer = std::move(timer_);
    timer_ = nullptr;
    timer->invalidate();
}

void ORBWebPurchaseTimeout::startTimer() {
    // Written as a negation so that a duration that is not a number starts no timer either.
    if (!(duration_ > 0)) return;
    // The timer holds the watchdog weakly, so that a watchdog that goes takes
    // its timer with it; while it fires, the watchdog is held.
    std::weak_ptr<ORBWebPurchaseTimeout> weakSelf = std::static_pointer_cast<ORBWebPurchaseTimeout>(self());
    timer_ = NSTimer::timerWithTimeInterval(duration_, false, [weakSelf](const std::shared_ptr<NSTimer>& timer) {
        auto watchdog = weakSelf.lock();
        // A firing counts only for the timer still held: one that was stopped or replaced no
        // longer equals timer_ and is dropped.
        if (!watchdog || watchdog->timer_ != timer) return;
        watchdog->timer_ = nullptr;
        watchdog->timerFired();
    });
    NSRunLoop::mainRunLoop()->addTimer(timer_, NSDefaultRunLoopMode);
}

bool ORBWebPurchaseTimeout::isSplashScreen(const std::shared_ptr<NSURL>& url) {
    auto address = url ? url->absoluteString() : nullptr;
    if (!address) return false;
    for (const char* word : {"nonairsplash", "luggagesplash", "seatingsplash"})
        if (address->text().find(word) != std::string::npos) return true;
    return false;
}
