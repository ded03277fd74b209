// The program wayminder-demo-servers as the run starts it: the variables and
// READY, every server answering where the variables say, the request logs, its
// end when its standard input closes or on SIGTERM, the configuration settings
// given, the apps API's outbox, a taken port, and the refusals of bad arguments and of a start that
// fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "DemoServers/DemoServerSet.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The identifier is kept as text because it serves both as a command-line argument and as part of
// the lookup targets.
constexpr const char* kStoreId = "904052407";
// The app's Basic credential, which the demo apps API asks for.
constexpr const char* kAPICredential = "Basic Y2FyZ29VaTpUb2gzcnV2YQ==";

// The variables a started program printed before READY, by name, in order.
struct Printed {
    // The order of printing is kept here because the map below sorts by name and would lose it.
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
};

// Cuts the output at READY and keeps the NAME=value lines before it. If READY never came, find()
// gives npos and substr() takes the whole output, so a failed start still yields what was printed.
Printed printedVariables(const std::string& output) {
    Printed printed;
    std::istringstream lines(output.substr(0, output.find("READY\n")));
    for (std::string line; std::getline(lines, line);) {
        // The first equals sign splits the line, so a value may itself contain more of them.
        const auto equals = line.find('=');
        // rfind() with position 0 only looks at the start of the line, which makes it a prefix
        // test. A note such as "wayminder-demo-servers: port ..." starts in lower case and is
        // skipped, even if it held an equals sign.
        const bool variable = line.rfind("WAYMINDER_", 0) == 0 || line.rfind("SSL_", 0) == 0;
        if (equals == std::string::npos || !variable) continue;
        printed.names.push_back(line.substr(0, equals));
        printed.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return printed;
}

// The port of "http://127.0.0.1:<port>/" or "https://...".
int portOf(const std::string& url) {
    const auto colon = url.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

// A TLS client that trusts `authority` only, with a client identity of the test PKI when one is named.
std::unique_ptr<httplib::SSLClient> tlsClient(const std::string& url, const std::string& authority,
                                              const std::string& identity = "") {
    // Only the port is taken from the URL: the host is always the loopback address and a path in
    // the URL is ignored. With an empty identity the client presents no certificate, which is how
    // the tests reach the servers that ask for none.
    auto client = identity.empty()
                      ? std::make_unique<httplib::SSLClient>("127.0.0.1", portOf(url))
                      : std::make_unique<httplib::SSLClient>("127.0.0.1", portOf(url), TestPKI::path(identity + ".pem"),
                                                             TestPKI::path(identity + "-key.pem"));
    // With verification on, the handshake fails unless the server's certificate chains to this
    // authority, so each answer received also proves that the server presented a certificate of
    // the test PKI.
    client->set_ca_cert_path(authority.c_str());
    client->enable_server_certificate_verification(true);
    // A server that accepts the connection but sends nothing makes the request fail after ten
    // seconds instead of holding up the test.
    client->set_read_timeout(10, 0);
    return client;
}

// Parses each line on its own, so a half-written or empty line raises and fails the test. A file
// that doesn't exist gives an empty list, just as an empty file does, so an empty result says
// nothing about whether the file was made.
std::vector<json> logLines(const std::string& file) {
    std::vector<json> lines;
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) lines.push_back(json::parse(line));
    return lines;
}

// Runs the program as a child process against a small app bundle written for the test. A test
// calls start(), reads the addresses with printedVariables(), sends its requests, then closes the
// program's input or sends SIGTERM and checks the exit status. The last test bypasses start(),
// because its programs are meant to end before READY.
class DemoServersProgram : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        std::filesystem::create_directories(path("bundle"));
        // The short version and the build version differ, so an answer of "1.9" shows which of the
        // two was read. 1.9 is also a telling start for the higher version: raising its last
        // number gives 1.10, not 2.0.
        writeText(path("bundle/Info.plist"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>com.example.demo</string>"
                  "<key>CFBundleShortVersionString</key><string>1.9</string>"
                  "<key>CFBundleVersion</key><string>1</string></dict></plist>\n");
    }

    // Starts the program with its input on a pipe and waits for READY.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> more = {}) {
        // A first port of 0 names no preferred port, so the tests don't depend on certain port
        // numbers being free. The extra arguments go after these defaults, which lets a test
        // override one by giving the option again.
        std::vector<std::string> arguments = {"--store-id", kStoreId, "--bundle", path("bundle"), "--first-port", "0"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        // The input has to be a pipe held open by the test, since the program ends as soon as its
        // input closes.
        auto program = std::make_unique<ChildProcess>(DEMO_SERVERS_PROGRAM, ChildProcess::Options{arguments, {}},
                                                      ChildInput::Pipe);
        // ASSERT_TRUE can't be used in a function that returns a value, so after a timeout the
        // test carries on with the program it has. The output attached to this failure then tells
        // why the later lines fail.
        EXPECT_TRUE(program->waitForOutput("READY\n", 60s)) << program->outputSoFar();
        return program;
    }

    // The store lookup's answer for the app's store identifier: "<bundle id> <version>".
    static std::string storeAnswer(const Printed& printed, const std::string& target) {
        httplib::Client client("127.0.0.1", portOf(printed.values.at("WAYMINDER_STORE_LOOKUP_URL")));
        client.set_read_timeout(10, 0);
        const auto answer = client.Get(target);
        // The outcomes are folded into one string so that a test needs a single comparison: "no
        // answer" for a failed request or another status, the raw body unless there is exactly one
        // result, and otherwise the bundle identifier and version.
        if (!answer || answer->status != 200) return "no answer";
        const auto results = json::parse(answer->body).at("results");
        if (results.size() != 1) return answer->body;
        return results[0].at("bundleId").get<std::string>() + " " + results[0].at("version").get<std::string>();
    }
};

