// A program that enables the crash reporter and crashes in the way its first
// argument names. It starts two NSThreads that record their own backtrace()
// and then wait, and writes what its parent should find in the report into the
// folder CRASH_CHILD_FOLDER: "expected" (the faulting instruction and address)
// and one "thread-<n>" file per waiting thread (return addresses); "twenty-threads"
// adds twenty named threads ("names") and the moment of its crash ("crash-at").
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "CrashPoints.h"
#include "CrashReporter/CRKReporter.h"
#include "CrashReporter/CRKSharedState.h"
#include "CrashReporter/CRKThreadSuspend.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"

namespace {

std::string folder;
std::atomic<int> waiting{0};

void writeFile(const std::string& name, const std::string& text) {
    std::ofstream out(folder + "/" + name);
    out << text;
}

std::string hex(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

void expect(const void* pc, const void* address) { writeFile("expected", hex(pc) + " " + hex(address) + "\n"); }

__attribute__((noinline)) void waitForever() {
    for (;;) pause();
}

void blockParkSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, crk_async_thread_park_signal());
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Records the return addresses above this function, then waits in waitForever.
__attribute__((noinline)) void recordAndWait(int number, bool blockParking) {
    if (blockParking) blockParkSignal();
    void* frames[64];
    int count = backtrace(frames, 64);
    // From the return address into this function's caller on: the frames below it change when
    // this function goes on to wait.
    int first = 0;
    while (first < count && frames[first] != __builtin_return_address(0)) ++first;
    std::string text;
    for (int i = first; i < count; ++i) text += hex(frames[i]) + "\n";
    writeFile("thread-" + std::to_string(number), text);
    waiting.fetch_add(1);
    waitForever();
}

// Goes deep, then waits: many of these make a report larger than the file may be.
__attribute__((noinline)) int deepThenWait(int depth) {
    static int (*volatile self)(int) = deepThenWait;
    if (depth == 0) {
        waiting.fetch_add(1);
        waitForever();
    }
    return self(depth - 1) + 1;
}

// Twenty named threads ("worker-00" ...), every third of them blocking the park signal as some
// libraries' threads do; "names" lists them, "blocked" after a name that blocks.
void startTwentyThreads() {
    std::string names;
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "worker-%02d", i);
        const bool blocked = i % 3 == 0;
        names += std::string(name) + (blocked ? " blocked\n" : "\n");
        NSThread::detachNewThread([name = std::string(name), blocked] {
            pthread_setname_np(pthread_self(), name.c_str());
            if (blocked) blockParkSignal();
            waiting.fetch_add(1);
            waitForever();
        });
    }
    while (waiting.load() < 22) usleep(1000);
    writeFile("names", names);
}

void startThreads(bool blockParking) {
    for (int i = 0; i < 2; ++i)
        NSThread::detachNewThread([i, blockParking] { recordAndWait(i, blockParking && i == 1); });
    while (waiting.load() < 2) usleep(1000);
}

char* mapPages(int protection) {
    void* page = mmap(nullptr, 4096, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::exit(4);
    return static_cast<char*>(page);
}

// A crash callback that faults itself.
void faultingCallback(siginfo_t*, ucontext_t*, void*) { writeByte(nullptr); }

// A static function that crashes, for the symbol-table strategy to name.
__attribute__((noinline)) static void crashInStaticFunction() {
    char* page = mapPages(PROT_NONE);
    expect(crash_point_write, page);
    writeByte(page);
}

}  // namespace

