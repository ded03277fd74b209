// Opens, closes, preview links, refreshes and event pushes on several threads
// at once, for a bounded count, over containers that load from the loopback
// server. Its point is the lock order (docs/ARCHITECTURE.md): under
// ThreadSanitizer any two locks taken in both orders are reported, and a
// cycle here would hang (the watchdog ends it).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Foundation/NSURL.h"
#include "TKContainerHarness.h"

namespace tkcontainer_tests {
namespace {

constexpr int kIds = 3;
constexpr int kRounds = 40;

std::string idOf(int index) { return "TK-S" + std::to_string(index % kIds); }

// The server's answer: the sample resource, with an experiment supplemental
// that pushes the event "go" when a load applies it (a push under the
// container's lock, reaching every container's tags).
std::string stressAnswer(int round) {
    tkp::TKPSupplementedResource answer;
    *answer.mutable_resource() = sampleResource("round " + std::to_string(round));
    auto* supplemental = answer.add_supplemental();
    supplemental->set_name("gaExperiment:stress");
    auto* push = supplemental->mutable_experiment_supplemental()->add_value_to_push();
    push->set_type(tkp::TKPValue::Map);
    push->add_map_key()->set_string("event");
    push->mutable_map_key(0)->set_type(tkp::TKPValue::String);
    push->add_map_value()->set_string("go");
    push->mutable_map_value(0)->set_type(tkp::TKPValue::String);
    answer.set_fingerprint("fp" + std::to_string(round));
    return answer.SerializeAsString();
}

class TKLockStressTest : public TKContainerHarness {};

TEST_F(TKLockStressTest, OpensClosesPreviewsRefreshesAndPushesOnSeveralThreads) {
    makeManager();
    for (int i = 0; i < kIds; ++i) server_.setContainer(idOf(i), stressAnswer(i), "never");
    const auto handler = std::make_shared<RecordingTagHandler>();
    std::atomic<int> running{0};
    std::vector<std::thread> workers;
    const auto worker = [&](auto body) {
        ++running;
        workers.emplace_back([&running, body] {
            for (int round = 0; round < kRounds; ++round) body(round);
            --running;
        });
    };
    // Opens and closes straight through the manager.
    worker([this, handler](int round) {
        const auto id = text(idOf(round));
        if (const auto container = manager_->openContainerById(id, std::make_shared<RecordingCallback>())) {
            container->registerFunctionCallTagHandler(handler, text("fired"));
        }
        if (round % 2 == 1) {
            if (const auto container = manager_->getContainerById(text(idOf(round + 1)))) container->close();
        }
    });
    // Preview links on and off.
    worker([this](int round) {
        const auto id = idOf(round);
        const auto address = round % 2 == 0 ? "tagmanager.c.app://preview/p?id=" + id + "&tk_auth=a&tk_preview=1"
                                            : "tagmanager.c.app://preview/p?id=" + id + "&tk_preview=";
        manager_->previewWithUrl(NSURL::URLWithString(text(address)));
    });
    // Refreshes.
    worker([this](int round) {
        if (const auto container = manager_->getContainerById(text(idOf(round)))) container->refresh();
    });
    // Event pushes (each fires the tags of every open container) and lookups.
    worker([this](int round) {
        manager_->dataLayer()->push(NSDictionary::dictionaryWithPairs({{text("event"), text("go")}}));
        if (const auto container = manager_->getContainerById(text(idOf(round)))) {
            container->stringForKey(text("greeting"));
        }
    });

    // Meanwhile this thread opens through the opener and runs the main run
    // loop, where the disk results, the load timers and the network results are.
    std::vector<std::shared_ptr<RecordingNotifier>> notifiers;
    for (int step = 0; running.load() > 0 || step < 20; ++step) {
        if (step < kRounds) {
            notifiers.push_back(std::make_shared<RecordingNotifier>());
            TKContainerOpener::openContainerWithId(text(idOf(step)), manager_, step % 2, 0.5, notifiers.back());
        }
        clock_.advance(0.25);
        NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& thread : workers) thread.join();
    clock_.advance(1);
    drainMainQueue();
    for (const auto& notifier : notifiers) EXPECT_EQ(notifier->calls(), 1u);
    for (int i = 0; i < kIds; ++i) {
        if (const auto container = manager_->getContainerById(text(idOf(i)))) closeAtEnd(container);
    }
}

}  // namespace
}  // namespace tkcontainer_tests
