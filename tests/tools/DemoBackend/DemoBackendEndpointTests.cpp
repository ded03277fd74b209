// The V1/Profile, V1/Config and V1/Notification endpoints against the fixtures:
// log-in state per device, the result codes, and what reset restores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "DemoClient.h"

namespace {

using nlohmann::json;

// These three values repeat what the fixtures hold for one profile. The log-in test compares the
// answered user name, e-mail address and hash token with them, so a change to that profile in the
// fixtures has to be made here too.
const char* const kDemoUser = "demo@wayminder.test";
const char* const kDemoPassword = "Fjord-Demo-42";
const char* const kDemoToken = "7f3c9a1e5b2d4c8f9e0a6b1d3c5e7f90";

// Walks one device through calls that must leave it logged out. The rows show how the codes
// divide: -1 for a missing or unusable parameter, -10 for credentials that do not match, -100 for
// a call that needs a log-in. The blocked profile answers -13 only with its right password; with a
// wrong one it is -10 like any other. User names and e-mail addresses match without regard to
// case, as the "DEMO@" and "Demo@" rows show.
TEST(DemoBackendProfile, ResultCodesOfTheProfileCalls) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    struct Case {
        const char* name;
        const char* path;  // POST with `body` when it has one, else GET
        // A row written with nullptr holds a JSON null here, which selects GET. An empty object
        // would not be null and would still be posted.
        json body;
        // The expected result code. A negative value also turns on the check for a description
        // further down.
        int code;
    } cases[] = {
        {"wrong password", "V1/Profile/LoginUser", {{"username", kDemoUser}, {"password", "nope"}}, -10},
        {"unknown user", "V1/Profile/LoginUser", {{"username", "nobody@wayminder.test"}, {"password", "x"}}, -10},
        {"no user name", "V1/Profile/LoginUser", {{"password", kDemoPassword}}, -1},
        {"blocked",
         "V1/Profile/LoginUser",
         {{"username", "blocked@wayminder.test"}, {"password", "Blocked-Demo-13"}},
         -13},
        {"blocked, wrong password",
         "V1/Profile/LoginUser",
         {{"username", "blocked@wayminder.test"}, {"password", "x"}},
         -10},
        {"profile without log-in", "V1/Profile/GetUser/10.752200/59.913900", nullptr, -100},
        {"status without log-in", "V1/Profile/LoggedInStatus", nullptr, -100},
        {"retry without log-in", "V1/Profile/RetryLogin", nullptr, -100},
        {"password change without log-in",
         "V1/Profile/ChangePassword",
         {{"oldpassword", kDemoPassword}, {"newpassword", "x"}},
         -100},
        {"shared e-mail address", "V1/Profile/ResetPasswordByEmail", {{"email", "Demo@Wayminder.test"}}, -52},
        {"unknown e-mail address", "V1/Profile/ResetPasswordByEmail", {{"email", "nobody@wayminder.test"}}, -51},
        {"e-mail address of one profile", "V1/Profile/ResetPasswordByEmail", {{"email", "blocked@wayminder.test"}}, 0},
        {"user name", "V1/Profile/ResetPasswordByUsername", {{"username", "demo.family"}}, 0},
        {"unknown user name", "V1/Profile/ResetPasswordByUsername", {{"username", "nobody"}}, -51},
        {"taken user name",
         "V1/Profile/CreateUser",
         {{"firstname", "A"}, {"lastname", "N"}, {"username", "DEMO@wayminder.test"}, {"password", "x"}},
         -20},
        {"registration without password", "V1/Profile/CreateUser", {{"username", "new@wayminder.test"}}, -1},
        {"portal hand-over with a wrong token",
         "V1/Profile/LoginView",
         {{"userName", kDemoUser}, {"hashtoken", "wrong"}},
         -10},
        {"log-out without log-in", "V1/Profile/LogoutProfile/10.752200/59.913900", nullptr, 0},
        {"log-out without position", "V1/Profile/LogoutProfile", nullptr, -1},
        {"log-out with a position that is no number", "V1/Profile/LogoutProfile/nan/59.913900", nullptr, -1},
    };
    // The rows share one backend and one device, so they run as a sequence. A new row that logs
    // the device in would break the -100 rows after it and the check at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json answer = c.body.is_null() ? phone.get(c.path) : phone.post(c.path, c.body);
        EXPECT_EQ(demoCodeOf(answer), c.code) << answer.dump();
        // A failure, and a reset, come with a text to show.
        if (c.code < 0 || std::string(c.path).find("ResetPassword") != std::string::npos) {
            // The fallback "" makes a missing description fail in the same way as an empty one.
            EXPECT_FALSE(answer["Result"].value("Description", "").empty());
        }
    }
    // None of the rows may log the device in as a side effect, not even the ones that answer 0,
    // such as the password resets and the log-out.
    EXPECT_EQ(backend.loggedInUser("phone-1"), std::nullopt);
}

