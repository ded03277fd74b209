// The user, configuration and reference-data finders, the switch of the
// logged-in user with its keychain items, and the small value classes.
#include "CoreLocation/CLLocation.h"
#include "DataObjects/CountryCodeDO.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/BookingSummaryMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/DelayInfoAirportMO.h"
#include "DataObjects/ManagedObjects/DelayInfoFlightMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/LocationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ManagedObjects/YearMO.h"
#include "DataObjects/NSString+SymbolOccurences.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "DataObjectsTestSupport.h"
#include "Keychain/VKKeychainUtils.h"

// The tests store rows on the in-memory stack, usually save them, and then check which row a
// finder returns, or that it returns nil when one key differs. They also cover what a change of
// logged-in user or a deletion leaves behind, in the store and in the keychain. The readings that
// turn stored texts into numbers, switches, countries and positions are checked with missing and
// malformed values. The fixture adds a helper for user rows to the shared set-up; a null name
// leaves the user without one, and saving is left to the test.
class FinderTest : public DataObjectsTest {
protected:
    std::shared_ptr<UserMO> user(const char* name, bool loggedIn = false) {
        auto user = UserMO::createInContext(context_);
        if (name) user->setUserName(NSStr(name));
        user->setLoggedInValue(loggedIn);
        return user;
    }
};

TEST_F(FinderTest, MarkingAUserLoggedInRemovesTheOthers) {
    user("anna");
    user("bo", true);
    // A user without a name matches no name at all, yet has to go with the others when "anna" is
    // marked.
    user(nullptr);
    ASSERT_TRUE(CDK_save(context_));
    VKKeychainUtils::save(NSStr("anna"), NSStr("hash-a"));
    VKKeychainUtils::save(NSStr("bo"), NSStr("hash-b"));
    EXPECT_EQ(textOf(UserMO::findLoggedInUser()->userName()), "bo");

    UserMO::markUserLoggedIn(NSStr("anna"), context_);
    ASSERT_TRUE(CDK_save(context_));
    // Three rows were saved; "bo" and the nameless user are deleted, which leaves 1.
    EXPECT_EQ(UserMO::countOfEntitiesWithContext(context_), 1u);
    auto anna = UserMO::findByUsername(NSStr("anna"));
    ASSERT_TRUE(anna);
    EXPECT_TRUE(anna->loggedInValue());
    EXPECT_EQ(UserMO::findLoggedInUserInContext(context_), anna);
    EXPECT_EQ(VKKeychainUtils::load(NSStr("bo")), nullptr) << "the other user's keychain item is gone";
    EXPECT_EQ(textOf(as<NSString>(VKKeychainUtils::load(NSStr("anna")))), "hash-a") << "the named user's stays";

    // The save above has emptied the list of deleted objects, so a count of 0 can be put down to
    // this second call.
    UserMO::markUserLoggedIn(NSStr("anna"), context_);
    EXPECT_EQ(context_->deletedObjects()->count(), 0u) << "marking again deletes nothing";
    // An unknown name still clears the rest: "anna" is deleted, no row is created for "nobody",
    // and the count falls from 1 to 0.
    UserMO::markUserLoggedIn(NSStr("nobody"), context_);
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(UserMO::countOfEntitiesWithContext(context_), 0u) << "every other user goes, nobody is marked";
}

TEST_F(FinderTest, KeychainValuesUnderOneKey) {
    VKKeychainUtils::save(NSStr("key"), NSStr("first"));
    // Saving under a key already in use replaces the value, so the first one no longer passes as
    // correct below.
    VKKeychainUtils::save(NSStr("key"), NSStr("second"));
    EXPECT_EQ(textOf(as<NSString>(VKKeychainUtils::load(NSStr("key")))), "second");
    // The argument order differs from save: here the value comes first and the key second.
    EXPECT_TRUE(VKKeychainUtils::isPasswordCorrect(NSStr("second"), NSStr("key")));
    EXPECT_FALSE(VKKeychainUtils::isPasswordCorrect(NSStr("first"), NSStr("key")));
    VKKeychainUtils::deleteItem(NSStr("key"));
    EXPECT_EQ(VKKeychainUtils::load(NSStr("key")), nullptr);
    // A null key is accepted without effect: nothing can be loaded under it afterwards.
    VKKeychainUtils::save(nullptr, NSStr("x"));
    EXPECT_EQ(VKKeychainUtils::load(nullptr), nullptr);
}