// One run is followed from its first output to its exit. The log checks near the end count
// entries, so they depend on the requests sent before them: one to the apps API, one to the
// distribution service, two to the store lookup and two to the collector. A request added here
// changes those counts.
TEST_F(DemoServersProgram, PrintsTheVariablesServesThemAndLogsUntilItsInputCloses) {
    const auto program = start({"--log-dir", path("out/servers")});
    const auto printed = printedVariables(program->outputSoFar());
    // Comparing the vectors checks the order as well as the names. It is an assertion because at()
    // below would throw on a name that wasn't printed.
    ASSERT_EQ(printed.names,
              (std::vector<std::string>{"WAYMINDER_API_URL", "WAYMINDER_DISTRIBUTION_URL", "WAYMINDER_ANALYTICS_URL",
                                        "WAYMINDER_ANALYTICS_PLAIN_URL", "WAYMINDER_STORE_LOOKUP_URL", "SSL_CERT_FILE",
                                        "WAYMINDER_LOCATION"}))
        << program->outputSoFar();
    const auto& values = printed.values;
    // MatchesRegex has to match the whole value, so an address with a path or without its final
    // slash fails.
    for (const char* name : {"WAYMINDER_API_URL", "WAYMINDER_DISTRIBUTION_URL", "WAYMINDER_ANALYTICS_URL"})
        EXPECT_THAT(values.at(name), testing::MatchesRegex("https://127\\.0\\.0\\.1:[0-9]+/")) << name;
    for (const char* name : {"WAYMINDER_ANALYTICS_PLAIN_URL", "WAYMINDER_STORE_LOOKUP_URL"})
        EXPECT_THAT(values.at(name), testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/")) << name;
    EXPECT_EQ(values.at("SSL_CERT_FILE"), TestPKI::path("ca.pem"));
    EXPECT_EQ(values.at("WAYMINDER_LOCATION"), DemoServerSet::kDemoLocation);
    // The authority comes from the printed variable rather than from TestPKI, so the requests
    // below show that the value handed to the app is enough to verify the servers.
    const std::string authority = values.at("SSL_CERT_FILE");

    // The apps API, with the deprecated client certificate (both are accepted) and the credential.
    const auto echo = tlsClient(values.at("WAYMINDER_API_URL"), authority, "Certificates-Prod-Deprecated")
                          ->Get("/V1/Config/Echo/hello", {{"Authorization", kAPICredential}, {"X-UDID", "phone-1"}});
    // An empty result must stop the test here, because the next line dereferences it.
    ASSERT_TRUE(echo) << httplib::to_string(echo.error());
    EXPECT_EQ(json::parse(echo->body).at("InputEchoed"), "hello");

    // The distribution service's integration ping.
    const auto ping = tlsClient(values.at("WAYMINDER_DISTRIBUTION_URL"), authority)
                          ->Post("/api/3/apps/demo-app/integration", "{\"sdk\":\"DistKit\"}", "application/json");
    ASSERT_TRUE(ping) << httplib::to_string(ping.error());
    EXPECT_EQ(ping->status, 201);

    // The store lookup knows the bundle by the store identifier and by its bundle identifier.
    EXPECT_EQ(storeAnswer(printed, std::string("/no/lookup?id=") + kStoreId), "com.example.demo 1.9");
    EXPECT_EQ(storeAnswer(printed, "/lookup?bundleId=com.example.demo&country=no"), "com.example.demo 1.9");

    // Both collector endpoints.
    const auto secureHit =
        tlsClient(values.at("WAYMINDER_ANALYTICS_URL"), authority)->Get("/collect?t=event&ec=Secure");
    // This hit carries its fields in the query and the plain one below carries them in the body,
    // so the two log entries show them in different places.
    ASSERT_TRUE(secureHit) << httplib::to_string(secureHit.error());
    EXPECT_EQ(secureHit->status, 200);
    httplib::Client plain("127.0.0.1", portOf(values.at("WAYMINDER_ANALYTICS_PLAIN_URL")));
    plain.set_read_timeout(10, 0);
    const auto plainHit = plain.Post("/collect", "t=event&ec=Plain", "text/plain");
    ASSERT_TRUE(plainHit);
    EXPECT_EQ(plainHit->status, 200);

    // Each request is in its server's log as it arrived (logged before it was answered).
    const auto apiLog = logLines(path("out/servers/apps-api.jsonl"));
    // The log is read while the program is still running. No wait is needed, because an entry is
    // written before its answer is sent. The size is asserted so that indexing the entries is
    // valid.
    ASSERT_EQ(apiLog.size(), 1u);
    EXPECT_EQ(apiLog[0]["path"], "/V1/Config/Echo/hello");
    EXPECT_EQ(apiLog[0]["headers"]["X-UDID"], "phone-1");
    // The subject shows which certificate the request came with. A check on the status alone
    // couldn't tell the deprecated one from the new one, as both are accepted.
    EXPECT_THAT(apiLog[0]["clientCertificate"].get<std::string>(), testing::HasSubstr("Deprecated"));
    const auto distributionLog = logLines(path("out/servers/distribution.jsonl"));
    ASSERT_EQ(distributionLog.size(), 1u);
    EXPECT_EQ(distributionLog[0]["method"], "POST");
    EXPECT_EQ(distributionLog[0]["body"], "{\"sdk\":\"DistKit\"}");
    const auto lookupLog = logLines(path("out/servers/store-lookup.jsonl"));
    ASSERT_EQ(lookupLog.size(), 2u);
    // "target" keeps the query, unlike "path" in the apps API's log above.
    EXPECT_EQ(lookupLog[0]["target"], std::string("/no/lookup?id=") + kStoreId);
    const auto analyticsLog = logLines(path("out/servers/analytics.jsonl"));
    // Both collector endpoints write to this one file. The order is fixed because the plain
    // request was sent only after the secure one had been answered.
    ASSERT_EQ(analyticsLog.size(), 2u);
    // The printed address already ends in a slash, so "collect" is appended without one.
    EXPECT_EQ(analyticsLog[0]["url"], values.at("WAYMINDER_ANALYTICS_URL") + "collect?t=event&ec=Secure");
    EXPECT_EQ(analyticsLog[1]["url"], values.at("WAYMINDER_ANALYTICS_PLAIN_URL") + "collect");
    EXPECT_EQ(analyticsLog[1]["body"], "t=event&ec=Plain");

    // The end of its input ends it, and its ports are free again.
    program->closeInput();
    const auto result = program->wait(60s);
    EXPECT_TRUE(result.exitedWith(0)) << result.describe();
    // The constructor is expected to throw when it can't listen on the port it is given. Each
    // temporary server is gone at the end of its statement, so the check holds no port itself.
    EXPECT_NO_THROW(TestServer({.port = portOf(values.at("WAYMINDER_API_URL"))}));
    EXPECT_NO_THROW(TestServer({.port = portOf(values.at("WAYMINDER_ANALYTICS_PLAIN_URL"))}));
}

// The web portal answers where the configuration's addresses point, and its requests go to their own log.
TEST_F(DemoServersProgram, TheWebPortalAnswersWhereTheConfigurationPointsAndLogsItsRequests) {
    const auto program = start({"--log-dir", path("out/servers")});
    const auto printed = printedVariables(program->outputSoFar());
    const std::string authority = printed.values.at("SSL_CERT_FILE");
    // The path puts the longitude first: 10.752200 is the longitude and 59.913900 the latitude.
    const auto configuration = tlsClient(printed.values.at("WAYMINDER_API_URL"), authority, "Certificates-Prod-New")
                                   ->Get("/V1/Config/GetConfiguration/10.752200/59.913900",
                                         {{"Authorization", kAPICredential}, {"X-UDID", "phone-4"}});
    ASSERT_TRUE(configuration) << httplib::to_string(configuration.error());
    // The parsed document is held in a variable because the loop below walks a part of it. Looping
    // over at() of a temporary would leave the reference dangling.
    const json settings = json::parse(configuration->body);
    std::string booking;
    for (const auto& property : settings.at("ConfigProperties"))
        if (property.at("Key") == "Wayminder.App.startreservationurl") booking = property.at("Value");
    ASSERT_THAT(booking, testing::MatchesRegex("https://127\\.0\\.0\\.1:[0-9]+/book"));
    EXPECT_NE(portOf(booking.substr(0, booking.size() - 5)), portOf(printed.values.at("WAYMINDER_API_URL")));

    // No client certificate and no credential.
    const auto page = tlsClient(booking.substr(0, booking.size() - 5), authority)->Get("/book");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    EXPECT_THAT(page->get_header_value("Set-Cookie"), testing::StartsWith("BIGipServerPortalPool="));
    const auto portalLog = logLines(path("out/servers/portal.jsonl"));
    ASSERT_EQ(portalLog.size(), 1u);
    EXPECT_EQ(portalLog[0]["path"], "/book");
    // The configuration request is still the only entry here, so the page request didn't also
    // reach the apps API's log.
    EXPECT_EQ(logLines(path("out/servers/apps-api.jsonl")).size(), 1u);
    program->closeInput();
    EXPECT_TRUE(program->wait(60s).exitedWith(0));
}

// A password reset's mail is a line of outbox.jsonl and one line of the program's output.
TEST_F(DemoServersProgram, WritesTheAppsAPIsMailsToTheOutboxAndTellsEach) {
    const auto program = start({"--log-dir", path("out/servers")});
    const auto printed = printedVariables(program->outputSoFar());
    // Taken before the reset, this makes sure the single line found later comes from the request
    // below.
    EXPECT_TRUE(logLines(path("out/servers/outbox.jsonl")).empty());
    const auto reset =
        tlsClient(printed.values.at("WAYMINDER_API_URL"), TestPKI::path("ca.pem"), "Certificates-Prod-New")
            ->Post("/V1/Profile/ResetPasswordByEmail", {{"Authorization", kAPICredential}, {"X-UDID", "phone-5"}},
                   R"({"email": "kari.lund@wayminder.test", "latitude": "0.000000", "longitude": "0.000000"})",
                   "application/json");
    ASSERT_TRUE(reset) << httplib::to_string(reset.error());
    EXPECT_EQ(json::parse(reset->body).at("Result").at("Code"), 0) << reset->body;

    // The outbox is read straight after the answer without waiting, so the mail must have been
    // written before the reset was answered.
    const auto outbox = logLines(path("out/servers/outbox.jsonl"));
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].at("address"), "kari.lund@wayminder.test");
    EXPECT_EQ(outbox[0].at("userName"), "kari.lund@wayminder.test");
    const std::string password = outbox[0].at("password");
    // The new password isn't known beforehand. The test takes it from the outbox entry, checks its
    // form, and then looks for the same text in the mail's body and in the program's output.
    EXPECT_THAT(password, testing::MatchesRegex("[A-Za-z0-9]{10}"));
    EXPECT_THAT(outbox[0].at("body").get<std::string>(), testing::HasSubstr(password));
    EXPECT_THAT(outbox[0].at("time").get<std::string>(),
                testing::MatchesRegex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:.]+Z"));
    // The output reaches the test through a different channel from the HTTP answer and may lag
    // behind it, so this waits up to ten seconds instead of looking once.
    EXPECT_TRUE(
        program->waitForOutput("wayminder-demo-servers: mail to kari.lund@wayminder.test for "
                               "kari.lund@wayminder.test: \"Your new Wayminder password\", new password " +
                                   password + "\n",
                               10s))
        << program->outputSoFar();
    program->closeInput();
    EXPECT_TRUE(program->wait(60s).exitedWith(0));
}

