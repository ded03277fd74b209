// Crash capture: one process handler per signal, running on a 65,536-byte
// alternate stack, that hands the signal to a chain of callbacks; the last
// callbacks of the chain pass the signal on to the handlers that were installed
// before. When no callback handles the signal, the handler raises it again.
//
// The alternate stack belongs to the thread that registers a handler (the
// enabling thread, the main thread in the app): a stack overflow on another
// thread finds no stack to run the handler on and ends the process without a
// report.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <memory>

#include "Foundation/NSObject.h"

class NSError;

// The rest of the chain after a callback; null at its end.
struct crk_signal_handler_forward;

// A callback: the signal, its information and context, the callback's own context and the rest
// of the chain. True when it handled the signal.
using crk_signal_handler_callback_func = bool (*)(int signo, siginfo_t* info, ucontext_t* uap, void* context,
                                                  crk_signal_handler_forward* next);

// Calls the rest of the chain: its result, false when there is none. Async-safe.
bool CRKSignalHandlerForward(crk_signal_handler_forward* next, int signo, siginfo_t* info, ucontext_t* uap);

// The signals the crash reporter catches, in the order it registers them.
inline constexpr int CRKMonitoredSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP};
inline constexpr size_t CRKMonitoredSignalCount = sizeof CRKMonitoredSignals / sizeof CRKMonitoredSignals[0];

class CRKSignalHandler : public NSObject {
public:
    static constexpr size_t kAlternateStackSize = 65536;

    // The one handler of the process; nil when its alternate stack cannot be allocated.
    static std::shared_ptr<CRKSignalHandler> sharedHandler();

    // Installs the process handler for the signal, then puts the callback at the head of the chain.
    [[nodiscard]] bool registerHandlerForSignal(int signo, crk_signal_handler_callback_func callback, void* context,
                                                std::shared_ptr<NSError>* error);
    // Installs the process handler for the signal (once per signal) on the calling thread's
    // alternate stack, and appends a callback that passes the signal to the handler installed
    // before. Errors are code 1 with the POSIX error.
    [[nodiscard]] bool registerHandlerWithSignal(int signo, std::shared_ptr<NSError>* error);
    // Empties the chain and the record of earlier handlers; the installed handlers stay.
    static void resetHandlers();

    std::string className() const override { return "CRKSignalHandler"; }

    CRKSignalHandler();  // use sharedHandler()
    ~CRKSignalHandler() override;

private:
    stack_t stack_{};
};