TEST_F(FinderTest, UserDescription) {
    auto anna = user("anna", true);
    anna->setFirstName(NSStr("Anna"));
    // A missing text prints as (null) and the Boolean as 1, so the expected text depends on
    // lastName staying unset.
    EXPECT_EQ(textOf(anna->description()),
              "\n=== USER ===\n\t name: anna\n\t firstName: Anna\n\t lastName: (null)\n\t loggedIn: 1");
    anna->touchObject();
    EXPECT_TRUE(anna->lastUpdated());
}

TEST_F(FinderTest, ConfigurationReadings) {
    auto configuration = ConfigurationMO::createInContext(context_);
    struct Interval {
        const char* text;
        int seconds;
    };
    // Just a positive whole number counts as an interval. Zero, a negative number, a word, an
    // empty text and nil fall back to 300 seconds, so a bad setting cannot give an interval of 0.
    for (const auto& c :
         std::vector<Interval>{{"600", 600}, {"0", 300}, {"-5", 300}, {"soon", 300}, {"", 300}, {nullptr, 300}}) {
        configuration->setUpdateinterval(c.text ? NSStr(c.text) : nullptr);
        EXPECT_EQ(configuration->updateIntervalInt(), c.seconds) << (c.text ? c.text : "nil");
    }
    struct Switch {
        const char* text;
        bool on;
    };
    // The first character after leading blanks settles these cases: "  t" is on just as "true" is,
    // while "no", "0", an empty text and nil are off.
    for (const auto& c : std::vector<Switch>{{"true", true},
                                             {"YES", true},
                                             {"1", true},
                                             {"  t", true},
                                             {"false", false},
                                             {"no", false},
                                             {"0", false},
                                             {"", false},
                                             {nullptr, false}}) {
        configuration->setCheckinenabled(c.text ? NSStr(c.text) : nullptr);
        EXPECT_EQ(configuration->checkinEnabledValue(), c.on) << (c.text ? c.text : "nil");
    }
    configuration->setCheckinenabled(NSStr("true"));
    const std::string text = textOf(configuration->description());
    // Searching backwards from position 0 can match at the very start and nowhere else, so a
    // result of 0 means the text begins with this heading.
    EXPECT_EQ(text.rfind("\n=== CONFIGURATION.MO ===\n\t maxreturnedactivebookings: (null)", 0), 0u) << text;
    EXPECT_NE(text.find("\n\t checkinenabled: true\n"), std::string::npos);
    // The closing line is 31 characters long with both line breaks, so the number has to follow
    // any change to that text.
    EXPECT_EQ(text.substr(text.size() - 31), "\n === END CONFIGURATION.MO ===\n");
}

TEST_F(FinderTest, CountriesFromTheStoredList) {
    auto codes = CountryCodesMO::createInContext(context_);
    // Before a list is stored the answer is an empty list, so callers can loop over it without a
    // check.
    EXPECT_TRUE(codes->getAvailableCountries().empty());
    // The second country has no PhonePrefix on purpose: it must still be listed, with a nil
    // prefix, and not be dropped.
    codes->setCountryDataList(json(R"([{"CountryCode": "NO", "CountryName": "Norway", "PhonePrefix": "+47"},
                                       {"CountryCode": "SE", "CountryName": "Sweden"}])"));
    ASSERT_TRUE(CDK_save(context_));
    auto countries = codes->getAvailableCountries();
    ASSERT_EQ(countries.size(), 2u);
    EXPECT_EQ(textOf(countries[0]->phonePrefix()), "+47");
    EXPECT_EQ(textOf(countries[1]->countryName()), "Sweden");
    EXPECT_EQ(countries[1]->phonePrefix(), nullptr);
}

