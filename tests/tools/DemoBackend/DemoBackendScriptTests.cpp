// Answers that tests script for the next requests of an endpoint, held
// answers, and the fixtures' dates rendered against the reference instant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "DemoClient.h"
#include "TestSupport/Environment.h"

namespace {

using nlohmann::json;

// Exercises the answers a test can queue for an endpoint, requests held until released, dates
// rendered into fixtures, and the refusal of faulty fixtures. Each request takes the next queued
// answer of its endpoint, and once the queue is empty the endpoint answers itself again. A held
// request blocks its caller, so it is sent from a second thread, and waitUntilHeld has to succeed
// before the test releases, resets or stops. The date tests fix the reference instant, so that the
// expected texts can be written out.
TEST(DemoBackendScripts, ScriptedAnswersAreUsedOnceEachInOrder) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    // With and without the leading "/" the name means the same endpoint, so both calls fill one
    // queue: one envelope, then two 500s. The fourth request finds it empty.
    backend.script("V1/Config/Echo", DemoAnswer::envelope(-7, "first", R"({"InputEchoed": "scripted"})"));
    backend.script("/V1/Config/Echo", DemoAnswer::status(500, "broken"), 2);

    json first = phone.get("V1/Config/Echo/a");
    EXPECT_EQ(demoCodeOf(first), -7);
    EXPECT_EQ(first["Result"]["Description"], "first");
    EXPECT_EQ(first["InputEchoed"], "scripted");
    // The escaped "/" stays inside its segment, so the second path still belongs to the scripted
    // endpoint.
    for (const char* path : {"V1/Config/Echo/b", "V1/Config/Echo/c%2Fd"}) {
        auto result = phone.getRaw(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_EQ(result->body, "broken");
    }
    EXPECT_EQ(phone.get("V1/Config/Echo/e").value("InputEchoed", ""), "e");  // the endpoint again
}

TEST(DemoBackendScripts, BrokenAnswers) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");

    backend.script("V1/Config/Echo", DemoAnswer::json(R"({"InputEchoed": "x"})"));
    auto withoutEnvelope = phone.getRaw("V1/Config/Echo/x");
    ASSERT_TRUE(withoutEnvelope);
    EXPECT_EQ(withoutEnvelope->status, 200);
    EXPECT_EQ(withoutEnvelope->body, R"({"InputEchoed": "x"})");

    backend.script("V1/Config/Echo", DemoAnswer::invalidJSON());
    auto invalid = phone.getRaw("V1/Config/Echo/x");
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->get_header_value("Content-Type"), "application/json; charset=utf-8");
    // With exceptions turned off, parse returns a discarded value for bad JSON instead of
    // throwing.
    EXPECT_TRUE(json::parse(invalid->body, nullptr, false).is_discarded());

    backend.script("V1/Config/Echo", DemoAnswer::resetConnection(5));
    EXPECT_FALSE(phone.getRaw("V1/Config/Echo/x"));

    // Unknown endpoints can be scripted too, and the credential still comes first.
    backend.script("V1/Travel/Anything", DemoAnswer::envelope(0, ""), 2);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Travel/Anything/1")), 0);
    // This client has a certificate but sends no Authorization header. One of the two scripted
    // answers is still queued, so the 401 shows that the credential is checked before the script
    // is used.
    auto client = demoClientFor(backend, "Certificates-Prod-New");
    auto unauthorised = client->Get("/V1/Travel/Anything/1");
    ASSERT_TRUE(unauthorised);
    EXPECT_EQ(unauthorised->status, 401);

    // The extra fields have to be a JSON object; an array is refused as soon as the answer is
    // made, before any request.
    EXPECT_THROW(DemoAnswer::envelope(0, "", "[1]"), std::invalid_argument);
}

