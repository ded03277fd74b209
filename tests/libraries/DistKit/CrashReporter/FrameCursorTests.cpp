// The frame cursor: its step rules on made-up frames, and walks of real stacks
// compared with independent answers (glibc's backtrace(), unwind_tester's patterns).
#include <dirent.h>
#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <string>
#include <vector>

#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporter/CRKThreadSuspend.h"
#include "CrashReporterTestSupport.h"
#include "UnwindChain.h"

namespace {

// Gives values to the instruction pointer and the frame pointer alone; no other register is set,
// so what a later frame knows beyond these two has come from a reader.
crk_async_thread_state x86Frame(uint64_t pc, uint64_t fp) {
    crk_async_thread_state state;
    crk_async_thread_state_init(&state, CRK_CPU_TYPE_X86_64);
    crk_async_thread_state_set_reg(&state, CRK_REG_IP, pc);
    crk_async_thread_state_set_reg(&state, CRK_REG_FP, fp);
    return state;
}

// A reader that makes the caller's frame with a fixed program counter.
uint64_t fixedPc = 0;
// Never looks at the stack: it copies the current registers and puts fixedPc over the program
// counter. As it always reports success, an error from a step with this reader comes from the
// cursor's own checks.
plframe_error_t fixedReader(crk_task_t, crk_async_image_list*, const crk_async_thread_state* current,
                            const crk_async_thread_state*, crk_async_thread_state* next) {
    crk_async_thread_state_copy(next, current);
    crk_async_thread_state_set_reg(next, CRK_REG_IP, fixedPc);
    return PLFRAME_ESUCCESS;
}

// Overwritten at each call of recordingReader, so it tells about the latest call only.
bool previousSeen = false;
plframe_error_t recordingReader(crk_task_t task, crk_async_image_list* list, const crk_async_thread_state* current,
                                const crk_async_thread_state* previous, crk_async_thread_state* next) {
    previousSeen = previous != nullptr;
    return fixedReader(task, list, current, previous, next);
}

}  // namespace

TEST(FrameCursorSteps, FirstStepYieldsTheInitialRegistersThenReadersAreRequired) {
    crk_async_thread_state start = x86Frame(0x40000, 0);
    plframe_cursor_t cursor;
    ASSERT_EQ(plframe_cursor_init(&cursor, crk_task_self(), &start, processImages()), PLFRAME_ESUCCESS);
    // Passing no readers is enough here, because the first step just hands out the registers given
    // at initialisation.
    EXPECT_EQ(plframe_cursor_next_with_readers(&cursor, nullptr, 0), PLFRAME_ESUCCESS);
    uint64_t pc = 0;
    EXPECT_EQ(plframe_cursor_get_reg(&cursor, CRK_REG_IP, &pc), PLFRAME_ESUCCESS);
    EXPECT_EQ(pc, 0x40000u);
    // The initial frame is used up, so this step would have to compute a caller, and with no
    // reader to do that it is refused as an invalid argument.
    EXPECT_EQ(plframe_cursor_next_with_readers(&cursor, nullptr, 0), PLFRAME_EINVAL);
    EXPECT_EQ(plframe_cursor_get_regcount(&cursor), 21u);
    EXPECT_STREQ(plframe_cursor_get_regname(&cursor, CRK_X86_64_RBX), "rbx");
}