// Follows one log-in from the answered user to the log-out, with a second device beside it to show
// that each device has its own state.
TEST(DemoBackendProfile, LogInAnswersTheUserAndLogsTheDeviceIn) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1"), other(backend, "phone-2");
    json user = phone.logIn(kDemoUser, kDemoPassword);
    // Stops the test on a failed log-in, because the checks below read fields that an error answer
    // need not have.
    ASSERT_EQ(demoCodeOf(user), 0) << user.dump();
    EXPECT_EQ(user["UserName"], kDemoUser);
    EXPECT_EQ(user["HashToken"], kDemoToken);
    EXPECT_EQ(user["EmailAddress"], kDemoUser);
    // For these fields only the JSON type is pinned, so the values in the fixtures may change
    // without touching the test.
    EXPECT_TRUE(user["RewardBalance"].is_number_integer());
    EXPECT_TRUE(user["InFlight"].is_boolean());
    EXPECT_TRUE(user["MustChangePassword"].is_boolean());
    for (const char* key : {"AddressLine1", "AddressLine2", "City", "CountryCode", "PostalCode"})
        EXPECT_TRUE(user["Address"][key].is_string()) << key;
    // The app owns these; the mapper would rewrite them from an answer.
    for (const char* key : {"LoggedIn", "History", "TicketSummaries"}) EXPECT_FALSE(user.contains(key)) << key;

    EXPECT_EQ(backend.loggedInUser("phone-1"), kDemoUser);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Profile/LoggedInStatus")), 0);
    // Compares the whole JSON answer, so GetUser must return the same fields as the log-in, the
    // result part included.
    EXPECT_EQ(phone.get("V1/Profile/GetUser/10.752200/59.913900"), user);
    // The log-in is the device's, not everybody's.
    EXPECT_EQ(demoCodeOf(other.get("V1/Profile/GetUser/10.752200/59.913900")), -100);

    // The hash token logs in as the password does.
    EXPECT_EQ(demoCodeOf(other.post("V1/Profile/LoginUser", {{"username", kDemoUser}, {"hashtoken", kDemoToken}})), 0);
    // Both devices are now logged in as the same user. The checks after the log-out depend on this
    // state.
    EXPECT_EQ(backend.loggedInUser("phone-2"), kDemoUser);

    // Logging one device out must leave the other one alone, although both belong to the same
    // profile: phone-1 loses its user, while phone-2 is still logged in at the end.
    EXPECT_EQ(demoCodeOf(phone.get("V1/Profile/LogoutProfile/10.752200/59.913900")), 0);
    EXPECT_EQ(backend.loggedInUser("phone-1"), std::nullopt);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Profile/GetUser/10.752200/59.913900")), -100);
    EXPECT_EQ(backend.loggedInUser("phone-2"), kDemoUser);
}

// Contrasts an expired log-in with none at all. After the expiry RetryLogin answers 0 without any
// credentials being sent, so the backend still knows whom the device belonged to. A device that
// never logged in gets -100 from the same call, as the result code table shows.
TEST(DemoBackendProfile, LogInsExpireAndRetryLoginRenewsThem) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    ASSERT_EQ(demoCodeOf(phone.logIn(kDemoUser, kDemoPassword)), 0);
    backend.expireLogins();
    EXPECT_EQ(backend.loggedInUser("phone-1"), std::nullopt);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Profile/GetUser/0.000000/0.000000")), -100);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Profile/RetryLogin")), 0);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Profile/GetUser/0.000000/0.000000")), 0);

    // With a lifetime of zero seconds the log-in itself succeeds with 0, but it is already over
    // when the next call arrives. This gives an expired log-in without waiting or moving the
    // clock.
    backend.setLoginLifetime(std::chrono::seconds(0));
    ASSERT_EQ(demoCodeOf(phone.logIn(kDemoUser, kDemoPassword)), 0);
    EXPECT_EQ(demoCodeOf(phone.get("V1/Profile/LoggedInStatus")), -100);
}