// The bundle's version 1.9 must be offered as 1.10: the last number is raised as a whole number,
// not as a decimal digit. This run is ended by the signal while its input is still open.
TEST_F(DemoServersProgram, OffersAHigherVersionAndEndsOnSIGTERM) {
    const auto program = start({"--newer-version"});
    const auto printed = printedVariables(program->outputSoFar());
    EXPECT_EQ(storeAnswer(printed, std::string("/us/lookup?id=") + kStoreId), "com.example.demo 1.10");
    // Another identifier names no app.
    EXPECT_EQ(storeAnswer(printed, "/us/lookup?id=1"), R"({"resultCount":0,"results":[]})");
    // The signal must have been sent for the wait below to mean anything.
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    const auto result = program->wait(60s);
    // Exit status 0 shows that the program handles the signal and returns normally. The default
    // action of SIGTERM would end it by the signal, without an exit status.
    EXPECT_TRUE(result.exitedWith(0)) << result.describe();
}

// --now holds the apps API's reference instant: the fixtures' dates are rendered against it, whatever the
// machine's date (the welcome notice is dated a day before it).
TEST_F(DemoServersProgram, NowIsTheAppsAPIsReferenceInstant) {
    const auto program = start({"--now", "2026-05-01T12:00:00Z"});
    const auto printed = printedVariables(program->outputSoFar());
    const auto report =
        tlsClient(printed.values.at("WAYMINDER_API_URL"), TestPKI::path("ca.pem"), "Certificates-Prod-New")
            ->Post("/V1/Notification/MessageReport", {{"Authorization", kAPICredential}, {"X-UDID", "phone-3"}}, "{}",
                   "application/json");
    ASSERT_TRUE(report) << httplib::to_string(report.error());
    const json answer = json::parse(report->body);
    EXPECT_EQ(answer.at("Result").at("Code"), 0) << report->body;
    // One day before the instant given, 2026-05-01 at 12:00:00, is 2026-04-30 at 12:00:00. The API
    // writes the time without colons and without a zone letter.
    EXPECT_EQ(answer.at("Notifications").at(0).at("MessageDate"), "2026-04-30T120000") << report->body;
    program->closeInput();
    EXPECT_TRUE(program->wait(60s).exitedWith(0));
}

