// The configuration service against the demo backend: the three stored
// lists, the echo calls, the log upload, and answers that must change nothing.
#include <gmock/gmock.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "DataObjects/CountryCodeDO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "Foundation/NSSet.h"
#include "ServiceStoreTest.h"
#include "Services/ORBConfigService.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The entries of the demo apps API's country list, as its fixture holds them.
std::size_t demoCountryCount() {
    // The expected number is read from the fixture on each call, so adding a country there needs
    // no change here. An unreadable file or a missing "CountryDataList" throws instead of quietly
    // giving 0.
    std::ifstream file(std::string(DEMO_FIXTURES_DIR) + "/countries.json");
    return nlohmann::json::parse(file).at("CountryDataList").size();
}

// Each fetch helper starts one asynchronous request and blocks until its callback has delivered
// the outcome, so the tests can read stored rows right after the call. Every call gets its own
// AwaitCallBack, which keeps one fetch's answer from being taken for another's.
class ConfigService : public ServiceStoreTest {
protected:
    // The expected paths and the echo body depend on this position being longitude -70.543,
    // latitude -33.918861. A different current location breaks those checks, not the storing of
    // rows.
    std::shared_ptr<CLLocation> position() { return ORBLocationManager::sharedORBLocationManager()->currentLocation(); }

    ServiceOutcome fetchConfiguration() {
        AwaitCallBack done;
        ORBConfigService::getConfigurationWithLocation(position(), done.callBack());
        return done.wait("the configuration");
    }
    ServiceOutcome fetchCountries() {
        AwaitCallBack done;
        ORBConfigService::getCountriesLocation(position(), done.callBack());
        return done.wait("the countries");
    }
    ServiceOutcome fetchDestinations() {
        AwaitCallBack done;
        ORBConfigService::getDestinationsLocation(position(), done.callBack());
        return done.wait("the destinations");
    }
    // Null when the outcome holds no ORBJsonObject, so a comparison or cast on the returned value
    // fails as an expectation instead of dereferencing a null pointer.
    static id resultOf(const ServiceOutcome& outcome) {
        auto object = as<ORBJsonObject>(outcome.result);
        return object ? object->result() : nullptr;
    }
};

TEST_F(ConfigService, TheConfigurationIsFetchedIntoOneRow) {
    ::testing::internal::CaptureStderr();
    auto outcome = fetchConfiguration();
    // The capture has to end before the first ASSERT: a failing ASSERT returns from the test at
    // once and would leave stderr captured.
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto configuration = ConfigurationMO::findFirstInContext(context_);
    ASSERT_TRUE(configuration);
    // The callback hands over the stored row itself, not a copy: both sides must be the same
    // object.
    EXPECT_EQ(resultOf(outcome), configuration);
    EXPECT_EQ(textOf(configuration->updateinterval()), "300");
    EXPECT_TRUE(configuration->checkinEnabledValue());
    EXPECT_EQ(textOf(configuration->schedulechangeenabled()), "true");  // a key without namespace
    // Pictures come from the demo's picture listener, which asks for no client certificate.
    EXPECT_EQ(textOf(configuration->banner1()), demoBackend().picturesURL() + "images/banner1.png");
    // A key that the row has no setting for is only logged. The fetch around it still succeeds, as
    // asserted above.
    EXPECT_THAT(log, HasSubstr("[Configuration] Received invalid key 'kioskfinderenabled', value 'true' "));

    // Longitude first, then latitude, each with six decimals.
    auto sent = requestsTo("V1/Config/GetConfiguration");
    // ASSERT, not EXPECT, because sent[0] is read next and an empty list must stop the test here.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_THAT(sent[0].target, EndsWith("/V1/Config/GetConfiguration/-70.543000/-33.918861"));

    // A second answer has to update the existing row. A save that inserted anew would give a count
    // of 2 or another object from the find.
    ASSERT_TRUE(fetchConfiguration().success);
    EXPECT_EQ(ConfigurationMO::countOfEntitiesWithContext(context_), 1u);
    EXPECT_EQ(ConfigurationMO::findFirstInContext(context_), configuration);
}

