// The configuration manager's three refresh behaviours, which callers rely on:
// the configuration always refreshes on a later turn of the main queue, the
// countries call back at once when fresh, the destinations never do.
#include <gmock/gmock.h>

#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "Foundation/NSOperationQueue.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Managers/ORBConfigManager.h"
#include "ServiceStoreTest.h"
#include "Services/ORBConfigService.h"

namespace {

using ::testing::EndsWith;

// Calls ORBConfigManager's getters against the demo backend and judges them by the row returned,
// the moment and number of callbacks, and the V1/Config requests logged. Tests that need a list of
// known age store one through the service, redate it and empty the request log, so that later
// counts belong to the manager alone. The rows returned are compared with those in context_, which
// the helper and the tests share. The main loop has to run before a test may conclude that nothing
// was sent or called back.
class ConfigManager : public ServiceStoreTest {
protected:
    // The list fetched through the service, then dated `hours` back; the request log emptied.
    template <class Row>
    std::shared_ptr<Row> storedHoursAgo(double hours,
                                        void (*fetch)(const std::shared_ptr<CLLocation>&, const ORBServiceCallBack&)) {
        AwaitCallBack done;
        fetch(nullptr, done.callBack());
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value; callers check the returned row instead.
        EXPECT_TRUE(done.wait("the first fetch").success);
        auto row = Row::findFirstInContext(context_);
        if (!row) return nullptr;
        // The minus sign puts the date in the past: 1 hour gives -3600 seconds, 25 hours give
        // -90000.
        row->setSynchronizedCoreData(NSDate::dateWithTimeIntervalSinceNow(-hours * 3600));
        EXPECT_TRUE(CDK_save(context_));
        demoBackend().clearRequests();
        return row;
    }
};

TEST_F(ConfigManager, ConfigurationWithoutCallBackIsReadOnly) {
    EXPECT_FALSE(ORBConfigManager::getConfigurationWithCallBack(nullptr));
    // A refresh is sent on a later turn, so an empty log proves nothing until the loop has run.
    drainMainRunLoop();
    EXPECT_TRUE(requestsTo("V1/Config/").empty());
}

TEST_F(ConfigManager, ConfigurationRefreshIsDeferredAndReturnsTheRowStoredBefore) {
    AwaitCallBack first;
    ORBConfigService::getConfigurationWithLocation(nullptr, first.callBack());
    ASSERT_TRUE(first.wait("the first fetch").success);
    // The first fetch's request leaves the queue on its own thread after its answer was handed over.
    ORBAPIClient::sharedClient()->operationQueue()->waitUntilAllOperationsAreFinished();
    demoBackend().clearRequests();
    // The scripted 60 differs from the 300 already stored, so the value read tells whether the
    // refresh has landed.
    demoBackend().script(
        "V1/Config/GetConfiguration",
        DemoAnswer::envelope(0, "", R"({"ConfigProperties": [{"Key": "a.updateinterval", "Value": "60"}]})"));

    AwaitCallBack done;
    auto returned = ORBConfigManager::getConfigurationWithCallBack(done.callBack());
    // Nothing was asked for yet: the request waits for a later turn of the main queue.
    EXPECT_EQ(ORBAPIClient::sharedClient()->operationQueue()->operationCount(), 0u);
    ASSERT_TRUE(returned);
    EXPECT_EQ(textOf(returned->updateinterval()), "300");
    EXPECT_FALSE(done.arrived());

    auto outcome = done.wait("the refresh");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    // The row handed out before the refresh now reads 60: the refresh updates the stored row in
    // place.
    EXPECT_EQ(textOf(returned->updateinterval()), "60");
    auto sent = requestsTo("V1/Config/GetConfiguration");
    ASSERT_EQ(sent.size(), 1u);
    // The position is the location manager's current one.
    EXPECT_THAT(sent[0].target, EndsWith("/-70.543000/-33.918861"));
}

TEST_F(ConfigManager, TwoRefreshesInOneTurnSendTwoRequests) {
    AwaitCallBack first, second;
    EXPECT_FALSE(ORBConfigManager::getConfigurationWithCallBack(first.callBack()));
    // Still null, because the first refresh has not stored anything by the time of the second
    // call.
    EXPECT_FALSE(ORBConfigManager::getConfigurationWithCallBack(second.callBack()));
    EXPECT_TRUE(first.wait("the first refresh").success);
    EXPECT_TRUE(second.wait("the second refresh").success);
    drainMainRunLoop();
    EXPECT_EQ(first.calls(), 1);
    EXPECT_EQ(second.calls(), 1);
    // The two refreshes are not merged: each sends its own request and answers its own callback,
    // yet they leave a single row.
    EXPECT_EQ(requestsTo("V1/Config/GetConfiguration").size(), 2u);
    EXPECT_EQ(ConfigurationMO::countOfEntitiesWithContext(context_), 1u);
}

TEST_F(ConfigManager, FreshCountriesCallBackBeforeReturning) {
    auto stored = storedHoursAgo<CountryCodesMO>(1, &ORBConfigService::getCountriesLocation);
    ASSERT_TRUE(stored);
    AwaitCallBack done;
    auto returned = ORBConfigManager::getCountriesWithCallBack(done.callBack());
    EXPECT_EQ(returned, stored);
    // The main loop has not been run since the call, so the callback must have come from inside
    // it.
    ASSERT_TRUE(done.arrived());
    auto outcome = done.wait();
    EXPECT_TRUE(outcome.success);
    auto result = as<ORBJsonObject>(outcome.result);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->result(), stored);
    drainMainRunLoop();
    EXPECT_EQ(done.calls(), 1);
    EXPECT_TRUE(requestsTo("V1/Config/").empty());
}