// Each --setting KEY=VALUE is answered by the apps API's configuration (by the
// setting's name or its whole key, the value up to the end of the argument).
TEST_F(DemoServersProgram, SettingsAreTheAppsAPIsConfigurationValues) {
    // The three settings cover a short name, a whole key whose value contains an equals sign, and
    // an empty value. Only the first equals sign separates, so the address keeps its "?a=b".
    const auto program =
        start({"--setting", "webcontentviewsenabled=false", "--setting",
               "Wayminder.App.startreservationurl=https://book.example/?a=b", "--setting", "updateinterval="});
    const auto printed = printedVariables(program->outputSoFar());
    const auto answer =
        tlsClient(printed.values.at("WAYMINDER_API_URL"), TestPKI::path("ca.pem"), "Certificates-Prod-New")
            ->Get("/V1/Config/GetConfiguration/10.752200/59.913900",
                  {{"Authorization", kAPICredential}, {"X-UDID", "phone-4"}});
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    std::map<std::string, std::string> settings;
    // The document has to outlive the loop, which only refers to a part of it.
    const json configuration = json::parse(answer->body);
    for (const auto& property : configuration.at("ConfigProperties"))
        settings[property.at("Key").get<std::string>()] = property.at("Value").get<std::string>();
    EXPECT_EQ(settings["Wayminder.App.webcontentviewsenabled"], "false");
    EXPECT_EQ(settings["Wayminder.App.startreservationurl"], "https://book.example/?a=b");
    EXPECT_EQ(settings["Wayminder.App.updateinterval"], "");
    // A setting that wasn't given keeps its fixture value, so the arguments change single values
    // and don't replace the configuration.
    EXPECT_EQ(settings["Wayminder.App.checkinenabled"], "true") << "the others as the fixture has them";
    program->closeInput();
    EXPECT_TRUE(program->wait(60s).exitedWith(0));
}

