// Register sets of the three architectures: numbering, names, DWARF mapping, and
// states taken from a signal context, a capture and a parked thread.
#include <signal.h>
#include <ucontext.h>

#include <gtest/gtest.h>

#include "CRKThreadStateLinux.h"
#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporter/CRKThreadState.h"
#include "CrashReporter/CRKThreadSuspend.h"
#include "CrashReporterTestSupport.h"

namespace {

// The check is EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so
// cannot be used in a function that returns one.
crk_async_thread_state stateFor(int32_t cpu) {
    crk_async_thread_state state;
    EXPECT_EQ(crk_async_thread_state_init(&state, cpu), CRK_ESUCCESS);
    return state;
}

// Gives each register a value, which also sets its bit in valid_regs. The values differ by
// register and fit in 32 bits, so the ARM set holds them uncut.
void makeAllKnown(crk_async_thread_state* state) {
    for (uint32_t r = 0; r < crk_async_thread_state_get_reg_count(state); ++r)
        crk_async_thread_state_set_reg(state, r, 0x1000 + r);
}

}  // namespace

// A count of 34 means register numbers 0 to 33. Numbers follow the library's own order, not the
// hardware's: r7 is 1 on ARM while r8 is 10.
TEST(ThreadState, ArchitecturesCountAndNameTheirRegisters) {
    struct {
        int32_t cpu;
        size_t count;
        size_t width;
        uint32_t regnum;
        const char* name;
    } cases[] = {{CRK_CPU_TYPE_ARM64, 34, 8, 32, "lr"},   {CRK_CPU_TYPE_ARM64, 34, 8, 1, "fp"},
                 {CRK_CPU_TYPE_ARM, 17, 4, 1, "r7"},      {CRK_CPU_TYPE_ARM, 17, 4, 10, "r8"},
                 {CRK_CPU_TYPE_X86_64, 21, 8, 0, "rip"},  {CRK_CPU_TYPE_X86_64, 21, 8, 8, "rsi"},
                 {CRK_CPU_TYPE_X86_64, 21, 8, 16, "r15"}, {CRK_CPU_TYPE_X86_64, 21, 8, 20, "gs"}};
    for (const auto& c : cases) {
        auto state = stateFor(c.cpu);
        EXPECT_EQ(crk_async_thread_state_get_reg_count(&state), c.count);
        EXPECT_EQ(crk_async_thread_state_get_greg_size(&state), c.width);
        // valid_regs is a bit mask with bit r standing for register r, so zero means that no
        // register can be read yet.
        EXPECT_EQ(state.valid_regs, 0u) << "nothing known after set-up";
        EXPECT_EQ(crk_async_thread_state_get_stack_direction(&state), CRK_ASYNC_THREAD_STACK_DIRECTION_DOWN);
        EXPECT_STREQ(crk_async_thread_state_get_reg_name(&state, c.regnum), c.name);
    }
    // An unknown CPU type must be refused with an error; it gets no default register set.
    crk_async_thread_state state;
    EXPECT_EQ(crk_async_thread_state_init(&state, 7), CRK_ENOTSUP);
}

TEST(ThreadState, ValuesAreCutToTheirRegisterWidth) {
    auto arm64 = stateFor(CRK_CPU_TYPE_ARM64);
    // Registers are 8 bytes wide on arm64, but number 33 keeps just the low half: 0x1234567890
    // becomes 0x34567890.
    crk_async_thread_state_set_reg(&arm64, 33, 0x1234567890);
    EXPECT_EQ(crk_async_thread_state_get_reg(&arm64, 33), 0x34567890u) << "cpsr holds 32 bits";
    // General registers start at number 3, so number 31 is stored in x[31 - 3] = x[28], and here
    // all 64 bits must survive.
    crk_async_thread_state_set_reg(&arm64, 31, 0x1234567890);
    EXPECT_EQ(arm64.arm_state.ts_64.x[28], 0x1234567890u);
    auto arm = stateFor(CRK_CPU_TYPE_ARM);
    crk_async_thread_state_set_reg(&arm, 2, 0x1234567890);
    EXPECT_EQ(crk_async_thread_state_get_reg(&arm, 2), 0x34567890u);
    EXPECT_TRUE(crk_async_thread_state_has_reg(&arm, 2));
    // Clearing withdraws the register's valid bit, so a caller has to ask has_reg before relying
    // on a value.
    crk_async_thread_state_clear_reg(&arm, 2);
    EXPECT_FALSE(crk_async_thread_state_has_reg(&arm, 2));
}

