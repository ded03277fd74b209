// Loading a container's resource against the loopback container server, on
// the manual clock: the request address byte for byte, every kind of bad
// answer with its refresh failure code and the delay to the next request, the
// disk results, and the scheduler's timers (on the main run loop whichever
// thread asks).
//
// The container here is a small recording one (TKLoadTestContainer): the load
// callbacks, the scheduler, the loader and the server are the real ones, and
// its loadAfterDelay drives the real scheduler, so the refresh cycle runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "DemoContainerServer/DemoContainerServer.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKLoadCallbacks.h"
#include "TagKit/TKResourceLoader.h"
#include "TestSupport/IdleTimeOut.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

#include "TKLineRecorder.h"
#include "TKResourceFixture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr double kLoadTestNow = 1700000000.0;  // seconds since 1970
// 12 * 3600 * 1000. The tests expect this delay after a successful network load, and kOneHour
// after a failed one.
constexpr double kTwelveHours = 43200000;      // milliseconds
constexpr double kOneHour = 3600000;

// The container side of loading, recording what the load callbacks do to it.
class TKLoadTestContainer : public NSObject, public TKContainerLoadTarget {
public:
    // There is no real TKContainer behind this target. The recording callback ignores its
    // container argument, so null does no harm there.
    std::shared_ptr<TKContainer> loadTargetContainer() override { return nullptr; }
    std::shared_ptr<NSString> containerId() const override { return NSStr("TK-1"); }
    // Takes the same recursive mutex as the getters and setters below. A thread that holds the
    // container lock can therefore still call them; with a plain mutex it would block on itself.
    void lockContainer() override { mutex_.lock(); }
    void unlockContainer() override { mutex_.unlock(); }

    // A refresh time of 0 means never refreshed, so storing a nonzero stamp is what ends the
    // default state.
    bool isDefault() const override { return lastRefreshTime() == 0; }
    std::shared_ptr<tkp::TKPSupplementedResource> lastLoadedSupplementedResource() const override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return last_;
    }
    void setLastLoadedSupplementedResource(std::shared_ptr<tkp::TKPSupplementedResource> resource) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        last_ = std::move(resource);
    }
    // Runs the real expansion only to learn whether the resource is accepted, and drops its
    // result. On a rejection runningVersion_ keeps its old value, which is how the tests see that
    // the running resource stayed.
    bool setupEvaluatorsWithResource(const tkp::TKPResource& resource) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        try {
            TKResourceUtil::expandResource(resource);
        } catch (const NSExceptionError& error) {
            // Only a rejected resource is turned into false. Another exception goes on to the
            // caller, so that it cannot pass for an ordinary bad answer.
            if (error.name() != "InvalidResourceException") throw;
            return false;
        }
        runningVersion_ = resource.version();
        return true;
    }
    void setSupplementals(const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>& supplementals) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Replaces the names rather than adding to them, so a resource without supplementals
        // leaves the list empty.
        supplementalNames_.clear();
        for (const auto& supplemental : supplementals) supplementalNames_.push_back(supplemental.name());
    }
    double lastRefreshTime() const override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return lastRefreshTime_;
    }
    void setLastRefreshTime(double milliseconds) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        lastRefreshTime_ = milliseconds;
    }
    void loadAfterDelay(double milliseconds) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Recorded before the scheduler is asked, and also when there is none: the disk tests that
        // make their own container leave scheduler_ null and read only this list.
        delays_.push_back(milliseconds);
        // The fingerprint comes from the last stored resource, so a new one must be stored before
        // the next load is asked for. Without a stored fingerprint this passes an empty text, not
        // null.
        if (scheduler_) scheduler_->loadAfterDelay(milliseconds, NSStr(last_->fingerprint()));
    }
    void saveResourceToDisk(const std::shared_ptr<tkp::TKPSupplementedResource>& resource) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Keeps a copy of the message, so a later change to the shared one cannot alter what was
        // recorded as saved.
        saved_.push_back(*resource);
    }
    bool isBeingPreviewed() const override { return previewed_; }
    double currentTimeInMilliseconds() const override { return NSDate::date()->timeIntervalSince1970() * 1000.0; }

    std::string className() const override { return "TKLoadTestContainer"; }

    // What the test reads and sets (on the test's thread, between loads).
    std::shared_ptr<TKResourceLoaderScheduler> scheduler_;
    bool previewed_ = false;
    std::vector<double> delays_;
    std::vector<tkp::TKPSupplementedResource> saved_;
    // Stays "default" until a resource passes expansion. Setting the last loaded resource does not
    // touch it, so the two can differ.
    std::string runningVersion_ = "default";
    std::vector<std::string> supplementalNames_;

private:
    mutable std::recursive_mutex mutex_;
    // Starts as an empty message instead of null, because loadAfterDelay reads its fingerprint
    // without a check.
    std::shared_ptr<tkp::TKPSupplementedResource> last_ = std::make_shared<tkp::TKPSupplementedResource>();
    double lastRefreshTime_ = 0;
};