TEST_F(DemoServersProgram, ATakenFirstPortIsReplacedByAFreeOne) {
    // The blocker lives until the end of the test, so its port stays taken for the program's whole
    // run.
    TestServer blocker;
    const int taken = blocker.port();
    const auto program =
        start({"--first-port", std::to_string(taken)});  // the later "--first-port" wins over start()'s 0
    const auto output = program->outputSoFar();
    const auto printed = printedVariables(output);
    const int port = portOf(printed.values.at("WAYMINDER_API_URL"));
    EXPECT_NE(port, taken);
    // The note is looked for in the output collected up to READY, without a further wait. It must
    // name the same port as the printed address.
    EXPECT_THAT(output, testing::HasSubstr("wayminder-demo-servers: port " + std::to_string(taken) +
                                           " is taken: the demo apps API listens on port " + std::to_string(port)));
    const auto echo =
        tlsClient(printed.values.at("WAYMINDER_API_URL"), TestPKI::path("ca.pem"), "Certificates-Prod-New")
            ->Get("/V1/Config/Echo/x", {{"Authorization", kAPICredential}, {"X-UDID", "phone-2"}});
    // An answer shows that the printed address is the one the server really listens on.
    ASSERT_TRUE(echo) << httplib::to_string(echo.error());
    EXPECT_EQ(echo->status, 200);
    program->closeInput();
    EXPECT_TRUE(program->wait(60s).exitedWith(0));
}