TEST(DemoBackendScripts, AHeldRequestWaitsForItsRelease) {
    DemoBackend backend;
    // The endpoint itself gives this answer; only the moment is put off.
    backend.script("V1/Profile/LoginUser", DemoAnswer::endpoint().held());
    auto pending = std::async(std::launch::async, [&] {
        DemoDevice phone(backend, "phone-1");
        return phone.post("V1/Profile/LoginUser", {{"username", "demo@wayminder.test"}, {"password", "Fjord-Demo-42"}});
    });
    // Without this wait the next check could pass merely because the request had not arrived yet.
    ASSERT_TRUE(backend.waitUntilHeld("V1/Profile/LoginUser"));
    // In flight: the endpoint has not run yet.
    EXPECT_EQ(backend.loggedInUser("phone-1"), std::nullopt);
    backend.release("V1/Profile/LoginUser");
    // get() blocks until the answer is there, so the login is complete when the user is read
    // below.
    EXPECT_EQ(demoCodeOf(pending.get()), 0);
    EXPECT_EQ(backend.loggedInUser("phone-1"), "demo@wayminder.test");
}

TEST(DemoBackendScripts, ResetAndStopEndHeldRequests) {
    DemoBackend backend;
    backend.script("V1/Config/Echo", DemoAnswer::envelope(-3, "held").held(), 2);
    auto ask = [&] {
        return std::async(std::launch::async, [&] {
            // The device is made inside the task, so it lives exactly as long as the request it
            // sends.
            DemoDevice phone(backend, "phone-1");
            return phone.getRaw("V1/Config/Echo/x");
        });
    };
    auto first = ask();
    ASSERT_TRUE(backend.waitUntilHeld("V1/Config/Echo"));
    backend.reset();
    // reset must let the held request finish with a complete answer; otherwise get() would block
    // here.
    auto answered = first.get();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);

    backend.script("V1/Config/Echo", DemoAnswer::status(204).held());
    auto second = ask();
    ASSERT_TRUE(backend.waitUntilHeld("V1/Config/Echo"));
    backend.stop();
    auto stopped = second.get();
    // Both no response and one with another status pass; what must not arrive after stop is the
    // held 204.
    EXPECT_FALSE(stopped && stopped->status == 204);
}

// A text that cannot be read fails the test but still gives the epoch, so callers need not unpack
// an optional.
std::chrono::system_clock::time_point instant(const char* text) {
    auto parsed = demoInstantNamed(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(std::chrono::system_clock::time_point());
}

TEST(DemoBackendDates, TextsOfInstants) {
    // The second argument is an offset in minutes: 90 turns 12:00 into 13:30, and -300 takes
    // 02:30:59 on New Year's Day back to 21:30:59 of the old year. 2024 is a leap year, so an hour
    // after 23:00 on 28 February is the 29th.
    EXPECT_EQ(demoServerDateText(instant("2026-05-01T12:00:00Z")), "2026-05-01T120000");
    EXPECT_EQ(demoServerDateText(instant("2026-05-01T12:00:00Z"), 90), "2026-05-01T133000");
    EXPECT_EQ(demoServerDateText(instant("2026-01-01T02:30:59Z"), -300), "2025-12-31T213059");
    EXPECT_EQ(demoServerDateText(instant("2024-02-28T23:00:00Z"), 60), "2024-02-29T000000");
    // These lack the Z, have a space for the T, name a day, month or hour that does not exist, or
    // carry text after the Z.
    for (const char* wrong : {"2026-05-01T12:00:00", "2026-05-01 12:00:00Z", "2026-02-30T12:00:00Z",
                              "2026-13-01T12:00:00Z", "2026-05-01T24:00:00Z", "2026-05-01T12:00:00Zx", ""})
        EXPECT_EQ(demoInstantNamed(wrong), std::nullopt) << wrong;
}

TEST(DemoBackendDates, FollowTheReferenceInstantAndTheAirportsOffset) {
    FixtureCopy fixtures;
    fixtures.write("notifications.json", R"({"Notifications": [{"MessageDate": "${utc}",
        "MessageText": "${utc:-3h} ${local:OSL:+26h} ${local:JFK:-1d2h30m} ${local:DEL} ${local:LHR:+90s} ${base}x"}]})");
    DemoBackend backend({.fixturesFolder = fixtures.path(), .now = instant("2026-03-01T01:00:00Z")});
    DemoDevice phone(backend, "phone-1");
    // Asks the backend anew on each call, so a changed reference instant shows in the next answer
    // without a restart.
    auto message = [&] { return phone.post("V1/Notification/MessageReport", json::object())["Notifications"][0]; };

    EXPECT_EQ(message()["MessageDate"], "2026-03-01T010000");
    // From 01:00 UTC on 1 March: three hours less is 22:00 the day before; Oslo's +1 h and 26 h
    // more give 04:00 on the 2nd; New York's -5 h less 1d2h30m gives 17:30 on 27 February; Delhi's
    // +5:30 gives 06:30.
    EXPECT_EQ(message()["MessageText"],
              "2026-02-28T220000 2026-03-02T040000 2026-02-27T173000 2026-03-01T063000 "
              "2026-03-01T010130 " +
                  backend.baseURL() + "x");

    backend.setNow(instant("2026-07-15T23:59:59Z"));
    EXPECT_EQ(message()["MessageDate"], "2026-07-15T235959");
    // Oslo is still one hour ahead of UTC in July: 23:59:59 plus 27 hours is 02:59:59 on the 17th.
    // The offsets are fixed and know no summer time.
    EXPECT_THAT(message()["MessageText"].get<std::string>(),
                testing::StartsWith("2026-07-15T205959 2026-07-17T025959"));

    // Without a fixed instant the system clock is the reference.
    backend.setNow(std::nullopt);
    // The rendering falls between two clock readings. The text has a fixed width with the largest
    // unit first, so comparing strings compares times; equality is allowed because fractions of a
    // second are dropped.
    auto before = std::chrono::system_clock::now();
    std::string rendered = message()["MessageDate"];
    auto after = std::chrono::system_clock::now();
    EXPECT_GE(rendered, demoServerDateText(before));
    EXPECT_LE(rendered, demoServerDateText(after));
}