// One refresh as the container callback heard it.
struct TKLoadTestEvent {
    std::string kind;  // "begin", "success" or "failure"
    int failure;       // -1 unless a failure
    int refreshType;
    bool operator==(const TKLoadTestEvent&) const = default;
};

// Lets a failed comparison print an event in readable form, such as "failure(2, type 1)".
std::ostream& operator<<(std::ostream& out, const TKLoadTestEvent& event) {
    return out << event.kind << "(" << event.failure << ", type " << event.refreshType << ")";
}

class TKLoadTestCallback : public TKContainerCallback {
public:
    void containerRefreshBegin(const std::shared_ptr<TKContainer>&, int refreshType) override {
        add({"begin", -1, refreshType});
    }
    void containerRefreshSuccess(const std::shared_ptr<TKContainer>&, int refreshType) override {
        add({"success", -1, refreshType});
    }
    void containerRefreshFailure(const std::shared_ptr<TKContainer>&, int failure, int refreshType) override {
        add({"failure", failure, refreshType});
    }
    // Gives out a copy made under the lock, so the caller can go through it while further events
    // are added.
    std::vector<TKLoadTestEvent> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Results (not begins) heard so far.
    std::size_t results() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(events_.begin(), events_.end(), [](const auto& e) { return e.kind != "begin"; }));
    }

private:
    void add(TKLoadTestEvent event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<TKLoadTestEvent> events_;
};

// A container answer holding a resource of that version (one constant macro).
std::string loadTestAnswer(const std::string& version, const std::string& fingerprint,
                           const std::vector<std::string>& supplementals = {}) {
    TKResourceFixture f;
    f.version(version);
    // The string is added before the macro, as an argument of the call, so it is value 0 of the
    // resource.
    f.macro("_c", "greeting", {{"value", f.string("hello " + version)}});
    tkp::TKPSupplementedResource answer;
    *answer.mutable_resource() = f.resource();
    answer.set_fingerprint(fingerprint);
    for (const auto& name : supplementals) answer.add_supplemental()->set_name(name);
    return answer.SerializeAsString();
}

// A resource that expansion rejects (values nested deeper than allowed).
std::string loadTestRejectedAnswer() {
    // Value 0 is a list holding value 1, which is a list holding value 2, and so on up to value
    // 149, which holds the leaf at 150. Each list names an entry that does not exist yet, which
    // works because the fixture does not check indexes.
    TKResourceFixture f;
    f.version("rejected");
    for (int k = 0; k < 150; ++k) f.list({k + 1});
    f.string("leaf");
    tkp::TKPSupplementedResource answer;
    *answer.mutable_resource() = f.resource();
    answer.set_fingerprint("rejected-fp");
    return answer.SerializeAsString();
}

// Closes the refresh cycle around the test. The manual clock fires the scheduler's timer, the
// request goes to the loopback server, and the network callback applies the answer to container_
// and reports to callback_. The container then asks the same scheduler for the next load. Virtual
// time moves only when a test advances it, whereas the answers travel over real sockets and have
// to be waited for.
class TKResourceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is set before a test schedules or stamps something, so that times and delays
        // are counted from one fixed moment.
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(kLoadTestNow));
        server_.setContainer("TK-1", loadTestAnswer("v1", "fp1"), "fp1");
        container_->scheduler_ = scheduler_;
        scheduler_->setCtfeServerAddress(NSStr(server_.baseURL()));
        scheduler_->setLoadCallback(network_);
    }
    void TearDown() override {
        // Closed first, so that no pending timer starts another request while the main run loop is
        // drained below.
        scheduler_->close();
        // The time-out is set through a static function and would outlast this fixture; the
        // stalled-connection case shortens it to half a second.
        TKResourceLoader::setRequestTimeoutForTesting(0);
        drainMainRunLoop();
    }

    double nowMillis() const { return NSDate::date()->timeIntervalSince1970() * 1000.0; }
    // Lets virtual time pass on the main run loop, where the scheduler's timers are.
    void advance(double seconds) { clock_.advance(seconds); }
    // Fires a load scheduled "now" and waits until its result has reached the container callback.
    void loadNowAndWait() {
        // Counted before the clock moves, so a result that arrives during the advance is still
        // seen as new.
        const std::size_t before = callback_->results();
        // One virtual millisecond is enough to make a load with delay 0 due. The wait that follows
        // runs the loop until the server's answer has come through, without moving the clock on.
        advance(0.001);
        runCurrentLoopUntil([&] { return callback_->results() > before; }, "the network result");
    }
    TKLoadTestEvent lastEvent() const {
        const auto events = callback_->events();
        // A made-up event for an empty list: it equals no real one, so a comparison fails with a
        // readable message instead of reading past an empty vector.
        return events.empty() ? TKLoadTestEvent{"none", -1, -1} : events.back();
    }
    // Seconds from now until the scheduler's pending timer fires; nullopt without one.
    std::optional<double> pendingSeconds() const {
        const auto timer = scheduler_->timer();
        // A timer that has fired or been cancelled may still be held, so it counts as none unless
        // it is valid.
        if (!timer || !timer->isValid()) return std::nullopt;
        return timer->fireDate()->timeIntervalSinceDate(*NSDate::date());
    }
    // A container that loaded resource "v0" (fingerprint "fp0") from the network before.
    void loadedBefore() {
        auto state = std::make_shared<tkp::TKPSupplementedResource>();
        state->mutable_resource()->set_version("v0");
        state->set_fingerprint("fp0");
        container_->setLastLoadedSupplementedResource(state);
        // The stamp is nonzero, so isDefault() is false from here on. Only the stored state is
        // set: no evaluators are built, and runningVersion_ remains "default".
        container_->setLastRefreshTime(nowMillis() - kTwelveHours);
    }

    // Members are destroyed in reverse order, so the watchdog, made first, also covers the
    // teardown of the server, the callbacks and the scheduler.
    Watchdog watchdog_{"TKResourceLoaderTest"};
    NSManualClock clock_;
    TKLogCapture log_;
    DemoContainerServer server_;
    std::shared_ptr<TKLoadTestContainer> container_ = std::make_shared<TKLoadTestContainer>();
    std::shared_ptr<TKLoadTestCallback> callback_ = std::make_shared<TKLoadTestCallback>();
    std::shared_ptr<TKNetworkLoadCallback> network_ = std::make_shared<TKNetworkLoadCallback>(callback_, container_);
    std::shared_ptr<TKDiskLoadCallback> disk_ = std::make_shared<TKDiskLoadCallback>(callback_, container_);
    std::shared_ptr<TKResourceLoaderScheduler> scheduler_ =
        TKResourceLoaderScheduler::schedulerWithContainerId(NSStr("TK-1"));
};

