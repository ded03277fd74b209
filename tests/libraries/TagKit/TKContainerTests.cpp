// One container: its initial resource, typed lookups, the handlers of custom
// tags and macros, close, the token bucket of manual refreshes and the refresh
// cycle on the manual clock against the loopback container server.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "Foundation/NSException.h"
#include "TKContainerHarness.h"
#include "TagKit/TKResourceStorage.h"
#include "TagKit/TKTypes.h"

namespace tkcontainer_tests {
namespace {

// A resource that expansion rejects (values nested deeper than allowed).
tkp::TKPResource rejectedResource() {
    // The chain is 150 lists deep: the list at index 0 holds index 1, that one holds index 2, and
    // so on to the string, which has to be added last to land at index 150. Each list names an
    // index that does not exist yet when it is added.
    TKResourceFixture f;
    f.version("rejected");
    for (int k = 0; k < 150; ++k) f.list({k + 1});
    f.string("leaf");
    return f.resource();
}

// Bundle default containers without files: each form answers what the test gives.
class FakeStorage : public TKResourceStorage {
public:
    // An unset optional or a null pointer stands for a form the bundle lacks. The binary form is a
    // raw resource the container still has to expand; the other two arrive already expanded.
    std::optional<tkp::TKPResource> binary;
    std::shared_ptr<TKExpandedResource> plist, json;

