// The account side of the demo apps API: password resets and their outbox,
// re-validation of the devices that must give the password again, and
// registration with CreateUser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "DemoClient.h"

// A namespace of its own: the batched build compiles these sources together.
namespace demo_account_tests {

using nlohmann::json;

// Drives a DemoBackend through DemoDevice calls and checks the result code in each answer. Two
// fixture profiles recur: their passwords and hash tokens must match users.json, because the tests
// log in with both. The state under test belongs to the backend: passwords, the outbox, a device's
// log-in and its mark to give the password again. backend.reset() puts it back, so several tests
// call it midway to show what survives. kAda's address also belongs to the profile demo.family,
// which the password reset tests rely on.
const char* const kKari = "kari.lund@wayminder.test";
const char* const kKariPassword = "Fjord-Kari-30";
const char* const kKariToken = "9e1d5b3f7a2c4e6d8b0f1a3c5e7d9b30";
const char* const kAda = "demo@wayminder.test";
const char* const kAdaPassword = "Fjord-Demo-42";
const char* const kAdaToken = "7f3c9a1e5b2d4c8f9e0a6b1d3c5e7f90";

// Logs in with the hash token in place of the password. The deviceid in the body is the same for
// every caller, so the backend has to tell devices apart by the identifier each DemoDevice was
// built with.
json tokenLogIn(DemoDevice& device, const std::string& user, const std::string& token) {
    return device.post("V1/Profile/LoginUser", {{"username", user}, {"hashtoken", token}, {"deviceid", "unique-1"}});
}

// Probes a device's log-in without changing it, through a call that needs one: 0 while logged in,
// -12 when the password must be given again, -100 once the log-in has expired.
int profileCode(DemoDevice& device) { return demoCodeOf(device.get("V1/Profile/GetUser/10.752200/59.913900")); }

// The body the app's registration sends, every key of it.
json registration(const std::string& userName) {
    // Every value is a string, the flag and the coordinates too. Tests start from this accepted
    // form and overwrite or erase single keys, so a refusal can be put down to the key they
    // touched.
    return {{"firstname", "Eli"},        {"lastname", "Strand"},
            {"gender", "women"},         {"username", userName},
            {"password", "Eli4Pass"},    {"phoneprefix", "47"},
            {"mobilephone", "40000099"}, {"language", "nb"},
            {"currency", "NOK"},         {"acceptNewsletterEmail", "true"},
            {"latitude", "59.913900"},   {"longitude", "10.752200"},
            {"deviceid", "unique-1"}};
}

// The calls that need a log-in, as the app sends them.
struct AccountCall {
    const char* path;
    json body;  // POST with it, else GET
};
// A nullptr body becomes a JSON null, which call() reads as GET. ChangePassword sends an old
// password that is neither profile's, so loops over this list can demand a code other than -12,
// but not 0.
const AccountCall kCallsNeedingALogIn[] = {
    {"V1/Profile/GetUser/10.752200/59.913900", nullptr},
    {"V1/Profile/LoggedInStatus", nullptr},
    {"V1/Profile/RetryLogin", nullptr},
    {"V1/Profile/ChangePassword", {{"oldpassword", "x"}, {"newpassword", "y"}}},
    {"V1/Travel/ActiveFullBookings", {{"latitude", "59.913900"}, {"longitude", "10.752200"}}},
    {"V1/Travel/Bookings/59.913900/10.752200", nullptr},
    {"V1/Travel/ActiveBookings/59.913900/10.752200", nullptr},
};

// The test is for null, not for emptiness: an empty JSON object would still go out as a POST.
json call(DemoDevice& device, const AccountCall& c) {
    return c.body.is_null() ? device.get(c.path) : device.post(c.path, c.body);
}

// Ten letters or digits with at least one of each. "abcdefgh12" passes; "1234567890" fails the
// last condition, "abcdefghij" the one before it.
bool isNewPassword(const std::string& password) {
    // The cast matters because the character functions are undefined for negative values, which a
    // plain char can hold for bytes above 127.
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    return password.size() == 10 && std::all_of(password.begin(), password.end(), alnum) &&
           std::any_of(password.begin(), password.end(), digit) &&
           !std::all_of(password.begin(), password.end(), digit);
}

// Follows one reset from request to log-in: the mail is taken from the outbox, the old password
// must fail, the mailed one must work, and the hash token must be the one from before the reset.
TEST(DemoBackendResets, ANewPasswordIsMailedAndTheHashTokenKept) {
    DemoBackend backend;
    const struct {
        const char* name;
        const char* path;
        json body;
        const char* userName;
        const char* address;  // where the mail goes: the profile's address
        const char* oldPassword;
        const char* token;
    } cases[] = {
        {"by e-mail address, without case",
         "V1/Profile/ResetPasswordByEmail",
         {{"email", "Kari.Lund@Wayminder.TEST"}},
         kKari,
         kKari,
         kKariPassword,
         kKariToken},
        {"by user name, to the address it shares",
         "V1/Profile/ResetPasswordByUsername",
         {{"username", "Demo.Family"}},
         "demo.family",
         "demo@wayminder.test",
         "Fjord-Family-7",
         "2b6e0d4f8a1c3e5b7d9f0a2c4e6b8d01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case with an empty outbox and the fixture's passwords, so exactly one mail
        // is expected below. Nothing resets after the last case, and its mail is still there when
        // the loop ends.
        backend.reset();
        DemoDevice phone(backend, "phone-1");
        // The table is const, so the coordinates go into a copy. They are not required: the reset
        // after the loop leaves them out and still answers 0.
        json body = c.body;
        body["latitude"] = "59.913900";
        body["longitude"] = "10.752200";
        const json answer = phone.post(c.path, body);
        EXPECT_EQ(demoCodeOf(answer), 0) << answer.dump();
        EXPECT_FALSE(answer["Result"].value("Description", "").empty());

        const auto outbox = backend.outbox();
        // Fatal on purpose: with an empty outbox the next line would read past the end.
        ASSERT_EQ(outbox.size(), 1u);
        const DemoMail& mail = outbox[0];
        EXPECT_EQ(mail.address, c.address);
        EXPECT_EQ(mail.userName, c.userName);
        EXPECT_FALSE(mail.subject.empty());
        EXPECT_TRUE(isNewPassword(mail.password)) << mail.password;
        EXPECT_THAT(mail.body, testing::HasSubstr(mail.password));
        // The absolute difference allows the stamp to lie up to a minute on either side of the
        // test's clock.
        EXPECT_LE(std::chrono::abs(std::chrono::system_clock::now() - mail.sent), std::chrono::minutes(1));

        EXPECT_EQ(demoCodeOf(phone.logIn(c.userName, c.oldPassword)), -10);
        const json user = phone.logIn(c.userName, mail.password);
        EXPECT_EQ(demoCodeOf(user), 0);
        EXPECT_EQ(user["HashToken"], c.token);
        // A device that has not logged in before, so the unchanged token alone has to be enough
        // here.
        DemoDevice other(backend, "phone-2");
        EXPECT_EQ(demoCodeOf(tokenLogIn(other, c.userName, c.token)), 0);
    }

    // Each reset draws a new password; the outbox keeps every mail until the reset of the server.
    DemoDevice phone(backend, "phone-1");
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/ResetPasswordByUsername", {{"username", kKari}})), 0);
    const auto outbox = backend.outbox();
    // Two mails: demo.family's from the last case, then Kari's from the reset just sent. That is
    // why index 1 holds the password Kari logs in with.
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_NE(outbox[0].password, outbox[1].password);
    EXPECT_EQ(demoCodeOf(phone.logIn(kKari, outbox[1].password)), 0);
    backend.reset();
    EXPECT_TRUE(backend.outbox().empty());
    EXPECT_EQ(demoCodeOf(phone.logIn(kKari, kKariPassword)), 0) << "users.json's password is back";
}

TEST(DemoBackendResets, RefusedResetsSendNothingAndChangeNothing) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    // Logging in first gives the refused resets something to disturb. If one of them marked Ada's
    // devices, the profileCode check after the loop would give -12 instead of 0.
    ASSERT_EQ(demoCodeOf(phone.logIn(kAda, kAdaPassword)), 0);
    const struct {
        const char* name;
        const char* path;
        json body;
        int code;
    } cases[] = {
        {"an address two profiles share", "V1/Profile/ResetPasswordByEmail", {{"email", kAda}}, -52},
        {"an address nobody has", "V1/Profile/ResetPasswordByEmail", {{"email", "nobody@wayminder.test"}}, -51},
        {"no address", "V1/Profile/ResetPasswordByEmail", {{"email", ""}}, -1},
        {"a user name nobody has", "V1/Profile/ResetPasswordByUsername", {{"username", "nobody"}}, -51},
        {"no user name", "V1/Profile/ResetPasswordByUsername", json::object(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = phone.post(c.path, c.body);
        EXPECT_EQ(demoCodeOf(answer), c.code);
        EXPECT_FALSE(answer["Result"].value("Description", "").empty());
    }
    // One check covers all cases, since nothing empties the outbox between them. The two log-ins
    // further down cover both profiles behind the shared address.
    EXPECT_TRUE(backend.outbox().empty());
    EXPECT_EQ(profileCode(phone), 0) << "nobody was asked for the password again";
    EXPECT_EQ(demoCodeOf(phone.logIn(kAda, kAdaPassword)), 0);
    EXPECT_EQ(demoCodeOf(phone.logIn("demo.family", "Fjord-Family-7")), 0);
}

// A mail observer hears of each mail once it is in the outbox, and may call the backend.
TEST(DemoBackendResets, ObserversHearOfEveryMailAndStayAcrossResets) {
    DemoBackend backend;
    std::mutex mutex;
    std::vector<std::string> heard;
    // The outbox is read before the mutex is taken, so the observer does not hold the test's lock
    // while it calls the backend.
    backend.observeMail([&](const DemoMail& mail) {
        const auto outbox = backend.outbox();
        std::lock_guard<std::mutex> lock(mutex);
        // The suffix makes a mail announced too early fail the later checks: the text is then
        // neither ten characters long nor equal to the password in the outbox.
        heard.push_back(mail.password + (outbox.empty() ? " not in the outbox" : ""));
    });
    DemoDevice phone(backend, "phone-1");
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/ResetPasswordByEmail", {{"email", kKari}})), 0);
    backend.reset();
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/ResetPasswordByUsername", {{"username", kAda}})), 0);
    // Ada's reset by user name succeeds, but by address it is refused because two profiles share
    // it. The refusal must not reach the observer, hence two entries below and not three.
    ASSERT_EQ(demoCodeOf(phone.post("V1/Profile/ResetPasswordByEmail", {{"email", kAda}})), -52);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(isNewPassword(heard[0])) << heard[0];
    // Index 0 in the outbox matches index 1 in heard: the reset in between emptied the outbox but
    // left the observer's own list alone.
    EXPECT_EQ(heard[1], backend.outbox().at(0).password);
}

// A reset asks every device logged in as the profile for the new password:
// each gets -12 from the calls that need a log-in and from a log-in by hash
// token, until it logs in with the password; other profiles' devices go on.
TEST(DemoBackendRevalidation, AResetAsksTheProfilesDevicesForThePassword) {
    DemoBackend backend;
    // first logs in by password and second by token, so both kinds of log-in are shown to be
    // marked. ada belongs to another profile and serves as the control.
    DemoDevice first(backend, "phone-1"), second(backend, "phone-2"), ada(backend, "phone-3");
    ASSERT_EQ(demoCodeOf(first.logIn(kKari, kKariPassword)), 0);
    ASSERT_EQ(demoCodeOf(tokenLogIn(second, kKari, kKariToken)), 0);
    ASSERT_EQ(demoCodeOf(ada.logIn(kAda, kAdaPassword)), 0);
    ASSERT_EQ(demoCodeOf(first.post("V1/Profile/ResetPasswordByEmail", {{"email", kKari}})), 0);
    const std::string password = backend.outbox().at(0).password;

    for (const auto& c : kCallsNeedingALogIn) {
        SCOPED_TRACE(c.path);
        const json answer = call(first, c);
        EXPECT_EQ(demoCodeOf(answer), -12);
        EXPECT_EQ(answer["Result"]["Description"], "Please enter your password again.");
        EXPECT_NE(demoCodeOf(call(ada, c)), -12);
    }
    // Calls that need no log-in still answer.
    EXPECT_EQ(demoCodeOf(first.get("V1/Config/GetConfiguration/10.752200/59.913900")), 0);
    EXPECT_EQ(demoCodeOf(first.post("V1/Notification/MessageReport", json::object())), 0);

    // The order matters: the token is refused while the mark stands, a wrong password gives -10
    // and leaves the device out, and the new password clears the mark, after which the token works
    // again.
    EXPECT_EQ(demoCodeOf(tokenLogIn(first, kKari, kKariToken)), -12);
    EXPECT_EQ(demoCodeOf(first.logIn(kKari, kKariPassword)), -10) << "the old password is gone";
    EXPECT_EQ(demoCodeOf(first.logIn(kKari, password)), 0);
    for (const auto& c : kCallsNeedingALogIn) EXPECT_NE(demoCodeOf(call(first, c)), -12) << c.path;
    EXPECT_EQ(demoCodeOf(tokenLogIn(first, kKari, kKariToken)), 0);

    // Each device on its own; an expired log-in keeps its mark.
    backend.expireLogins();
    // The mark outranks the expiry. second never gave the new password and still gets -12, while
    // first cleared its mark and gets the plain -100.
    EXPECT_EQ(profileCode(second), -12);
    EXPECT_EQ(profileCode(first), -100);
    EXPECT_EQ(demoCodeOf(tokenLogIn(second, kKari, kKariToken)), -12);
    // A log-out forgets the device's log-in, its mark with it.
    EXPECT_EQ(demoCodeOf(second.get("V1/Profile/LogoutProfile/10.752200/59.913900")), 0);
    EXPECT_EQ(demoCodeOf(tokenLogIn(second, kKari, kKariToken)), 0);
}

TEST(DemoBackendRevalidation, RequireRevalidationMarksTheDevicesOfOneProfile) {
    DemoBackend backend;
    DemoDevice kari(backend, "phone-1"), ada(backend, "phone-2"), later(backend, "phone-3");
    ASSERT_EQ(demoCodeOf(kari.logIn(kKari, kKariPassword)), 0);
    ASSERT_EQ(demoCodeOf(ada.logIn(kAda, kAdaPassword)), 0);
    // The profile is found without regard to case. Unlike a password reset, this leaves the
    // password as it is and sends no mail.
    backend.requireRevalidation("KARI.LUND@wayminder.test");
    EXPECT_EQ(profileCode(kari), -12);
    EXPECT_EQ(profileCode(ada), 0);
    EXPECT_TRUE(backend.outbox().empty());
    // A device that logs in afterwards was not asked.
    EXPECT_EQ(demoCodeOf(tokenLogIn(later, kKari, kKariToken)), 0);
    EXPECT_EQ(profileCode(later), 0);
    // The same password as before does.
    EXPECT_EQ(demoCodeOf(kari.logIn(kKari, kKariPassword)), 0);
    EXPECT_EQ(profileCode(kari), 0);

    EXPECT_THROW(backend.requireRevalidation("nobody@wayminder.test"), std::invalid_argument);
    backend.requireRevalidation(kAda);
    backend.reset();
    // Logging in by token is the telling choice: a device still marked would get -12 here, so 0
    // shows that the reset removed the mark.
    ASSERT_EQ(demoCodeOf(tokenLogIn(ada, kAda, kAdaToken)), 0);
    EXPECT_EQ(profileCode(ada), 0);
}

// A profile's "RevalidateAfter" counts from the device's log-in with the
// password, only while the ages apply. The fixture's own ages are real
// time, so this copy gives Kari an age of 0 (due at once) and Ada an hour.
TEST(DemoBackendRevalidation, ProfileAgesApplyOnlyWhenTurnedOn) {
    FixtureCopy fixtures;
    json users = json::parse(std::ifstream(fixtures.path() + "/users.json"));
    // The reference is needed so that the ages land in users itself; a copy would leave the
    // written file unchanged.
    for (auto& user : users["Users"]) {
        const std::string name = user["Profile"]["UserName"];
        if (name == kKari) user["RevalidateAfter"] = "0s";
        if (name == kAda) user["RevalidateAfter"] = "1h";
    }
    // Has to be written before the backend is built, since the fixtures are read during
    // construction.
    fixtures.write("users.json", users.dump());
    DemoBackend backend({.fixturesFolder = fixtures.path()});
    DemoDevice kari(backend, "phone-1"), ada(backend, "phone-2");
    ASSERT_EQ(demoCodeOf(kari.logIn(kKari, kKariPassword)), 0);
    ASSERT_EQ(demoCodeOf(ada.logIn(kAda, kAdaPassword)), 0);
    EXPECT_EQ(profileCode(kari), 0) << "ages are off by default";

    backend.setRevalidationAges(true);
    // Turning the ages on also affects log-ins made earlier. Kari's age of 0 has already run out,
    // while Ada's hour has barely begun.
    EXPECT_EQ(profileCode(kari), -12);
    EXPECT_EQ(profileCode(ada), 0);
    EXPECT_EQ(demoCodeOf(tokenLogIn(kari, kKari, kKariToken)), -12);
    // A log-in with the password starts the age again (here due at once again).
    EXPECT_EQ(demoCodeOf(kari.logIn(kKari, kKariPassword)), 0);
    EXPECT_EQ(profileCode(kari), -12);

    backend.reset();  // the option's value again: off
    ASSERT_EQ(demoCodeOf(kari.logIn(kKari, kKariPassword)), 0);
    EXPECT_EQ(profileCode(kari), 0);

    // Here the ages come from the option, so they apply from the first log-in without a call to
    // setRevalidationAges.
    DemoBackend withAges({.fixturesFolder = fixtures.path(), .revalidationAges = true});
    DemoDevice phone(withAges, "phone-1");
    ASSERT_EQ(demoCodeOf(phone.logIn(kKari, kKariPassword)), 0);
    EXPECT_EQ(profileCode(phone), -12);
}

TEST(DemoBackendRevalidation, AMalformedAgeStopsTheStartNamingTheFile) {
    FixtureCopy fixtures;
    const json users = json::parse(std::ifstream(fixtures.path() + "/users.json"));
    // Signs, a missing unit, a missing number, an empty text and a JSON number instead of a
    // string. Well-formed ages look like "0s" or "1h".
    for (const json& age : {json("-30s"), json("+30s"), json("30"), json("soon"), json(""), json(30)}) {
        SCOPED_TRACE(age.dump());
        // Each round changes a fresh copy of the valid fixtures, so the one age is the only thing
        // wrong with them.
        json changed = users;
        changed["Users"][0]["RevalidateAfter"] = age;
        fixtures.write("users.json", changed.dump());
        // The constructor itself must throw. An exception not derived from std::runtime_error
        // would escape the catch and fail the test as well.
        try {
            DemoBackend backend({.fixturesFolder = fixtures.path()});
            ADD_FAILURE() << "the fixtures were taken";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr("users.json"));
            EXPECT_THAT(error.what(), testing::HasSubstr("RevalidateAfter"));
        }
    }
}

// CreateUser stores what the registration sends and answers the whole
// profile with its hash token, as LoginUser does.
TEST(DemoBackendRegistration, CreateUserStoresTheFormAndAnswersTheWholeProfile) {
    DemoBackend backend;
    const struct {
        const char* name;
        const char* gender;
        const char* prefix;  // nullptr: the key left out
        const char* number;
        const char* newsletter;
        const char* storedGender;
        // A prefix gains a plus unless it has one: "47" and "40000099" become "+4740000099", "+1"
        // stays "+1". Without a prefix the number stands alone, and without a number nothing is
        // stored, not even the prefix.
        const char* storedPhone;
        bool storedNewsletter;
    } cases[] = {
        {"women with a prefix", "women", "47", "40000099", "true", "F", "+4740000099", true},
        {"male with an empty prefix", "male", "", "40000099", "false", "M", "40000099", false},
        {"no prefix key", "male", nullptr, "40000099", "false", "M", "40000099", false},
        {"a prefix with its plus", "women", "+1", "2025550123", "true", "F", "+12025550123", true},
        {"no number", "women", "47", "", "true", "F", "", true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend keeps its profiles from case to case, so each round needs a user name of its
        // own (eli1, eli2 and so on); a repeated one would be refused with -20.
        const std::string userName = "eli" + std::to_string(++round) + "@wayminder.test";
        DemoDevice phone(backend, "phone-" + std::to_string(round));
        json body = registration(userName);
        body["firstname"] = "Eli ${base}";  // the registrant's text, never a placeholder
        body["gender"] = c.gender;
        if (c.prefix)
            body["phoneprefix"] = c.prefix;
        else
            body.erase("phoneprefix");
        body["mobilephone"] = c.number;
        body["acceptNewsletterEmail"] = c.newsletter;
        const json created = phone.post("V1/Profile/CreateUser", body);
        ASSERT_EQ(demoCodeOf(created), 0) << created.dump();
        EXPECT_EQ(created["UserName"], userName);
        EXPECT_EQ(created["EmailAddress"], userName);
        EXPECT_EQ(created["FirstName"], "Eli ${base}");
        EXPECT_EQ(created["LastName"], "Strand");
        EXPECT_EQ(created["Gender"], c.storedGender);
        EXPECT_EQ(created["MobilePhone"], c.storedPhone);
        EXPECT_EQ(created["Currency"], "NOK");
        EXPECT_EQ(created["DefaultLanguage"], "nb");
        // Compares with a JSON boolean, so the form's text "true" stored unconverted would not
        // match.
        EXPECT_EQ(created["AcceptNewsletterEmail"], c.storedNewsletter);
        EXPECT_TRUE(created["RewardBalance"].is_number_integer());
        ASSERT_TRUE(created["HashToken"].is_string());
        EXPECT_EQ(created["HashToken"].get<std::string>().size(), 32u);
        for (const char* key : {"LoggedIn", "History", "TicketSummaries"}) EXPECT_FALSE(created.contains(key)) << key;

        // Logged in on the device; the profile and a later log-in answer the same.
        EXPECT_EQ(backend.loggedInUser(phone.identifier()), userName);
        EXPECT_EQ(phone.get("V1/Profile/GetUser/10.752200/59.913900"), created);
        DemoDevice other(backend, "other-" + std::to_string(round));
        // The whole answer is compared, hash token included, so a log-in must not draw a new
        // token.
        EXPECT_EQ(other.logIn(userName, "Eli4Pass"), created);
        EXPECT_EQ(demoCodeOf(tokenLogIn(other, userName, created["HashToken"].get<std::string>())), 0);
    }
    // A new profile lasts until the reset.
    backend.reset();
    DemoDevice phone(backend, "phone-1");
    // An unknown user name gives the same -10 as a wrong password. The registration after it would
    // give -20 if the profile had outlived the reset.
    EXPECT_EQ(demoCodeOf(phone.logIn("eli1@wayminder.test", "Eli4Pass")), -10);
    EXPECT_EQ(demoCodeOf(phone.post("V1/Profile/CreateUser", registration("eli1@wayminder.test"))), 0);
}

TEST(DemoBackendRegistration, CreateUserRefusesMissingFieldsOtherNamesAndTakenOnes) {
    DemoBackend backend;
    DemoDevice phone(backend, "phone-1");
    const auto without = [](const char* key) {
        json body = registration("new@wayminder.test");
        body.erase(key);
        return body;
    };
    const auto with = [](const char* key, const char* value) {
        json body = registration("new@wayminder.test");
        body[key] = value;
        return body;
    };
    // Each row spoils one key of a valid form. The last row shows the order of the checks:
    // demo.family is taken, yet the answer is -1 and not -20, because the form of the name is
    // judged first.
    const struct {
        const char* name;
        json body;
        int code;
    } cases[] = {
        {"no first name", without("firstname"), -1},
        {"an empty last name", with("lastname", ""), -1},
        {"no user name", without("username"), -1},
        {"an empty password", with("password", ""), -1},
        {"a user name without @", with("username", "eli.strand"), -1},
        {"a domain of one label", with("username", "eli@wayminder"), -1},
        {"an empty domain label", with("username", "eli@wayminder..test"), -1},
        {"a blank in the address", with("username", "eli strand@wayminder.test"), -1},
        {"nothing before the @", with("username", "@wayminder.test"), -1},
        {"a taken user name, without case", with("username", "DEMO@Wayminder.test"), -20},
        {"a taken user name that is no address", with("username", "demo.family"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = phone.post("V1/Profile/CreateUser", c.body);
        EXPECT_EQ(demoCodeOf(answer), c.code);
        EXPECT_FALSE(answer["Result"].value("Description", "").empty());
        // phone-1 has not logged in yet, so any user found here would have come from a refused
        // registration.
        EXPECT_EQ(backend.loggedInUser("phone-1"), std::nullopt);
    }
    EXPECT_EQ(demoCodeOf(phone.logIn("new@wayminder.test", "Eli4Pass")), -10) << "nothing was stored";
    EXPECT_EQ(demoCodeOf(phone.logIn(kAda, kAdaPassword)), 0) << "the taken profile is unchanged";

    // Addresses the app's own rule takes: a quoted local part, an address literal.
    for (const char* userName : {"\"eli strand\"@wayminder.test", "eli@[127.0.0.1]", "eli+trips@mail.wayminder.test"}) {
        SCOPED_TRACE(userName);
        EXPECT_EQ(demoCodeOf(phone.post("V1/Profile/CreateUser", registration(userName))), 0);
        // The same registration again must give -20, which shows that the unusual address was
        // stored and is found again.
        EXPECT_EQ(demoCodeOf(phone.post("V1/Profile/CreateUser", registration(userName))), -20);
    }
}

}  // namespace demo_account_tests