// Request address ------------------------------------------------------------

TEST_F(TKResourceLoaderTest, TheRequestTargetIsExactlyPathIdVersionAndFingerprint) {
    struct Case {
        const char* name;
        std::optional<std::string> pathAndQuery;  // nullopt: the default
        std::optional<std::string> fingerprint;   // nullopt: nil
        std::string target;
    };
    // A fingerprint of blanks alone is left out, but blanks around other text are kept and
    // escaped. A percent sign stays when two hex digits follow, as in "a%2Fb"; in "d%zz" they do
    // not, so it becomes "%25". The two bytes C3 A9 are escaped one by one.
    const Case cases[] = {
        {"first load", std::nullopt, std::nullopt, "/r?id=TK-1&v=i65606237"},
        {"empty fingerprint", std::nullopt, "", "/r?id=TK-1&v=i65606237"},
        {"fingerprint of blanks and line ends", std::nullopt, " \t\n ", "/r?id=TK-1&v=i65606237"},
        {"fingerprint", std::nullopt, "fp1", "/r?id=TK-1&v=i65606237&pv=fp1"},
        {"URL-safe fingerprint unchanged", std::nullopt, "Ab09-._~+/=:@!$'()*,;&",
         "/r?id=TK-1&v=i65606237&pv=Ab09-._~+/=:@!$'()*,;&"},
        {"escapes kept", std::nullopt, "a%2Fb", "/r?id=TK-1&v=i65606237&pv=a%2Fb"},
        {"characters a URL cannot carry", std::nullopt, "a b|c#d%zz\"\xC3\xA9",
         "/r?id=TK-1&v=i65606237&pv=a%20b%7Cc%23d%25zz%22%C3%A9"},
        {"fingerprint with blanks around", std::nullopt, " fp ", "/r?id=TK-1&v=i65606237&pv=%20fp%20"},
        {"preview", "/r?id=TK-1&tk_auth=secret&tk_preview=7", "fp1",
         "/r?id=TK-1&tk_auth=secret&tk_preview=7&v=i65606237&pv=fp1"},
    };
    std::size_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each row, null included, because the rows share one scheduler and a path would
        // otherwise carry over.
        scheduler_->setCtfeUrlPathAndQuery(c.pathAndQuery ? NSStr(*c.pathAndQuery) : nullptr);
        // Asks the scheduler directly, since the container would pass its own stored fingerprint
        // and could never pass null. The call also replaces the load that the previous row's
        // success planned for 12 hours later.
        scheduler_->loadAfterDelay(0, c.fingerprint ? NSStr(*c.fingerprint) : nullptr);
        loadNowAndWait();
        // The server numbers requests from 1 across the rows, so the counter picks out this row's
        // request and not an earlier one.
        const auto request = server_.waitForRequest(++number);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, "GET");
        EXPECT_EQ(request->target, c.target);
        EXPECT_EQ(request->body, "");
    }
}