// Both directions are tested, since each can refuse a number that the other never produces. On
// arm64 the program counter (0) has no DWARF number here, while on ARM it maps to 15.
TEST(ThreadState, DwarfRegisterNumbers) {
    struct {
        int32_t cpu;
        uint32_t regnum;
        bool mapped;
        uint64_t dwarf;
    } toDwarf[] = {{CRK_CPU_TYPE_ARM64, 0, false, 0},
                   {CRK_CPU_TYPE_ARM64, 2, true, 31},
                   {CRK_CPU_TYPE_ARM64, 32, true, 30},
                   {CRK_CPU_TYPE_ARM, 0, true, 15},
                   {CRK_CPU_TYPE_ARM, 1, true, 7},
                   {CRK_CPU_TYPE_X86_64, CRK_X86_64_RBX, true, 3},
                   {CRK_CPU_TYPE_X86_64, CRK_X86_64_RIP, true, 16},
                   {CRK_CPU_TYPE_X86_64, CRK_X86_64_RFLAGS, false, 0}};
    for (const auto& c : toDwarf) {
        auto state = stateFor(c.cpu);
        uint64_t dwarf = 0;
        EXPECT_EQ(crk_async_thread_state_map_reg_to_dwarf(&state, c.regnum, &dwarf), c.mapped) << c.regnum;
        // The 0 in an unmapped row is filler. Zero is also a real DWARF number, so the result flag
        // alone tells whether the output means anything.
        if (c.mapped) {
            EXPECT_EQ(dwarf, c.dwarf) << c.regnum;
        }
    }
    struct {
        int32_t cpu;
        uint64_t dwarf;
        bool mapped;
        uint32_t regnum;
    } fromDwarf[] = {{CRK_CPU_TYPE_ARM64, 31, true, 2},
                     {CRK_CPU_TYPE_ARM64, 32, false, 0},
                     {CRK_CPU_TYPE_X86_64, 7, true, CRK_X86_64_RSP},
                     {CRK_CPU_TYPE_X86_64, 1, true, CRK_X86_64_RDX},
                     {CRK_CPU_TYPE_X86_64, 15, true, CRK_X86_64_R15},
                     {CRK_CPU_TYPE_X86_64, 17, false, 0}};
    // DWARF orders the x86-64 registers in its own way: 1 is rdx and 7 is rsp. Numbers just past
    // the mapped range, 32 on arm64 and 17 on x86-64, must be refused.
    for (const auto& c : fromDwarf) {
        auto state = stateFor(c.cpu);
        uint32_t regnum = 0;
        EXPECT_EQ(crk_async_thread_state_map_dwarf_to_reg(&state, c.dwarf, &regnum), c.mapped) << c.dwarf;
        if (c.mapped) {
            EXPECT_EQ(regnum, c.regnum) << c.dwarf;
        }
    }
}

TEST(ThreadState, ClearingVolatileRegistersKeepsTheCalleeSavedOnes) {
    // Each mask has one bit per register that a called function must preserve. For arm64, 0x3FF <<
    // 22 covers numbers 22 to 31, which are x19 to x28, and 2 is the bit of fp. The shift is done
    // in uint64_t because bit 31 does not fit in a signed int. The six x86-64 bits stand for rbx,
    // rbp and r12 to r15.
    struct {
        int32_t cpu;
        uint64_t kept;
    } cases[] = {
        {CRK_CPU_TYPE_ARM64, (uint64_t{0x3FF} << 22) | 2},
        {CRK_CPU_TYPE_ARM, (1 << 7) | (1 << 8) | (1 << 9) | (1 << 1) | (1 << 10) | (1 << 12) | (1 << 13)},
        {CRK_CPU_TYPE_X86_64, (1 << 4) | (1 << 1) | (0xF << 13)},
    };
    for (const auto& c : cases) {
        auto state = stateFor(c.cpu);
        // All registers must be known first, or a register that was never set would look like one
        // that had been cleared.
        makeAllKnown(&state);
        crk_async_thread_state_clear_volatile_regs(&state);
        // Comparing the whole mask catches a volatile register left known as well as a preserved
        // one lost.
        EXPECT_EQ(state.valid_regs, c.kept) << c.cpu;
    }
}

// The context is filled in by hand, so the arm64 conversion can be checked without running on an
// arm64 machine.
TEST(ThreadState, A64BitArmLinuxContext) {
    crk_linux_arm64_mcontext context{};
    // Each slot gets its own value so that a shifted index shows up: regs[28] holds 0x11C,
    // regs[29] 0x11D and regs[30] 0x11E.
    for (int i = 0; i < 31; ++i) context.regs[i] = 0x100 + i;
    context.sp = 0x7000;
    context.pc = 0x8000;
    // Bit 32 is set on purpose. It has to disappear when the value is stored in the 32-bit
    // register 33, leaving 0x60000000.
    context.pstate = 0x1'6000'0000;
    crk_async_thread_state state;
    crk_async_thread_state_arm64_linux_init(&state, &context);
    EXPECT_EQ(crk_async_thread_state_get_reg_count(&state), 34u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, CRK_REG_IP), 0x8000u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, CRK_REG_SP), 0x7000u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, CRK_REG_FP), 0x100u + 29);
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, 32), 0x100u + 30) << "lr";
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, 3), 0x100u) << "x0";
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, 31), 0x100u + 28) << "x28";
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, 33), 0x6000'0000u) << "pstate cut to 32 bits";
    // All 34 registers are known: bits 0 to 33 are set.
    EXPECT_EQ(state.valid_regs, (uint64_t{1} << 34) - 1);
}