TEST_F(ConfigService, ReferenceListsLiveInOneRowEach) {
    // The first round creates the rows and the second must replace their content in place. A fault
    // that only shows when data is already stored appears under trace 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto countries = fetchCountries();
        ASSERT_TRUE(countries.success) << countries.statusCode();
        auto destinations = fetchDestinations();
        ASSERT_TRUE(destinations.success) << destinations.statusCode();
        EXPECT_EQ(CountryCodesMO::countOfEntitiesWithContext(context_), 1u);
        EXPECT_EQ(DestinationsMO::countOfEntitiesWithContext(context_), 1u);

        auto countryRow = as<CountryCodesMO>(resultOf(countries));
        ASSERT_TRUE(countryRow);
        auto list = countryRow->getAvailableCountries();
        // The indexes below rest on this size and on the fixture's order: "NO" is its first entry
        // and "AQ" its seventh. Reordering the fixture means changing them too.
        ASSERT_EQ(list.size(), demoCountryCount());
        EXPECT_EQ(textOf(list[0]->countryCode()), "NO");
        EXPECT_EQ(textOf(list[6]->countryCode()), "AQ");
        EXPECT_FALSE(list[6]->phonePrefix());  // the entry without "PhonePrefix"

        auto destinationRow = as<DestinationsMO>(resultOf(destinations));
        ASSERT_TRUE(destinationRow);
        // Compares the list with all destination rows in the context. If the second round left the
        // first round's rows behind, n destinations would give 2n rows against a list of n.
        EXPECT_EQ(destinationRow->destinationList()->count(), DestinationMO::countOfEntitiesWithContext(context_));
        auto oslo = DestinationMO::findByIata(NSStr("OSL"), context_);
        ASSERT_TRUE(oslo);
        EXPECT_EQ(textOf(oslo->displayName()), "Oslo");
        // Expected in both rounds, so numbering has to start over with each answer and not
        // continue from the rows stored before.
        EXPECT_EQ(oslo->orderValue(), 0);
    }
    for (const char* path : {"V1/Config/GetCountries", "V1/Config/GetDestinations"}) {
        SCOPED_TRACE(path);
        auto sent = requestsTo(path);
        // One request for each of the two rounds: the second round has to ask the server again
        // even though the lists are already stored.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_THAT(sent[0].target, EndsWith(std::string(path) + "/-70.543000/-33.918861"));
    }
}

// Answers that fail, and answers whose list is not a list, leave every stored row as it was.
TEST_F(ConfigService, BadAnswersChangeNothing) {
    // All three lists are stored first, so that "unchanged" has something to be measured against
    // and the row lookups below cannot give null.
    ASSERT_TRUE(fetchConfiguration().success);
    ASSERT_TRUE(fetchCountries().success);
    ASSERT_TRUE(fetchDestinations().success);
    auto configuration = ConfigurationMO::findFirstInContext(context_);
    // Kept from before the bad answers. The difference of 0 checked in the loop shows that a
    // refused answer does not even renew the timestamp.
    auto configurationSync = as<NSDate>(configuration->synchronizedCoreData());
    const std::size_t destinationCount = DestinationMO::countOfEntitiesWithContext(context_);

    enum class Call { Configuration, Countries, Destinations };
    struct Case {
        const char* name;
        Call call;
        const char* endpoint;
        DemoAnswer answer;
        int32_t code;
    } cases[] = {
        {"CountryDataList text", Call::Countries, "V1/Config/GetCountries",
         DemoAnswer::envelope(0, "", R"({"CountryDataList": "NO"})"), -333444},
        {"CountryDataList object", Call::Countries, "V1/Config/GetCountries",
         DemoAnswer::envelope(0, "", R"({"CountryDataList": {"CountryCode": "NO"}})"), -333444},
        {"CountryDataList null", Call::Countries, "V1/Config/GetCountries",
         DemoAnswer::envelope(0, "", R"({"CountryDataList": null})"), -333444},
        {"DestinationList number", Call::Destinations, "V1/Config/GetDestinations",
         DemoAnswer::envelope(0, "", R"({"DestinationList": 3})"), -333444},
        {"ConfigProperties object", Call::Configuration, "V1/Config/GetConfiguration",
         DemoAnswer::envelope(0, "", R"({"ConfigProperties": {"Key": "a.updateinterval", "Value": "1"}})"), -333444},
        {"negative code", Call::Countries, "V1/Config/GetCountries", DemoAnswer::envelope(-7, "Not today"), -7},
        {"no envelope", Call::Configuration, "V1/Config/GetConfiguration",
         DemoAnswer::json(R"({"ConfigProperties": []})"), -333444},
        {"HTTP 500", Call::Destinations, "V1/Config/GetDestinations", DemoAnswer::status(500, "down"), -1011},
        {"HTML", Call::Configuration, "V1/Config/GetConfiguration",
         DemoAnswer::status(200, "<html></html>", "text/html"), -1016},
    };
    // The codes show where an answer is refused. A list of the wrong type and a missing envelope
    // both give -333444, a negative code in the envelope reaches the caller as it is (-7 stays
    // -7), and an HTTP error or a wrong content type has its own code. The endpoint in each case
    // must be the one its call uses, or the scripted answer is never met.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        demoBackend().script(c.endpoint, c.answer);
        auto outcome = c.call == Call::Configuration ? fetchConfiguration()
                       : c.call == Call::Countries   ? fetchCountries()
                                                     : fetchDestinations();
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.statusCode(), c.code);
        // A failed call still delivers a result object, and the error is carried in it.
        EXPECT_TRUE(outcome.result && outcome.result->error());
        // Runs what is still queued on the main thread first, so that a late write to the rows
        // would be seen by the checks below.
        drainMainRunLoop();
        // The "ConfigProperties object" case carries an updateinterval of "1". A save that took
        // the bare object for an element would show "1" here instead of the stored "300".
        EXPECT_EQ(textOf(configuration->updateinterval()), "300");
        EXPECT_EQ(configuration->synchronizedCoreData()->timeIntervalSinceDate(*configurationSync), 0);
        // In the same way, reading the lone object in "CountryDataList object" as a list would
        // leave one country instead of the fixture's full number.
        EXPECT_EQ(CountryCodesMO::findFirstInContext(context_)->getAvailableCountries().size(), demoCountryCount());
        EXPECT_EQ(DestinationMO::countOfEntitiesWithContext(context_), destinationCount);
    }
}