TEST_F(TKResourceLoaderTest, ALoaderWithoutOverridesAsksTheConfiguredContainerService) {
    auto loader = TKResourceLoader::loaderWithContainerId(NSStr("TK-9"));
    EXPECT_EQ(loader->ctfeUrlPathAndQuery()->text(), "/r?id=TK-9");
    loader->setCtfeUrlPathAndQuery(NSStr("/r?id=TK-9&tk_preview=1"));
    // Null takes the override back: the default path made from the container id is in force again.
    loader->setCtfeUrlPathAndQuery(nullptr);
    EXPECT_EQ(loader->ctfeUrlPathAndQuery()->text(), "/r?id=TK-9");
    // The demo server listens where the compiled-in address points.
    EXPECT_EQ(DemoContainerServer::kDefaultPort, serviceAddressInfo(WayminderService::Container).defaultPort);
    // The environment variable can point the service elsewhere, so the fixed address is compared
    // only when it is unset.
    if (!std::getenv("WAYMINDER_CONTAINER_URL")) {
        // The service's address ends in "/"; the path is not doubled.
        EXPECT_EQ(loader->ctfeUrl()->text(), "https://127.0.0.1:8448/r?id=TK-9&v=i65606237");
    }
}

// Network answers ------------------------------------------------------------

TEST_F(TKResourceLoaderTest, EachAnswerGivesItsRefreshOutcomeAndTheDelayToTheNextRequest) {
    const std::string valid = loadTestAnswer("v1", "fp1");
    // The target of the "redirect to 500" row, which shows that the final status decides the
    // outcome and not the redirect.
    server_.server().answer("/moved", TestAnswer().withStatus(500));
    const std::string notFound = "warning|No data was retrieved from the given url:" + server_.baseURL() +
                                 "/r?id=TK-1&v=i65606237. Make sure container_id:TK-1 is correct.";
    struct Case {
        const char* name;
        std::optional<TestAnswer> answer;  // nullopt: the server answers for itself
        bool loadedBefore;
        int failure;  // -1: success
        double nextDelay;
        std::string logged;  // the start of a line the load logs, or ""
    };
    // An empty 200 means "no change", which is a success only for a container that has loaded
    // before; the same answer is failure 4 for a new one. The 500 row carries a valid body to show
    // that the status alone refuses it. The reset row breaks off halfway through the body and
    // counts as a connection error, 2, although the start of an answer did arrive.
    const Case cases[] = {
        {"200 with a valid answer", TestAnswer().withBody(valid), false, -1, kTwelveHours, ""},
        {"200 empty, loaded before", TestAnswer(), true, -1, kTwelveHours, "verbose|No change for container: TK-1"},
        {"200 empty, never loaded", TestAnswer(), false, 4, kOneHour, "verbose|No change for container: TK-1"},
        {"200 with garbage", TestAnswer().withBody("\xFF\xFF garbage"), false, 4, kOneHour,
         "warning|Error when parsing downloaded resources from url: "},
        {"200 with a resource that expansion rejects", TestAnswer().withBody(loadTestRejectedAnswer()), true, 4,
         kOneHour, ""},
        {"404", TestAnswer().withStatus(404), false, 4, kOneHour, notFound},
        {"an id the server does not hold", std::nullopt, false, 4, kOneHour, notFound},
        {"500", TestAnswer().withStatus(500).withBody(valid), false, 3, kOneHour,
         "warning|Error when loading resources from url: "},
        {"redirect to 200", TestAnswer().withRedirect(server_.url("/r?id=TK-1&v=i65606237")), false, -1, kTwelveHours,
         ""},
        {"redirect to 500", TestAnswer().withRedirect(server_.url("/moved")), false, 3, kOneHour, ""},
        {"reset in the middle of the body", TestAnswer().withBody(valid).withResetAfter(valid.size() / 2), false, 2,
         kOneHour, "warning|Error when loading resources from url: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New recorders for each row, so that events, delays and saved copies are counted from
        // zero. The scheduler is shared and has to be pointed at the new callback, or this row's
        // result would go to the previous row's container.
        container_ = std::make_shared<TKLoadTestContainer>();
        container_->scheduler_ = scheduler_;
        callback_ = std::make_shared<TKLoadTestCallback>();
        network_ = std::make_shared<TKNetworkLoadCallback>(callback_, container_);
        scheduler_->setLoadCallback(network_);
        if (c.loadedBefore) loadedBefore();
        // A copy of the message, not the shared pointer: a change made in place would show up in
        // the comparison below.
        const auto before = *container_->lastLoadedSupplementedResource();
        log_.takeLines();
        server_.clearScript();
        if (c.answer) {
            // Put back for each scripted row. The row with an unknown id removes the container,
            // and the later redirect to 200 needs it for its second request.
            server_.setContainer("TK-1", valid, "fp1");
            server_.script(*c.answer);
        } else {
            server_.removeContainer("TK-1");
        }

        container_->loadAfterDelay(0);
        loadNowAndWait();

        // Network refreshes are reported with type 1; the disk tests below expect type 0.
        const std::vector<TKLoadTestEvent> expected{
            {"begin", -1, 1},
            c.failure < 0 ? TKLoadTestEvent{"success", -1, 1} : TKLoadTestEvent{"failure", c.failure, 1}};
        EXPECT_EQ(callback_->events(), expected);
        // The first delay is the 0 that this test asked for, the second is the one the result
        // asked for.
        ASSERT_EQ(container_->delays_.size(), 2u);
        EXPECT_EQ(container_->delays_.back(), c.nextDelay);
        ASSERT_TRUE(pendingSeconds());
        // The recorded delay is in milliseconds and the timer counts seconds: 43200000 becomes
        // 43200. This checks that the request for a delay really reached the scheduler.
        EXPECT_NEAR(*pendingSeconds(), c.nextDelay / 1000, 0.01);
        if (!c.logged.empty()) {
            const auto lines = log_.takeLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                // Matches at the start of the line only, since the logged text can go on with an
                // address or an error that the row does not spell out.
                return line.rfind(c.logged, 0) == 0;
            })) << c.logged;
        }
        if (c.failure < 0) {
            // A success stamps the container, keeps the answer and saves it.
            // (The answer may arrive while the clock moves through its last millisecond.)
            EXPECT_NEAR(container_->lastRefreshTime(), nowMillis(), 1);
            ASSERT_EQ(container_->saved_.size(), 1u);
            EXPECT_EQ(container_->saved_[0].SerializeAsString(),
                      container_->lastLoadedSupplementedResource()->SerializeAsString());
        } else {
            // A failure changes nothing of the container's state.
            EXPECT_EQ(container_->lastLoadedSupplementedResource()->SerializeAsString(), before.SerializeAsString());
            EXPECT_TRUE(container_->saved_.empty());
        }
    }
}