// The first device changes the password, and the second one, which is not logged in, tries the old
// and the new credentials against the result.
TEST(DemoBackendProfile, ChangingThePasswordIssuesANewHashToken) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1"), other(backend, "phone-2");
    ASSERT_EQ(demoCodeOf(phone.logIn(kDemoUser, kDemoPassword)), 0);
    // A wrong old password answers -30 and must change nothing: the next call still gives the
    // original password as the old one and succeeds.
    EXPECT_EQ(demoCodeOf(phone.post("V1/Profile/ChangePassword", {{"oldpassword", "wrong"}, {"newpassword", "n"}})),
              -30);
    EXPECT_EQ(demoCodeOf(phone.post("V1/Profile/ChangePassword",
                                    {{"oldpassword", kDemoPassword}, {"newpassword", "New-Pass-1"}})),
              0);
    // A token stored before the change fails the silent re-login.
    EXPECT_EQ(demoCodeOf(other.post("V1/Profile/LoginUser", {{"username", kDemoUser}, {"hashtoken", kDemoToken}})),
              -10);
    // The old password is refused just like the old token, so neither of the earlier credentials
    // survives the change.
    EXPECT_EQ(demoCodeOf(other.logIn(kDemoUser, kDemoPassword)), -10);
    json user = other.logIn(kDemoUser, "New-Pass-1");
    ASSERT_EQ(demoCodeOf(user), 0);
    // The conversion to a string throws if the field is missing or of another type, which is why
    // the log-in was asserted first.
    std::string token = user["HashToken"];
    EXPECT_NE(token, kDemoToken);
    EXPECT_EQ(demoCodeOf(other.post("V1/Profile/LoginUser", {{"username", kDemoUser}, {"hashtoken", token}})), 0);
}

// Registration does two things at once: it stores the profile and logs the calling device in, so
// GetUser works without a separate LoginUser call.
TEST(DemoBackendProfile, CreateUserLogsTheNewProfileIn) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    // The first name contains placeholder syntax on purpose. The fixtures' placeholders are
    // rendered, and text a user typed must pass through unrendered.
    json created = phone.post("V1/Profile/CreateUser", {{"firstname", "Eli ${base}"},
                                                        {"lastname", "Strand"},
                                                        {"gender", "women"},
                                                        {"username", "eli@wayminder.test"},
                                                        {"password", "Eli-Pass-1"},
                                                        {"phoneprefix", "47"},
                                                        {"mobilephone", "40000099"},
                                                        {"language", "nb"},
                                                        {"currency", "NOK"},
                                                        {"acceptNewsletterEmail", "true"},
                                                        {"latitude", "0.000000"},
                                                        {"longitude", "0.000000"},
                                                        {"deviceid", "unique-1"}});
    ASSERT_EQ(demoCodeOf(created), 0) << created.dump();
    EXPECT_EQ(created["UserName"], "eli@wayminder.test");
    ASSERT_TRUE(created["HashToken"].is_string());
    EXPECT_EQ(backend.loggedInUser("phone-1"), "eli@wayminder.test");
    json user = phone.get("V1/Profile/GetUser/0.000000/0.000000");
    EXPECT_EQ(user["FirstName"], "Eli ${base}");  // the registrant's text, not a placeholder
    EXPECT_EQ(user["DefaultLanguage"], "nb");
    // The token handed out at registration is the one the stored profile keeps, so an app that
    // saved it from the first answer can go on using it.
    EXPECT_EQ(user["HashToken"], created["HashToken"]);
    // The name check also covers profiles created during the run, not just those from the
    // fixtures: the second registration answers -20 even though its password differs.
    EXPECT_EQ(
        demoCodeOf(phone.post(
            "V1/Profile/CreateUser",
            {{"firstname", "Eli"}, {"lastname", "Strand"}, {"username", "eli@wayminder.test"}, {"password", "x"}})),
        -20);
}