TEST_F(ConfigService, OddConfigurationElementsAreSkippedAndTheRestStored) {
    // Of these eight elements only the first and the last can be stored. The good one at the end
    // shows that the loop goes on past the six odd ones between them.
    demoBackend().script("V1/Config/GetConfiguration", DemoAnswer::envelope(0, "", R"({"ConfigProperties": [
                             {"Key": "a.updateinterval", "Value": 120},
                             {"Key": "a.checkinenabled", "Value": null},
                             {"Key": 12, "Value": "x"},
                             {"Key": "a.b.", "Value": "x"},
                             {"Key": "a.synchronizedCoreData", "Value": "x"},
                             "banner1",
                             {"Key": "a.analyticsenabled", "Value": ["true"]},
                             {"Key": "a.passbookenabled", "Value": "true"}]})"));
    auto outcome = fetchConfiguration();
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto configuration = as<ConfigurationMO>(resultOf(outcome));
    ASSERT_TRUE(configuration);
    // The answer holds the number 120, and the row keeps it as text.
    EXPECT_EQ(textOf(configuration->updateinterval()), "120");
    EXPECT_EQ(textOf(configuration->passbookenabled()), "true");
    EXPECT_FALSE(configuration->checkinenabled());
    EXPECT_FALSE(configuration->analyticsenabled());
    // The row's own timestamp has a name that a key can spell. The "x" sent under that name must
    // not replace the date.
    EXPECT_TRUE(as<NSDate>(configuration->synchronizedCoreData()));
}

TEST_F(ConfigService, EchoKeepsCallerTextInItsPathSegment) {
    // The texts hold characters that would end or split a path segment if sent raw, a percent
    // sign, and letters outside ASCII. The last one is written as two literals because a \x escape
    // takes in every hex digit after it: the "b" following \xA5 would otherwise become part of the
    // escape.
    for (const char* text : {"hello", "van Dyke", "a/b?c#d",
                             "Bl\xC3\xA5"
                             "b\xC3\xA6r 100%"}) {
        SCOPED_TRACE(text);
        // Without this the requests of earlier texts would still be counted, and the size check
        // below would fail from the second text on.
        demoBackend().clearRequests();
        AwaitCallBack done;
        ORBConfigService::echo(NSStr(text), position(), done.callBack());
        auto outcome = done.wait("the echo");
        ASSERT_TRUE(outcome.success) << outcome.statusCode();
        EXPECT_EQ(textOf(resultOf(outcome)), text);
        auto sent = requestsTo("V1/Config/Echo/");
        ASSERT_EQ(sent.size(), 1u);
        // Searches from "Echo/" to the end of the target. An unescaped "a/b?c#d" would be caught
        // at its "?"; the slash is not searched for, but the echoed text above has to match in
        // full.
        EXPECT_EQ(sent[0].target.find_first_of(" ?#", sent[0].target.find("Echo/")), std::string::npos);
    }
    AwaitCallBack done;
    // Here the text and the position travel in the body, not in the path. The coordinates keep the
    // same six decimals as in the paths of the other calls.
    ORBConfigService::echoPost(NSStr("posted text"), position(), done.callBack());
    auto outcome = done.wait("the echo post");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    EXPECT_EQ(textOf(resultOf(outcome)), "posted text");
    auto sent = requestsTo("V1/Config/EchoPost");
    ASSERT_EQ(sent.size(), 1u);
    auto body = bodyOf(sent[0]);
    ASSERT_TRUE(body);
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "-33.918861");
    EXPECT_EQ(textOf(body->objectForKey("longitude")), "-70.543000");
}

TEST_F(ConfigService, OneLogLineIsUploaded) {
    AwaitCallBack done;
    ORBConfigService::appLogger(NSStr("2015-03-06 12:00 screen opened: Front page"), done.callBack());
    auto outcome = done.wait("the log upload");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto lines = demoBackend().appLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, "2015-03-06 12:00 screen opened: Front page");
    // No position goes with it.
    auto sent = requestsTo("V1/Config/AppLogger");
    ASSERT_EQ(sent.size(), 1u);
    auto body = bodyOf(sent[0]);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->count(), 1u);

    // A dropped connection must still reach the callback, as a failure. A second AwaitCallBack is
    // used because the first has already received its outcome.
    demoBackend().script("V1/Config/AppLogger", DemoAnswer::resetConnection());
    AwaitCallBack failed;
    ORBConfigService::appLogger(NSStr("lost"), failed.callBack());
    EXPECT_FALSE(failed.wait("the failed log upload").success);
}

}  // namespace