TEST(FrameCursorSteps, AProgramCounterInTheFirstPageEndsTheWalk) {
    const plframe_cursor_frame_reader_t readers[] = {fixedReader};
    // The limit is inclusive: 16384 still ends the walk with PLFRAME_ENOFRAME and 16385 is the
    // first program counter accepted as a frame.
    struct Case {
        uint64_t pc;
        plframe_error_t status;
    } cases[] = {{0, PLFRAME_ENOFRAME}, {16384, PLFRAME_ENOFRAME}, {16385, PLFRAME_ESUCCESS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pc);
        crk_async_thread_state start = x86Frame(0x40000, 0);
        plframe_cursor_t cursor;
        plframe_cursor_init(&cursor, crk_task_self(), &start, processImages());
        // Yields the initial frame at 0x40000. The reader's program counter only counts from the
        // next step on, which is why fixedPc can be set after this one.
        ASSERT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), PLFRAME_ESUCCESS);
        fixedPc = c.pc;
        EXPECT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), c.status);
        uint64_t pc = 0;
        plframe_cursor_get_reg(&cursor, CRK_REG_IP, &pc);
        // With 16384 the step fails and the cursor still answers 0x40000; with 16385 it moves on
        // and answers 16385.
        EXPECT_EQ(pc, c.status == PLFRAME_ESUCCESS ? c.pc : 0x40000u) << "a failed step keeps the frame";
    }
}

TEST(FrameCursorSteps, ThePreviousFrameIsHandedOverFromTheSecondStepOn) {
    const plframe_cursor_frame_reader_t readers[] = {recordingReader};
    crk_async_thread_state start = x86Frame(0x40000, 0);
    plframe_cursor_t cursor;
    plframe_cursor_init(&cursor, crk_task_self(), &start, processImages());
    fixedPc = 0x50000;
    plframe_cursor_next_with_readers(&cursor, readers, 1);
    // The second step computes the caller of the initial frame. Nothing comes before that frame,
    // so the reader is given a null previous state.
    ASSERT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), PLFRAME_ESUCCESS);
    EXPECT_FALSE(previousSeen);
    // By the third step the current frame is the one at 0x50000, and the initial frame is handed
    // over as the previous one.
    ASSERT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), PLFRAME_ESUCCESS);
    EXPECT_TRUE(previousSeen);
}

TEST(FrameCursorSteps, TheFramePointerChainAndItsFaults) {
    // Three frame records on a made-up stack: [saved fp, return address].
    alignas(16) uint64_t stack[8] = {};
    // Slots are 8 bytes wide, so at(4) lies 32 bytes above at(0). A chain in good order climbs to
    // higher addresses, as callers' frames do on a stack that grows downwards.
    const auto at = [&](int i) { return reinterpret_cast<uint64_t>(&stack[i]); };
    stack[0] = at(4), stack[1] = 0x50000;  // frame 1 -> frame 2
    // Reading this record still succeeds and gives 0x60000 with the frame pointer at(2). The fault
    // shows one step later, when the current frame pointer at(2) lies below the previous one,
    // at(4). Without that comparison the zeros in slots 2 and 3 would be read as a record, and the
    // walk would end with PLFRAME_ENOFRAME instead of PLFRAME_EBADFRAME.
    stack[4] = at(2), stack[5] = 0x60000;  // frame 2 points backwards (below itself)
    const plframe_cursor_frame_reader_t readers[] = {plframe_cursor_read_frame_ptr};
    crk_async_thread_state start = x86Frame(0x40000, at(0));
    plframe_cursor_t cursor;
    plframe_cursor_init(&cursor, crk_task_self(), &start, processImages());
    ASSERT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), PLFRAME_ESUCCESS);
    ASSERT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), PLFRAME_ESUCCESS);
    uint64_t value = 0;
    EXPECT_EQ(plframe_cursor_get_reg(&cursor, CRK_REG_IP, &value), PLFRAME_ESUCCESS);
    EXPECT_EQ(value, 0x50000u);
    // A frame record holds a frame pointer and a return address, and the starting state had no rbx
    // either, so the cursor has to say that it has no value rather than return some number.
    EXPECT_EQ(plframe_cursor_get_reg(&cursor, CRK_X86_64_RBX, &value), PLFRAME_ENOTSUP) << "not restored";
    ASSERT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), PLFRAME_ESUCCESS);
    EXPECT_EQ(plframe_cursor_next_with_readers(&cursor, readers, 1), PLFRAME_EBADFRAME) << "a chain running backwards";

    // A frame pointer into unmapped memory, and one of 0.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Unmapping the page leaves an address with nothing behind it, so reading the record must come
    // back as an error and not as a fault in the test process.
    munmap(page, 4096);
    crk_async_thread_state next;
    crk_async_thread_state bad = x86Frame(0x40000, reinterpret_cast<uint64_t>(page));
    // Called directly, without an image list or a previous frame: the frame pointer reader needs
    // neither to read a record.
    EXPECT_EQ(plframe_cursor_read_frame_ptr(crk_task_self(), nullptr, &bad, nullptr, &next), PLFRAME_EBADFRAME);
    crk_async_thread_state end = x86Frame(0x40000, 0);
    // A frame pointer of 0 is the regular end of a chain, so it is told apart from the unreadable
    // one above by its status.
    EXPECT_EQ(plframe_cursor_read_frame_ptr(crk_task_self(), nullptr, &end, nullptr, &next), PLFRAME_ENOFRAME);

    // A repeating chain never ends by itself: the caller's bound does.
    stack[6] = at(6), stack[7] = 0x70000;
    crk_async_thread_state loop = x86Frame(0x40000, at(6));
    // The record names itself as the caller's, so each step gives at(6) and 0x70000 again. An
    // equal frame pointer is not taken as running backwards, so only the limit of 50 stops the
    // walk.
    Walk walk = walkFrom(loop, 50, {plframe_cursor_read_frame_ptr});
    EXPECT_EQ(walk.pcs.size(), 50u);
}