TEST(DemoBackendProfile, LoginViewSetsThePortalCookies) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    // The raw call is needed because the cookies are in the HTTP headers, which the parsed JSON
    // answer does not carry.
    auto result = phone.postRaw("V1/Profile/LoginView", {{"userName", kDemoUser},
                                                         {"hashtoken", kDemoToken},
                                                         {"deviceid", "token"},
                                                         {"latitude", "0.000000"},
                                                         {"longitude", "0.000000"}});
    EXPECT_EQ(demoCodeOf(demoEnvelopeOf(result)), 0);
    // Everything below dereferences the result, so a request that got no answer has to end the
    // test here.
    ASSERT_TRUE(result);
    // The order of the two cookies is part of the check: index 0 is the session and index 1 the
    // language. The count is asserted first so that a missing cookie is reported as such and not
    // as a wrong value.
    ASSERT_EQ(result->get_header_value_count("Set-Cookie"), 2u);
    EXPECT_THAT(result->get_header_value("Set-Cookie", 0), testing::StartsWith("xASP.NET_SessionId="));
    EXPECT_THAT(result->get_header_value("Set-Cookie", 1), testing::StartsWith("PortalLanguage=en;"));
}

TEST(DemoBackendConfig, ReferenceDataAsTheFixturesHoldIt) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");

    json configuration = phone.get("V1/Config/GetConfiguration/10.752200/59.913900");
    ASSERT_EQ(demoCodeOf(configuration), 0);
    // A plain map keeps one value for each key, the last one listed. The test of the controls
    // collects vectors instead, because there a duplicate entry would matter.
    std::map<std::string, std::string> settings;
    for (const auto& property : configuration["ConfigProperties"]) settings[property["Key"]] = property["Value"];
    EXPECT_EQ(settings["Wayminder.App.updateinterval"], "300");
    EXPECT_EQ(settings["Wayminder.App.checkinenabled"], "true");
    EXPECT_EQ(settings["Wayminder.App.analyticsenabled"], "true");
    // The pictures are on the listener that asks for no client certificate.
    EXPECT_NE(backend.picturesURL(), backend.baseURL());
    EXPECT_EQ(settings["Wayminder.App.banner1"], backend.picturesURL() + "images/banner1.png");
    EXPECT_EQ(settings["Wayminder.App.imagebaseurl"], backend.picturesURL() + "images/destinations/");
    EXPECT_EQ(settings.count("schedulechangeenabled"), 1u);             // a key without namespace
    EXPECT_EQ(settings.count("Wayminder.App.kioskfinderenabled"), 1u);  // a setting the app does not have
    // No value may still contain the start of a placeholder, which shows that all of the
    // configuration was rendered before it was sent.
    for (const auto& [key, value] : settings) EXPECT_EQ(value.find("${"), std::string::npos) << key;

    json countries = phone.get("V1/Config/GetCountries/10.752200/59.913900");
    ASSERT_EQ(demoCodeOf(countries), 0);
    int withoutPrefix = 0;
    // Each comparison adds 1 for a country without the field and 0 for the others. The expected
    // total of 1 ties the test to the fixtures, so adding another such country means changing the
    // number.
    for (const auto& country : countries["CountryDataList"]) withoutPrefix += !country.contains("PhonePrefix");
    EXPECT_EQ(withoutPrefix, 1);

    json destinations = phone.get("V1/Config/GetDestinations/10.752200/59.913900");
    ASSERT_EQ(demoCodeOf(destinations), 0);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(destinations["DestinationList"].empty());
    for (const auto& airport : destinations["DestinationList"]) {
        // Coordinates travel as strings here, while the type is a number and the gate flag a real
        // boolean. A change of JSON type fails even when the value reads the same.
        EXPECT_TRUE(airport["Location"]["Latitude"].is_string());
        EXPECT_TRUE(airport["Location"]["Longitude"].is_string());
        EXPECT_TRUE(airport["DcsType"].is_number());
        EXPECT_TRUE(airport["HasGoToGate"].is_boolean());
        EXPECT_FALSE(airport.contains("UtcOffset"));  // the server's own knowledge
    }

    // Four ways to get the position wrong, each answered with -1: none at all, one coordinate
    // instead of two, text instead of numbers, and a value of 200.0, which is out of range for a
    // latitude and a longitude alike.
    for (const char* path : {"V1/Config/GetConfiguration", "V1/Config/GetCountries/1.0",
                             "V1/Config/GetDestinations/x/y", "V1/Config/GetDestinations/200.0/0.0"})
        EXPECT_EQ(demoCodeOf(phone.get(path)), -1) << path;
}