TEST(DemoBackendFixtures, AFaultyFixtureIsNamedAtStartAndResetKeepsTheRunningState) {
    struct Case {
        const char* file;
        const char* text;
        const char* fault;
    } cases[] = {
        {"notifications.json", R"({"Notifications": [{"MessageDate": "${local:XXX}"}]})", "unknown airport"},
        {"notifications.json", R"({"Notifications": [{"MessageDate": "${utc:+3x}"}]})", "malformed offset"},
        {"configuration.json", R"({"ConfigProperties": [{"Key": "a", "Value": "${host}"}]})", "unknown placeholder"},
        {"configuration.json", R"({"ConfigProperties": [{"Key": "a", "Value": "${base"}]})", "unterminated"},
        {"countries.json", R"({"CountryDataList": {}})", "CountryDataList"},
        {"destinations.json", R"({"DestinationList": [{"IataAirportCode": "OSL"}]})", "UtcOffset"},
        {"destinations.json", R"({"DestinationList": [{"IataAirportCode": "OSL", "UtcOffset": "+1"}]})", "UtcOffset"},
        {"users.json",
         R"({"Users": [{"Password": "p", "HashToken": "t", "Profile": {"UserName": "u", "LoggedIn": true}}]})",
         "LoggedIn"},
        {"users.json", R"({"Users": [{"Password": "p", "Profile": {"UserName": "u"}}]})", "HashToken"},
        {"users.json", "{\"Users\": [", "no JSON object"},
    };
    // Each case gets its own fixtures with one file replaced, so the fault reported can only come
    // from that file.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.text);
        FixtureCopy fixtures;
        fixtures.write(c.file, c.text);
        try {
            DemoBackend backend({.fixturesFolder = fixtures.path()});
            // Reached when the constructor did not throw; ADD_FAILURE records the failure and does
            // not itself throw.
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(c.file));
            EXPECT_THAT(error.what(), testing::HasSubstr(c.fault));
        }
    }

    FixtureCopy fixtures;
    DemoBackend backend({.fixturesFolder = fixtures.path()});
    DemoDevice phone(backend, "phone-1");
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/LoginUser",
                                    {{"username", "demo@wayminder.test"}, {"password", "Fjord-Demo-42"}})),
              0);
    // reset reads the fixtures again and fails on the lost file. The login has to survive, so new
    // fixtures must load completely before the running state is given up.
    std::filesystem::remove(fixtures.path() + "/users.json");
    EXPECT_THROW(backend.reset(), std::runtime_error);
    EXPECT_EQ(backend.loggedInUser("phone-1"), "demo@wayminder.test");
}

}  // namespace
