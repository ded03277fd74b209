// What the container, manager and opener tests share: a fresh home folder, the
// manual clock set to a fixed date, the loopback container server, a manager
// pointed at it, and the process-wide state of the tag manager reset around
// every test. Network answers are real I/O: the test pumps the main run loop
// until they have arrived (timers only fire when the clock is advanced).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoContainerServer/DemoContainerServer.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "ResourceWithMetadata.pb.h"
#include "Serving.pb.h"
#include "TKLineRecorder.h"
#include "TKResourceFixture.h"
#include "TagKit/TKClickReferrer.h"
#include "TagKit/TKContainer.h"
#include "TagKit/TKContainerOpener.h"
#include "TagKit/TKDataLayerPersistentStoreImpl.h"
#include "TagKit/TKManager.h"
#include "TagKit/TKPreviewManager.h"
#include "TagKit/TKResourceStorage.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace tkcontainer_tests {

// 2023-11-14 22:13:20 UTC, in seconds since 1970.
constexpr double kNow = 1700000000.0;
constexpr double kHour = 3600.0;

inline std::shared_ptr<NSString> text(const std::string& value) { return NSString::stringWithText(value); }

// A container resource: "_c" macros answering fixed texts, a "_v" macro
// reading the data layer key "seen", and a "_func" tag named "fired" that
// fires on the event "go".
inline tkp::TKPResource sampleResource(const std::string& greeting, const std::string& version = "1") {
    TKResourceFixture f;
    f.macro("_c", "greeting", {{"value", f.string(greeting)}});
    f.macro("_c", "count", {{"value", f.integer(42)}});
    f.macro("_c", "flag", {{"value", f.boolean(true)}});
    f.macro("_v", "seen", {{"name", f.string("seen")}});
    f.macro("_e", "event");
    const int isGo =
        f.predicate("_eq", "is_go", {{"arg0", f.macroReference(f.string("event"))}, {"arg1", f.string("go")}});
    const int fired = f.tag("_func", "fired", {{"function_call_macro_name", f.string("fired")}});
    f.rule({.positivePredicates = {isGo}, .addTags = {fired}});
    f.version(version);
    return f.resource();
}

// The server's answer body for a resource.
inline std::string answerBody(const tkp::TKPResource& resource, const std::string& fingerprint = "") {
    tkp::TKPSupplementedResource answer;
    *answer.mutable_resource() = resource;
    if (!fingerprint.empty()) answer.set_fingerprint(fingerprint);
    return answer.SerializeAsString();
}

