#include "UIKitHost/UIHostEventPump.h"

#include <gtk/gtk.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <vector>

#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"
#include "UIKitHost/UIHostError.h"

namespace {

// The process's pump: GTK, once initialised, stays so for the process.
std::shared_ptr<UIHostEventPump>& installedHostPump() {
    static auto* pump = new std::shared_ptr<UIHostEventPump>;
    return *pump;
}

// Poll timeouts are milliseconds in an int; longer waits end early and wait again.
constexpr gint kLongestPollMilliseconds = INT_MAX / 2;

}  // namespace

struct UIHostEventPump::Core {
    GMainContext* context = g_main_context_default();
    std::vector<GPollFD> fds = std::vector<GPollFD>(16);
    // Set by wakeUp: a wake-up that comes before the poll ends the next wait at
    // once (g_main_context_wakeup promises the same; this does not depend on it).
    std::atomic<bool> woken{false};

    // One cycle of the context: prepare, query, poll for up to `limitMilliseconds`
    // (-1: no limit; the sources' own timeouts shorten it), check and, when asked
    // and a source is ready, dispatch. Answers whether a source was ready.
    bool cycle(gint limitMilliseconds, bool dispatch) {
        gint maxPriority = G_PRIORITY_DEFAULT;
        g_main_context_prepare(context, &maxPriority);
        gint timeout = -1;
        gint count = 0;
        for (;;) {
            count = g_main_context_query(context, maxPriority, &timeout, fds.data(), static_cast<gint>(fds.size()));
            if (count <= static_cast<gint>(fds.size())) break;
            fds.resize(static_cast<std::size_t>(count));
        }
        if (limitMilliseconds >= 0 && (timeout < 0 || timeout > limitMilliseconds)) timeout = limitMilliseconds;
        GPollFunc poll = g_main_context_get_poll_func(context);
        (void)poll(fds.data(), static_cast<guint>(count), timeout);  // readiness is read by check, errors too
        const bool ready = g_main_context_check(context, maxPriority, fds.data(), count);
        if (ready && dispatch) g_main_context_dispatch(context);
        return ready;
    }
};

UIHostEventPump::UIHostEventPump(Private) : core_(std::make_unique<Core>()) {
    // The main thread owns the default context for good: nobody else iterates it.
    if (!g_main_context_acquire(core_->context)) {
        NSException::raise(NSInternalInconsistencyException,
                           "UIHostEventPump: GLib's default main context belongs to another thread");
    }
}

UIHostEventPump::~UIHostEventPump() { g_main_context_release(core_->context); }

std::shared_ptr<UIHostEventPump> UIHostEventPump::installOnMainRunLoop(std::shared_ptr<NSError>* error) {
    if (!NSThread::isMainThread()) {
        NSException::raise(NSInternalInconsistencyException,
                           "+[UIHostEventPump installOnMainRunLoop]: GTK is used on the main thread only");
    }
    auto& pump = installedHostPump();
    if (!pump) {
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            NSSetError(error, NSError::errorWithDescription(UIHostErrorDomain, UIHostErrorNoDisplay,
                                                            std::string("GTK cannot open a display (DISPLAY=") +
                                                                (display ? display : "unset") + ")"));
            return nullptr;
        }
        pump = std::make_shared<UIHostEventPump>(Private{});
    }
    auto runLoop = NSRunLoop::mainRunLoop();
    if (runLoop->eventPump() != pump) runLoop->setEventPump(pump);
    return pump;
}

bool UIHostEventPump::dispatchPending() { return core_->cycle(0, true); }

void UIHostEventPump::waitUntil(NSTimeInterval deadline) {
    if (core_->woken.exchange(false)) return;
    gint limit = -1;
    if (std::isfinite(deadline)) {
        // Rounded up, so that the wait does not end just before the deadline and wait again.
        const double milliseconds = std::ceil((deadline - NSRunLoopClock::now()) * 1000.0);
        limit = milliseconds <= 0                          ? 0
                : milliseconds >= kLongestPollMilliseconds ? kLongestPollMilliseconds
                                                           : static_cast<gint>(milliseconds);
    }
    (void)core_->cycle(limit, false);  // the next pass dispatches what is ready
    core_->woken.store(false);
}

void UIHostEventPump::wakeUp() {
    core_->woken.store(true);
    g_main_context_wakeup(core_->context);
}
