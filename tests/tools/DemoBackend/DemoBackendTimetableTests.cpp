// The timetable's schedule as the flight-status calls answer it: an airport's
// day is a UTC day, the flights of any day are made with states that follow
// from the reference instant, each of the next days holds every kind of
// flight the screens show, the airports around the demo position, and the
// loader's refusals of a faulty schedule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "DemoClient.h"
#include "DemoFixtures.h"
#include "DemoTimetable.h"

namespace {

using nlohmann::json;
using std::chrono::hours;
using std::chrono::minutes;
using Clock = std::chrono::system_clock;

const std::string kBoardPosition = "59.913900/10.752200";

json timetableFixture(const std::string& name) {
    std::ifstream stream(std::string(DEMO_FIXTURES_DIR) + "/" + name);
    return json::parse(stream);
}

// Each airport's clock, read from the fixture (the answers leave it out).
std::map<std::string, int> fixtureUTCOffsets() {
    std::map<std::string, int> offsets;
    const json destinations = timetableFixture("destinations.json");
    for (const auto& airport : destinations["DestinationList"]) {
        const std::string text = airport["UtcOffset"];
        const int minutes = std::stoi(text.substr(1, 2)) * 60 + std::stoi(text.substr(4, 2));
        offsets[airport["IataAirportCode"]] = text[0] == '-' ? -minutes : minutes;
    }
    return offsets;
}

// "yyyy-MM-ddTHHmmss" on a clock `offset` minutes ahead of UTC as an instant.
Clock::time_point instantAtClock(const std::string& text, int offset) {
    std::tm fields{};
    EXPECT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d%2d%2d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                          &fields.tm_hour, &fields.tm_min, &fields.tm_sec),
              6)
        << text;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    return Clock::from_time_t(timegm(&fields)) - minutes(offset);
}

std::string utcDateOf(Clock::time_point instant) { return demoServerDateText(instant).substr(0, 10); }

json boardOf(DemoDevice& phone, const std::string& airport, const std::string& day, const std::string& direction) {
    json answer =
        phone.get("V1/Travel/DelayInfoAirport/" + airport + "/" + day + "/" + direction + "/" + kBoardPosition);
    EXPECT_EQ(demoCodeOf(answer), 0) << answer.dump();
    return answer.value("FlighDataList", json::array());
}

// The schedule's codes that fly every day, by the airport they leave from or land at.
std::map<std::string, std::multiset<std::string>> dailyScheduleCodes(const char* end) {
    std::map<std::string, std::multiset<std::string>> codes;
    const json timetable = timetableFixture("timetable.json");
    for (const auto& entry : timetable["Schedule"])
        if (entry["Days"] == "1234567") codes[entry[end]].insert(entry["FlightCode"].get<std::string>());
    return codes;
}

TEST(DemoBackendTimetable, AnAirportsDayIsAUTCDay) {
    const auto offsets = fixtureUTCOffsets();
    const auto dailyFrom = dailyScheduleCodes("Origin"), dailyTo = dailyScheduleCodes("Destination");
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    // Mid-day, when local and UTC dates agree at Oslo; half an hour before and after midnight UTC, when
    // they do not at Oslo (+01:00), Delhi (+05:30) and New York (-05:00).
    for (const char* now : {"2026-05-01T10:00:00Z", "2026-05-01T23:30:00Z", "2026-05-02T00:30:00Z"}) {
        const auto instant = *demoInstantNamed(now);
        backend.setNow(instant);
        const auto today = instantAtClock(utcDateOf(instant) + "T000000", 0);
        for (const std::string airport : {"OSL", "DEL", "JFK"})
            for (int offset = 0; offset <= 3; ++offset) {
                const auto from = today + hours(24 * offset), to = from + hours(24);
                const std::string day = utcDateOf(from);
                SCOPED_TRACE(std::string(now) + " " + airport + " " + day);
                // Both directions in one answer: a flight leaves the airport or lands there.
                std::multiset<std::string> leaving, landing;
                for (const auto& flight : boardOf(phone, airport, day, "All")) {
                    const bool leaves = flight["Origin"] == airport;
                    EXPECT_TRUE(leaves || flight["Destination"] == airport) << flight.dump();
                    const std::string local = flight[leaves ? "DepartureLocalDateTime" : "ArrivalLocalDateTime"];
                    const auto moment = instantAtClock(local, offsets.at(airport));
                    EXPECT_TRUE(moment >= from && moment < to) << flight["FlightCode"] << " " << local;
                    (leaves ? leaving : landing).insert(flight["FlightCode"].get<std::string>());
                }
                // A daily departure lies in every 24 hours exactly once, whichever local dates the day spans.
                for (const auto& code : dailyFrom.at(airport)) EXPECT_EQ(leaving.count(code), 1u) << code;
                for (const auto& code : dailyTo.at(airport)) EXPECT_EQ(landing.count(code), 1u) << code;
            }
    }
}