TEST(FrameCursorSteps, A32BitFrameRecordIsTwoWordsOfFourBytes) {
    // A record below 4 GiB, where a 32-bit frame pointer can reach it.
    auto* record = static_cast<uint32_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    ASSERT_NE(record, MAP_FAILED);
    // Seen as 8-byte words, the first one would be 0x0005678900001234, so the expectations below
    // fail if the reader uses the word size of the test process.
    record[0] = 0x1234, record[1] = 0x56789;
    crk_async_thread_state arm;
    // The CPU type of the state decides the size of the record's words, although the process that
    // is read is a 64-bit one.
    crk_async_thread_state_init(&arm, CRK_CPU_TYPE_ARM);
    crk_async_thread_state_set_reg(&arm, CRK_REG_IP, 0x40000);
    crk_async_thread_state_set_reg(&arm, CRK_REG_FP, reinterpret_cast<uint64_t>(record));
    crk_async_thread_state next;
    ASSERT_EQ(plframe_cursor_read_frame_ptr(crk_task_self(), nullptr, &arm, nullptr, &next), PLFRAME_ESUCCESS);
    EXPECT_EQ(crk_async_thread_state_get_reg(&next, CRK_REG_FP), 0x1234u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&next, CRK_REG_IP), 0x56789u);
    munmap(record, 4096);
}

TEST(FrameCursorSteps, StatusTexts) {
    EXPECT_STREQ(plframe_strerror(PLFRAME_ENOFRAME), "No frames are available");
    EXPECT_STREQ(plframe_strerror(PLFRAME_EBADREG), "Invalid register");
    // 8 is none of the statuses that have a text, so the lookup falls back to its general answer
    // and does not return null.
    EXPECT_STREQ(plframe_strerror(static_cast<plframe_error_t>(8)), "Unhandled error code");
}

namespace {

struct ChainResult {
    void* backtrace[64];
    int backtraceCount = 0;
    Walk walk;
};

// Kept out of line so that it has a frame of its own below the chain. Both traces are taken during
// this one call, so the frames above it are the same for the two.
__attribute__((noinline)) void backtraceAndWalk(void* context) {
    auto* result = static_cast<ChainResult*>(context);
    result->backtraceCount = backtrace(result->backtrace, 64);
    result->walk = walkCurrentThread(64);
}

std::vector<plframe_cursor_frame_reader_t> dwarfOnly() { return {plframe_cursor_read_dwarf_unwind}; }

}  // namespace