namespace {

// A signal handler takes no argument from the test, so its results travel through these globals.
crk_async_thread_state signalState;
Walk signalWalk;
volatile sig_atomic_t signalled = 0;

// The signal is raised synchronously, so the test may walk (and allocate) in the handler: the
// interrupted frames are still on the stack there.
void recordContext(int, siginfo_t*, void* context) {
    // With SA_SIGINFO the third handler argument points to the ucontext_t holding the interrupted
    // registers.
    crk_async_thread_state_mcontext_init(&signalState, static_cast<const ucontext_t*>(context));
    signalWalk = walkFrom(signalState, 64);
    // Set last, so a nonzero flag means that both the state and the walk are complete.
    signalled = 1;
}

// Kept out of line so that its name can appear in the trace. raise does not return until the
// handler has finished, so the results are ready when this function returns.
__attribute__((noinline)) void raiseHere() { raise(SIGUSR2); }

}  // namespace

TEST(ThreadState, ASignalContextIsWalkedBackToWhereTheSignalCameFrom) {
    struct sigaction action {
    }, previous{};
    action.sa_sigaction = recordContext;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
    raiseHere();
    // The old handler is put back before the next ASSERT, which could leave the test early with
    // the handler still installed.
    sigaction(SIGUSR2, &previous, nullptr);
    ASSERT_TRUE(signalled);
    // 21 bits is the full x86-64 set, so this expectation holds on an x86-64 host.
    EXPECT_EQ(signalState.valid_regs, (uint64_t{1} << 21) - 1);
    const Walk& walk = signalWalk;
    bool throughRaiseHere = false, throughTest = false;
    std::string trace;
    for (size_t i = 0; i < walk.pcs.size(); ++i) {
        // The first address is the interrupted instruction itself. Later ones are return
        // addresses, which point after the call; if the call ends its function, that is already
        // the next function, so one is subtracted to land inside the call.
        const std::string name = symbolAt(i == 0 ? walk.pcs[i] : walk.pcs[i] - 1);
        trace += name + "\n";
        throughRaiseHere = throughRaiseHere || name.find("raiseHere") != std::string::npos;
        throughTest = throughTest || name.find("ASignalContextIsWalked") != std::string::npos;
    }
    EXPECT_TRUE(throughRaiseHere) << trace << plframe_strerror(walk.end);
    EXPECT_TRUE(throughTest) << trace;
}

namespace {

struct Captured {
    crk_async_thread_state state;
    void* stackAtCall;
    void* returnAddress;
};

// The state is copied so that the test can examine it after the capture has returned. The result
// is an error code on purpose: a capture that ignored it and reported success would be noticed.
__attribute__((noinline)) crk_error_t keep(crk_async_thread_state* state, void* context) {
    static_cast<Captured*>(context)->state = *state;
    return CRK_EINVALID_DATA;
}

}  // namespace

TEST(ThreadState, ACaptureRecordsTheCallersRegistersAtTheCall) {
    Captured captured;
    EXPECT_EQ(crk_async_thread_state_current(keep, &captured), CRK_EINVALID_DATA) << "the callback's result";
    const auto& state = captured.state;
    EXPECT_EQ(state.valid_regs, (uint64_t{1} << 21) - 1);
    // The program counter is the return address into this test, the frame pointer this test's.
    EXPECT_NE(symbolAt(crk_async_thread_state_get_reg(&state, CRK_REG_IP)).find("ACaptureRecords"), std::string::npos);
    EXPECT_EQ(crk_async_thread_state_get_reg(&state, CRK_REG_FP),
              reinterpret_cast<uint64_t>(__builtin_frame_address(0)));
    // The stack grows down, so the stack pointer lies below this test's frame address. The exact
    // distance is the compiler's choice, so the test only demands less than 64 KiB.
    const uint64_t sp = crk_async_thread_state_get_reg(&state, CRK_REG_SP);
    EXPECT_LT(sp, reinterpret_cast<uint64_t>(__builtin_frame_address(0)));
    EXPECT_GT(sp, reinterpret_cast<uint64_t>(__builtin_frame_address(0)) - 65536);
}