TEST_F(FinderTest, AirportsAndPositions) {
    auto booking = mapFixture();
    ASSERT_TRUE(CDK_save(context_));
    auto bergen = DestinationMO::findByIata(NSStr("BGO"), context_);
    ASSERT_TRUE(bergen) << "a route end is found like a row of the list";
    // Latitude and longitude are stored as texts, "60.29" for this airport, and become numbers
    // when the position is asked for.
    auto position = bergen->location()->gpsLocation();
    EXPECT_DOUBLE_EQ(position->coordinate().latitude, 60.29);
    EXPECT_DOUBLE_EQ(position->coordinate().longitude, 5.22);
    auto oslo = CLLocation::initWithLatitude(59.91, 10.75);
    EXPECT_NEAR(position->distanceFromLocation(*oslo), 309329, 1);  // the great circle on a 6,371,009 m sphere
    EXPECT_EQ(oslo->distanceFromLocation(*oslo), 0);
    auto nowhere = LocationMO::createInContext(context_);
    // A text that is no number reads as 0, and a position is still returned, so latitude 0 can
    // also mean an unreadable value.
    nowhere->setLatitude(NSStr("north"));
    EXPECT_EQ(nowhere->gpsLocation()->coordinate().latitude, 0);
    EXPECT_EQ(DestinationMO::findByIata(NSStr("XXX"), context_), nullptr);

    // Deleting a route's airport leaves a list row of the same airport alone.
    auto listed = DestinationMO::createInContext(context_);
    listed->setIataAirportCode(NSStr("OSL"));
    auto route = sortedArrayByOrderProperty<RouteMO>(booking->routeList())[0];
    // At this point two rows carry OSL, the route's own and the listed one. The finder returning
    // the listed row afterwards shows that the deletion took the route's row alone.
    context_->deleteObject(route->originData());
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(DestinationMO::findByIata(NSStr("OSL"), context_), listed);

    // Several rows of one code (route ends and list rows alike): the first stored is the one found,
    // and stays so with a later row not yet saved.
    auto firstTromso = DestinationMO::createInContext(context_);
    firstTromso->setIataAirportCode(NSStr("TOS"));
    DestinationMO::createInContext(context_)->setIataAirportCode(NSStr("TOS"));
    ASSERT_TRUE(CDK_save(context_));
    // This third TOS row stays unsaved, so the finder has to choose between two stored rows and a
    // pending one, and must still return the first.
    DestinationMO::createInContext(context_)->setIataAirportCode(NSStr("TOS"));
    EXPECT_EQ(DestinationMO::findByIata(NSStr("TOS"), context_), firstTromso);
}

TEST_F(FinderTest, SummariesYearsAndSearches) {
    auto summary = BookingSummaryMO::createInContext(context_);
    summary->setPnr(NSStr("ABC123"));
    summary->setFlightCode(NSStr("DY600"));
    // The archived row has the same reference and flight code as the current one, so each finder
    // is shown to stay within its own entity.
    auto archived = ArchivedBookingSummaryMO::createInContext(context_);
    archived->setPnr(NSStr("ABC123"));
    archived->setFlightCode(NSStr("DY600"));
    YearMO::createInContext(context_)->setName(NSStr("2015"));
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(BookingSummaryMO::findByPnr(NSStr("ABC123"), NSStr("DY600"), context_), summary);
    EXPECT_EQ(BookingSummaryMO::findByPnr(NSStr("ABC123"), NSStr("DY601"), context_), nullptr);
    // Without a flight code the reference alone decides, so this form finds the row that the wrong
    // code DY601 missed.
    EXPECT_EQ(BookingSummaryMO::findByPnr(NSStr("ABC123"), context_), summary);
    EXPECT_EQ(ArchivedBookingSummaryMO::findByPnr(NSStr("ABC123"), NSStr("DY600"), context_), archived);
    EXPECT_EQ(textOf(YearMO::findByYear(NSStr("2015"), context_)->name()), "2015");
    EXPECT_EQ(textOf(summary->description()),
              "\n\tarrivalScheduledLocalDateTime: (null)\n\tdepartureNewScheduledLocalDataTime: (null)"
              "\n\tdepartureScheduledLocalDateTime: (null)\n\tflightCode: DY600\n\tpnr: ABC123");

    auto older = DelayInfoAirportMO::createInContext(context_);
    older->setAirportCode(NSStr("OSL"));
    older->setDate(NSStr("2015-03-07"));
    // The older search is created first and gets the smaller time, 100 against 200. Creation order
    // would put it at index 0, so finding the newer one there proves the sort runs from newest to
    // oldest.
    older->setSearchDate(NSDate::dateWithTimeIntervalSince1970(100));
    auto newer = DelayInfoAirportMO::createInContext(context_);
    newer->setAirportCode(NSStr("BGO"));
    newer->setDate(NSStr("2015-03-07"));
    newer->setSearchDate(NSDate::dateWithTimeIntervalSince1970(200));
    auto flightSearch = DelayInfoFlightMO::createInContext(context_);
    flightSearch->setFlightCode(NSStr("DY600"));
    flightSearch->setDepartureDate(NSStr("2015-03-07"));
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(DelayInfoAirportMO::findByAirport(NSStr("OSL"), NSStr("2015-03-07"), context_), older);
    EXPECT_EQ(DelayInfoAirportMO::findAllSortedBySearchDateInContex(context_)->objectAtIndex(0), newer);
    EXPECT_EQ(DelayInfoFlightMO::findByFlightCode(NSStr("DY600"), NSStr("2015-03-07"), context_), flightSearch);
    // Code and date must both match: the same flight one day later is a different search.
    EXPECT_EQ(DelayInfoFlightMO::findByFlightCode(NSStr("DY600"), NSStr("2015-03-08"), context_), nullptr);
}

