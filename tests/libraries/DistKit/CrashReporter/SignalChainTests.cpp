// Crash capture's handler chain, live reports and the reporter's interface, each
// in a child process of its own (handlers and the enabled reporter stay for the
// life of a process).
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CrashReporter/CRKReport.h"
#include "CrashReporterTestSupport.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

ChildResult runChain(const std::string& what, const std::string& folder = "/tmp") {
    ChildProcess::Options options;
    options.arguments = {what};
    options.environment = {{"ASAN_OPTIONS", kChildSanitizerOptions},
                           {"UBSAN_OPTIONS", kChildSanitizerOptions},
                           {"CRASH_CHILD_FOLDER", folder}};
    return runChild(testChildPath("CrashReporterSignalChainChild"), options, std::chrono::seconds(60));
}

TEST(SignalChain, PassesTheSignalToTheHandlerInstalledBefore) {
    struct Case {
        const char* before;
        bool handled;
        const char* output;
    } cases[] = {
        {"ignore", true, "the chain handled it\nwent on after the signal; the plain handler ran 0 time(s)\n"},
        {"default", false, "the chain did not handle it\n"},
        {"plain", true,
         "plain handler ran\nthe chain handled it\nwent on after the signal; the plain handler ran 1 time(s)\n"},
        {"extended", true,
         "extended handler ran with its information\nthe chain handled it\n"
         "went on after the signal; the plain handler ran 0 time(s)\n"},
        // Registered twice: two tail callbacks, one earlier handler, which runs once.
        {"twice", true,
         "plain handler ran\nthe chain handled it\nwent on after the signal; the plain handler ran 1 time(s)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ChildResult result = runChain(c.before);
        if (c.handled)
            EXPECT_TRUE(result.exitedWith(0)) << result.describe();
        else
            EXPECT_TRUE(result.killedBy(SIGTRAP)) << result.describe();
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(CrashReporterInterface, MachModeFailsAndEnablingTwiceIsRefused) {
    ChildResult result = runChain("api");
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_EQ(result.output,
              "type 1: code 1, Failed to instantiate the Mach exception server., underlying NSPOSIXErrorDomain " +
                  std::to_string(ENOTSUP) +
                  "\nSIGABRT handler installed: yes\nagain: code 3, A CRKReporter instance has already been enabled\n");
    result = runChain("api-callbacks");
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_EQ(result.output, "raised CRKReporterException: The crash reporter has alread been enabled\n");
}

std::shared_ptr<CRKReport> readReport(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::shared_ptr<NSError> error;
    auto report = CRKReport::reportWithBytes(bytes.data(), bytes.size(), &error);
    EXPECT_TRUE(report) << (error ? error->localizedDescription()->UTF8String() : "");
    return report;
}

TEST(CrashReporterInterface, LiveReportsOfTheCallerAndOfAnotherThread) {
    TemporaryFolder folder;
    ChildResult result = runChain("live", folder.path());
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    auto self = readReport(folder.path() + "/live-self");
    auto other = readReport(folder.path() + "/live-other");
    ASSERT_TRUE(self && other);
    // The caller's report lists every thread (the main thread and the waiting one) and marks the
    // caller crashed, with its registers; the other's leaves the caller out.
    ASSERT_EQ(self->threads().size(), 2u);
    EXPECT_TRUE(self->threads()[0]->crashed());
    EXPECT_FALSE(self->threads()[0]->registers().empty());
    EXPECT_FALSE(self->threads()[1]->crashed());
    ASSERT_EQ(other->threads().size(), 1u);
    EXPECT_TRUE(other->threads()[0]->crashed());
    EXPECT_FALSE(other->threads()[0]->stackFrames().empty());
    for (const auto& report : {self, other}) {
        EXPECT_EQ(report->signalInfo()->name(), "SIGTRAP");
        EXPECT_EQ(report->signalInfo()->code(), "TRAP_TRACE");
        // The address is the caller's code: it lies in the child program.
        auto image = report->imageForAddress(report->signalInfo()->address());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageName(), testChildPath("CrashReporterSignalChainChild"));
        EXPECT_EQ(report->applicationInfo()->applicationIdentifier(), "com.example.live");
        // Strategy 1: frames in the child program carry their symbols.
        bool named = false;
        for (const auto& thread : report->threads())
            for (const auto& frame : thread->stackFrames()) named = named || frame->symbolInfo();
        EXPECT_TRUE(named);
    }
}

}  // namespace
