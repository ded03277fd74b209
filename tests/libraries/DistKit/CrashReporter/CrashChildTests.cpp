// A crash, then the next start: each case runs the crash child, which enables the
// reporter and crashes; the test checks that it died by the expected signal and
// then, as the next start does, loads, decodes and purges the pending report.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKReportTextFormatter.h"
#include "CrashReporter/CRKReporter.h"
#include "CrashReporterTestSupport.h"
#include "DistKit/DKCrashReportTextFormatter.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

std::vector<uint64_t> readAddresses(const std::string& path) {
    std::ifstream in(path);
    std::vector<uint64_t> addresses;
    std::string word;
    while (in >> word) addresses.push_back(std::stoull(word, nullptr, 16));
    return addresses;
}

ChildResult crashChild(const TemporaryHome& home, const char* crash) {
    ChildProcess::Options options;
    options.arguments = {crash};
    options.environment = {{"ASAN_OPTIONS", kChildSanitizerOptions},
                           {"UBSAN_OPTIONS", kChildSanitizerOptions},
                           {"CRASH_CHILD_FOLDER", home.root()}};
    return runChild(testChildPath("CrashReporterCrashChild"), options, std::chrono::seconds(90));
}

struct Crash {
    const char* name;
    int killedBy;        // the signal the child dies by
    const char* signal;  // the report's signal name and code
    const char* code;
    enum Address { kZero, kExpected, kAny } address;  // the signal's address: 0, the expected one, not 0
    bool exactPc;                                     // the crashed thread's first frame is the expected instruction
    const char* exception;                            // the recorded exception's name, if any
    int parkedThreads;                                // waiting threads whose frames hold their own return addresses
    const char* function = nullptr;                   // a function the crashed thread's frames name (strategy 1)
    const char* wrongName = nullptr;                  // a name that none of the crashed thread's frames may carry
    int namedFrame = -1;                              // the frame that names the function, when it is known
    bool unnamedFirstFrame = false;                   // the first frame lies in a function no symbol table lists
};

class CrashChild : public ::testing::TestWithParam<Crash> {};

