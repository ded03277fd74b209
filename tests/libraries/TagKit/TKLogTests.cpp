// The tag manager's logging facade and its default logger; URL encoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TagKit/TKLog.h"
#include "TagKit/TKValueEscapeUtil.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// Checks the default logger on standard error, the static logging facade with several loggers
// behind it, and URL encoding. The facade holds one logger for the whole process, so a test that
// installs another changes what later tests see, and the test of the starting logger relies on
// running before them. The recording class here has no lock: it suits only tests that log from a
// single thread. The threaded test therefore uses default loggers that are set to write nothing.
class RecordingTKLogger : public TKLogger {
public:
    void error(const std::shared_ptr<NSString>& m) override { lines.push_back("error|" + m->text()); }
    void warning(const std::shared_ptr<NSString>& m) override { lines.push_back("warning|" + m->text()); }
    void info(const std::shared_ptr<NSString>& m) override { lines.push_back("info|" + m->text()); }
    void debug(const std::shared_ptr<NSString>& m) override { lines.push_back("debug|" + m->text()); }
    void verbose(const std::shared_ptr<NSString>& m) override { lines.push_back("verbose|" + m->text()); }
    void setLogLevel(int level) override { level_ = level; }
    int logLevel() const override { return level_; }
    std::vector<std::string> lines;

private:
    // Differs from the warning level of a default logger and from the 0 reported without a logger,
    // so a 7 read through the facade must come from this object.
    int level_ = 7;
};

// Which kinds the default logger writes at a level, as "evwid" letters in the
// order error, warning, info, debug, verbose.
std::string kindsWrittenAt(int level) {
    // Calls its own logger directly, so the logger installed in the facade plays no part.
    TKDefaultLogger logger;
    logger.setLogLevel(level);
    std::string written;
    const std::pair<char, void (TKDefaultLogger::*)(const std::shared_ptr<NSString>&)> kinds[] = {
        {'e', &TKDefaultLogger::error},
        {'w', &TKDefaultLogger::warning},
        {'i', &TKDefaultLogger::info},
        {'d', &TKDefaultLogger::debug},
        {'v', &TKDefaultLogger::verbose}};
    for (const auto& [letter, method] : kinds) {
        // One capture per kind: a capture must be ended by GetCapturedStderr() before the next may
        // start, and it tells which method wrote.
        testing::internal::CaptureStderr();
        (logger.*method)(NSStr("message"));
        if (!testing::internal::GetCapturedStderr().empty()) {
            written.push_back(letter);
        }
    }
    return written;
}

TEST(TKDefaultLogger, WritesTheKindsItsLevelAllows) {
    struct Case {
        int level;
        const char* kinds;
    };
    // A kind is written while the level lies between 0 and the kind's own number: info has 2, so
    // it shows at 0, 1 and 2 and is gone at 3. Levels outside 0 to 4 silence everything, negative
    // ones included.
    for (const Case& c : {Case{0, "ewidv"}, Case{1, "ewid"}, Case{2, "ewi"}, Case{3, "ew"}, Case{4, "e"}, Case{5, ""},
                          Case{9, ""}, Case{-1, ""}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(kindsWrittenAt(c.level), c.kinds);
    }
}

TEST(TKDefaultLogger, WritesOneLineWithProductAndKind) {
    TKDefaultLogger logger;
    EXPECT_EQ(logger.logLevel(), kTKLogLevelWarning);
    testing::internal::CaptureStderr();
    logger.error(NSStr("container 42 is gone"));
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_THAT(line, EndsWith("TagKit error: container 42 is gone\n"));
    // The ending alone would also match if another line came before it.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(TKLog, StartsWithTheDefaultLoggerAtWarning) {
    auto logger = TKLog::logger();
    ASSERT_TRUE(isKind<TKDefaultLogger>(logger));
    EXPECT_EQ(TKLog::logLevel(), kTKLogLevelWarning);
    testing::internal::CaptureStderr();
    TKLog::info(NSStr("not shown"));
    TKLog::error(NSStr("shown"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("TagKit error: shown"));
}

TEST(TKLog, ForwardsTheExactTextToAnInstalledLogger) {
    auto recorder = std::make_shared<RecordingTKLogger>();
    TKLog::setLogger(recorder);
    // The percent signs here and in "v %@" would come out changed if the facade used the message
    // as a format string.
    TKLog::error(NSStr("e 100%"));
    TKLog::warning(NSStr("w"));
    TKLog::info(NSStr("i"));
    TKLog::debug(NSStr("d"));
    TKLog::verbose(NSStr("v %@"));
    EXPECT_EQ(recorder->lines,
              (std::vector<std::string>{"error|e 100%", "warning|w", "info|i", "debug|d", "verbose|v %@"}));
    EXPECT_EQ(TKLog::logLevel(), 7);
    // Null is an accepted logger: messages are then dropped and the level reads 0.
    TKLog::setLogger(nullptr);
    EXPECT_EQ(TKLog::logger(), nullptr);
    EXPECT_EQ(TKLog::logLevel(), 0);
    testing::internal::CaptureStderr();
    TKLog::error(NSStr("nowhere"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The slot outlives the test, so a working logger has to go back.
    TKLog::setLogger(std::make_shared<TKDefaultLogger>());
}

// Tests install loggers while background work may still log: the slot must
// take that without a data race (ThreadSanitizer checks this test).
TEST(TKLog, LoggerCanBeReplacedWhileOtherThreadsLog) {
    auto silent = std::make_shared<TKDefaultLogger>();
    silent->setLogLevel(kTKLogLevelNone);
    TKLog::setLogger(silent);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            TKLog::warning(NSStr("background"));
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The test's own reference ends with each round, while the writer may still be inside a
        // call on that logger.
        auto next = std::make_shared<TKDefaultLogger>();
        next->setLogLevel(kTKLogLevelNone);
        TKLog::setLogger(next);
    }
    // Must come before join(), which would otherwise wait forever for the writer's loop.
    stop = true;
    writer.join();
    EXPECT_EQ(TKLog::logLevel(), kTKLogLevelNone);
}

TEST(TKValueEscapeUtil, UrlEncodeKeepsOnlyUnreservedCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Escaping works on UTF-8 bytes with upper-case digits: é is C3 A9 and becomes %C3%A9, and the
    // four-byte emoji becomes four escapes. A percent sign is escaped like the rest, so encoding
    // twice changes the text again.
    for (const Case& c :
         {Case{"a b/c?d=\xC3\xA9", "a%20b%2Fc%3Fd%3D%C3%A9"}, Case{"-._~", "-._~"}, Case{"!*", "%21%2A"},
          Case{"'();:@&=+$,%#[]", "%27%28%29%3B%3A%40%26%3D%2B%24%2C%25%23%5B%5D"},
          Case{"https://h/p?q=1", "https%3A%2F%2Fh%2Fp%3Fq%3D1"}, Case{"", ""},
          Case{"\xF0\x9F\x98\x80", "%F0%9F%98%80"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TKValueEscapeUtil::urlEncode(NSStr(c.in))->text(), c.out);
    }
    // Null stays null and does not become an empty string.
    EXPECT_EQ(TKValueEscapeUtil::urlEncode(nullptr), nullptr);
}

}  // namespace