int main(int argc, char** argv) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc < 2 || !std::getenv("CRASH_CHILD_FOLDER")) return 2;
    folder = std::getenv("CRASH_CHILD_FOLDER");
    const std::string crash = argv[1];
    if (crk_nasync_load_shared_state() != CRK_ESUCCESS) return 3;

    // The cases that check the names of frames ask for the symbol-table strategy.
    const uint64_t strategy = crash == "static-function" || crash == "abort-at-the-end" ||
                                      crash == "unlisted-function" || crash == "call-null" || crash == "call-unmapped"
                                  ? 1
                                  : 0;
    CRKReporter reporter("com.example.crash/child", "1.0", std::make_shared<CRKReporterConfig>(0, strategy));
    if (crash == "callback-faults") reporter.setCrashCallbacks(CRKReporterCallbacks{0, nullptr, faultingCallback});
    std::shared_ptr<NSError> error;
    if (!reporter.enableCrashReporter(&error)) {
        std::fprintf(stderr, "enable failed: %s\n", error->localizedDescription()->UTF8String());
        return 3;
    }
    startThreads(crash == "blocked-park");

    if (crash == "segv-unmapped") {
        char* page = mapPages(PROT_READ | PROT_WRITE);
        munmap(page, 4096);
        expect(crash_point_write, page);
        writeByte(page);
    } else if (crash == "twenty-threads") {
        startTwentyThreads();
        char* page = mapPages(PROT_READ);
        expect(crash_point_write, page);
        // The moment of the crash on the system's monotonic clock, which the parent's steady clock reads too.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        writeFile("crash-at", std::to_string(static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec));
        writeByte(page);
    } else if (crash == "segv-protected" || crash == "blocked-park" || crash == "callback-faults") {
        char* page = mapPages(PROT_READ);
        expect(crash_point_write, page);
        writeByte(page);
    } else if (crash == "static-function") {
        crashInStaticFunction();
    } else if (crash == "abort") {
        abort();
    } else if (crash == "abort-at-the-end") {
        // The frame of abortAtTheEnd has the first byte of the next function as its return address.
        writeFile("caller", hex(reinterpret_cast<const void*>(&functionAfterTheAbort)) + "\n");
        abortAtTheEnd();
    } else if (crash == "unlisted-function") {
        char* page = mapPages(PROT_READ);
        expect(reinterpret_cast<const void*>(unlistedWriteByte), page);
        unlistedWriteByte(page);
    } else if (crash == "call-null") {
        expect(nullptr, nullptr);
        callThrough(nullptr);
    } else if (crash == "call-unmapped") {
        char* page = mapPages(PROT_READ | PROT_WRITE);
        munmap(page, 4096);
        expect(page, page);
        callThrough(reinterpret_cast<void (*)()>(page));
    } else if (crash == "exception-main") {
        NSException::raise("NSInternalInconsistencyException", "main thread gave up");
    } else if (crash == "exception-thread") {
        NSThread::detachNewThread([] { NSException::raise("NSRangeException", "index 7 beyond bounds [0 .. 2]"); });
        waitForever();
    } else if (crash == "recursion") {
        return recurseForever(0);
    } else if (crash == "bus") {
        // Two pages of a one-page file: the second lies beyond the file's end.
        const std::string path = folder + "/short-file";
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ftruncate(fd, 4096) != 0) return 4;
        void* mapped = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) return 4;
        char* beyond = static_cast<char*>(mapped) + 4096;
        expect(crash_point_write, beyond);
        writeByte(beyond);
    } else if (crash == "oversized") {
        // 100 threads of 600 frames each: far more than 262,144 bytes of report.
        for (int i = 0; i < 100; ++i) NSThread::detachNewThread([] { deepThenWait(600); });
        while (waiting.load() < 102) usleep(1000);
        char* page = mapPages(PROT_READ);
        expect(crash_point_write, page);
        writeByte(page);
    } else if (crash == "divide") {
        expect(crash_point_divide, crash_point_divide);
        return divideBy(argc, 0);
    } else if (crash == "trap") {
        expect(crash_point_trap, crash_point_trap);
        trapHere();
    } else if (crash == "garbage-frame-pointer") {
        char* page = mapPages(PROT_READ);
        expect(crash_point_garbage_fp, page);
        writeWithGarbageFramePointer(page);
    } else {
        return 2;
    }
    std::puts("the crash did not happen");
    return 0;
}