// A setting given to the controls is answered instead of the fixture's until
// the next reset: found by the name the app reads (the key's last part) or by
// its whole key, added when no entry has it, its placeholders rendered.
TEST(DemoBackendConfig, ASettingGivenToTheControlsHoldsUntilTheReset) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    using Settings = std::map<std::string, std::vector<std::string>>;  // every value of each key, in order
    // Fetches the configuration anew on each call, so that a comparison sees what the backend
    // answers at that moment. Values are collected in vectors, so an override that added a second
    // entry for a key instead of replacing the first would show.
    auto settings = [&phone] {
        json configuration = phone.get("V1/Config/GetConfiguration/10.752200/59.913900");
        EXPECT_EQ(demoCodeOf(configuration), 0);
        Settings found;
        for (const auto& property : configuration["ConfigProperties"])
            found[property["Key"].get<std::string>()].push_back(property["Value"].get<std::string>());
        return found;
    };
    const Settings before = settings();
    // Makes sure the setting starts as a single "true". Otherwise the switch to "false" below
    // would prove nothing.
    ASSERT_EQ(before.at("Wayminder.App.webcontentviewsenabled"), std::vector<std::string>{"true"});

    // The three calls name an existing setting in different ways: by the last part of its key, by
    // the whole key, and by a key that has no namespace at all.
    backend.setConfigurationValue("webcontentviewsenabled", "false");
    backend.setConfigurationValue("Wayminder.App.updateinterval", "60");
    backend.setConfigurationValue("schedulechangeenabled", "false");
    backend.setConfigurationValue("Wayminder.App.demonote", "${portal}note");
    backend.setConfigurationValue("Wayminder.App.demonote", "${portal}later");  // the later value wins
    // An empty name is refused with an exception. As the comparison that follows covers all
    // settings, it also shows that the refused call left nothing behind.
    EXPECT_THROW(backend.setConfigurationValue("", "true"), std::invalid_argument);
    // Starts from the snapshot and changes just the entries that were set, so the comparison also
    // fails if an override touches any other setting.
    Settings expected = before;
    expected["Wayminder.App.webcontentviewsenabled"] = {"false"};
    expected["Wayminder.App.updateinterval"] = {"60"};
    expected["schedulechangeenabled"] = {"false"};
    expected["Wayminder.App.demonote"] = {backend.portalURL() + "later"};
    EXPECT_EQ(settings(), expected);

    // The reset has to remove the added key as well as bring back the replaced values, since the
    // result must equal the first snapshot exactly.
    backend.reset();
    EXPECT_EQ(settings(), before);
}

TEST(DemoBackendRecords, AppLogLinesAndDeviceRegistrationsAreRecorded) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    EXPECT_EQ(demoCodeOf(phone.post("V1/Config/AppLogger", {{"log", "line one"}})), 0);
    // A refused call must not be recorded. The check for exactly one line below relies on that.
    EXPECT_EQ(demoCodeOf(phone.post("V1/Config/AppLogger", {{"text", "no log key"}})), -1);
    // A registration without a device token is accepted and recorded with the token absent, not
    // empty. The second registration carries a token and leaves the position out.
    EXPECT_EQ(demoCodeOf(phone.post("V1/Notification/RegisterDevice",
                                    {{"devicetype", "IOS"}, {"latitude", "1.000000"}, {"longitude", "2.000000"}})),
              0);
    EXPECT_EQ(
        demoCodeOf(phone.post("V1/Notification/RegisterDevice", {{"devicetoken", "abc123"}, {"devicetype", "IOS"}})),
        0);

    auto lines = backend.appLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, "line one");
    EXPECT_EQ(lines[0].deviceIdentifier, "phone-1");
    auto registrations = backend.deviceRegistrations();
    // Asserted before the entries are indexed. The records are in the order in which the calls
    // were made.
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0].deviceToken, std::nullopt);
    EXPECT_EQ(registrations[0].deviceType, "IOS");
    // The position is kept as the text that was posted, trailing zeros included, and is not
    // converted to a number.
    EXPECT_EQ(registrations[0].latitude, "1.000000");
    EXPECT_EQ(registrations[1].deviceToken, "abc123");
}