TEST(FrameCursorWalks, AChainWithoutFramePointersGivesTheReturnAddressesOfBacktrace) {
    ChainResult result;
    crk_test_chain(10, backtraceAndWalk, &result);
    // The walk starts where walkCurrentThread captures, below the probe; backtrace() starts inside
    // itself (or in the sanitizer's wrapper of it). From the return address into the chain on,
    // both give the same return addresses.
    ASSERT_GE(result.walk.pcs.size(), 15u) << plframe_strerror(result.walk.end);
    ASSERT_EQ(symbolAt(result.walk.pcs[2]), "crk_test_chain");
    int first = 0;
    // How many frames of its own backtrace() puts in front varies, so the two lists are lined up
    // by value: the search looks for the walk's entry 2, the first return address into the chain.
    while (first < result.backtraceCount && reinterpret_cast<uint64_t>(result.backtrace[first]) != result.walk.pcs[2])
        ++first;
    ASSERT_LT(first, result.backtraceCount) << "backtrace() does not pass through the chain";
    int compared = 0;
    // Entry i of backtrace() belongs to entry 2 + i - first of the walk. With first = 3, entry 3
    // is compared with pcs[2] and entry 4 with pcs[3], until the shorter list ends.
    for (int i = first; i < result.backtraceCount && 2 + i - first < static_cast<int>(result.walk.pcs.size());
         ++i, ++compared)
        EXPECT_EQ(result.walk.pcs[2 + i - first], reinterpret_cast<uint64_t>(result.backtrace[i])) << "frame " << i;
    // Entries 2 to 12 are the chain's eleven frames, so twelve comparisons reach at least one
    // frame beyond it.
    EXPECT_GE(compared, 12);
    for (int i = 2; i <= 12; ++i) EXPECT_EQ(symbolAt(result.walk.pcs[i]), "crk_test_chain") << "frame " << i;
}

TEST(FrameCursorWalks, TheSearchTableAndTheLinearWalkAgree) {
    Walk table = walkCurrentThread(64, {plframe_cursor_read_dwarf_unwind});
    Walk linear = walkCurrentThread(64, {plframe_cursor_read_dwarf_unwind_walk});
    ASSERT_GE(table.pcs.size(), 4u);
    // Has to be fatal, since the loop below indexes the second walk by the size of the first.
    ASSERT_EQ(table.pcs.size(), linear.pcs.size());
    // The second frames differ by the call sites of the two walks; the callers are the same.
    for (size_t i = 2; i < table.pcs.size(); ++i) EXPECT_EQ(table.pcs[i], linear.pcs[i]) << "frame " << i;
}

namespace {

// The frames of a walk made by calling the DWARF reader step by step on a task without a read
// cache (so without the CIE cache either), as the cursor would call it.
Walk uncachedDwarfWalk(const crk_async_thread_state& start, size_t limit) {
    Walk walk;
    // A ring of three states, because a step needs the previous, current and next frame at once.
    // For i = 2 the current frame is in slot 2, the previous one in slot 1, and the next one
    // overwrites slot 0, which no longer matters.
    crk_async_thread_state frames[3];
    crk_async_thread_state_copy(&frames[0], &start);
    walk.frames.push_back(start);
    for (size_t i = 0; walk.frames.size() < limit; ++i) {
        // Null for the first call, as with the cursor, which has no earlier frame to hand over at
        // that point.
        const crk_async_thread_state* previous = i > 0 ? &frames[(i + 2) % 3] : nullptr;
        crk_async_thread_state* next = &frames[(i + 1) % 3];
        walk.end = plframe_cursor_read_dwarf_unwind(crk_task_self(), processImages(), &frames[i % 3], previous, next);
        if (walk.end != PLFRAME_ESUCCESS) break;
        // Repeats the cursor's rule for the end of a walk, up to and including 16384, so that the
        // end status and the number of frames can be compared with those of the cursor.
        if (!crk_async_thread_state_has_reg(next, CRK_REG_IP) ||
            crk_async_thread_state_get_reg(next, CRK_REG_IP) <= 16384) {
            walk.end = PLFRAME_ENOFRAME;
            break;
        }
        walk.frames.push_back(*next);
    }
    return walk;
}

struct TwoWalks {
    Walk cursor, uncached;
};

// Runs as the callback of the capture, so both walks start from the same registers while the
// frames above are still on the stack.
crk_error_t walkTwice(crk_async_thread_state* state, void* context) {
    auto* walks = static_cast<TwoWalks*>(context);
    walks->cursor = walkFrom(*state, 128, dwarfOnly());
    walks->uncached = uncachedDwarfWalk(*state, 128);
    return CRK_ESUCCESS;
}

__attribute__((noinline)) void walkTwiceHere(void* context) { crk_async_thread_state_current(walkTwice, context); }

}  // namespace