// Records what a container's loads report, in order, as "begin|type",
// "success|type" and "failure|code|type".
class RecordingCallback : public TKContainerCallback {
public:
    void containerRefreshBegin(const std::shared_ptr<TKContainer>&, int type) override {
        add("begin|" + std::to_string(type));
    }
    void containerRefreshSuccess(const std::shared_ptr<TKContainer>&, int type) override {
        add("success|" + std::to_string(type));
    }
    void containerRefreshFailure(const std::shared_ptr<TKContainer>&, int failure, int type) override {
        add("failure|" + std::to_string(failure) + "|" + std::to_string(type));
    }
    std::vector<std::string> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::size_t count() const {
        std::lock_guard guard(lock_);
        return events_.size();
    }

private:
    void add(std::string event) {
        std::lock_guard guard(lock_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

// Records the containers handed to it, with NSDate's time of each delivery.
class RecordingNotifier : public TKContainerOpenerNotifier {
public:
    explicit RecordingNotifier(std::string name = "", std::vector<std::string>* order = nullptr)
        : name_(std::move(name)), order_(order) {}
    void containerAvailable(const std::shared_ptr<TKContainer>& container) override {
        std::lock_guard guard(lock_);
        containers_.push_back(container);
        times_.push_back(NSDate::date()->timeIntervalSince1970());
        if (order_) order_->push_back(name_);
    }
    std::size_t calls() const {
        std::lock_guard guard(lock_);
        return containers_.size();
    }
    std::shared_ptr<TKContainer> container() const {
        std::lock_guard guard(lock_);
        return containers_.empty() ? nullptr : containers_.front();
    }
    double time() const {
        std::lock_guard guard(lock_);
        return times_.empty() ? -1 : times_.front();
    }

private:
    mutable std::mutex lock_;
    std::string name_;
    std::vector<std::string>* order_;
    std::vector<std::shared_ptr<TKContainer>> containers_;
    std::vector<double> times_;
};

// Records the tags the container's "_func" tags fire.
class RecordingTagHandler : public TKFunctionCallTagHandler {
public:
    void execute(const std::shared_ptr<NSString>& tagName, const std::shared_ptr<NSDictionary>&) override {
        std::lock_guard guard(lock_);
        tags_.push_back(tagName->text());
    }
    std::vector<std::string> tags() const {
        std::lock_guard guard(lock_);
        return tags_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> tags_;
};

class TKContainerHarness : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(kNow));
        resetProcessState();
    }
    void TearDown() override {
        for (const auto& container : opened_) container->close();
        opened_.clear();
        // Every delivery empties the shared list of waiting notifiers.
        EXPECT_TRUE(TKContainerOpener::waitingContainerIds().empty());
        server_.stop();
        drainMainQueue();
        // The manager's data-layer store works on a queue of its own: its restore and saves end
        // before the home goes, not in the next test's.
        if (manager_) {
            if (auto store =
                    std::dynamic_pointer_cast<TKDataLayerPersistentStoreImpl>(manager_->dataLayer()->persistentStore()))
                store->operationQueue()->waitUntilAllOperationsAreFinished();
        }
        manager_.reset();
        resetProcessState();
        TemporaryHomeTest::TearDown();
    }

    static void resetProcessState() {
        TKManager::clearManagerInstance();
        TKPreviewManager::instance()->clear();
        TKClickReferrerUtil::clearCache();
    }

    // A new shared manager, its containers pointed at the loopback server.
    std::shared_ptr<TKManager> makeManager() {
        manager_ = TKManager::managerWithSameInstance(false);
        manager_->setCtfeServerAddress(text(server_.baseURL()));
        return manager_;
    }

    // Opens through the manager and closes at the end of the test.
    std::shared_ptr<TKContainer> open(const std::string& id, std::shared_ptr<TKContainerCallback> callback) {
        auto container = manager_->openContainerById(text(id), std::move(callback));
        if (container) opened_.push_back(container);
        return container;
    }
    void closeAtEnd(const std::shared_ptr<TKContainer>& container) {
        if (container) opened_.push_back(container);
    }

    // Serves the resource for the id from now on (other ids get a 404).
    void serve(const std::string& id, const tkp::TKPResource& resource, const std::string& fingerprint = "fp") {
        server_.setContainer(id, answerBody(resource, fingerprint), fingerprint);
    }
    // The next requests get this answer, held until release().
    void holdNext(TestAnswer answer, std::size_t times = 1) {
        answer.hold = true;
        server_.script(answer, times);
    }
    void release() { server_.server().release("/r"); }

    // Runs the main run loop (one pass at a time, without moving the clock)
    // until `done`: results of real I/O and of the background queue arrive on it.
    static void pumpUntil(const std::function<bool()>& done, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto runLoop = NSRunLoop::currentRunLoop();
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waiting for " << what;
            runLoop->runInMode(NSDefaultRunLoopMode, 0, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A load asked for "now" is a timer a moment later: lets that moment pass.
    void fireDueLoads() { clock_.advance(0.001); }
    // Lets virtual time pass until `seconds` after the test's start.
    void advanceTo(double seconds) {
        clock_.advance(std::max(0.0, kNow + seconds - NSDate::date()->timeIntervalSince1970()));
    }
    // Runs what the main queue holds now and what the background queue sends it.
    static void drainMainQueue() {
        // The disk's jobs first: their results then wait on the main queue.
        TKResourceStorageImpl::waitForFileJobsForTesting();
        for (int pass = 0; pass < 20; ++pass) {
            NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The disk cache of a container in the test's home.
    std::string cachePath(const std::string& id) const {
        return home() + "/Library/Application Support/TagKit/TagManager/resource_" + id;
    }
    // Writes a saved record as the storage does, stamped `ageSeconds` before now.
    void writeCache(const std::string& id, const tkp::TKPResource& resource, double ageSeconds,
                    const std::string& fingerprint = "saved") {
        tkp::TKPResourceWithMetadata record;
        record.set_time_stamp(static_cast<int64_t>((kNowDate() - ageSeconds) * 1000.0));
        record.mutable_resource();
        *record.mutable_supplemented_resource()->mutable_resource() = resource;
        record.mutable_supplemented_resource()->set_fingerprint(fingerprint);
        std::filesystem::create_directories(std::filesystem::path(cachePath(id)).parent_path());
        std::ofstream(cachePath(id), std::ios::binary) << record.SerializeAsString();
    }
    static double kNowDate() { return NSDate::date()->timeIntervalSince1970(); }

    // The requests the server has seen for "/r".
    std::size_t containerRequests() const {
        std::size_t count = 0;
        for (const auto& request : server_.requests()) count += request.path == "/r" ? 1 : 0;
        return count;
    }

    Watchdog watchdog_{"TKContainerHarness"};
    NSManualClock clock_;
    TKLogCapture log_;
    DemoContainerServer server_;
    std::shared_ptr<TKManager> manager_;
    std::vector<std::shared_ptr<TKContainer>> opened_;
};

}  // namespace tkcontainer_tests