TEST_F(FinderTest, AvailabilityFormsFindTheirAnswer) {
    auto departure = NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2015, 3, 7, 0, 0, 0));
    auto search = AvailabilitySearchMO::createInContext(context_);
    search->setOrigin(NSStr("OSL"));
    search->setDestination(NSStr("BGO"));
    search->setNumberOfSeatsValue(2);
    search->setDepartureDate(departure);
    ASSERT_TRUE(CDK_save(context_));
    auto form = std::make_shared<ORBAvailabilityForm>();
    form->setOrigin(NSStr("OSL"));
    form->setDestination(NSStr("BGO"));
    form->setNumberOfSeats(2);
    form->setDepartureDate(departure);
    // The stored search has no position at all, and the form matches it with one set, both here
    // and after the change below.
    form->setLocation(CLLocation::initWithLatitude(1, 2));
    EXPECT_EQ(AvailabilitySearchMO::findByForm(form, context_), search);
    form->setLocation(CLLocation::initWithLatitude(3, 4));
    EXPECT_EQ(AvailabilitySearchMO::findByForm(form, context_), search) << "the position does not count";
    // The search was stored for 2 seats, so asking for 3 must miss it although the airports and
    // the date agree.
    form->setNumberOfSeats(3);
    EXPECT_EQ(AvailabilitySearchMO::findByForm(form, context_), nullptr);
}

TEST_F(FinderTest, FlightStatusAnswersNeverTakeBookingFlightsWithThem) {
    auto booking = mapFixture();
    auto flight = FlightMO::findByLegRef(NSNum(1), context_);
    auto status = DelayInfoAirportMO::createInContext(context_);
    // The same flight is now held by its route, by the airport answer and, further down, by the
    // flight answer. Deleting either answer may cut its own link but must not delete the flight.
    status->flightDataListSet()->addObject(flight);
    auto single = DelayInfoFlightMO::createInContext(context_);
    single->setFlightData(flight);
    ASSERT_TRUE(CDK_save(context_));
    context_->deleteObject(status);
    context_->deleteObject(single);
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(FlightMO::findByLegRef(NSNum(1), context_), flight);
    // The fixture has one flight on the first route and two on the second; 3 shows that the
    // booking lost none of them.
    EXPECT_EQ(booking->numberOfFlights(), 3);
}

TEST(SymbolOccurencesTest, CountsNonOverlappingOccurrences) {
    EXPECT_EQ(numberOfOccurencesOfString(*NSStr("a;b;c"), *NSStr(";")), 2u);
    EXPECT_EQ(numberOfOccurencesOfString(*NSStr("abc"), *NSStr(";")), 0u);
    EXPECT_EQ(numberOfOccurencesOfString(*NSStr(";;"), *NSStr(";")), 2u);
    // The search goes on behind each match: "aa" is found at positions 0 and 2 of "aaaa", and the
    // overlapping one at 1 is not counted, so the result is 2 and not 3.
    EXPECT_EQ(numberOfOccurencesOfString(*NSStr("aaaa"), *NSStr("aa")), 2u);
}