TEST(FrameCursorWalks, TheCursorsCachesGiveTheFramesOfUncachedSteps) {
    // Through a chain of repeated frames and the test framework's C++ frames, whose entries name a
    // personality routine through a pointer.
    TwoWalks walks;
    crk_test_chain(12, walkTwiceHere, &walks);
    // The chain alone does not make 20 frames, since a depth of 12 accounts for about thirteen;
    // the walk must have gone on into the test framework's frames.
    ASSERT_GE(walks.cursor.frames.size(), 20u) << plframe_strerror(walks.cursor.end);
    ASSERT_EQ(walks.cursor.frames.size(), walks.uncached.frames.size());
    EXPECT_EQ(walks.cursor.end, walks.uncached.end);
    for (size_t i = 0; i < walks.cursor.frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const crk_async_thread_state& a = walks.cursor.frames[i];
        const crk_async_thread_state& b = walks.uncached.frames[i];
        // The same set of valid registers in both states means that asking only the first one, in
        // the loop below, whether it has a register is enough.
        ASSERT_EQ(a.valid_regs, b.valid_regs);
        for (uint32_t reg = 0; reg < crk_async_thread_state_get_reg_count(&a); ++reg) {
            if (!crk_async_thread_state_has_reg(&a, reg)) continue;
            EXPECT_EQ(crk_async_thread_state_get_reg(&a, reg), crk_async_thread_state_get_reg(&b, reg))
                << crk_async_thread_state_get_reg_name(&a, reg);
        }
    }
}

namespace {

struct Observed {
    Walk walk;
};

void walkHere(void* context) { static_cast<Observed*>(context)->walk = walkCurrentThread(64, dwarfOnly()); }

// The function of a frame: past the first, a frame's pc is a return address, which may lie past
// the end of a function whose last instruction is the call; the call itself lies before it.
std::string functionOf(const Walk& walk, size_t frame) {
    return symbolAt(frame == 0 ? walk.pcs[frame] : walk.pcs[frame] - 1);
}

// The index of the first frame in the named function, or -1.
int frameNamed(const Walk& walk, const std::string& name) {
    // Compares whole names from the innermost frame outwards. The C++ callers are found by a part
    // of their name in the tests instead.
    for (size_t i = 0; i < walk.pcs.size(); ++i)
        if (functionOf(walk, i) == name) return static_cast<int>(i);
    return -1;
}

// Kept out of line because the test looks for its name in the walk. The call does not return here
// normally: control comes back through setjmp with a value other than 0, and the walk survives the
// jump because it is stored in the caller's object.
__attribute__((noinline)) void callEndsInNoreturn(Observed* observed) {
    std::jmp_buf resume;
    if (setjmp(resume) == 0) crk_test_ends_in_noreturn(&resume, walkHere, observed);
}

}  // namespace

