/*
 * Tests the small helpers of TagKit: the base16 and base64 codecs, the boolean object, work handed
 * to a background thread, and property lists on disk. Several tests put a line recorder in place
 * of the process-wide logger, count the lines it receives, and install a default logger again at
 * the end. The asynchronous tests first wait for a result, a log line or the pending writes and
 * only then check, since the work runs on other threads. The property list tests run in a
 * temporary home and must create its Documents folder before they write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSThread.h"
#include "TKLineRecorder.h"
#include "TKTestValues.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKUtil.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

using namespace tagkit_tests;

namespace {

TEST(TKBase16, EncodesUpperCaseAndDecodesEitherCase) {
    // The length 3 is needed because the data starts with a zero byte; built from the bare
    // literal, the string would end there and be empty.
    const auto bytes = NSData::dataWithString(std::string("\x00\x0F\xA0", 3));
    EXPECT_EQ(TKBase16::encode(bytes)->text(), "000FA0");
    EXPECT_EQ(TKBase16::encode(NSData::data())->text(), "");
    EXPECT_TRUE(TKBase16::decode(text("000fa0"))->isEqual(bytes));
    EXPECT_RAISES_REASON("IllegalArgumentException", "Purported base16 string has odd number of characters",
                         TKBase16::decode(text("abc")));
    EXPECT_RAISES_REASON("IllegalArgumentException", "Purported base16 string has illegal char",
                         TKBase16::decode(text("0G")));
}

TEST(TKBase64Encoder, PaddingPerCallAndWebSafeAlphabet) {
    const auto bytes = NSData::dataWithString("\xFB\xFF");
    // The two bytes FB FF split into the 6-bit groups 62, 63 and 60, which are "+", "/" and "8".
    // They thus hit both characters that the web-safe alphabet replaces, and leave room for one
    // "=".
    EXPECT_EQ(TKBase64Encoder::encode(bytes, false)->text(), "+/8=");
    EXPECT_EQ(TKBase64Encoder::encode(bytes, true)->text(), "+/8");
    EXPECT_EQ(TKBase64Encoder::encodeWebSafe(bytes, false)->text(), "-_8=");
    EXPECT_TRUE(TKBase64Encoder::decodeWebSafe(text("-_8"), true)->isEqual(bytes));
    EXPECT_TRUE(TKBase64Encoder::decode(text("+/8="), false)->isEqual(bytes));
    // The wrong alphabet gives null, unlike base16, which raises an exception on bad input.
    EXPECT_EQ(TKBase64Encoder::decode(text("-_8="), false), nullptr);
}

TEST(TKBoolean, ValuesEqualityHashAndArchiving) {
    EXPECT_TRUE(TKBoolean::booleanWithString(text("TRUE"))->boolValue());
    EXPECT_FALSE(TKBoolean::booleanWithString(text("fAlSe"))->boolValue());
    EXPECT_EQ(TKBoolean::booleanWithString(text("yes")), nullptr);
    EXPECT_EQ(TKBoolean::booleanWithString(text("truex")), nullptr);
    const auto a = TKBoolean::booleanWithBool(true);
    const auto b = TKBoolean::booleanWithBool(true);
    // Every call makes a new object, so booleans must be compared with isEqual() or boolValue(),
    // not by pointer.
    EXPECT_NE(a, b);
    EXPECT_NE(a, TKBoolean::yes());
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(TKBoolean::no()));
    // Equality holds only between TKBoolean objects; an NSNumber holding true does not match.
    EXPECT_FALSE(a->isEqual(NSNumber::numberWithBool(true)));
    EXPECT_EQ(a->hash(), 123u);
    EXPECT_EQ(TKBoolean::no()->hash(), 838u);
    EXPECT_EQ(a->description()->text(), "true");
    EXPECT_NE(a->copy(), a);
    EXPECT_TRUE(a->copy()->isEqual(a));
    // Registered at load time: an archived TKBoolean comes back.
    for (bool value : {true, false}) {
        const auto data = NSKeyedArchiver::archivedDataWithRootObject(TKBoolean::booleanWithBool(value));
        const auto back = as<TKBoolean>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->boolValue(), value);
    }
}

TEST(TKAsyncUtil, ResultOnTheMainThreadAndExceptionsLogged) {
    auto recorder = std::make_shared<TKLineRecorder>();
    TKLog::setLogger(recorder);
    Watchdog watchdog("TKAsyncUtil");
    // Atomic because the worker thread writes it. The other flags are plain, as the result block
    // runs on the main thread, which is also the one that reads them.
    std::atomic<bool> workedOffMain{false};
    id received;
    bool delivered = false;
    bool deliveredOnMain = false;
    TKAsyncUtil::invokeAsync(
        [&]() -> id {
            workedOffMain = !NSThread::isMainThread();
            return text("done");
        },
        [&](const id& result) {
            received = result;
            deliveredOnMain = NSThread::isMainThread();
            delivered = true;
        });
    // The blocks refer to local variables, so the test must not go on before the result has
    // arrived.
    runCurrentLoopUntil([&] { return delivered; }, "the result block");
    EXPECT_TRUE(workedOffMain);
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_TRUE(received->isEqual(text("done")));

    bool called = false;
    TKAsyncUtil::invokeAsync([]() -> id { NSException::raise("Boom", "went off"); }, [&](const id&) { called = true; });
    // The line is logged on the background queue, which does not wake this run loop.
    recorder->waitForLines(1);
    // Gives a result block that was wrongly queued the chance to run; otherwise the next check
    // could pass simply by looking too early.
    drainMainRunLoop();
    EXPECT_FALSE(called);
    ASSERT_EQ(recorder->lines().size(), 1u);
    EXPECT_EQ(recorder->lines()[0].rfind("error|Caught exception: ", 0), 0u) << recorder->lines()[0];
    TKLog::setLogger(std::make_shared<TKDefaultLogger>());
}

class TKPropertyListUtilTest : public TemporaryHomeTest {};

TEST_F(TKPropertyListUtilTest, WritesReadsAndRemovesInTheDocumentsFolder) {
    auto recorder = std::make_shared<TKLineRecorder>();
    TKLog::setLogger(recorder);
    EXPECT_EQ(TKPropertyListUtil::readPropertyList("list"), nullptr);
    ASSERT_EQ(recorder->lines().size(), 1u);
    EXPECT_EQ(recorder->lines()[0].rfind("debug|No plist file: ", 0), 0u);
    EXPECT_EQ(TKPropertyListUtil::plistFilePath("list")->text(), home() + "/Documents/list");

    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObjectForKey(text("v"), text("k"));
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(home() + "/Documents", true, nullptr, nullptr));
    EXPECT_TRUE(TKPropertyListUtil::writePropertyList("list", dictionary));
    const auto read = as<NSMutableDictionary>(TKPropertyListUtil::readPropertyList("list"));
    ASSERT_NE(read, nullptr);
    // Leaves come back mutable.
    EXPECT_TRUE(isKind<NSMutableString>(read->objectForKey(text("k"))));
    EXPECT_TRUE(TKPropertyListUtil::removePropertyList("list"));
    // The second removal finds no file and reports false.
    EXPECT_FALSE(TKPropertyListUtil::removePropertyList("list"));

    // Forgets earlier lines, so that the count of one below covers just the next read.
    recorder->clear();
    writeText(home() + "/Documents/bad", "not a property list");
    EXPECT_EQ(TKPropertyListUtil::readPropertyList("bad"), nullptr);
    ASSERT_EQ(recorder->lines().size(), 1u);
    EXPECT_EQ(recorder->lines()[0].rfind("info|Error reading plist: ", 0), 0u);

    recorder->clear();
    // A TKBoolean is not a property list type, so the write fails with a warning and a false
    // result, not an exception.
    EXPECT_FALSE(TKPropertyListUtil::writePropertyList("odd", TKBoolean::yes()));
    ASSERT_EQ(recorder->lines().size(), 1u);
    EXPECT_EQ(recorder->lines()[0].rfind("warning|Failed to Write property list odd with error ", 0), 0u);
    TKLog::setLogger(std::make_shared<TKDefaultLogger>());
}

TEST_F(TKPropertyListUtilTest, BackgroundWritesLandInCallOrderAndCanBeWaitedFor) {
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(home() + "/Documents", true, nullptr, nullptr));
    for (int i = 0; i < 20; ++i) {
        // Each write gets its own dictionary; one changed while a write is pending could put a
        // later number into an earlier write.
        auto dictionary = NSMutableDictionary::dictionary();
        dictionary->setObjectForKey(NSString::stringWithText(std::to_string(i)), text("n"));
        TKPropertyListUtil::writePropertyListAsync("async", dictionary);
    }
    // Without this wait the read could find no file yet or an earlier number. All 20 writes go to
    // one file, so "19" remains only if the last call is also written last.
    TKPropertyListUtil::waitForAsyncWrites();
    const auto read = as<NSDictionary>(TKPropertyListUtil::readPropertyList("async"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(as<NSString>(read->objectForKey(text("n")))->text(), "19");
}

}  // namespace
