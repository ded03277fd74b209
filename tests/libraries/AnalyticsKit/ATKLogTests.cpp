// The analytics loggers: the default logger's levels, the shared logger and
// the standard prefix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "AnalyticsKit/ATKLog.h"
#include "RecordingATKLogger.h"

namespace {

using ::testing::EndsWith;
using ::testing::MatchesRegex;

// Which kinds the default logger prints at a level, as letters in the order
// error, warning, info, verbose.
std::string kindsPrintedAt(unsigned level) {
    // A new logger for each call keeps one level's setting from reaching the next case.
    ATKDefaultLogger logger;
    logger.setLogLevel(level);
    std::string printed;
    const std::pair<char, void (ATKDefaultLogger::*)(const std::shared_ptr<NSString>&)> kinds[] = {
        {'e', &ATKDefaultLogger::error},
        {'w', &ATKDefaultLogger::warning},
        {'i', &ATKDefaultLogger::info},
        {'v', &ATKDefaultLogger::verbose}};
    for (const auto& [letter, method] : kinds) {
        // Each kind gets a capture of its own, closed before the next one opens, because
        // GoogleTest allows one stderr capture at a time. Any output at all counts as printed,
        // whatever its text.
        testing::internal::CaptureStderr();
        (logger.*method)(NSStr("text"));
        if (!testing::internal::GetCapturedStderr().empty()) {
            printed.push_back(letter);
        }
    }
    return printed;
}

TEST(ATKDefaultLogger, PrintsWhatItsLevelAllows) {
    // A logger nobody has configured starts at warning, so errors and warnings show and the other
    // two kinds do not.
    EXPECT_EQ(ATKDefaultLogger().logLevel(), kATKLogLevelWarning);
    struct Case {
        unsigned level;
        const char* kinds;
    };
    // Each level from 1 to 4 adds one kind to those below it. A number past the last level, here
    // 9, behaves like 4 instead of being refused.
    for (const Case& c : {Case{0, ""}, Case{1, "e"}, Case{2, "ew"}, Case{3, "ewi"}, Case{4, "ewiv"}, Case{9, "ewiv"}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(kindsPrintedAt(c.level), c.kinds);
    }
}

TEST(ATKDefaultLogger, PrefixesTheLevelWord) {
    ATKDefaultLogger logger;
    // The default level would swallow info and verbose, leaving two empty captures that fail the
    // comparison.
    logger.setLogLevel(kATKLogLevelVerbose);
    const std::pair<void (ATKDefaultLogger::*)(const std::shared_ptr<NSString>&), const char*> cases[] = {
        {&ATKDefaultLogger::error, "ERROR: x\n"},
        {&ATKDefaultLogger::warning, "WARNING: x\n"},
        {&ATKDefaultLogger::info, "INFO: x\n"},
        {&ATKDefaultLogger::verbose, "VERBOSE: x\n"}};
    for (const auto& [method, ending] : cases) {
        testing::internal::CaptureStderr();
        (logger.*method)(NSStr("x"));
        // Just the end of the line is compared, so text the logger puts in front of the level word
        // does not matter here.
        EXPECT_THAT(testing::internal::GetCapturedStderr(), EndsWith(ending));
    }
}

TEST(ATKLog, LinesCarryTheStandardPrefix) {
    ScopedRecordingLogger logger;
    // This must stay directly above the ATK_LOG_WARNING line: the prefix holds the line number of
    // the macro call, and a line put between the two makes the expected number wrong.
    const int line = __LINE__ + 1;
    ATK_LOG_WARNING("Corrupted database with URL %@: %@", NSStr("file:///x.sql"), NSStr("bad"));
    ATKLogPlain(kATKLogLevelWarning, "Unexpected key type: %@", "NSNumber");
    const auto lines = logger->lines();
    ASSERT_EQ(lines.size(), 2u);
    // TestBody is the method GoogleTest generates for a TEST, and so the function name the macro
    // sees. The file name appears without its directories; renaming this file means changing the
    // text here.
    EXPECT_EQ(lines[0], "warning|AnalyticsKit 3.07 TestBody (ATKLogTests.cpp:" + std::to_string(line) +
                            "): Corrupted database with URL file:///x.sql: bad");
    // ATKLogPlain adds no prefix, so the recorded line is the kind and the formatted text alone.
    EXPECT_EQ(lines[1], "warning|Unexpected key type: NSNumber");
}

// Counts how often it is described, so a test sees whether a line was formatted.
class CountingObject : public NSObject {
public:
    std::shared_ptr<NSString> description() const override {
        ++described;
        return NSStr("{map}");
    }
    // Mutable so that the const description() can count its calls.
    mutable std::atomic<int> described{0};
};

TEST(ATKLog, LinesAboveTheLevelAreNotFormatted) {
    ScopedRecordingLogger logger;
    logger->setLogLevel(kATKLogLevelWarning);
    auto hit = std::make_shared<CountingObject>();
    ATK_LOG_VERBOSE("Saved hit: %@", hit);
    ATK_LOG_INFO("Saved hit: %@", hit);
    // Zero descriptions shows that the level is tested before the arguments are formatted, so a
    // suppressed line costs no formatting of a large hit.
    EXPECT_EQ(hit->described.load(), 0);
    EXPECT_TRUE(logger->lines().empty());
    ATK_LOG_ERROR("Failed to save hit: %@", hit);
    // The error line passes the warning level and describes its argument exactly once.
    EXPECT_EQ(hit->described.load(), 1);
    logger->setLogLevel(kATKLogLevelNone);
    ATK_LOG_ERROR("Failed to save hit: %@", hit);
    // The second error was sent at level none and left no line, so one entry remains. texts()
    // gives it without the standard prefix that lines() keeps.
    EXPECT_EQ(logger->texts(), std::vector<std::string>{"error|Failed to save hit: {map}"});
}

TEST(ATKLog, NoLoggerMeansSilence) {
    // The shared logger is global to the process, so it is saved here and put back below. The
    // checks in between are EXPECTs, which do not leave the test early and so cannot skip the
    // restoring call.
    auto previous = ATKSharedLogger();
    ASSERT_TRUE(isKind<ATKDefaultLogger>(previous));
    ATKSetSharedLogger(nullptr);
    EXPECT_FALSE(ATKLogShows(kATKLogLevelError));
    // With no logger set, the macro has to return without using the null pointer; getting past
    // this line is the whole check.
    ATK_LOG_ERROR("dropped");
    ATKSetSharedLogger(previous);
    EXPECT_TRUE(ATKLogShows(kATKLogLevelError));
}

}  // namespace