TEST(FrameCursorWalks, AFunctionEndingInANoreturnCallDoesNotStopTheWalk) {
    Observed observed;
    callEndsInNoreturn(&observed);
    int frame = frameNamed(observed.walk, "crk_test_ends_in_noreturn");
    ASSERT_GE(frame, 0) << "walk ended with " << plframe_strerror(observed.walk.end);
    // Makes sure that the next frame exists before it is indexed below.
    ASSERT_GT(observed.walk.pcs.size(), static_cast<size_t>(frame + 1));
    EXPECT_NE(functionOf(observed.walk, frame + 1).find("callEndsInNoreturn"), std::string::npos)
        << functionOf(observed.walk, frame + 1);
}

TEST(FrameCursorWalks, AFrameThatPushesCallArgumentsDoesNotStopTheWalk) {
    Observed observed;
    crk_test_pushes_arguments(walkHere, &observed);
    int frame = frameNamed(observed.walk, "crk_test_pushes_arguments");
    ASSERT_GE(frame, 0) << "walk ended with " << plframe_strerror(observed.walk.end);
    ASSERT_GT(observed.walk.pcs.size(), static_cast<size_t>(frame + 1));
    // The test body is a member of a class that gtest names after the test, so part of the test's
    // name identifies the caller's frame.
    EXPECT_NE(functionOf(observed.walk, frame + 1).find("AFrameThatPushesCallArguments"), std::string::npos)
        << functionOf(observed.walk, frame + 1);
}

namespace {

struct TesterRun {
    void* frameAddress = nullptr;
    Walk walk;
};
// The callbacks get no pointer to the run, so it reaches clobberedProbe through this variable,
// which has to be set before unwind_tester is called.
TesterRun* currentRun = nullptr;

void clobberedProbe(void*) { currentRun->walk = walkCurrentThread(64, dwarfOnly()); }
// Puts a function that overwrites the callee-saved registers between unwind_tester and the walk,
// so their earlier values can only be found where that function saved them.
void testerFunction(void**) { crk_test_clobber_callee_saved(clobberedProbe, nullptr); }

}  // namespace

TEST(FrameCursorWalks, CalleeSavedRegistersComeBackThroughTheCallFrameInformation) {
    TesterRun run;
    currentRun = &run;
    ASSERT_EQ(unwind_tester(testerFunction, &run.frameAddress), 0u);
    currentRun = nullptr;
    // The frame whose frame pointer is unwind_tester's own frame address is unwind_tester's.
    const crk_async_thread_state* tester = nullptr;
    // The loop does not stop at a match: a frame that leaves rbp alone shows the same value as its
    // caller, so the last match, the outermost, is kept.
    for (const auto& frame : run.walk.frames)
        if (crk_async_thread_state_has_reg(&frame, CRK_REG_FP) &&
            crk_async_thread_state_get_reg(&frame, CRK_REG_FP) == reinterpret_cast<uint64_t>(run.frameAddress))
            tester = &frame;
    ASSERT_NE(tester, nullptr) << "walk ended with " << plframe_strerror(run.walk.end);
    size_t checked = 0;
    for (uint32_t reg = 0; reg < crk_async_thread_state_get_reg_count(tester); ++reg) {
        const uint64_t pattern = unwind_tester_pattern(tester, reg);
        // A pattern of 0 marks a register that carries none, such as one that a call need not
        // preserve.
        if (pattern == 0) continue;
        ++checked;
        ASSERT_TRUE(crk_async_thread_state_has_reg(tester, reg)) << crk_async_thread_state_get_reg_name(tester, reg);
        EXPECT_EQ(crk_async_thread_state_get_reg(tester, reg), pattern)
            << crk_async_thread_state_get_reg_name(tester, reg);
    }
    // Besides rbp and rsp, the x86-64 calling convention of this platform preserves rbx and r12 to
    // r15, which makes five. The count also keeps the test from passing with nothing compared.
    EXPECT_GE(checked, 5u);
    // Where the registers were clobbered they hold other values: the walk restored them.
    EXPECT_NE(crk_async_thread_state_get_reg(&run.walk.frames[0], CRK_X86_64_RBX),
              unwind_tester_pattern(tester, CRK_X86_64_RBX));
}