// The schedule alone gives every airport departures and arrivals on each day of the week.
TEST(DemoBackendTimetable, EveryAirportHasDeparturesAndArrivalsOnEveryWeekday) {
    const DemoFixtures fixtures = DemoFixtures::load(DEMO_FIXTURES_DIR);
    const auto monday = *demoInstantNamed("2026-05-04T00:00:00Z");
    for (const auto& [airport, offset] : fixtures.utcOffsetMinutes)
        for (int day = 0; day < 7; ++day) {
            const auto from = monday + hours(24 * day);
            const auto to = from + hours(24);
            EXPECT_FALSE(demoScheduledFlightsAt(fixtures.schedule, fixtures.utcOffsetMinutes, airport, true, false,
                                                from, to, from)
                             .empty())
                << airport << " " << day;
            EXPECT_FALSE(demoScheduledFlightsAt(fixtures.schedule, fixtures.utcOffsetMinutes, airport, false, true,
                                                from, to, from)
                             .empty())
                << airport << " " << day;
        }
}

// What the results screen shows in colour: every day from today on holds flights on time, late (one
// by more than 90 minutes), leaving or landing early, cancelled, and cancelled after a delay; the
// schedule's flights carry the state of the reference instant.
TEST(DemoBackendTimetable, TodayAndTheNextThreeDaysAtOsloHoldEveryKindOfFlight) {
    const auto now = *demoInstantNamed("2026-05-01T10:00:00Z");
    const auto offsets = fixtureUTCOffsets();
    std::set<std::string> scheduled;
    const json timetable = timetableFixture("timetable.json");
    for (const auto& entry : timetable["Schedule"]) scheduled.insert(entry["FlightCode"]);
    DemoBackend backend({.now = now});
    DemoDevice phone(backend, "phone-1");
    for (int offset = 0; offset <= 3; ++offset) {
        const std::string day = utcDateOf(now + hours(24 * offset));
        SCOPED_TRACE(day);
        std::set<std::string> kinds;
        int longestDelay = 0, departed = 0, arrived = 0;
        for (const auto& flight : boardOf(phone, "OSL", day, "All")) {
            const int late = flight["EstimatedDepartureDelay"], lateIn = flight["EstimatedArrivalDelay"];
            const bool cancelled = flight["IsCancelled"];
            kinds.insert(cancelled     ? (late > 0 ? "cancelled after a delay" : "cancelled")
                         : late > 0    ? "late"
                         : late < 0    ? "leaving early"
                         : lateIn < 0  ? "landing early"
                         : lateIn == 0 ? "on time"
                                       : "late in");
            longestDelay = std::max(longestDelay, late);
            departed += flight["HasDeparted"].get<bool>();
            arrived += flight["HasArrived"].get<bool>();
            if (!scheduled.count(flight["FlightCode"])) continue;  // a one-off or booking flight says its state
            SCOPED_TRACE(flight.dump());
            const auto leaves = instantAtClock(flight["EstimatedDepartureLocalDateTime"], offsets.at(flight["Origin"]));
            const auto lands =
                instantAtClock(flight["EstimatedArrivalLocalDateTime"], offsets.at(flight["Destination"]));
            EXPECT_EQ(flight["HasDeparted"], !cancelled && now >= leaves);
            EXPECT_EQ(flight["HasArrived"], !cancelled && now >= lands);
            EXPECT_EQ(flight["FlightStatusDeparture"], cancelled       ? "Cancelled"
                                                       : now >= leaves ? "Departed"
                                                       : late > 0      ? "Delayed"
                                                                       : "On time");
            EXPECT_EQ(flight["FlightStatusArrival"], cancelled      ? "Cancelled"
                                                     : now >= lands ? "Arrived"
                                                     : lateIn > 0   ? "Delayed"
                                                                    : "On time");
            EXPECT_EQ(flight["IsDelayInfoSet"], late != 0 || lateIn != 0);
        }
        EXPECT_THAT(kinds, testing::IsSupersetOf({"on time", "late", "leaving early", "landing early", "cancelled",
                                                  "cancelled after a delay"}));
        EXPECT_GT(longestDelay, 90);
        if (offset == 0) {
            // The morning's flights are over, some in the air, the afternoon's ahead.
            EXPECT_GT(arrived, 0);
            EXPECT_GT(departed, arrived);
        } else {
            EXPECT_EQ(departed, 0);
        }
    }
}