TEST_F(TKResourceLoaderTest, ARejectedResourceKeepsTheRunningOneAndItsFingerprint) {
    loadedBefore();
    const double stamp = container_->lastRefreshTime();
    server_.script(TestAnswer().withBody(loadTestRejectedAnswer()));
    container_->loadAfterDelay(0);
    loadNowAndWait();
    // The fixture never built evaluators for "v0", so "default" here means that the rejected
    // resource did not replace what was running.
    EXPECT_EQ(container_->runningVersion_, "default");
    EXPECT_EQ(container_->lastLoadedSupplementedResource()->fingerprint(), "fp0");
    EXPECT_EQ(container_->lastLoadedSupplementedResource()->resource().version(), "v0");
    EXPECT_EQ(container_->lastRefreshTime(), stamp);

    // The retry an hour later still names the old fingerprint, and gets the good answer.
    advance(3600);
    // The scripted answer has been used up, so the server now answers for itself with the "v1"
    // container from SetUp.
    runCurrentLoopUntil([&] { return callback_->results() == 2; }, "the retry");
    const auto retry = server_.waitForRequest(2);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->target, "/r?id=TK-1&v=i65606237&pv=fp0");
    EXPECT_EQ(lastEvent(), (TKLoadTestEvent{"success", -1, 1}));
    EXPECT_EQ(container_->runningVersion_, "v1");
}