TEST(FrameCursorWalks, AParkedThreadIsWalkedThroughLibcDownToItsStartFunction) {
    plframe_test_thread_t thread;
    plframe_test_thread_spawn(&thread);
    // The registers and the stack have to hold still from here until the walk is over, so the
    // thread is resumed only after the last step.
    ASSERT_EQ(crk_async_thread_suspend(thread.tid), CRK_ESUCCESS);
    plframe_cursor_t cursor;
    ASSERT_EQ(plframe_cursor_thread_init(&cursor, crk_task_self(), thread.tid, processImages()), PLFRAME_ESUCCESS);
    std::vector<std::string> names;
    const plframe_cursor_frame_reader_t readers[] = {plframe_cursor_read_dwarf_unwind};
    // The bound is tested first, so no step is made once 64 names are collected. Any status other
    // than success ends the loop, the regular end included.
    while (names.size() < 64 && plframe_cursor_next_with_readers(&cursor, readers, 1) == PLFRAME_ESUCCESS) {
        uint64_t pc = 0;
        plframe_cursor_get_reg(&cursor, CRK_REG_IP, &pc);
        names.push_back(symbolAt(pc));
    }
    // The thread has to run again before it can be told to stop on the next line.
    EXPECT_EQ(crk_async_thread_resume(thread.tid), CRK_ESUCCESS);
    plframe_test_thread_stop(&thread);
    std::string trace;
    for (const auto& name : names) trace += name + "\n";
    bool reached = false;
    for (const auto& name : names) reached = reached || name.find("test_thread_main") != std::string::npos;
    EXPECT_TRUE(reached) << trace;
}

TEST(FrameCursorWalks, EveryThreadOfTheProcessCanBeWalked) {
    plframe_test_thread_t threads[3];
    for (auto& thread : threads) plframe_test_thread_spawn(&thread);
    const pid_t self = pl_mach_thread_self();
    std::vector<pid_t> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') tids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        closedir(dir);
    }
    // Three spawned threads and the calling one; the process may have more, which are walked as
    // well.
    ASSERT_GE(tids.size(), 4u);
    for (pid_t tid : tids) {
        SCOPED_TRACE(tid);
        Walk walk;
        // A thread that suspended itself could not go on to resume itself, so the caller is walked
        // from a capture of its own registers.
        if (tid == self) {
            walk = walkCurrentThread(512);
        } else {
            ASSERT_EQ(crk_async_thread_suspend(tid), CRK_ESUCCESS);
            crk_async_thread_state state;
            ASSERT_EQ(crk_async_thread_state_mach_thread_init(&state, tid), CRK_ESUCCESS);
            walk = walkFrom(state, 512);
            ASSERT_EQ(crk_async_thread_resume(tid), CRK_ESUCCESS);
        }
        EXPECT_GE(walk.pcs.size(), 3u);
        // Exactly 512 entries would mean that the limit cut the walk off.
        EXPECT_LT(walk.pcs.size(), 512u) << "the walk ends by itself";
        // Every frame lies in a listed image.
        for (uint64_t pc : walk.pcs) {
            // The list is marked as being read around the lookup and the use of its result, and
            // the mark is taken back for each address.
            crk_async_image_list_set_reading(processImages(), true);
            EXPECT_NE(crk_async_image_containing_address(processImages(), pc), nullptr) << std::hex << pc;
            crk_async_image_list_set_reading(processImages(), false);
        }
    }
    for (auto& thread : threads) plframe_test_thread_stop(&thread);
}