TEST_P(CrashChild, LeavesAReportThatTheNextStartDecodesAndPurges) {
    const Crash& crash = GetParam();
    TemporaryHome home;
    ChildResult result = crashChild(home, crash.name);
    ASSERT_TRUE(result.killedBy(crash.killedBy)) << result.describe();

    // The next start.
    CRKReporter reporter("com.example.crash/child", "1.0", CRKReporterConfig::defaultConfiguration());
    EXPECT_NE(reporter.crashReportDirectory().find("/com.velmora.crashreporter.data/com.example.crash_child"),
              std::string::npos);
    ASSERT_TRUE(reporter.hasPendingCrashReport()) << result.describe();
    std::shared_ptr<NSError> error;
    auto data = reporter.loadPendingCrashReportData(&error);
    ASSERT_TRUE(data);
    EXPECT_LE(data->length(), 262144u);
    auto report = CRKReport::reportWithData(*data, &error);
    ASSERT_TRUE(report) << error->localizedDescription()->UTF8String();

    EXPECT_EQ(report->signalInfo()->name(), crash.signal);
    EXPECT_EQ(report->signalInfo()->code(), crash.code);
    const auto expected = readAddresses(home.path("expected"));
    if (crash.address == Crash::kExpected) {
        ASSERT_EQ(expected.size(), 2u);
        EXPECT_EQ(report->signalInfo()->address(), expected[1]);
    } else if (crash.address == Crash::kAny) {
        EXPECT_NE(report->signalInfo()->address(), 0u);
    } else {
        EXPECT_EQ(report->signalInfo()->address(), 0u);
    }

    // The crashed thread, with its registers and its first frame at the faulting instruction.
    std::shared_ptr<CRKReportThreadInfo> crashed;
    for (const auto& thread : report->threads())
        if (thread->crashed()) crashed = thread;
    ASSERT_TRUE(crashed);
    ASSERT_EQ(crashed->registers().size(), 21u);
    EXPECT_EQ(crashed->registers()[0]->registerName(), "rip");
    EXPECT_EQ(crashed->registers()[16]->registerName(), "r15");
    ASSERT_FALSE(crashed->stackFrames().empty());
    EXPECT_EQ(crashed->stackFrames()[0]->instructionPointer(), crashed->registers()[0]->registerValue());
    if (crash.exactPc) {
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(crashed->stackFrames()[0]->instructionPointer(), expected[0]);
    }
    auto names = [](const std::shared_ptr<CRKReportStackFrameInfo>& frame, const char* function) {
        return frame->symbolInfo() && function && frame->symbolInfo()->symbolName().find(function) != std::string::npos;
    };
    bool named = false;
    for (const auto& frame : crashed->stackFrames()) {
        named = named || names(frame, crash.function);
        EXPECT_FALSE(names(frame, crash.wrongName)) << "a frame named " << frame->symbolInfo()->symbolName();
    }
    EXPECT_EQ(named, crash.function != nullptr);
    if (crash.unnamedFirstFrame) {
        EXPECT_FALSE(crashed->stackFrames()[0]->symbolInfo());
    }
    // A caller whose return address the child recorded: the frame at that address names the caller.
    const auto caller = readAddresses(home.path("caller"));
    if (!caller.empty()) {
        bool found = false;
        for (const auto& frame : crashed->stackFrames()) {
            if (frame->instructionPointer() != caller[0]) continue;
            found = true;
            EXPECT_TRUE(names(frame, crash.function))
                << (frame->symbolInfo() ? frame->symbolInfo()->symbolName() : "no symbol");
        }
        EXPECT_TRUE(found) << "no frame returns to the recorded address";
    }
    // A known frame names the function, and the walk goes on from there to main.
    if (crash.namedFrame >= 0) {
        const auto& frames = crashed->stackFrames();
        ASSERT_GT(frames.size(), static_cast<size_t>(crash.namedFrame));
        EXPECT_TRUE(names(frames[crash.namedFrame], crash.function));
        bool reachesMain = false;
        for (size_t i = crash.namedFrame; i < frames.size(); ++i)
            reachesMain = reachesMain || (frames[i]->symbolInfo() && frames[i]->symbolInfo()->symbolName() == "main");
        EXPECT_TRUE(reachesMain);
    }

    // Each waiting thread's frames hold the return addresses its own backtrace() recorded.
    // Both waiting threads wait under the same callers, so a report thread counts once when its
    // frames hold either recording.
    std::vector<std::vector<uint64_t>> recordings;
    std::ostringstream seen;
    for (int n = 0; n < 2; ++n) {
        recordings.push_back(readAddresses(home.path("thread-" + std::to_string(n))));
        ASSERT_FALSE(recordings.back().empty());
        seen << "thread " << n << " recorded:" << std::hex;
        for (uint64_t address : recordings.back()) seen << " " << address;
        seen << std::dec << "\n";
    }
    int parked = 0;
    for (const auto& thread : report->threads()) {
        std::set<uint64_t> pcs;
        for (const auto& frame : thread->stackFrames()) pcs.insert(frame->instructionPointer());
        bool holds = false;
        for (const auto& recorded : recordings) {
            bool all = true;
            for (uint64_t address : recorded) all = all && pcs.count(address);
            holds = holds || all;
        }
        if (holds) ++parked;
    }
    for (const auto& thread : report->threads()) {
        seen << "report thread " << thread->threadNumber() << ":" << std::hex;
        for (const auto& frame : thread->stackFrames()) seen << " " << frame->instructionPointer();
        seen << std::dec << "\n";
    }
    EXPECT_EQ(parked, crash.parkedThreads) << seen.str();
    // Every thread of the child is listed, those that did not park too.
    EXPECT_GE(report->threads().size(), 3u);

    // The test child among the images, with its path, build id and code type.
    ASSERT_TRUE(report->hasProcessInfo());
    ASSERT_TRUE(report->processInfo()->processPath());
    EXPECT_EQ(*report->processInfo()->processPath(), testChildPath("CrashReporterCrashChild"));
    bool childImage = false;
    for (const auto& image : report->images()) {
        if (image->imageName() != testChildPath("CrashReporterCrashChild")) continue;
        childImage = true;
        EXPECT_TRUE(image->hasImageUUID());
        ASSERT_TRUE(image->codeType());
        EXPECT_EQ(image->codeType()->type(), 0x1000007u);
    }
    EXPECT_TRUE(childImage);
    ASSERT_TRUE(report->hasMachineInfo());
    EXPECT_EQ(report->systemInfo()->operatingSystemVersion(), "7.1");
    EXPECT_EQ(report->applicationInfo()->applicationIdentifier(), "com.example.crash/child");

    if (crash.exception) {
        ASSERT_TRUE(report->hasExceptionInfo());
        EXPECT_EQ(report->exceptionInfo()->exceptionName(), crash.exception);
        ASSERT_TRUE(report->exceptionInfo()->stackFrames());
        EXPECT_FALSE(report->exceptionInfo()->stackFrames()->empty());
    } else {
        EXPECT_FALSE(report->hasExceptionInfo());
    }

    // Both texts: the header, the signal, the crashed thread with its registers and the images.
    const std::string threadNumber = std::to_string(crashed->threadNumber());
    char rip[64];
    std::snprintf(rip, sizeof rip, "   rip: 0x%016llx ",
                  static_cast<unsigned long long>(crashed->registers()[0]->registerValue()));
    const std::string texts[] = {DKCrashReportTextFormatter::stringValueForCrashReport(*report, "key"),
                                 CRKReportTextFormatter::stringValueForCrashReport(*report, 0)};
    for (const std::string& text : texts) {
        EXPECT_EQ(text.rfind("Incident Identifier: ", 0), 0u) << text;
        EXPECT_NE(text.find("Identifier:      com.example.crash/child\n"), std::string::npos);
        EXPECT_NE(text.find("Code Type:       X86-64\n"), std::string::npos);
        EXPECT_NE(text.find("OS Version:      Unknown (3) 7.1 ("), std::string::npos);
        EXPECT_NE(text.find(std::string("Exception Type:  ") + crash.signal + "\n"), std::string::npos);
        EXPECT_NE(text.find(std::string("Exception Codes: ") + crash.code + " at 0x"), std::string::npos);
        EXPECT_NE(text.find("Crashed Thread:  " + threadNumber + "\n"), std::string::npos);
        if (crash.exactPc) {
            EXPECT_NE(text.find("Thread " + threadNumber + " Crashed:\n0   CrashReporterCrashChild"), std::string::npos)
                << text;
        }
        EXPECT_NE(text.find("Thread " + threadNumber + " crashed with X86-64 Thread State:\n"), std::string::npos);
        EXPECT_NE(text.find(rip), std::string::npos);
        EXPECT_NE(text.find("Binary Images:\n"), std::string::npos);
        EXPECT_NE(text.find("+CrashReporterCrashChild x86_64  <"), std::string::npos);
    }

    ASSERT_TRUE(reporter.purgePendingCrashReport(&error));
    EXPECT_FALSE(reporter.hasPendingCrashReport());
}