TEST(DemoBackendNotifications, MessageReportHasPercentEncodedTextsAndOneMessageOfAReservation) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    json report = phone.post("V1/Notification/MessageReport", {{"latitude", "0.000000"}, {"longitude", "0.000000"}});
    ASSERT_EQ(demoCodeOf(report), 0);
    ASSERT_EQ(report["Notifications"].size(), 2u);
    int withReservation = 0;
    for (const auto& message : report["Notifications"]) {
        std::string text = message["MessageText"];
        // Spaces must arrive as "%20". The pair of checks demands at least one encoded space and
        // no plain one, so a half-encoded text fails.
        EXPECT_NE(text.find("%20"), std::string::npos);
        EXPECT_EQ(text.find(' '), std::string::npos);
        withReservation += !message["Pnr"].get<std::string>().empty();
    }
    EXPECT_EQ(withReservation, 1);
    // "%C3%98" is the percent-encoded UTF-8 form of the letter Ø. It shows that letters outside
    // ASCII are encoded byte by byte.
    EXPECT_NE(report["Notifications"][0]["MessageText"].get<std::string>().find("%C3%98"), std::string::npos);
}

TEST(DemoBackendMethods, AnEndpointAnswersItsOwnMethodOnly) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    auto post = phone.postRaw("V1/Config/GetConfiguration/0.0/0.0", json::object());
    auto get = phone.getRaw("V1/Profile/LoginUser");
    ASSERT_TRUE(post && get);
    // The answer is 405 and not 404, because the path exists and only the method is wrong. This
    // holds in both directions, for a POST to a GET endpoint and the reverse.
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(get->status, 405);
}

TEST(DemoBackendReset, RestoresTheFixtures) {
    // Registered once before the reset and once after it. The second time can answer 0 only if the
    // reset removed the profile, because a taken user name answers -20.
    const json newProfile = {
        {"firstname", "Nora"}, {"lastname", "Vik"}, {"username", "new@wayminder.test"}, {"password", "p"}};
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    // The steps up to the reset each leave a trace that a check after it looks for. They are
    // asserted, because a step that failed silently would leave nothing to restore and the later
    // check would pass for no reason.
    ASSERT_EQ(demoCodeOf(phone.logIn(kDemoUser, kDemoPassword)), 0);
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/ChangePassword",
                                    {{"oldpassword", kDemoPassword}, {"newpassword", "Changed-1"}})),
              0);
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/CreateUser", newProfile)), 0);
    ASSERT_EQ(demoCodeOf(phone.post("V1/Config/AppLogger", {{"log", "line"}})), 0);
    backend.setClientCertificates(DemoClientCertificates::None);
    backend.setNow(std::chrono::system_clock::from_time_t(0));
    // This scripted answer is deliberately not used up before the reset. If it survived, the Echo
    // call below would get -5 instead of its echo.
    backend.script("V1/Config/Echo", DemoAnswer::envelope(-5, "scripted"));

    backend.reset();

    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(backend.appLogLines().empty());
    EXPECT_EQ(backend.loggedInUser("phone-1"), std::nullopt);
    // The clock was set to the epoch above, so a later time shows that the reset dropped the fixed
    // instant.
    EXPECT_GT(backend.now(), std::chrono::system_clock::from_time_t(0));
    DemoDevice again(backend, "phone-1");  // the certificate policy is back to both
    EXPECT_EQ(again.get("V1/Config/Echo/x").value("InputEchoed", ""), "x");
    // The original password works again and brings back the original token, so both effects of the
    // password change are undone.
    json user = again.logIn(kDemoUser, kDemoPassword);
    EXPECT_EQ(demoCodeOf(user), 0);
    EXPECT_EQ(user["HashToken"], kDemoToken);
    EXPECT_EQ(demoCodeOf(again.post("V1/Profile/CreateUser", newProfile)), 0);
}

}  // namespace