    // Disk loads and saves do nothing here, so no load callback is ever told of a result and only
    // the three bundle forms can supply a resource.
    void loadResourceFromDiskInBackground() override {}
    void saveResourceToDiskInBackground(std::shared_ptr<const tkp::TKPResourceWithMetadata>) override {}
    std::shared_ptr<tkp::TKPResource> loadResourceFromContainerFile(const std::shared_ptr<NSString>&) override {
        // Every call hands out a fresh copy, so a container that changes its resource leaves the
        // test's case untouched.
        return binary ? std::make_shared<tkp::TKPResource>(*binary) : nullptr;
    }
    std::shared_ptr<TKExpandedResource> loadExpandedResourceFromJsonFile(const std::shared_ptr<NSString>&) override {
        return json;
    }
    std::shared_ptr<TKExpandedResource> loadExpandedResourceFromPlistFile(const std::shared_ptr<NSString>&) override {
        return plist;
    }
    std::shared_ptr<TKLoadCallback> loadCallback() const override { return nullptr; }
    void setLoadCallback(std::shared_ptr<TKLoadCallback>) override {}
};

// Answers every macro with one fixed text and keeps the names asked for. It takes no lock, unlike
// RecordingTagHandler, so read the names only after the lookup has returned.
class RecordingMacroHandler : public TKFunctionCallMacroHandler {
public:
    explicit RecordingMacroHandler(std::string answer) : answer_(std::move(answer)) {}
    id valueForMacro(const std::shared_ptr<NSString>& name, const std::shared_ptr<NSDictionary>&) override {
        names.push_back(name->text());
        return text(answer_);
    }
    std::vector<std::string> names;

private:
    std::string answer_;
};

class TKContainerTest : public TKContainerHarness {
protected:
    // The harness clears the shared manager instance in its own SetUp, so the manager has to be
    // made after it, not before.
    void SetUp() override {
        TKContainerHarness::SetUp();
        makeManager();
    }
    // A container made (not opened) by the manager, with the sample resource.
    std::shared_ptr<TKContainer> loadedContainer(const std::string& id, const std::string& greeting = "hello") {
        // Setting the resource directly skips the disk and the network. The container does not
        // join the list that TearDown closes, and the log is emptied so that a test sees only the
        // lines its own calls cause.
        auto container = manager_->containerById(text(id));
        EXPECT_TRUE(container->setupEvaluatorsWithResource(sampleResource(greeting)));
        log_.takeLines();
        return container;
    }
    std::string greeting(const std::shared_ptr<TKContainer>& container) {
        // An empty container gives the default string here, which the tests expect to read as "".
        return container->stringForKey(text("greeting"))->text();
    }
    // Whether each refresh was accepted, read from its log line.
    bool refreshAccepted(const std::shared_ptr<TKContainer>& container) {
        // A refusal shows only as the missing line. Taking the lines also empties the log, so an
        // accepted refresh cannot make the next call look accepted.
        container->refresh();
        const auto lines = log_.takeLines();
        return std::find(lines.begin(), lines.end(), "verbose|Container refresh requested.") != lines.end();
    }
};

TEST_F(TKContainerTest, TheInitialResourceIsTheFirstUsableOfBinaryPropertyListAndJson) {
    // Gives the form in which property list and JSON files reach the container. Expansion has
    // already succeeded for them, which is why only the binary form has a rejected case below.
    const auto expanded = [](const std::string& greeting) {
        return TKResourceUtil::expandResource(sampleResource(greeting));
    };
    struct Case {
        const char* name;
        std::optional<tkp::TKPResource> binary;
        std::shared_ptr<TKExpandedResource> plist, json;
        std::string expected;
    } cases[] = {
        {"binary wins", sampleResource("binary"), expanded("plist"), expanded("json"), "binary"},
        {"property list over JSON", std::nullopt, expanded("plist"), expanded("json"), "plist"},
        {"JSON alone", std::nullopt, nullptr, expanded("json"), "json"},
        // A binary resource that expansion rejects gives way to the next form.
        {"rejected binary", rejectedResource(), expanded("plist"), nullptr, "plist"},
        {"none: an empty container", std::nullopt, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = std::make_shared<FakeStorage>();
        storage->binary = c.binary;
        storage->plist = c.plist;
        storage->json = c.json;
        // The container is made directly, not through the manager, because this is where the fake
        // storage can be passed in.
        const auto container = TKContainer::containerWithId(text("TK-I"), manager_, storage);
        // Even with no usable form there must be a runtime, one for an empty resource; a null
        // runtime is the mark of a closed container.
        ASSERT_NE(container->runtime(), nullptr);
        EXPECT_EQ(greeting(container), c.expected);
        EXPECT_TRUE(container->isDefault());
        const auto lines = log_.takeLines();
        // The error line must appear exactly when all forms fail. The log is emptied in every
        // case, so a line from one case cannot satisfy another.
        const bool emptyLogged =
            std::find(lines.begin(), lines.end(), "error|No default container found; creating an empty container.") !=
            lines.end();
        EXPECT_EQ(emptyLogged, c.expected.empty());
    }
}

TEST_F(TKContainerTest, TypedLookupsConvertTheMacroValueAndAnEmptyContainerAnswersDefaults) {
    const auto container = loadedContainer("TK-L");
    EXPECT_EQ(greeting(container), "hello");
    // The one integer macro 42 is read as an integer, a double and a string, so the conversion
    // happens at lookup and not when the resource is loaded.
    EXPECT_EQ(container->int64ForKey(text("count")), 42);
    EXPECT_EQ(container->doubleForKey(text("count")), 42.0);
    EXPECT_EQ(container->stringForKey(text("count"))->text(), "42");
    EXPECT_TRUE(container->booleanForKey(text("flag")));
    // The push comes after the container got its resource: a "_v" macro reads the data layer at
    // the time of the lookup.
    manager_->dataLayer()->push(NSDictionary::dictionaryWithPairs({{text("seen"), text("pushed")}}));
    EXPECT_EQ(container->stringForKey(text("seen"))->text(), "pushed");

    // No default file in the bundle: the runtime of an empty resource.
    const auto empty = manager_->containerById(text("TK-EMPTY"));
    // This compares pointers, so the answer must be the shared default string object itself and
    // not merely a string with the same text.
    EXPECT_EQ(empty->stringForKey(text("greeting")), TKTypes::defaultString());
    EXPECT_EQ(empty->int64ForKey(text("count")), 0);
    EXPECT_FALSE(empty->booleanForKey(text("flag")));
}

TEST_F(TKContainerTest, AClosedContainerAnswersDefaultsWithOneErrorLineEach) {
    const auto container = loadedContainer("TK-C");
    container->close();
    EXPECT_EQ(container->runtime(), nullptr);
    EXPECT_EQ(container->stringForKey(text("greeting")), TKTypes::defaultString());
    EXPECT_FALSE(container->booleanForKey(text("flag")));
    EXPECT_EQ(container->doubleForKey(text("count")), 0.0);
    EXPECT_EQ(container->int64ForKey(text("count")), 0);
    container->refresh();
    container->evaluateTags(text("go"));
    // Six calls leave five lines, because evaluateTags on a closed container returns without
    // logging. Comparing the whole list also shows that close itself logged nothing.
    EXPECT_EQ(log_.takeLines(),
              (std::vector<std::string>{
                  "error|stringForKey called for closed container", "error|booleanForKey called for closed container",
                  "error|doubleForKey called for closed container", "error|int64ForKey called for closed container",
                  "warning|refresh called for closed container"}));
}

TEST_F(TKContainerTest, ARejectedResourceKeepsTheRuntimeInUse) {
    const auto container = loadedContainer("TK-R");
    // Holding the old runtime keeps it alive, so the pointer comparison below cannot be fooled by
    // a new runtime at a reused address.
    const auto before = container->runtime();
    EXPECT_FALSE(container->setupEvaluatorsWithResource(rejectedResource()));
    EXPECT_EQ(container->runtime(), before);
    EXPECT_EQ(greeting(container), "hello");
    const auto lines = log_.takeLines();
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can only match at the start of the line, so this tests a
    // prefix and leaves the reason after it open.
    EXPECT_EQ(lines.back().rfind("error|Not loading resource: ", 0), 0u) << lines.back();
}

TEST_F(TKContainerTest, CustomTagsAndMacrosReachTheRegisteredHandlers) {
    // This second resource holds only a custom macro. It is loaded further down, in place of the
    // sample resource, once the tag checks are done.
    TKResourceFixture f;
    f.macro("_func", "custom", {{"function_call_macro_name", f.string("custom")}});
    const auto container = manager_->containerById(text("TK-H"));
    ASSERT_TRUE(container->setupEvaluatorsWithResource(sampleResource("x")));
    const auto first = std::make_shared<RecordingTagHandler>();
    const auto second = std::make_shared<RecordingTagHandler>();
    container->registerFunctionCallTagHandler(first, text("fired"));
    container->evaluateTags(text("go"));
    // The event "stop" fails the is_go predicate, so the tag does not fire and the first handler
    // keeps its single entry.
    container->evaluateTags(text("stop"));
    // A second handler for the name replaces the first.
    container->registerFunctionCallTagHandler(second, text("fired"));
    container->evaluateTags(text("go"));
    EXPECT_EQ(first->tags(), std::vector<std::string>{"fired"});
    EXPECT_EQ(second->tags(), std::vector<std::string>{"fired"});
    EXPECT_EQ(container->functionCallTagHandlerForTag(text("other")), nullptr);

    ASSERT_TRUE(container->setupEvaluatorsWithResource(f.resource()));
    EXPECT_EQ(container->stringForKey(text("custom")), TKTypes::defaultString());  // no handler yet
    const auto macro = std::make_shared<RecordingMacroHandler>("from the app");
    // The handler is registered after the resource was loaded and still answers the next lookup,
    // so handlers are found when a macro is evaluated.
    container->registerFunctionCallMacroHandler(macro, text("custom"));
    EXPECT_EQ(container->stringForKey(text("custom"))->text(), "from the app");
    EXPECT_EQ(macro->names, std::vector<std::string>{"custom"});
}

TEST_F(TKContainerTest, CloseRemovesTheContainerFromTheManagerAndASecondCloseIsHarmless) {
    const auto container = open("TK-X", std::make_shared<RecordingCallback>());
    ASSERT_NE(container, nullptr);
    // A container that was opened has its callback already; a second loadWithCallback is a
    // programming error and throws instead of replacing it.
    EXPECT_THROW(container->loadWithCallback(std::make_shared<RecordingCallback>()), NSExceptionError);
    container->close();
    EXPECT_EQ(manager_->getContainerById(text("TK-X")), nullptr);
    container->close();
    EXPECT_TRUE(container->isClosed());
    // The id may be opened again.
    const auto again = open("TK-X", std::make_shared<RecordingCallback>());
    // Both containers are now in the harness's list, so TearDown closes the first one yet again
    // and relies on repeated closes doing nothing.
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, container);
    EXPECT_EQ(manager_->getContainerById(text("TK-X")), again);
    // The first container's close does not remove the new one.
    container->close();
    EXPECT_EQ(manager_->getContainerById(text("TK-X")), again);
}

TEST_F(TKContainerTest, InDefaultContainerModeNothingLoadsOrRefreshes) {
    serve("TK-DM", sampleResource("network"));
    // The mode has to be set before the container is opened, since opening is what would start the
    // first load.
    manager_->setRefreshMode(TKManager::kRefreshModeDefaultContainer);
    const auto callback = std::make_shared<RecordingCallback>();
    const auto container = open("TK-DM", callback);
    container->refresh();
    drainMainQueue();
    // A day is twice the usual 12 hours between loads, so a load timer would have come due if one
    // had been set.
    clock_.advance(24 * kHour);
    EXPECT_TRUE(callback->events().empty());
    EXPECT_EQ(server_.requestCount(), 0u);
    const auto lines = log_.takeLines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "info|Container is in DEFAULT_CONTAINER mode. Use default container."),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "warning|Container is in DEFAULT_CONTAINER mode. Refresh request is ignored."),
              lines.end());
}