const Crash kCrashes[] = {
    {"segv-unmapped", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", Crash::kExpected, true, nullptr, 2},
    {"segv-protected", SIGSEGV, "SIGSEGV", "SEGV_ACCERR", Crash::kExpected, true, nullptr, 2},
    {"abort", SIGABRT, "SIGABRT", "#-6", Crash::kZero, false, nullptr, 2},
    {"exception-thread", SIGABRT, "SIGABRT", "#-6", Crash::kZero, false, "NSRangeException", 2},
    {"exception-main", SIGABRT, "SIGABRT", "#-6", Crash::kZero, false, "NSInternalInconsistencyException", 2},
    {"recursion", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", Crash::kAny, false, nullptr, 2},
    {"bus", SIGBUS, "SIGBUS", "BUS_ADRERR", Crash::kExpected, true, nullptr, 2},
    {"divide", SIGFPE, "SIGFPE", "FPE_INTDIV", Crash::kExpected, true, nullptr, 2},
    {"trap", SIGILL, "SIGILL", "ILL_ILLOPN", Crash::kExpected, true, nullptr, 2},
    {"garbage-frame-pointer", SIGSEGV, "SIGSEGV", "SEGV_ACCERR", Crash::kExpected, true, nullptr, 2},
    // The thread that blocks the park signal keeps its place without frames.
    {"blocked-park", SIGSEGV, "SIGSEGV", "SEGV_ACCERR", Crash::kExpected, true, nullptr, 1},
    // The callback's own fault ends the process by the default action; the report stays.
    {"callback-faults", SIGSEGV, "SIGSEGV", "SEGV_ACCERR", Crash::kExpected, true, nullptr, 2},
    {"static-function", SIGSEGV, "SIGSEGV", "SEGV_ACCERR", Crash::kExpected, true, nullptr, 2, "crashInStaticFunction"},
    // A caller whose call to a function that does not return is its last instruction is named after
    // itself, not after the function laid out behind it.
    {"abort-at-the-end", SIGABRT, "SIGABRT", "#-6", Crash::kZero, false, nullptr, 2, "abortAtTheEnd",
     "functionAfterTheAbort"},
    // An address past the end of the nearest listed symbol is named by its image and offset only.
    {"unlisted-function", SIGSEGV, "SIGSEGV", "SEGV_ACCERR", Crash::kExpected, true, nullptr, 2, nullptr,
     "listedBeforeUnlisted", -1, true},
    // A call to an address in no image: the caller comes from the return address on the stack's top.
    {"call-null", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", Crash::kZero, false, nullptr, 2, "callThrough", nullptr, 1},
    {"call-unmapped", SIGSEGV, "SIGSEGV", "SEGV_MAPERR", Crash::kExpected, false, nullptr, 2, "callThrough", nullptr,
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, CrashChild, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<Crash>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(CrashChildReports, AnOversizedReportStopsAtTheLimitAndNeverBreaksTheReader) {
    TemporaryHome home;
    ChildResult result = crashChild(home, "oversized");
    ASSERT_TRUE(result.killedBy(SIGSEGV)) << result.describe();
    CRKReporter reporter("com.example.crash/child", "1.0", CRKReporterConfig::defaultConfiguration());
    auto data = reporter.loadPendingCrashReportData();
    ASSERT_TRUE(data);
    EXPECT_LE(data->length(), 262144u);
    EXPECT_GT(data->length(), 200000u);
    std::shared_ptr<NSError> error;
    auto report = CRKReport::reportWithData(*data, &error);
    if (!report) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), CRKReporterErrorCrashReportInvalid);
    }
}

// A crash in a process of twenty named threads, seven of which block the park signal: every signal
// goes out first and one deadline covers them all, so the report is whole and the process gone within
// 3 s of the crash (not 2 s per silent thread); the report names every thread and marks those that
// did not stop, which have no frames.
TEST(CrashChildReports, ThreadsThatDoNotStopShareOneDeadlineAndAreNamed) {
    TemporaryHome home;
    const auto spawned = std::chrono::steady_clock::now();
    ChildResult result = crashChild(home, "twenty-threads");
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(result.killedBy(SIGSEGV)) << result.describe();
    long long crashAt = 0;
    std::ifstream(home.path("crash-at")) >> crashAt;
    ASSERT_GT(crashAt, 0);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto crashToEnd = duration_cast<milliseconds>(ended.time_since_epoch() - std::chrono::nanoseconds(crashAt));
    const auto spawnToEnd = duration_cast<milliseconds>(ended - spawned);
    ::testing::Test::RecordProperty("crash_to_end_ms", std::to_string(crashToEnd.count()));
    ::testing::Test::RecordProperty("spawn_to_end_ms", std::to_string(spawnToEnd.count()));
    std::printf("crash to end %lld ms, spawn to end %lld ms\n", static_cast<long long>(crashToEnd.count()),
                static_cast<long long>(spawnToEnd.count()));
    EXPECT_GE(crashToEnd, milliseconds(0));
    EXPECT_LT(crashToEnd, milliseconds(3000));

    CRKReporter reporter("com.example.crash/child", "1.0", CRKReporterConfig::defaultConfiguration());
    auto data = reporter.loadPendingCrashReportData();
    ASSERT_TRUE(data);
    std::shared_ptr<NSError> error;
    auto report = CRKReport::reportWithData(*data, &error);
    ASSERT_TRUE(report) << error->localizedDescription()->UTF8String();
    EXPECT_FALSE(report->truncated());
    ASSERT_TRUE(report->signalInfo());
    EXPECT_EQ(report->signalInfo()->name(), "SIGSEGV");

    // Every thread carries its name: the main thread, the two waiting threads and the twenty.
    std::map<std::string, std::shared_ptr<CRKReportThreadInfo>> named;
    for (const auto& thread : report->threads()) {
        ASSERT_TRUE(thread->threadName()) << "thread " << thread->threadNumber();
        EXPECT_FALSE(thread->threadName()->empty());
        named[*thread->threadName()] = thread;
        if (thread->crashed()) {
            EXPECT_FALSE(thread->didNotStop());
        }
    }
    EXPECT_GE(report->threads().size(), 23u);
    std::ifstream names(home.path("names"));
    std::string line;
    int workers = 0, silent = 0;
    const std::string text = CRKReportTextFormatter::stringValueForCrashReport(*report, 0);
    while (std::getline(names, line)) {
        ++workers;
        const std::string name = line.substr(0, line.find(' '));
        const bool blocked = line.find(" blocked") != std::string::npos;
        SCOPED_TRACE(name);
        ASSERT_TRUE(named.contains(name));
        const auto& thread = named[name];
        EXPECT_EQ(thread->didNotStop(), blocked);
        EXPECT_EQ(thread->stackFrames().empty(), blocked);
        if (!blocked) continue;
        ++silent;
        EXPECT_NE(text.find("name:  " + name + "  (did not stop: no stack)\n"), std::string::npos) << text;
    }
    EXPECT_EQ(workers, 20);
    EXPECT_EQ(silent, 7);
    // Only the silent workers are marked: the main thread and the two waiting threads stopped.
    int marked = 0;
    for (const auto& thread : report->threads()) marked += thread->didNotStop() ? 1 : 0;
    EXPECT_EQ(marked, silent);
}

TEST(CrashChildReports, ASecondCrashOverwritesThePendingReport) {
    TemporaryHome home;
    ASSERT_TRUE(crashChild(home, "segv-unmapped").killedBy(SIGSEGV));
    ASSERT_TRUE(crashChild(home, "abort").killedBy(SIGABRT));
    CRKReporter reporter("com.example.crash/child", "1.0", CRKReporterConfig::defaultConfiguration());
    auto data = reporter.loadPendingCrashReportData();
    ASSERT_TRUE(data);
    auto report = CRKReport::reportWithData(*data, nullptr);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signalInfo()->name(), "SIGABRT");
}

}  // namespace
