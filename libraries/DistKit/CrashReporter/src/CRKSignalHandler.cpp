#include "CrashReporter/CRKSignalHandler.h"

#include <errno.h>
#include <sys/mman.h>

#include <cstring>
#include <mutex>

#include "CrashReporter/CRKAsyncList.h"
#include "CrashReporter/CRKSystemInfo.h"

struct crk_signal_user_callback {
    crk_signal_handler_callback_func callback;
    void* context;
};

struct crk_signal_handler_action {
    int signo;
    struct sigaction action;
};

struct crk_signal_handler_forward {
    crk::async::async_list<crk_signal_user_callback>::node* node;
};

namespace {

// The shared context: lists that the process handler reads without locks. They live as long as
// the process (a signal may come during exit), so they are never destroyed.
struct SharedContext {
    crk::async::async_list<crk_signal_user_callback> callbacks;
    crk::async::async_list<crk_signal_handler_action> previous;
    std::mutex registration;
};
SharedContext& shared() {
    static auto* context = new SharedContext;
    return *context;
}

bool run_chain(crk::async::async_list<crk_signal_user_callback>::node* node, int signo, siginfo_t* info,
               ucontext_t* uap) {
    if (!node) return false;
    crk_signal_handler_forward next{node->next()};
    const crk_signal_user_callback entry = node->value();
    return entry.callback(signo, info, uap, entry.context, next.node ? &next : nullptr);
}

void process_handler(int signo, siginfo_t* info, void* uap) {
    auto& callbacks = shared().callbacks;
    callbacks.set_reading(true);
    const bool handled = run_chain(callbacks.head(), signo, info, static_cast<ucontext_t*>(uap));
    callbacks.set_reading(false);
    // Nobody handled it: raised again, the signal meets the default action the crash reporter put
    // back, and the process ends by it.
    if (!handled) raise(signo);
}

// The tail of the chain: the rest of the chain first, then the handler installed before.
bool previous_action_callback(int signo, siginfo_t* info, ucontext_t* uap, void*, crk_signal_handler_forward* next) {
    if (CRKSignalHandlerForward(next, signo, info, uap)) return true;
    auto& previous = shared().previous;
    previous.set_reading(true);
    bool found = false;
    struct sigaction action {};
    for (auto* node = previous.head(); node; node = node->next()) {
        if (node->value().signo != signo) continue;
        action = node->value().action;
        found = true;
        break;
    }
    previous.set_reading(false);
    if (!found) return false;
    if (action.sa_flags & SA_SIGINFO) {
        action.sa_sigaction(signo, info, uap);
        return true;
    }
    if (action.sa_handler == SIG_IGN) return true;
    if (action.sa_handler == SIG_DFL) return false;
    action.sa_handler(signo);
    return true;
}

}  // namespace

bool CRKSignalHandlerForward(crk_signal_handler_forward* next, int signo, siginfo_t* info, ucontext_t* uap) {
    if (!next) return false;
    return run_chain(next->node, signo, info, uap);
}

CRKSignalHandler::CRKSignalHandler() {
    void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_.ss_sp = memory;
    stack_.ss_size = kAlternateStackSize;
    stack_.ss_flags = 0;
}

CRKSignalHandler::~CRKSignalHandler() {
    if (stack_.ss_sp) munmap(stack_.ss_sp, stack_.ss_size);
}

std::shared_ptr<CRKSignalHandler> CRKSignalHandler::sharedHandler() {
    // Made once and kept for the life of the process: its stack may be in use at exit.
    static auto* handler = [] {
        auto made = std::make_shared<CRKSignalHandler>();
        return made->stack_.ss_sp ? new std::shared_ptr<CRKSignalHandler>(made)
                                  : new std::shared_ptr<CRKSignalHandler>();
    }();
    return *handler;
}

bool CRKSignalHandler::registerHandlerForSignal(int signo, crk_signal_handler_callback_func callback, void* context,
                                                std::shared_ptr<NSError>* error) {
    if (!registerHandlerWithSignal(signo, error)) return false;
    shared().callbacks.nasync_prepend({callback, context});
    return true;
}

bool CRKSignalHandler::registerHandlerWithSignal(int signo, std::shared_ptr<NSError>* error) {
    auto& context = shared();
    std::lock_guard<std::mutex> lock(context.registration);
    if (sigaltstack(&stack_, nullptr) != 0) {
        crk_populate_posix_error(error, errno, "Could not initialize alternative signal stack");
        return false;
    }
    // Every registration adds a tail callback, so that the chain passes on to earlier handlers.
    context.callbacks.nasync_append({previous_action_callback, nullptr});

    context.previous.set_reading(true);
    bool installed = false;
    for (auto* node = context.previous.head(); node; node = node->next())
        if (node->value().signo == signo) installed = true;
    context.previous.set_reading(false);
    if (installed) return true;

    struct sigaction action {};
    action.sa_sigaction = process_handler;
    action.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    crk_signal_handler_action previous{};
    previous.signo = signo;
    if (sigaction(signo, &action, &previous.action) != 0) {
        crk_populate_posix_error(error, errno, "Failed to register signal handler");
        return false;
    }
    context.previous.nasync_append(previous);
    return true;
}

void CRKSignalHandler::resetHandlers() {
    auto& context = shared();
    std::lock_guard<std::mutex> lock(context.registration);
    while (auto* node = context.callbacks.head()) context.callbacks.nasync_remove_node(node);
    while (auto* node = context.previous.head()) context.previous.nasync_remove_node(node);
}