// The token bucket: each step waits `afterMs` since the previous refresh (the
// first at the start) and says whether it is accepted.
TEST_F(TKContainerTest, ManualRefreshesAreLimitedByTheTokenBucket) {
    // The numbers below follow from three rules: a full bucket holds 30 tokens, accepted refreshes
    // lie at least 5 seconds apart, and one token comes back for every 15 minutes since the last
    // accepted refresh.
    struct Step {
        double afterMs;
        bool accepted;
    };
    // Thirty refreshes exactly 5 seconds apart are all accepted and empty the bucket. The 145
    // seconds they take earn no token.
    auto burstOf30 = [] {
        std::vector<Step> steps{{0, true}};
        for (int i = 1; i < 30; ++i) steps.push_back({5000, true});
        return steps;
    };
    // In the first case the third step comes 4999 + 1 = 5000 ms after the first refresh and is
    // accepted, so the refused one did not restart the wait. Two tokens are spent: 30 - 2 = 28.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint64_t tokensLeft;
    } cases[] = {
        {"two refreshes 4,999 ms apart", {{0, true}, {4999, false}, {1, true}}, 28},
        {"the 31st waits 15 minutes after the 30th",
         [&] {
             auto steps = burstOf30();
             // Counted from the 30th refresh, these steps fall at 5000, 899999 and 900000 ms. Only
             // the last reaches the 15 minutes; it spends the token just earned and leaves 0.
             steps.push_back({5000, false});
             steps.push_back({900000 - 5001, false});
             steps.push_back({1, true});
             return steps;
         }(),
         0},
        {"45 minutes without tokens give 3",
         [&] {
             auto steps = burstOf30();
             // 2700000 ms are three spans of 900000 ms, so three tokens come back, and this
             // refresh takes one of them and leaves 2.
             steps.push_back({2700000, true});
             return steps;
         }(),
         2},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case gives a new container with a full bucket, whatever the case
        // before has spent.
        const auto container = loadedContainer("TK-TB" + std::to_string(index++));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Each step moves the date on from where the previous step left it, refused or not, so
            // the waits of a case add up.
            clock_.setDate(NSDate::dateWithTimeIntervalSinceNow(c.steps[i].afterMs / 1000.0));
            EXPECT_EQ(refreshAccepted(container), c.steps[i].accepted) << "step " << i;
        }
        EXPECT_EQ(container->numTokens(), c.tokensLeft);
    }
}