TEST(DemoBackendTimetable, AFlightIsFoundByTheDateOfItsLocalDeparture) {
    const auto now = *demoInstantNamed("2026-05-01T10:00:00Z");  // a Friday
    DemoBackend backend({.now = now});
    DemoDevice phone(backend, "phone-1");
    auto flight = [&](const std::string& code, const std::string& day) {
        return phone.get("V1/Travel/DelayInfoFlight/" + code + "/" + day + "/" + kBoardPosition);
    };

    // The night flight to Delhi of Saturday leaves at 00:40 in Oslo, still Friday in UTC: the flight
    // lookup takes the ticket's date, the airport's board the UTC day, and both tell the same.
    json night = flight("WM1951", "2026-05-02");
    ASSERT_EQ(demoCodeOf(night), 0) << night.dump();
    EXPECT_EQ(night["FlightData"]["DepartureLocalDateTime"], "2026-05-02T004000");
    EXPECT_EQ(night["FlightData"]["ArrivalLocalDateTime"], "2026-05-02T132000");
    json onBoard;
    for (const auto& entry : boardOf(phone, "OSL", "2026-05-01", "Departures"))
        if (entry["FlightCode"] == "WM1951") onBoard = entry;
    EXPECT_EQ(onBoard, night["FlightData"]);

    // Today's irregularity of a flight, its code in any case.
    json late = flight("wm1105", "2026-05-01");
    ASSERT_EQ(demoCodeOf(late), 0);
    EXPECT_EQ(late["FlightData"]["FlightCode"], "WM1105");
    EXPECT_EQ(late["FlightData"]["EstimatedDepartureDelay"], 40);
    EXPECT_EQ(late["FlightData"]["EstimatedDepartureLocalDateTime"], "2026-05-01T125500");
    EXPECT_EQ(late["FlightData"]["OriginGate"], "C11");
    EXPECT_EQ(late["FlightData"]["FlightStatusDeparture"], "Delayed");

    // Any day, past or far ahead, without the irregularities of the days around the reference.
    struct Case {
        const char* code;
        const char* day;
        int result;
        const char* departureStatus;
    } cases[] = {
        {"WM1105", "2026-04-20", 0, "Departed"},  {"WM1105", "2026-09-14", 0, "On time"},
        {"WM1105", "2026-05-04", 0, "Cancelled"},  // the third day after the reference
        {"WM1109", "2026-05-02", -40, ""},         // no Saturday flight
        {"WM1109", "2026-05-03", 0, "On time"},   {"WM1703", "2026-05-03", -40, ""},  // weekdays only
        {"WM1099", "2026-05-01", -40, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.day);
        json answer = flight(c.code, c.day);
        ASSERT_EQ(demoCodeOf(answer), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(answer["FlightData"]["DepartureLocalDateTime"].get<std::string>().substr(0, 10), c.day);
        EXPECT_EQ(answer["FlightData"]["FlightStatusDeparture"], c.departureStatus);
    }
}

TEST(DemoBackendTimetable, TheNearestAirportsOfTheDemoPositionAreOsloTorpAndBergen) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    json answer = phone.get("V1/Config/GetDestinations/11.100400/60.197600");
    ASSERT_EQ(demoCodeOf(answer), 0);
    const json& airports = answer["DestinationList"];
    ASSERT_EQ(airports.size(), 10u);
    // The great-circle distance from the demo position (60.1976, 11.1004), at Gardermoen.
    std::vector<std::pair<double, std::string>> byDistance;
    for (const auto& airport : airports) {
        const double rad = std::numbers::pi / 180, lat1 = 60.1976 * rad, lon1 = 11.1004 * rad;
        const double lat2 = std::stod(airport["Location"]["Latitude"].get<std::string>()) * rad;
        const double lon2 = std::stod(airport["Location"]["Longitude"].get<std::string>()) * rad;
        const double a = std::pow(std::sin((lat2 - lat1) / 2), 2) +
                         std::cos(lat1) * std::cos(lat2) * std::pow(std::sin((lon2 - lon1) / 2), 2);
        byDistance.emplace_back(2 * 6371 * std::asin(std::sqrt(a)), airport["IataAirportCode"]);
    }
    std::sort(byDistance.begin(), byDistance.end());
    EXPECT_EQ(byDistance[0].second, "OSL");
    EXPECT_EQ(byDistance[1].second, "TRF");
    EXPECT_EQ(byDistance[2].second, "BGO");
    std::map<std::string, std::string> names;
    for (const auto& airport : airports) names[airport["IataAirportCode"]] = airport["DisplayName"];
    EXPECT_EQ(names["TRF"], "Sandefjord-Torp");
    EXPECT_EQ(names["CPH"], "Copenhagen-Kastrup");
    EXPECT_EQ(names["ARN"], "Stockholm-Arlanda");
}

