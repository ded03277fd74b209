/*
 * Checks how a container's resource record is saved to and loaded from a file in a temporary home
 * folder, by comparing return values, load callbacks, log lines and the bytes on disk. The fixture
 * hands out storages that share one callback recorder, and plants cache files directly when a test
 * needs contents a save would not produce. Direct calls are judged by their results. Background
 * calls are judged by pumping the current run loop until the expected callbacks have arrived,
 * since outcomes are delivered on the main thread. The preview manager is a shared instance, so it
 * is cleared before and after each test.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "TKLineRecorder.h"
#include "TKTestValues.h"
#include "TagKit/TKPreviewManager.h"
#include "TagKit/TKResourceStorage.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

using namespace tagkit_tests;

namespace {

// What a storage reports to its load callback: "start", "success <time
// stamp>" or "failure <code>", with whether it came on the main thread.
class StorageCallbackRecorder : public TKLoadCallback {
public:
    // One callback as it arrived. The thread is noted inside the callback itself, because the test
    // reads the event later from its own thread. The message is null for "start" and "failure"
    // events.
    struct Event {
        std::string what;
        bool onMain;
        std::shared_ptr<google::protobuf::Message> message;
    };
    void startLoad() override { add({"start", NSThread::isMainThread(), nullptr}); }
    void onSuccess(const std::shared_ptr<google::protobuf::Message>& message) override {
        // The cast gives null for a null message or one of another type, and the event then reads
        // "success ?" rather than crashing the test.
        const auto* record = dynamic_cast<const tkp::TKPResourceWithMetadata*>(message.get());
        add({"success " + (record ? std::to_string(record->time_stamp()) : std::string("?")), NSThread::isMainThread(),
             message});
    }
    void onFailure(long failure) override {
        add({"failure " + std::to_string(failure), NSThread::isMainThread(), nullptr});
    }
    // Hands out a copy made under the lock, so a test can walk the events while a background job
    // is still adding "start" events.
    std::vector<Event> events() const {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    std::size_t count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return events_.size();
    }

private:
    void add(Event event) {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

// Builds a complete record whose version and fingerprint both derive from the version argument:
// "v1" gives the fingerprint "fp-v1". Tests can thus tell which save a loaded record came from.
std::shared_ptr<tkp::TKPResourceWithMetadata> storageRecord(int64_t timeStamp, const std::string& version,
                                                            std::size_t padding = 0) {
    auto record = std::make_shared<tkp::TKPResourceWithMetadata>();
    record->set_time_stamp(timeStamp);
    // Calling the mutable accessor marks the plain resource as present although it stays empty.
    // Without it the record would lack that field when serialized.
    record->mutable_resource();
    auto* supplemented = record->mutable_supplemented_resource();
    supplemented->mutable_resource()->set_version(version);
    supplemented->set_fingerprint("fp-" + version);
    // The padding only makes the file larger, as one long key; zero leaves the key out altogether.
    if (padding) supplemented->mutable_resource()->add_key(std::string(padding, 'k'));
    return record;
}

// Gives each test its own home folder, log capture and recorder. Because the recorder is shared by
// the storages a test makes, its event counts are totals over them, not per storage.
class TKResourceStorageTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        TKPreviewManager::instance()->clear();
    }
    void TearDown() override {
        // Runs whatever is still queued for the main thread while the fixture's members exist and
        // before the base class tears down the home folder.
        drainMainRunLoop();
        TKPreviewManager::instance()->clear();
        TemporaryHomeTest::TearDown();
    }

    std::string dataFolder() const { return home() + "/Library/Application Support/TagKit/TagManager"; }
    std::shared_ptr<TKResourceStorageImpl> storage(const std::string& containerId) {
        auto made = std::make_shared<TKResourceStorageImpl>(text(containerId));
        made->setLoadCallback(recorder_);
        return made;
    }
    // Puts raw bytes where a storage looks for its cache, bypassing the save so that damaged
    // contents can be planted. The id goes into the file name unescaped, so it must hold no
    // character that the storage would escape. A failed assertion here leaves only this helper,
    // not the calling test.
    void writeCache(const std::string& containerId, const std::string& bytes) {
        ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(dataFolder(), true, nullptr, nullptr));
        ASSERT_TRUE(NSData::dataWithString(bytes)->writeToFile(dataFolder() + "/resource_" + containerId, true));
    }
    // The count is cumulative since the test began, and a load that reaches an outcome adds two
    // events, its "start" and its result.
    void waitForEvents(std::size_t count) {
        runCurrentLoopUntil([&] { return recorder_->count() >= count; }, "the storage's callbacks");
    }
    std::vector<std::string> whats() const {
        std::vector<std::string> list;
        for (const auto& event : recorder_->events()) list.push_back(event.what);
        return list;
    }

    Watchdog watchdog_{"TKResourceStorageTest"};
    TKLogCapture capture_;
    std::shared_ptr<StorageCallbackRecorder> recorder_ = std::make_shared<StorageCallbackRecorder>();
};

TEST_F(TKResourceStorageTest, SavedRecordComesBackThroughTheBackground) {
    const auto store = storage("TK-1");
    const auto saved = storageRecord(1234, "v1");
    bool done = false;
    id outcome;
    bool outcomeOnMain = false;
    // The block writes to locals by reference, so the test has to wait for it before going on.
    store->saveResourceToDiskInBackground(saved, [&](const id& result) {
        outcome = result;
        outcomeOnMain = NSThread::isMainThread();
        done = true;
    });
    runCurrentLoopUntil([&] { return done; }, "the save");
    ASSERT_NE(as<NSNumber>(outcome), nullptr);
    EXPECT_TRUE(as<NSNumber>(outcome)->boolValue());
    EXPECT_TRUE(outcomeOnMain);
    EXPECT_EQ(store->resourceFilename()->text(), dataFolder() + "/resource_TK-1");
    // The file holds the serialized record and nothing else, with no header or wrapper around it.
    EXPECT_EQ(readText(dataFolder() + "/resource_TK-1"), saved->SerializeAsString());

    store->loadResourceFromDiskInBackground();
    waitForEvents(2);
    const auto events = recorder_->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].what, "start");
    EXPECT_FALSE(events[0].onMain);
    EXPECT_EQ(events[1].what, "success 1234");
    EXPECT_TRUE(events[1].onMain);
    EXPECT_EQ(events[1].message->SerializeAsString(), saved->SerializeAsString());
}

TEST_F(TKResourceStorageTest, DiskCasesGiveARecordOrAFailureCode) {
    // Cutting three bytes off this later leaves a nested message shorter than its length prefix
    // promises, which makes parsing fail.
    const auto whole = storageRecord(5000, "whole")->SerializeAsString();
    // A record with only the plain resource filled in and the supplemented one absent has to load
    // without a warning.
    auto oldForm = storageRecord(7000, "old");
    oldForm->mutable_resource()->set_version("old-resource");
    oldForm->clear_supplemented_resource();
    // Stamped far in the future: handed on as it is (the container caps the delay).
    const int64_t future = 4102444800000;
    // The line is the expected beginning of the single log entry, written as level, bar, text. An
    // empty line means that nothing may be logged.
    struct DiskCase {
        std::string name;
        std::string bytes;
        std::string outcome;
        std::string line;
    };
    // Failure 2 covers two different faults, told apart by the log. Zero bytes parse as a message
    // with no fields, so that case fails the check for required fields, while truncated and
    // garbage bytes fail in parsing.
    const std::vector<DiskCase> cases = {
        {"empty", "", "failure 2", "warning|Resource from disk not initialized."},
        {"truncated", whole.substr(0, whole.size() - 3), "failure 2", "warning|Error reading resource from disk"},
        {"garbage", "\xff\xfe not a record", "failure 2", "warning|Error reading resource from disk"},
        // The first two bytes are the time stamp (field 1, value 1).
        {"no time stamp", storageRecord(1, "x")->SerializePartialAsString().substr(2), "failure 2",
         "warning|Resource from disk not initialized."},
        {"old form", oldForm->SerializeAsString(), "success 7000", ""},
        {"future", storageRecord(future, "f")->SerializeAsString(), "success " + std::to_string(future), ""},
    };
    for (const auto& c : cases) {
        writeCache("TK-DISK", c.bytes);
        // Taking the lines also empties the capture, so the check below sees only what this load
        // logs.
        capture_.takeLines();
        const auto result = storage("TK-DISK")->loadResourceFromDisk();
        ASSERT_NE(result, nullptr) << c.name;
        const auto* record = dynamic_cast<const tkp::TKPResourceWithMetadata*>(result->type().get());
        // A result that carries no record casts to null, and only then is its failure code
        // consulted.
        const std::string outcome =
            record ? "success " + std::to_string(record->time_stamp()) : "failure " + std::to_string(result->failure());
        EXPECT_EQ(outcome, c.outcome) << c.name;
        const auto lines = capture_.takeLines();
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test that ignores any detail following the expected text.
            EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << c.name << ": " << lines[0];
        }
    }
    // The old form keeps its resource and has no supplemented resource.
    writeCache("TK-DISK", oldForm->SerializeAsString());
    // The result is kept in a named variable because the record pointer below points into an
    // object that it owns.
    const auto old = storage("TK-DISK")->loadResourceFromDisk();
    const auto* record = dynamic_cast<const tkp::TKPResourceWithMetadata*>(old->type().get());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->has_supplemented_resource());
    EXPECT_EQ(record->resource().version(), "old-resource");
}

TEST_F(TKResourceStorageTest, MissingOrUnreadableCopies) {
    // Nothing saved: failure 1, "missing".
    EXPECT_EQ(storage("TK-NEW")->loadResourceFromDisk()->failure(), kTKLoadFailureNotAvailable);
    EXPECT_EQ(capture_.takeLines(), std::vector<std::string>{"debug|Resource not on disk"});
    // Something there that cannot be read is a read error, never "missing".
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(dataFolder() + "/resource_TK-DIR", true, nullptr,
                                                                       nullptr));
    // The directory occupies the cache file's path, so the path exists but gives no data. That
    // must yield the read error and a warning, not the debug line of a missing file.
    EXPECT_EQ(storage("TK-DIR")->loadResourceFromDisk()->failure(), kTKLoadFailureIOError);
    const auto lines = capture_.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("warning|Error reading resource from disk", 0), 0u) << lines[0];
}

TEST_F(TKResourceStorageTest, AContainerInPreviewNeverReadsItsCache) {
    // A valid record is planted first, so a storage that did read its cache would report "success
    // 10" instead of a failure.
    writeCache("TK-P", storageRecord(10, "p")->SerializeAsString());
    ASSERT_TRUE(TKPreviewManager::instance()->generatePreviewDataForUrl(
        NSURL::URLWithString("tagmanager.c.com.example://preview/p?id=TK-P&tk_auth=a&tk_preview=1")));
    capture_.takeLines();
    const auto previewed = storage("TK-P");
    previewed->loadResourceFromDiskInBackground();
    waitForEvents(2);
    EXPECT_EQ(whats(), (std::vector<std::string>{"start", "failure 1"}));
    // A file that is merely missing logs a debug line, so silence here shows that the disk was not
    // consulted at all. The events are compared before the other container loads, as that load
    // would add its own.
    EXPECT_TRUE(capture_.takeLines().empty());
    // Another container still reads its own.
    writeCache("TK-Q", storageRecord(11, "q")->SerializeAsString());
    EXPECT_NE(storage("TK-Q")->loadResourceFromDisk()->type(), nullptr);
}

TEST_F(TKResourceStorageTest, AnUnusableDataFolderRaisesAndReportsNothing) {
    // A file where the "TagKit" folder belongs.
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(home() + "/Library/Application Support", true,
                                                                       nullptr, nullptr));
    writeText(home() + "/Library/Application Support/TagKit", "in the way");
    const auto store = storage("TK-X");
    EXPECT_RAISES("UnableToCreateDataDirectory", store->loadResourceFromDisk());
    EXPECT_RAISES("UnableToCreateDataDirectory", (void)store->saveResourceToDisk(*storageRecord(1, "x")));
    auto lines = capture_.takeLines();
    // One entry for each of the two direct calls, as both fail at creating the folder.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("error|Create directory error: ", 0), 0u) << lines[0];

    // In the background the load begins and then reports nothing; the save calls no result block.
    const auto logged = std::make_shared<TKLineRecorder>();
    TKLog::setLogger(logged);
    store->loadResourceFromDiskInBackground();
    bool saved = false;
    store->saveResourceToDiskInBackground(storageRecord(1, "x"), [&](const id&) { saved = true; });
    // Each job logs the folder's error, then the exception it ended with.
    logged->waitForLines(4);
    // Gives a result block posted by mistake the chance to run before its absence is checked.
    drainMainRunLoop();
    EXPECT_FALSE(saved);
    // The direct call above began a load too; neither reported an outcome.
    EXPECT_EQ(whats(), (std::vector<std::string>{"start", "start"}));
    lines = logged->lines();
    // Two jobs with two lines each, in the order folder error, exception, folder error, exception.
    // Indexes 1 and 3 are the exceptions, which holds only if the jobs do not interleave.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("error|Caught exception: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("error|Caught exception: ", 0), 0u) << lines[3];
}

TEST_F(TKResourceStorageTest, ARecordThatCannotBeWrittenRemovesTheCache) {
    const auto store = storage("TK-W");
    // A good copy has to exist first, otherwise the missing file checked below would prove
    // nothing.
    ASSERT_TRUE(store->saveResourceToDisk(*storageRecord(1, "good")));
    tkp::TKPResourceWithMetadata incomplete;  // no time stamp, no resource
    // The failed save also deletes the earlier good copy, so a later load finds nothing rather
    // than an outdated record.
    EXPECT_FALSE(store->saveResourceToDisk(incomplete));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(dataFolder() + "/resource_TK-W"));
    EXPECT_EQ(capture_.takeLines(),
              std::vector<std::string>{"warning|Error writing resource to disk. Removing resource from disk."});
}

TEST_F(TKResourceStorageTest, FileJobsOfOneContainerRunOneAtATimeInOrder) {
    // Two storage objects of one id (a container closed and opened again)
    // save large records and read them back, all in the background. Every
    // read finds a whole record, and the reads see the saves in the order
    // they were asked for.
    const auto first = storage("TK-ORDER");
    const auto second = storage("TK-ORDER");
    constexpr int kSaves = 24;
    std::vector<int> savedOutcomes;
    // Odd rounds save through the first object and load through the second, even rounds the other
    // way about. In round 1 the second object must already see what the first one saved, so the
    // order has to hold across objects sharing an id. The 64 KiB of padding makes each write long
    // enough for an overlapping read to show.
    for (int i = 1; i <= kSaves; ++i) {
        (i % 2 ? first : second)
            ->saveResourceToDiskInBackground(
                storageRecord(i, "v" + std::to_string(i), 64 * 1024),
                [&](const id& result) { savedOutcomes.push_back(as<NSNumber>(result)->boolValue()); });
        (i % 2 ? second : first)->loadResourceFromDiskInBackground();
    }
    // 24 loads give 48 events. The save results arrive through their own blocks and are not
    // counted here, hence the second wait.
    waitForEvents(2 * kSaves);
    runCurrentLoopUntil([&] { return savedOutcomes.size() == kSaves; }, "the saves");
    EXPECT_EQ(savedOutcomes, std::vector<int>(kSaves, 1));
    std::vector<std::string> results;
    for (const auto& event : recorder_->events()) {
        // The "start" events come from another thread and may fall anywhere between the outcomes,
        // so only the outcomes have a fixed order.
        if (event.what != "start") results.push_back(event.what);
    }
    std::vector<std::string> expected;
    // Load i is requested after save i and before save i + 1, so it must find exactly time stamp
    // i, neither an older nor a newer one.
    for (int i = 1; i <= kSaves; ++i) expected.push_back("success " + std::to_string(i));
    EXPECT_EQ(results, expected);
    // A whole record, also after the last save.
    const auto last = first->loadResourceFromDisk();
    const auto* record = dynamic_cast<const tkp::TKPResourceWithMetadata*>(last->type().get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->supplemented_resource().fingerprint(), "fp-v" + std::to_string(kSaves));
}

TEST_F(TKResourceStorageTest, EveryIdNamesOneFileInsideTheDataFolder) {
    // Slashes, percent signs and null bytes are escaped while dots stay, so the three slashes of
    // "a/../../b" become %2F and the name cannot climb out of the folder. Escaping the percent
    // sign as well keeps "50%" apart from an id that is literally "50%25".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TK-ABC12", "resource_TK-ABC12"},
        {"a/../../b", "resource_a%2F..%2F..%2Fb"},
        {"50%", "resource_50%25"},
        {std::string("n\0ul", 4), "resource_n%00ul"},
    };
    for (const auto& [containerId, fileName] : cases) {
        // The id is passed with its length, since a null-terminated string would end at the
        // embedded null byte. No load callback is set here, and the load below works without one.
        const auto store = std::make_shared<TKResourceStorageImpl>(
            NSString::stringWithUTF8Bytes(containerId.data(), containerId.size()));
        EXPECT_EQ(store->resourceFilename()->text(), dataFolder() + "/" + fileName) << fileName;
        ASSERT_TRUE(store->saveResourceToDisk(*storageRecord(3, "id"))) << fileName;
        EXPECT_NE(store->loadResourceFromDisk()->type(), nullptr) << fileName;
    }
    std::shared_ptr<NSError> error;
    const auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(dataFolder(), &error);
    ASSERT_NE(names, nullptr);
    // An equal count shows that no two ids shared a file and that the saves left nothing else
    // behind in the folder.
    EXPECT_EQ(names->count(), cases.size());
}

}  // namespace