// Each case runs the program to its end and checks the exit status and a part of the output.
// Status 2 with the usage text stands for arguments that are refused, status 1 with a message for
// a start that fails.
TEST_F(DemoServersProgram, RefusesBadArgumentsAndEndsWhenAServerCannotStart) {
    // A plain file stands where a folder is needed: "file/servers" can't be created beneath it.
    writeText(path("file"), "");
    std::filesystem::create_directories(path("empty"));
    const std::vector<std::string> good = {"--store-id", kStoreId, "--bundle", path("bundle"), "--first-port", "0"};
    // Appends to a complete set of arguments, so that the added ones are the only cause of the
    // refusal. The cases that name another bundle rely on the later option winning.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = good;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // Some values are wrong only by their meaning. First port 65532 is a valid port, but the last
    // preferred port lies six above it, at 65538, past the limit of 65535. "2026-02-30T12:00:00Z"
    // has the right form but names a day that doesn't exist, while "2026-05-01" lacks the time.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    } cases[] = {
        {{"--bundle", path("bundle")}, 2, "usage:"},
        {{"--store-id", "0"}, 2, "usage:"},
        {{"--store-id", "-5"}, 2, "usage:"},
        {{"--store-id", "12x"}, 2, "usage:"},
        {with({"--first-port", "65532"}), 2, "usage:"},
        {with({"--first-port", "http"}), 2, "usage:"},
        {with({"--log-dir"}), 2, "usage:"},
        {with({"--verbose", "1"}), 2, "usage:"},
        {with({"--now"}), 2, "usage:"},
        {with({"--now", "2026-05-01"}), 2, "usage:"},
        {with({"--now", "2026-02-30T12:00:00Z"}), 2, "usage:"},
        {with({"--setting"}), 2, "usage:"},
        {with({"--setting", "webcontentviewsenabled"}), 2, "usage:"},
        {with({"--setting", "=false"}), 2, "usage:"},
        {with({"--bundle", path("empty")}), 1, "wayminder-demo-servers: cannot read " + path("empty/Info.plist")},
        {with({"--pki", path("empty")}), 1,
         "wayminder-demo-servers: the pass-signing certificate " + path("empty") + "/pass-signing.pem"},
        {with({"--log-dir", path("file/servers")}), 1,
         "wayminder-demo-servers: cannot make the log folder " + path("file/servers")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto result = runChild(DEMO_SERVERS_PROGRAM, {c.arguments, {}});
        EXPECT_TRUE(result.exitedWith(c.status)) << result.describe();
        EXPECT_THAT(result.output, testing::HasSubstr(c.output));
        // A program that fails must not have printed an address, or a caller could take it for
        // usable. The equals sign is part of the search, so a mere mention of the variable's name
        // would not count.
        EXPECT_THAT(result.output, testing::Not(testing::HasSubstr("WAYMINDER_API_URL=")));
    }
}

}  // namespace