// Registers can be read only between a successful suspend and its resume, so the read is tried
// before, during and after that span.
TEST(ThreadSuspend, AParkedThreadGivesItsRegistersUntilResumed) {
    plframe_test_thread_t thread;
    plframe_test_thread_spawn(&thread);
    crk_async_thread_state state;
    EXPECT_EQ(crk_async_thread_state_mach_thread_init(&state, thread.tid), CRK_EINTERNAL) << "not parked yet";
    ASSERT_EQ(crk_async_thread_suspend(thread.tid), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_suspend(thread.tid), CRK_EINVAL) << "suspended already";
    ASSERT_EQ(crk_async_thread_state_mach_thread_init(&state, thread.tid), CRK_ESUCCESS);
    EXPECT_EQ(state.valid_regs, (uint64_t{1} << 21) - 1);
    EXPECT_EQ(crk_async_thread_resume(thread.tid), CRK_ESUCCESS);
    // The first resume ended the suspension, so a second finds nothing to release.
    EXPECT_EQ(crk_async_thread_resume(thread.tid), CRK_ENOTFOUND);
    EXPECT_EQ(crk_async_thread_state_mach_thread_init(&state, thread.tid), CRK_EINTERNAL);
    // Parked again after a resume: the slot was given back.
    ASSERT_EQ(crk_async_thread_suspend(thread.tid), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_resume(thread.tid), CRK_ESUCCESS);
    plframe_test_thread_stop(&thread);

    // A thread cannot park itself. That is reported as a bad argument, unlike the missing thread
    // below, which is an internal error.
    EXPECT_EQ(crk_async_thread_suspend(pl_mach_thread_self()), CRK_EINVAL);
    EXPECT_EQ(crk_async_thread_suspend(0x7FFFFFF0), CRK_EINTERNAL) << "no such thread";
}

TEST(ThreadSuspend, AThreadThatBlocksTheSignalDoesNotPark) {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    struct Shared {
        pthread_mutex_t* lock;
        pthread_cond_t* cond;
        // Zero means that the thread is not ready yet; both fields are read and written under the
        // lock while the threads wait on each other.
        pid_t tid = 0;
        bool stop = false;
    } shared{&lock, &cond};
    pthread_t thread;
    pthread_create(
        &thread, nullptr,
        [](void* argument) -> void* {
            auto* s = static_cast<Shared*>(argument);
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, crk_async_thread_park_signal());
            // The mask applies to the calling thread alone, so it is set here, and before tid is
            // published. Once the test sees a tid, the signal is already blocked.
            pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
            pthread_mutex_lock(s->lock);
            s->tid = pl_mach_thread_self();
            pthread_cond_broadcast(s->cond);
            while (!s->stop) pthread_cond_wait(s->cond, s->lock);
            pthread_mutex_unlock(s->lock);
            return nullptr;
        },
        &shared);
    // The condition is tested in a loop under the lock, so neither a broadcast sent before the
    // wait nor a spurious wake-up can mislead the test.
    pthread_mutex_lock(&lock);
    while (shared.tid == 0) pthread_cond_wait(&cond, &lock);
    pthread_mutex_unlock(&lock);
    // Parked together with one that answers: only that one parks; the caller and a thread that does
    // not exist are passed over, and the silent thread's slot is given back when the deadline passes.
    plframe_test_thread_t answering;
    plframe_test_thread_spawn(&answering);
    const pid_t threads[] = {pl_mach_thread_self(), shared.tid, answering.tid, 0x7FFFFFF0};
    // Each entry starts as the opposite of the expected answer, so an entry that the call fails to
    // write makes the test fail.
    bool stopped[4] = {true, true, false, true};
    EXPECT_EQ(crk_async_thread_suspend_all(threads, 4, stopped), 1u);
    EXPECT_FALSE(stopped[0]);
    EXPECT_FALSE(stopped[1]);
    EXPECT_TRUE(stopped[2]);
    EXPECT_FALSE(stopped[3]);
    crk_async_thread_state state;
    EXPECT_EQ(crk_async_thread_state_mach_thread_init(&state, answering.tid), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_resume(answering.tid), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_resume(shared.tid), CRK_ENOTFOUND);
    plframe_test_thread_stop(&answering);
    EXPECT_EQ(crk_async_thread_suspend(shared.tid), CRK_EINTERNAL) << "not EINVAL: its slot was given back";
    pthread_mutex_lock(&lock);
    // Changed under the lock so that the thread cannot miss it between its test and its wait. The
    // join must follow, because the thread uses locals of this test.
    shared.stop = true;
    pthread_cond_broadcast(&cond);
    pthread_mutex_unlock(&lock);
    pthread_join(thread, nullptr);
}