// The first network load after a disk load comes the remaining part of 12
// hours after the saved time, at once for a copy older than 12 hours, and
// after 12 hours for one stamped in the future.
TEST_F(TKContainerTest, TheFirstNetworkLoadIsTimedFromTheSavedCopy) {
    // The wait is 12 hours less the age, kept between 0 and 12: 12 - 2 = 10, 12 - 13 gives 0, and
    // 12 + 13 = 25 is cut to 12.
    struct Case {
        const char* id;
        double ageHours;
        double firstLoadAfterHours;
    } cases[] = {
        {"TK-AGE2", 2, 10},
        {"TK-AGE13", 13, 0},
        {"TK-FUTURE", -13, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The age counts from the current virtual date, which earlier cases have moved on, so the
        // record and the start time are taken anew in each case.
        writeCache(c.id, sampleResource("disk"), c.ageHours * kHour);
        serve(c.id, sampleResource("network"));
        const auto start = NSDate::date()->timeIntervalSince1970();
        server_.clearRequests();
        const auto container = open(c.id, std::make_shared<RecordingCallback>());
        // Pumping does not move the clock, so even a network load that is due at once cannot run
        // yet, and the greeting checked next is still the one from the disk.
        pumpUntil([&] { return !container->isDefault(); }, "the disk load");
        EXPECT_EQ(greeting(container), "disk");
        if (c.firstLoadAfterHours > 0) {
            clock_.advance(c.firstLoadAfterHours * kHour - 1);
            drainMainQueue();
            EXPECT_EQ(server_.requestCount(), 0u);
        }
        // Goes to one millisecond past the due time, from wherever the clock stands: 1.001 s more
        // after the check above, or just 0.001 s where that check was skipped.
        clock_.advance(start + c.firstLoadAfterHours * kHour + 0.001 - NSDate::date()->timeIntervalSince1970());
        pumpUntil([&] { return greeting(container) == "network"; }, "the network load");
        EXPECT_EQ(server_.requestCount(), 1u);
        // Closing here ends this container's own 12-hour cycle, which would otherwise send
        // requests during the next case and spoil its count.
        container->close();
    }
}

// After a success the next load comes 12 hours later; after a failure 1 hour.
TEST_F(TKContainerTest, TheCycleGoesOnTwelveHoursAfterASuccessAndOneHourAfterAFailure) {
    serve("TK-CY", sampleResource("first"));
    const auto callback = std::make_shared<RecordingCallback>();
    const auto container = open("TK-CY", callback);
    // The disk miss has to arrive first, because it is what sets the timer for the network load;
    // only then does moving the clock fire it.
    drainMainQueue();
    fireDueLoads();
    pumpUntil([&] { return callback->count() == 4; }, "the disk miss and the network success");
    // The last number is the source of the load, 0 for the disk and 1 for the network. In a
    // failure the middle number is the reason, here 0 for no saved copy.
    EXPECT_EQ(callback->events(), (std::vector<std::string>{"begin|0", "failure|0|0", "begin|1", "success|1"}));

    // The failing answer must be in place before the clock reaches the load. The stored resource
    // stays served for the requests after it.
    server_.script(TestAnswer().withStatus(500));
    clock_.advance(12 * kHour - 1);
    drainMainQueue();
    EXPECT_EQ(server_.requestCount(), 1u);
    // Together with the step before, this makes 12 hours and one millisecond since the success, as
    // waiting for answers takes no virtual time.
    clock_.advance(1.001);
    pumpUntil([&] { return callback->count() == 6; }, "the failed load");
    EXPECT_EQ(callback->events().back(), "failure|3|1");

    serve("TK-CY", sampleResource("second"), "fp2");
    clock_.advance(kHour - 1);
    drainMainQueue();
    // The two requests are the first success and the failed one; a second before the hour is up
    // there is no retry yet.
    EXPECT_EQ(server_.requestCount(), 2u);
    clock_.advance(1.001);
    pumpUntil([&] { return callback->count() == 8; }, "the retry");
    EXPECT_EQ(greeting(container), "second");
}

// A resource that expansion rejects is no success: from the network it is a
// server error retried after an hour, with nothing stored or saved; from the
// disk it is a read error, and the network is asked at once.
TEST_F(TKContainerTest, ARejectedResourceIsAFailureFromTheNetworkAndFromTheDisk) {
    server_.setContainer("TK-RN", answerBody(rejectedResource(), "fp-rejected"), "fp-rejected");
    const auto network = std::make_shared<RecordingCallback>();
    const auto fromNetwork = open("TK-RN", network);
    drainMainQueue();
    fireDueLoads();
    pumpUntil([&] { return network->count() == 4; }, "the rejected answer");
    // Reason 4 sets an answer that arrived but could not be used apart from the HTTP 500 of the
    // previous test, which gives 3.
    EXPECT_EQ(network->events().back(), "failure|4|1");
    EXPECT_TRUE(fromNetwork->isDefault());
    // This waits for the file jobs as well, so a wrongly started save would have reached the disk
    // before the check.
    drainMainQueue();
    EXPECT_FALSE(std::filesystem::exists(cachePath("TK-RN")));
    serve("TK-RN", sampleResource("good"));
    clock_.advance(kHour + 0.001);
    pumpUntil([&] { return network->count() == 6; }, "the retry");
    // The rejected answer's fingerprint was not kept.
    EXPECT_EQ(server_.requests().back().target, "/r?id=TK-RN&v=i65606237");
    EXPECT_EQ(greeting(fromNetwork), "good");

    // A sound record one hour old would put off the network for 11 hours. Since this one is
    // rejected, the single millisecond of fireDueLoads below is enough.
    writeCache("TK-RD", rejectedResource(), kHour);
    serve("TK-RD", sampleResource("good"));
    const auto disk = std::make_shared<RecordingCallback>();
    const auto fromDisk = open("TK-RD", disk);
    pumpUntil([&] { return disk->count() == 2; }, "the rejected record");
    // Reason 1 means a record was found but could not be used, unlike the 0 of a missing one.
    EXPECT_EQ(disk->events(), (std::vector<std::string>{"begin|0", "failure|1|0"}));
    fireDueLoads();
    pumpUntil([&] { return greeting(fromDisk) == "good"; }, "the network load");
}

// A refresh asked for on a thread whose run loop never runs still loads: the
// load's timer is on the main run loop.
TEST_F(TKContainerTest, ARefreshFromAWorkerThreadStillLoads) {
    serve("TK-WK", sampleResource("first"));
    const auto callback = std::make_shared<RecordingCallback>();
    const auto container = open("TK-WK", callback);
    drainMainQueue();
    fireDueLoads();
    pumpUntil([&] { return greeting(container) == "first"; }, "the first load");
    serve("TK-WK", sampleResource("second"), "fp2");
    std::thread worker([&] { container->refresh(); });
    // The join makes sure the refresh has set its timer before the clock moves; the worker, and
    // any run loop it had, is gone by then.
    worker.join();
    fireDueLoads();
    pumpUntil([&] { return greeting(container) == "second"; }, "the refresh");
    // One request is the first load and one the refresh, so the refresh was neither lost nor sent
    // twice.
    EXPECT_EQ(server_.requestCount(), 2u);
}

}  // namespace
}  // namespace tkcontainer_tests