TEST_F(TKResourceLoaderTest, ConnectionFailuresAreConnectionErrors) {
    struct Case {
        const char* name;
        // A function, so that a row's preparation runs only when its turn comes. The stalled row
        // shortens the time-out and scripts an answer, which would otherwise already affect the
        // row before it.
        std::function<std::string()> address;
        bool stalls = false;
    };
    // Started and stopped to obtain an address that was just in use and on which this server no
    // longer listens.
    DemoContainerServer stopped;
    const std::string refused = stopped.baseURL();
    stopped.stop();
    const Case cases[] = {
        {"refused connection", [&] { return refused; }},
        {"stalled past the time-out",
         [&] {
             TKResourceLoader::setRequestTimeoutForTesting(0.5);
             // Sends ten bytes and then goes quiet, so the request fails by idling and not by
             // being refused.
             server_.script(TestAnswer().withBody(loadTestAnswer("v1", "fp1")).withStallAfter(10));
             return server_.baseURL();
         },
         true},
        {"no URL can be made of the address", [] { return std::string("http://127.0.0.1:1 2"); }},
        {"a scheme that is not loaded", [] { return std::string("ftp://127.0.0.1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callback_ = std::make_shared<TKLoadTestCallback>();
        network_ = std::make_shared<TKNetworkLoadCallback>(callback_, container_);
        scheduler_->setLoadCallback(network_);
        // The container is kept across the rows, which works because a failure leaves it in its
        // default state. Only the recorded delays must be emptied for the count of two below.
        container_->delays_.clear();
        scheduler_->setCtfeServerAddress(NSStr(c.address()));

        container_->loadAfterDelay(0);
        if (c.stalls) {
            // The idle time-out passes on the manual clock once the first bytes are out.
            const std::size_t before = callback_->results();
            advance(0.001);
            // The server must have sent its first bytes before virtual time moves on. This wait is
            // in real time.
            ASSERT_TRUE(server_.server().waitUntilStalled("/r"));
            ASSERT_TRUE(letIdleTimeOutPass(
                0.5, [&](double seconds) { advance(seconds); }, [&] { return callback_->results() > before; }));
        } else {
            loadNowAndWait();
        }

        EXPECT_EQ(lastEvent(), (TKLoadTestEvent{"failure", 2, 1}));
        ASSERT_EQ(container_->delays_.size(), 2u);
        EXPECT_EQ(container_->delays_.back(), kOneHour);
        EXPECT_TRUE(container_->isDefault());
    }
}

TEST_F(TKResourceLoaderTest, TheCycleGoesOnWithTheFingerprintOfEachSuccess) {
    // A fingerprint holding characters a URL cannot carry: the next request is
    // still a valid address, and the server recognises the fingerprint.
    const std::string fingerprint = "fp 1|\xC3\xA9";
    server_.setContainer("TK-1", loadTestAnswer("v1", fingerprint, {"exp"}), fingerprint);
    container_->loadAfterDelay(0);
    loadNowAndWait();
    EXPECT_EQ(lastEvent(), (TKLoadTestEvent{"success", -1, 1}));
    EXPECT_EQ(container_->supplementalNames_, std::vector<std::string>{"exp"});
    EXPECT_EQ(container_->lastLoadedSupplementedResource()->fingerprint(), fingerprint);
    const double firstStamp = container_->lastRefreshTime();

    // Nothing for 12 hours less a second; then the "no change" answer re-stamps.
    advance(43199);
    // One second before the refresh is due there is still only the first request; the next advance
    // completes 43200 seconds.
    EXPECT_EQ(server_.requestCount(), 1u);
    advance(1);
    runCurrentLoopUntil([&] { return callback_->results() == 2; }, "the refresh after 12 hours");
    const auto second = server_.waitForRequest(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->target, "/r?id=TK-1&v=i65606237&pv=fp%201%7C%C3%A9");
    // Decoding gives back the original text: "%20" is the blank, "%7C" the bar, and the last two
    // escapes are the bytes of one letter. The server can therefore compare it with what it holds
    // and answer "no change".
    EXPECT_EQ(demoContainerQueryValue(second->target, "pv"), fingerprint);
    EXPECT_EQ(lastEvent(), (TKLoadTestEvent{"success", -1, 1}));
    EXPECT_NEAR(container_->lastRefreshTime(), firstStamp + kTwelveHours, 1);
    EXPECT_EQ(container_->runningVersion_, "v1");
    EXPECT_EQ(container_->lastLoadedSupplementedResource()->supplemental_size(), 1);
    // The "no change" answer saves the container again, so that the copy on disk gets the new
    // stamp too.
    EXPECT_EQ(container_->saved_.size(), 2u);

    // An answer without fingerprint takes the resource's version.
    server_.setContainer("TK-1", loadTestAnswer("v2", ""), "");
    advance(43200);
    runCurrentLoopUntil([&] { return callback_->results() == 3; }, "the third refresh");
    EXPECT_EQ(container_->lastLoadedSupplementedResource()->fingerprint(), "v2");
    EXPECT_EQ(container_->runningVersion_, "v2");
}

TEST_F(TKResourceLoaderTest, APreviewedContainerIsNotSavedToDisk) {
    // Set before the load. The answer is still applied and reported; only the save is left out.
    container_->previewed_ = true;
    container_->loadAfterDelay(0);
    loadNowAndWait();
    EXPECT_EQ(lastEvent(), (TKLoadTestEvent{"success", -1, 1}));
    EXPECT_EQ(container_->runningVersion_, "v1");
    EXPECT_TRUE(container_->saved_.empty());
}

// Disk results ---------------------------------------------------------------

TEST_F(TKResourceLoaderTest, ADiskRecordSetsTheStateAndTimesTheFirstNetworkLoad) {
    struct Case {
        const char* name;
        double ageHours;  // negative: stamped in the future
        bool oldForm;     // the resource alone, without supplemented resource
        double nextDelay;
    };
    // The delay is 12 hours less the record's age, kept between 0 and 12 hours. An age of 2 hours
    // leaves 10; 13 hours would give -1 and becomes 0; a stamp 20 hours ahead would give 32 and
    // becomes 12.
    const Case cases[] = {
        {"2 hours old", 2, false, 10 * kOneHour},
        {"13 hours old", 13, false, 0},
        {"stamped 20 hours ahead", -20, false, kTwelveHours},
        {"old form, 1 hour old", 1, true, 11 * kOneHour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        container_ = std::make_shared<TKLoadTestContainer>();
        callback_ = std::make_shared<TKLoadTestCallback>();
        disk_ = std::make_shared<TKDiskLoadCallback>(callback_, container_);
        auto record = std::make_shared<tkp::TKPResourceWithMetadata>();
        // The clock stands still during this test, so the stamp and the delay can be compared
        // exactly, without a tolerance.
        const auto stamp = static_cast<int64_t>(nowMillis() - c.ageHours * kOneHour);
        record->set_time_stamp(stamp);
        tkp::TKPSupplementedResource answer;
        answer.ParseFromString(loadTestAnswer("v1", "fp1", {"exp"}));
        if (c.oldForm) {
            *record->mutable_resource() = answer.resource();
        } else {
            // Only marks the plain resource as present, empty as it is. The content of a new-form
            // record is in the supplemented resource set next.
            record->mutable_resource();
            *record->mutable_supplemented_resource() = answer;
        }

        disk_->startLoad();
        // Called directly, without a loader or a disk, and applied before it returns, so the
        // checks need no wait.
        disk_->onSuccess(record);

        EXPECT_EQ(callback_->events(), (std::vector<TKLoadTestEvent>{{"begin", -1, 0}, {"success", -1, 0}}));
        EXPECT_EQ(container_->runningVersion_, "v1");
        EXPECT_EQ(container_->lastRefreshTime(), static_cast<double>(stamp));
        EXPECT_EQ(container_->delays_, std::vector<double>{c.nextDelay});
        const auto state = container_->lastLoadedSupplementedResource();
        // The old form has no fingerprint to offer, so the resource's version takes its place.
        EXPECT_EQ(state->fingerprint(), c.oldForm ? "v1" : "fp1");
        EXPECT_EQ(state->supplemental_size(), c.oldForm ? 0 : 1);
        EXPECT_EQ(container_->supplementalNames_,
                  c.oldForm ? std::vector<std::string>{} : std::vector<std::string>{"exp"});
    }
}

TEST_F(TKResourceLoaderTest, DiskFailuresAndUnusableRecordsSendADefaultContainerToTheNetworkAtOnce) {
    struct Case {
        const char* name;
        std::function<void(TKDiskLoadCallback&)> deliver;
        int failure;
    };
    // The load codes 1, 2 and 9 are reported as the refresh failures 0, 1 and 5. A record that
    // reads well but is rejected by expansion counts like an unreadable copy.
    const Case cases[] = {
        {"no saved copy", [](TKDiskLoadCallback& d) { d.onFailure(1); }, 0},
        {"unreadable copy", [](TKDiskLoadCallback& d) { d.onFailure(2); }, 1},
        {"an unknown code", [](TKDiskLoadCallback& d) { d.onFailure(9); }, 5},
        {"a record whose resource expansion rejects",
         [](TKDiskLoadCallback& d) {
             auto record = std::make_shared<tkp::TKPResourceWithMetadata>();
             // Nonzero on purpose of the check below: if the stamp of a rejected record were kept,
             // isDefault() would be false.
             record->set_time_stamp(1);
             tkp::TKPSupplementedResource answer;
             answer.ParseFromString(loadTestRejectedAnswer());
             *record->mutable_resource() = answer.resource();
             d.onSuccess(record);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        container_ = std::make_shared<TKLoadTestContainer>();
        callback_ = std::make_shared<TKLoadTestCallback>();
        disk_ = std::make_shared<TKDiskLoadCallback>(callback_, container_);
        c.deliver(*disk_);
        // No "begin" is expected, because these cases deliver a result without calling startLoad
        // first.
        EXPECT_EQ(callback_->events(), (std::vector<TKLoadTestEvent>{{"failure", c.failure, 0}}));
        EXPECT_EQ(container_->delays_, std::vector<double>{0});
        EXPECT_TRUE(container_->isDefault());
        EXPECT_EQ(container_->runningVersion_, "default");
        // The rejected resource must not be stored either, or its fingerprint or version could end
        // up in the next request.
        EXPECT_FALSE(container_->lastLoadedSupplementedResource()->has_resource());
    }
}

TEST_F(TKResourceLoaderTest, ADiskResultAfterTheNetworkChangesNothing) {
    // Makes the container one that has already loaded, which is the condition under which the disk
    // result is ignored.
    loadedBefore();
    const double stamp = container_->lastRefreshTime();
    auto record = std::make_shared<tkp::TKPResourceWithMetadata>();
    record->set_time_stamp(5);
    record->mutable_resource()->set_version("disk");
    disk_->onSuccess(record);
    disk_->onFailure(1);
    // Both results are still reported to the callback; they only leave the container's state
    // alone.
    EXPECT_EQ(callback_->events(), (std::vector<TKLoadTestEvent>{{"success", -1, 0}, {"failure", 0, 0}}));
    EXPECT_EQ(container_->lastRefreshTime(), stamp);
    EXPECT_EQ(container_->lastLoadedSupplementedResource()->fingerprint(), "fp0");
    // The network cycle already times the next load, so a late disk result must not ask for
    // another.
    EXPECT_TRUE(container_->delays_.empty());
}

TEST_F(TKResourceLoaderTest, LoadFailuresMapToRefreshFailures) {
    struct Case {
        long load;
        int disk;
        int network;
    };
    // The codes 1 to 3 have meanings of their own, which differ between disk and network: 1 is 0
    // for the disk and 2 for the network. The neighbours 0 and 4, and -1, show that a code outside
    // that range becomes 5 on both sides.
    for (const auto& c : {Case{1, 0, 2}, Case{2, 1, 3}, Case{3, 4, 4}, Case{0, 5, 5}, Case{-1, 5, 5}, Case{4, 5, 5}}) {
        EXPECT_EQ(TKDiskLoadCallback::failureToRefreshFailure(c.load), c.disk) << c.load;
        EXPECT_EQ(TKNetworkLoadCallback::failureToRefreshFailure(c.load), c.network) << c.load;
    }
}

// The scheduler --------------------------------------------------------------

TEST_F(TKResourceLoaderTest, EachLoadReplacesThePendingOne) {
    scheduler_->loadAfterDelay(kOneHour, nullptr);
    scheduler_->loadAfterDelay(2 * kOneHour, NSStr("fp9"));
    EXPECT_EQ(scheduler_->previousVersion()->text(), "fp9");
    advance(3600);
    // An hour has passed, when the first load would have been due; the second call removed it.
    EXPECT_EQ(server_.requestCount(), 0u);
    advance(3600);
    runCurrentLoopUntil([&] { return callback_->results() == 1; }, "the one load");
    advance(12 * 3600 - 1);  // the success scheduled the next one 12 hours on; nothing else is due
    EXPECT_EQ(server_.requestCount(), 1u);
    // The fingerprint confirms that the request came from the second call, as the first gave none.
    EXPECT_EQ(server_.waitForRequest(1)->target, "/r?id=TK-1&v=i65606237&pv=fp9");
}

TEST_F(TKResourceLoaderTest, ALoadAskedForOnAWorkerThreadStillFires) {
    // advance() is relied on to fire timers of the main run loop from here, so the test makes
    // sense only on the main thread.
    ASSERT_TRUE(NSThread::isMainThread());
    // A 12-hour load is pending; a worker thread (whose run loop never runs) asks for one now.
    scheduler_->loadAfterDelay(kTwelveHours, nullptr);
    std::thread worker([&] { container_->loadAfterDelay(0); });
    // Joined before the clock moves, so the new timer is in place and the locals captured by
    // reference are still alive.
    worker.join();
    advance(0.001);
    // The timer fired here, on the main run loop, and the request began.
    ASSERT_EQ(callback_->events(), (std::vector<TKLoadTestEvent>{{"begin", -1, 1}}));
    runCurrentLoopUntil([&] { return callback_->results() == 1; }, "the network result");
    EXPECT_EQ(lastEvent(), (TKLoadTestEvent{"success", -1, 1}));
    // The success planned the next load on the main run loop too.
    advance(12 * 3600);
    runCurrentLoopUntil([&] { return callback_->results() == 2; }, "the next refresh");
    EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(TKResourceLoaderTest, ClosingCancelsThePendingLoadAndSilencesTheOneUnderWay) {
    // The server holds the answer back until release() is called, so the closing below is sure to
    // happen while the request is under way.
    server_.script(TestAnswer().withBody(loadTestAnswer("v1", "fp1")).withHold());
    container_->loadAfterDelay(0);
    advance(0.001);
    ASSERT_TRUE(server_.waitForRequest(1));
    runCurrentLoopUntil([&] { return !callback_->events().empty(); }, "the begin");

    // Two closings with different effects: the scheduler drops its timer and takes no more loads,
    // while the network callback stops reporting to the container callback.
    scheduler_->close();
    network_->close();
    scheduler_->loadAfterDelay(0, nullptr);
    EXPECT_FALSE(scheduler_->timer());
    server_.server().release("/r");
    // The request ends and is applied, but nobody hears of it, and nothing is scheduled.
    runCurrentLoopUntil([&] { return container_->runningVersion_ == "v1"; }, "the held answer");
    // Two refresh periods, long enough for a load wrongly planned by the late success to show up
    // in the request count.
    advance(2 * 12 * 3600);
    EXPECT_EQ(callback_->events(), (std::vector<TKLoadTestEvent>{{"begin", -1, 1}}));
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(TKResourceLoaderTest, ARequestWithoutLoadCallbackIsRefused) {
    // A scheduler of its own, because SetUp has already given the fixture's one a load callback.
    // The request is made directly, without waiting for a timer.
    auto scheduler = TKResourceLoaderScheduler::schedulerWithContainerId(NSStr("TK-2"));
    EXPECT_RAISES_REASON("IllegalStateException", "Callback must be set before scheduleTaskWithDelay is called.",
                         scheduler->requestResource());
}

}  // namespace
