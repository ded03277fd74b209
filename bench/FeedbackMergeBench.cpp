// The feedback thread merging the service's answer.
//
// FeedbackMerge/Manager  a thread of 1,000 messages takes an answer of 500 new
//                        entries: the answer decoded with the JSON codec, merged
//                        (each entry matched by id, its date parsed, the list
//                        sorted) and the thread saved to its file as a keyed
//                        archive. The thread is rebuilt outside the timing.
// FeedbackMerge/Floor    the same answer decoded, 500 messages made from its
//                        entries without any matching, and the 1,500 messages
//                        archived to a file with the keyed archiver.
// Goal: the manager at most 1.5 times the floor.
//
// First figures (Release, shared 6-core machine, three repetitions): the manager
// about 24 ms (median; mean 27 ms), the floor about 20.5 ms: 1.2 times (mean
// 1.3). The merge matches entries through an index of the list's ids, so most
// of the difference is the dates parsed and the thread sorted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchKitHome.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKFeedbackMessage.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"

namespace {

constexpr int kThread = 1000;
constexpr int kAnswer = 500;
constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "FeedbackMergeBench: %s\n", what);
    std::exit(1);
}

// An answer listing the messages with ids first..last, in the service's shape.
std::shared_ptr<NSData> answer(int first, int last) {
    std::string json =
        R"({"status": "success", "token": "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "feedback": {"messages": [)";
    for (int id = first; id <= last; ++id) {
        if (id != first) json += ",";
        const int day = 1 + id % 28, hour = id % 24, minute = id % 60;
        char date[32];
        std::snprintf(date, sizeof date, "2014-%02d-%02dT%02d:%02d:%02dZ", 1 + id % 12, day, hour, minute, id % 60);
        json += R"({"id": )" + std::to_string(id) + R"(, "name": "Developer )" + std::to_string(id % 7) +
                R"(", "email": "dev)" + std::to_string(id % 7) + R"(@example.com", "created_at": ")" + date +
                R"(", "clean_text": "Thanks for the report about the boarding pass screen; build )" +
                std::to_string(id) + R"( fixes the layout on the smaller phones.", "text": "Thanks for the report."})";
    }
    return NSData::dataWithString(json + "]}}");
}

struct Setup {
    std::string home;
    std::shared_ptr<NSData> thread = answer(1, kThread);
    std::shared_ptr<NSData> incoming = answer(kThread + 1, kThread + kAnswer);

    Setup() {
        home = benchKitHome("FeedbackMergeBench", "feedback-merge");
        DKFeedbackMessage::registerForUnarchiving();
    }
    ~Setup() { std::filesystem::remove_all(home); }

    // A manager holding the thread of 1,000 messages (read, as after a visit of the list).
    std::shared_ptr<DKFeedbackManager> managerWithThread() const {
        auto manager = DKKitBaseManager::create<DKFeedbackManager>(std::string(kAppIdentifier), false);
        manager->setShowAlertOnIncomingMessages(false);
        manager->updateMessageListFromResponse(as<NSDictionary>(objectFromJSONData(*thread)));
        for (const auto& message : manager->feedbackList()) message->setStatus(DKFeedbackMessageStatusRead);
        if (manager->numberOfMessages() != kThread) fail("the thread did not build");
        return manager;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_FeedbackMergeManager(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const auto manager = s.managerWithThread();
        state.ResumeTiming();
        const auto decoded = as<NSDictionary>(objectFromJSONData(*s.incoming));
        manager->updateMessageListFromResponse(decoded);
        state.PauseTiming();
        if (manager->numberOfMessages() != kThread + kAnswer) fail("the answer did not merge");
        state.ResumeTiming();
    }
}

void BM_FeedbackMergeFloor(benchmark::State& state) {
    auto& s = setup();
    const auto base = s.managerWithThread();
    const std::string file = dk_settingsDir() + "/FeedbackMergeFloor.plist";
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<id> messages(base->feedbackList().begin(), base->feedbackList().end());
        state.ResumeTiming();
        const auto decoded = as<NSDictionary>(objectFromJSONData(*s.incoming));
        const auto entries = as<NSArray>(as<NSDictionary>(decoded->objectForKey("feedback"))->objectForKey("messages"));
        for (const auto& element : *entries) {
            const auto entry = as<NSDictionary>(element);
            auto message = DKFeedbackMessage::message();
            message->setText(as<NSString>(entry->objectForKey("clean_text"))->text());
            message->setName(as<NSString>(entry->objectForKey("name"))->text());
            message->setEmail(as<NSString>(entry->objectForKey("email"))->text());
            message->setIdentifier(as<NSNumber>(entry->objectForKey("id"))->longLongValue());
            message->setStatus(DKFeedbackMessageStatusUnread);
            messages.push_back(std::move(message));
        }
        NSKeyedArchiver archiver;
        archiver.encodeObject(NSArray::arrayWithObjects(std::move(messages)), "KitFeedbackMessages");
        if (!archiver.encodedData()->writeToFile(file, true)) fail("the floor's file was not written");
    }
}

}  // namespace

BENCHMARK(BM_FeedbackMergeManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedbackMergeFloor)->Unit(benchmark::kMillisecond);
