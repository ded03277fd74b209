// Parking threads. Each slot of a fixed table holds one 64-bit word, the thread id
// in the high half and the slot's state in the low half, so that the suspender and
// the parked thread hand the slot over with compare-and-swap on both at once:
//
//   free -> requested (suspender) -> saving -> parked (the thread's handler)
//        -> released (resumer) -> free (the handler, leaving)
//   requested -> free (a suspender whose deadline passed)
//
// A suspender sends every thread it parks its signal first and then waits for all of them under
// one deadline, so that threads which never answer (their signal blocked) cost that deadline once.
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

namespace {

// Claims a slot for the thread and sends it the parking signal: the slot, or null with the reason.
Slot* request_park(pid_t thread, crk_error_t* error) {
    if (thread <= 0 || thread == pl_mach_thread_self() || find(thread)) {
        *error = CRK_EINVAL;
        return nullptr;
    }
    for (auto& slot : slots) {
        uint64_t expected = make_word(0, kFree);
        if (!slot.word.compare_exchange_strong(expected, make_word(thread, kRequested))) continue;
        if (syscall(SYS_tgkill, getpid(), thread, crk_shared.park_signal) != 0) {
            slot.word.store(make_word(0, kFree));
            *error = CRK_EINTERNAL;
            return nullptr;
        }
        return &slot;
    }
    *error = CRK_EINTERNAL;
    return nullptr;
}

// Waits for every requested slot under one deadline counted from the first wait: parked[i] is set
// for each slot whose thread parked. A slot that its thread has not taken when the deadline passes
// is given back; one that it took in time (it is saving its registers) is awaited until parked.
// Each settled entry of `requested` is cleared.
void await_parks(Slot** requested, uint32_t count, bool* parked) {
    const timespec start = now();
    for (;;) {
        const bool late = between(start, now()) >= kDeadlineNanoseconds;
        Slot* pending = nullptr;
        uint32_t pending_state = kFree;
        for (uint32_t i = 0; i < count; ++i) {
            Slot* slot = requested[i];
            if (!slot) continue;
            uint64_t word = slot->word.load();
            if (state_of(word) == kRequested && late &&
                slot->word.compare_exchange_strong(word, make_word(tid_of(word), kFree))) {
                requested[i] = nullptr;
                continue;
            }
            if (state_of(word) == kParked) {
                parked[i] = true;
                requested[i] = nullptr;
                continue;
            }
            if (!pending) {
                pending = slot;
                pending_state = state_of(word);
            }
        }
        if (!pending) return;
        const long long left = kDeadlineNanoseconds - between(start, now());
        timespec timeout{0, 1'000'000};
        if (pending_state == kRequested && left < timeout.tv_nsec) timeout.tv_nsec = left > 0 ? left : 1;
        futex_wait(*pending, pending_state, &timeout);
    }
}

}  // namespace

crk_error_t crk_async_thread_suspend(pid_t thread) {
    if (crk_shared.park_signal == 0) crk_async_fatal("used before crk_nasync_load_shared_state()");
    crk_error_t error = CRK_ESUCCESS;
    Slot* requested = request_park(thread, &error);
    if (!requested) return error;
    bool parked = false;
    await_parks(&requested, 1, &parked);
    return parked ? CRK_ESUCCESS : CRK_EINTERNAL;
}

uint32_t crk_async_thread_suspend_all(const pid_t* threads, uint32_t count, bool* stopped) {
    if (crk_shared.park_signal == 0) crk_async_fatal("used before crk_nasync_load_shared_state()");
    // Every signal goes out before the first wait, so that all threads park side by side and
    // those that never answer share one deadline.
    Slot* requested[kSlots];
    bool parked[kSlots];
    uint32_t index[kSlots];
    uint32_t asked = 0;
    for (uint32_t i = 0; i < count; ++i) {
        stopped[i] = false;
        if (asked == kSlots) continue;
        crk_error_t error = CRK_ESUCCESS;
        if (Slot* slot = request_park(threads[i], &error)) {
            requested[asked] = slot;
            parked[asked] = false;
            index[asked++] = i;
        }
    }
    await_parks(requested, asked, parked);
    uint32_t stopped_count = 0;
    for (uint32_t k = 0; k < asked; ++k) {
        stopped[index[k]] = parked[k];
        stopped_count += parked[k] ? 1 : 0;
    }
    return stopped_count;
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
