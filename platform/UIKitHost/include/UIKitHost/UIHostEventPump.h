// The desktop toolkit's event pump: GTK 3's events, and everything else
// attached to GLib's default main context, dispatched by the main run loop
// (Foundation/NSRunLoopEventPump.h). Each pass of the main run loop runs one
// cycle of the context (prepare, query, poll without waiting, check, dispatch);
// the loop's idle wait is the context's poll, for as long as the run loop's
// next deadline allows, and a wake-up of the run loop ends the poll through
// g_main_context_wakeup. Nothing polls on a timer, and only the main thread
// touches GTK: the pump owns the context for the main thread.
#pragma once

#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSRunLoopEventPump.h"

class UIHostEventPump final : public NSRunLoopEventPump {
    struct Private {};

public:
    // Initialises GTK (once per process) and installs its pump on the main run
    // loop, unless it is installed already, and answers it. nil, with an error,
    // when GTK cannot open a display. Called on the main thread; elsewhere it
    // raises NSInternalInconsistencyException.
    [[nodiscard]] static std::shared_ptr<UIHostEventPump> installOnMainRunLoop(std::shared_ptr<NSError>* error);

    bool dispatchPending() override;
    void waitUntil(NSTimeInterval deadline) override;
    void wakeUp() override;

    explicit UIHostEventPump(Private);
    ~UIHostEventPump() override;
    UIHostEventPump(const UIHostEventPump&) = delete;
    UIHostEventPump& operator=(const UIHostEventPump&) = delete;

private:
    struct Core;
    const std::unique_ptr<Core> core_;
};