TEST_F(ConfigManager, FreshDestinationsNeverCallBack) {
    auto stored = storedHoursAgo<DestinationsMO>(1, &ORBConfigService::getDestinationsLocation);
    ASSERT_TRUE(stored);
    AwaitCallBack done;
    EXPECT_EQ(ORBConfigManager::getDestinationsWithCallBack(done.callBack()), stored);
    drainMainRunLoop();
    // A caller has to use the returned row when the list is fresh; waiting for the callback would
    // never end.
    EXPECT_EQ(done.calls(), 0);
    EXPECT_TRUE(requestsTo("V1/Config/").empty());
}

TEST_F(ConfigManager, OldOrMissingListsAreFetched) {
    struct Case {
        const char* name;
        std::optional<double> hoursAgo;  // nullopt: nothing stored
    } cases[] = {{"25 hours old", 25}, {"missing", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties both tables so that the rows fetched by the first case do not make the second
        // one fresh.
        CountryCodesMO::truncateAllInContext(context_);
        DestinationsMO::truncateAllInContext(context_);
        ASSERT_TRUE(CDK_save(context_));
        std::shared_ptr<CountryCodesMO> countries;
        std::shared_ptr<DestinationsMO> destinations;
        if (c.hoursAgo) {
            countries = storedHoursAgo<CountryCodesMO>(*c.hoursAgo, &ORBConfigService::getCountriesLocation);
            destinations = storedHoursAgo<DestinationsMO>(*c.hoursAgo, &ORBConfigService::getDestinationsLocation);
            ASSERT_TRUE(countries && destinations);
        }
        // The missing case skips the helper that clears the log, which would still hold the first
        // case's requests and raise each count to 2.
        demoBackend().clearRequests();
        AwaitCallBack countriesDone, destinationsDone;
        // With nothing stored, countries is null, and the manager is expected to return null as
        // well.
        EXPECT_EQ(ORBConfigManager::getCountriesWithCallBack(countriesDone.callBack()), countries);
        EXPECT_EQ(ORBConfigManager::getDestinationsWithCallBack(destinationsDone.callBack()), destinations);
        EXPECT_FALSE(countriesDone.arrived());
        EXPECT_TRUE(countriesDone.wait("the countries").success);
        EXPECT_TRUE(destinationsDone.wait("the destinations").success);
        EXPECT_EQ(requestsTo("V1/Config/GetCountries").size(), 1u);
        EXPECT_EQ(requestsTo("V1/Config/GetDestinations").size(), 1u);
        auto fresh = CountryCodesMO::findFirstInContext(context_);
        ASSERT_TRUE(fresh);
        // A past date gives a negative interval, so negating it yields the age in seconds; the old
        // row would show about 90000.
        EXPECT_LT(-as<NSDate>(fresh->synchronizedCoreData())->timeIntervalSinceNow(), 3600);
    }
}

}  // namespace
