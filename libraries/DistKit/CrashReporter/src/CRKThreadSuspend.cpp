// Parking threads. Each slot of a fixed table holds one 64-bit word, the thread id
// in the high half and the slot's state in the low half, so that the suspender and
// the parked thread hand the slot over with compare-and-swap on both at once:
//
//   free -> requested (suspender) -> saving -> parked (the thread's handler)
//        -> released (resumer) -> free (the handler, leaving)
//   requested -> free (a suspender whose deadline passed)
//
// Waits are futex waits on the state half.
#include "CrashReporter/CRKThreadSuspend.h"

#include <errno.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "CRKInternal.h"
#include "CRKThreadSuspendInternal.h"

namespace {

constexpr int kSignalOffset = 4;
constexpr unsigned kSlots = 256;
constexpr long kDeadlineNanoseconds = 2'000'000'000;

enum : uint32_t { kFree = 0, kRequested = 1, kSaving = 2, kParked = 3, kReleased = 4 };

struct Slot {
    std::atomic<uint64_t> word{0};
    crk_async_thread_state state;
};
Slot slots[kSlots];

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the futex waits on the low half of the slot word");

constexpr uint64_t make_word(pid_t tid, uint32_t state) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(tid)) << 32) | state;
}
uint32_t state_of(uint64_t word) { return static_cast<uint32_t>(word); }
pid_t tid_of(uint64_t word) { return static_cast<pid_t>(word >> 32); }

uint32_t* futex_word(Slot& slot) { return reinterpret_cast<uint32_t*>(&slot.word); }

void futex_wait(Slot& slot, uint32_t expected, const timespec* timeout) {
    syscall(SYS_futex, futex_word(slot), FUTEX_WAIT, expected, timeout, nullptr, 0);
}
void futex_wake(Slot& slot) { syscall(SYS_futex, futex_word(slot), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0); }

timespec now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}
// Nanoseconds from a to b.
long long between(const timespec& a, const timespec& b) {
    return (b.tv_sec - a.tv_sec) * 1'000'000'000LL + (b.tv_nsec - a.tv_nsec);
}

Slot* find(pid_t tid) {
    for (auto& slot : slots)
        if (tid_of(slot.word.load()) == tid && state_of(slot.word.load()) != kFree) return &slot;
    return nullptr;
}

void park_handler(int, siginfo_t*, void* context) {
    int saved_errno = errno;
    pid_t self = pl_mach_thread_self();
    for (auto& slot : slots) {
        uint64_t expected = make_word(self, kRequested);
        if (!slot.word.compare_exchange_strong(expected, make_word(self, kSaving))) continue;
        crk_async_thread_state_mcontext_init(&slot.state, static_cast<const ucontext_t*>(context));
        slot.word.store(make_word(self, kParked));
        futex_wake(slot);
        while (state_of(slot.word.load()) == kParked) futex_wait(slot, kParked, nullptr);
        slot.word.store(make_word(0, kFree));
        futex_wake(slot);
        break;
    }
    errno = saved_errno;
}

}  // namespace

crk_error_t crk_nasync_park_install() {
    int signal_number = SIGRTMIN + kSignalOffset;
    if (signal_number > SIGRTMAX) return CRK_ENOTSUP;
    struct sigaction action {};
    action.sa_sigaction = park_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal_number, &action, nullptr) != 0) return CRK_EINTERNAL;
    crk_shared.park_signal = signal_number;
    return CRK_ESUCCESS;
}

int crk_async_thread_park_signal() { return crk_shared.park_signal; }

crk_error_t crk_async_thread_suspend(pid_t thread) {
    if (crk_shared.park_signal == 0) crk_async_fatal("used before crk_nasync_load_shared_state()");
    if (thread <= 0 || thread == pl_mach_thread_self() || find(thread)) return CRK_EINVAL;
    Slot* claimed = nullptr;
    for (auto& slot : slots) {
        uint64_t expected = make_word(0, kFree);
        if (slot.word.compare_exchange_strong(expected, make_word(thread, kRequested))) {
            claimed = &slot;
            break;
        }
    }
    if (!claimed) return CRK_EINTERNAL;
    if (syscall(SYS_tgkill, getpid(), thread, crk_shared.park_signal) != 0) {
        claimed->word.store(make_word(0, kFree));
        return CRK_EINTERNAL;
    }
    const timespec start = now();
    for (;;) {
        uint32_t state = state_of(claimed->word.load());
        if (state == kParked) return CRK_ESUCCESS;
        long long waited = between(start, now());
        if (state == kRequested && waited >= kDeadlineNanoseconds) {
            uint64_t expected = make_word(thread, kRequested);
            // The thread did not take the slot in time; if it takes it now, it is parked.
            if (claimed->word.compare_exchange_strong(expected, make_word(0, kFree))) return CRK_EINTERNAL;
            continue;
        }
        long long left = kDeadlineNanoseconds - waited;
        timespec timeout{0, 1'000'000};
        if (state == kRequested && left < timeout.tv_nsec) timeout.tv_nsec = left > 0 ? left : 1;
        futex_wait(*claimed, state, &timeout);
    }
}

crk_error_t crk_async_thread_resume(pid_t thread) {
    for (auto& slot : slots) {
        uint64_t expected = make_word(thread, kParked);
        if (!slot.word.compare_exchange_strong(expected, make_word(thread, kReleased))) continue;
        futex_wake(slot);
        while (slot.word.load() == make_word(thread, kReleased)) futex_wait(slot, kReleased, nullptr);
        return CRK_ESUCCESS;
    }
    return CRK_ENOTFOUND;
}

bool crk_async_park_copy_state(pid_t thread, crk_async_thread_state* state) {
    for (auto& slot : slots) {
        if (slot.word.load() != make_word(thread, kParked)) continue;
        crk_async_thread_state_copy(state, &slot.state);
        return true;
    }
    return false;
}