TEST(DemoBackendTimetable, TheLoaderRefusesAFaultyScheduleNamingTheEntry) {
    const json timetable = timetableFixture("timetable.json");
    const json entry = {{"FlightCode", "WM1101"},        {"Origin", "OSL"},      {"Destination", "BGO"},
                        {"DepartureLocalTime", "06:30"}, {"BlockTime", "00:50"}, {"Days", "1234567"}};
    auto with = [&](const char* key, const json& value) {
        json changed = entry;
        changed[key] = value;
        return changed;
    };
    struct Case {
        std::vector<json> schedule;  // not json: {entry} would copy the entry under some compilers
        json irregularities;
        const char* entry;
        const char* fault;
    } cases[] = {
        {{with("Origin", "XXX")}, json::array(), "WM1101", "\"XXX\", which destinations.json lacks"},
        {{with("Destination", "TOS")}, json::array(), "WM1101", "\"TOS\", which destinations.json lacks"},
        {{with("DepartureLocalTime", "6:30")}, json::array(), "WM1101", "DepartureLocalTime"},
        {{with("DepartureLocalTime", "24:00")}, json::array(), "WM1101", "DepartureLocalTime"},
        {{with("DepartureLocalTime", "06:60")}, json::array(), "WM1101", "DepartureLocalTime"},
        {{with("BlockTime", "00:00")}, json::array(), "WM1101", "BlockTime"},
        {{with("BlockTime", 50)}, json::array(), "WM1101", "BlockTime"},
        {{with("Days", "1234568")}, json::array(), "WM1101", "Days"},
        {{with("Days", ".......")}, json::array(), "WM1101", "Days"},
        {{with("FlightCode", 1101)}, json::array(), "(no code)", "FlightCode"},
        {{with("FlightCode", "WM203")}, json::array(), "WM203", "one-off or booking flight"},
        {{with("FlightCode", "wm603")}, json::array(), "wm603", "one-off or booking flight"},
        {{entry, with("DepartureLocalTime", "18:00")}, json::array(), "WM1101", "repeats a code of the schedule"},
        {{entry}, {{{"FlightCode", "WM1199"}, {"Day", 0}}}, "WM1199", "names no flight of the schedule"},
        {{entry}, {{{"FlightCode", "WM1101"}, {"Day", "1"}}}, "WM1101", "Day"},
        {{entry},
         {{{"FlightCode", "WM1101"}, {"Day", 1}}, {{"FlightCode", "WM1101"}, {"Day", 1}, {"IsCancelled", true}}},
         "WM1101 on day 1",
         "repeats another irregularity"},
        {{entry}, {{{"FlightCode", "WM1101"}, {"Day", 1}, {"EstimatedDepartureDelay", 5000}}}, "WM1101", "Delay"},
        {{entry},
         {{{"FlightCode", "WM1101"}, {"Day", 1}, {"EstimatedArrivalDelay", 18446744073709551615u}}},
         "WM1101",
         "Delay"},
        {{entry}, {{{"FlightCode", "WM1101"}, {"Day", 1}, {"IsCancelled", "yes"}}}, "WM1101", "IsCancelled"},
        {{with("FreeSeats", -1)}, json::array(), "WM1101", "FreeSeats"},
        {{with("FreeSeats", 1000)}, json::array(), "WM1101", "FreeSeats"},
        {{entry}, {{{"FlightCode", "WM1101"}, {"Day", 1}, {"FreeSeats", "2"}}}, "WM1101", "FreeSeats"},
    };
    for (const auto& c : cases) {
        const json schedule = c.schedule;
        SCOPED_TRACE(schedule.dump() + " " + c.irregularities.dump());
        json changed = timetable;
        changed["Schedule"] = schedule;
        changed["Irregularities"] = c.irregularities;
        FixtureCopy fixtures;
        fixtures.write("timetable.json", changed.dump());
        try {
            DemoBackend backend({.fixturesFolder = fixtures.path()});
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr("timetable.json"));
            EXPECT_THAT(error.what(), testing::HasSubstr(c.entry));
            EXPECT_THAT(error.what(), testing::HasSubstr(c.fault));
        }
    }

    // A timetable of one-offs only is still one; the schedule's flights are then unknown.
    json oneOffs = timetable;
    oneOffs.erase("Schedule");
    oneOffs.erase("Irregularities");
    FixtureCopy fixtures;
    fixtures.write("timetable.json", oneOffs.dump());
    DemoBackend backend({.fixturesFolder = fixtures.path(), .now = *demoInstantNamed("2026-05-01T10:00:00Z")});
    DemoDevice phone(backend, "phone-1");
    EXPECT_EQ(demoCodeOf(phone.get("V1/Travel/DelayInfoFlight/WM1101/2026-05-01/" + kBoardPosition)), -40);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Travel/DelayInfoFlight/WM203/2026-05-01/" + kBoardPosition)), 0);
}

}  // namespace
