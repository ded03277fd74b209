// The parts of the demo servers' program: the request log's JSON lines, the
// store's higher version, the app bundle's Info.plist, and the addresses the
// set of servers hands to the app.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "CoreLocation/CLLocationManager.h"
#include "DemoServers/AppBundleInfo.h"
#include "DemoServers/DemoServerSet.h"
#include "DemoServers/DemoStoreRecord.h"
#include "DemoServers/RequestLogFile.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"

namespace {

using nlohmann::json;

// 2026-05-01T12:00:00.125Z
const auto kLogTime = std::chrono::system_clock::time_point(std::chrono::milliseconds(1777636800125));

// The whole line is compared as text, which fixes more than its values: the keys come in
// alphabetical order and there are no spaces between them.
TEST(RequestLogLine, HoldsTheRequestsFieldsAsOneJSONObject) {
    TestRequest request;
    request.method = "POST";
    request.target = "/V1/a%20b?x=1&y=%C3%98";
    request.path = "/V1/a b";
    // The repeated header is split by another one on purpose. Its values must still be joined in
    // the order they arrived, as "1, 2".
    request.headers = {{"X-Twice", "1"}, {"Content-Type", "text/plain"}, {"X-Twice", "2"}};
    // Both forms of the body are set to different texts, so the expected "text" shows that the
    // line holds the inflated body and not the bytes as they were sent.
    request.body = "compressed";
    request.inflatedBody = "text";
    request.clientCertificateSubject = "CN=Wayminder App Client,O=Wayminder Tests";
    // The path is logged decoded, while the query, the target and the url keep their percent
    // escapes. The url is the base address followed by the target. The time is in UTC with three
    // decimals: the 125 milliseconds of kLogTime give ".125Z".
    EXPECT_EQ(RequestLogFile::line(request, "https://127.0.0.1:8443", kLogTime),
              R"({"body":"text","clientCertificate":"CN=Wayminder App Client,O=Wayminder Tests",)"
              R"("headers":{"Content-Type":"text/plain","X-Twice":"1, 2"},"method":"POST","path":"/V1/a b",)"
              R"("query":"x=1&y=%C3%98","target":"/V1/a%20b?x=1&y=%C3%98","time":"2026-05-01T12:00:00.125Z",)"
              R"("url":"https://127.0.0.1:8443/V1/a%20b?x=1&y=%C3%98"})");

    // A request without query, headers or certificate still gets these keys, with an empty text or
    // an empty object, so a reader of the log needn't test for their presence.
    TestRequest bare;
    bare.method = "GET";
    bare.target = bare.path = "/";
    const auto line = json::parse(RequestLogFile::line(bare, "http://127.0.0.1:1", kLogTime));
    EXPECT_EQ(line["query"], "");
    EXPECT_EQ(line["headers"], json::object());
    EXPECT_EQ(line["clientCertificate"], "");
}

// Whatever bytes a request brings, its line is one line of valid JSON: control
// characters escaped, valid UTF-8 kept, each invalid sequence one U+FFFD.
TEST(RequestLogLine, EscapesAnyBytesIntoValidJSON) {
    // These three bytes are U+FFFD in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    // The text with a zero byte is built with its length of 8, because a plain literal would end
    // at the zero. "a\xFF" and "b" are separate literals, as the escape would otherwise take the
    // "b" as another hex digit. An invalid start may cost one replacement or several: C3 before
    // "(" gives one and keeps the "(", C0 AF gives two, ED A0 80 gives three, and the cut-off E2
    // 82 gives one.
    const struct {
        std::string bytes;
        std::string text;  // as the line's reader sees it
    } cases[] = {
        {"quote \" and back\\slash", "quote \" and back\\slash"},
        {"line\nbreak\r\ttab\x01\x1f end", "line\nbreak\r\ttab\x01\x1f end"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"\xC3\x98sl\xC3\xB8 \xE2\x82\xAC \xF0\x9F\x9B\xAB", "\xC3\x98sl\xC3\xB8 \xE2\x82\xAC \xF0\x9F\x9B\xAB"},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\xC3(", replacement + "("},
        {"\xC0\xAF", replacement + replacement},
        {"\xED\xA0\x80", replacement + replacement + replacement},
        {"cut \xE2\x82", "cut " + replacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TestRequest request;
        request.method = "PUT";
        request.target = request.path = "/";
        // The same bytes go into the body and into a header value, so both are checked for their
        // escaping.
        request.inflatedBody = c.bytes;
        request.headers = {{"X-Value", c.bytes}};
        const std::string line = RequestLogFile::line(request, "http://127.0.0.1:1", kLogTime);
        // The loop variable is unsigned because bytes from 0x80 up would be negative as signed
        // characters and fail the comparison. A line break is below 0x20 as well, so this also
        // proves that the entry stays on one line.
        for (unsigned char byte : line) ASSERT_GE(byte, 0x20) << "a raw control character in " << line;
        const auto parsed = json::parse(line);  // raises on invalid JSON or UTF-8
        EXPECT_EQ(parsed["body"], c.text);
        EXPECT_EQ(parsed["headers"]["X-Value"], c.text);
    }
}

class RequestLogFiles : public TemporaryHomeTest {};

// Requests arriving on several connections at once each give one whole line.
TEST_F(RequestLogFiles, AFollowedServerWritesEveryRequestAsOneLine) {
    // The old text isn't JSON, so if the log appended to the file instead of replacing it, the
    // parsing below would raise.
    writeText(path("requests.jsonl"), "an earlier run\n");
    auto log = std::make_shared<RequestLogFile>(path("requests.jsonl"));
    TestServer server;
    server.answer("/hit", TestAnswer().withStatus(204));
    RequestLogFile::follow(log, server);
    // Four clients with 25 requests each make 100 requests.
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        // The thread's number is captured by value because the loop goes on changing it while the
        // thread runs. The server can be captured by reference, as the threads are joined before
        // it goes away. Each thread has its own client and thus its own connection.
        clients.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_read_timeout(10, 0);
            // The number in the query differs for each request: thread 2 sends 50 to 74. The body
            // repeats one letter per thread 300 times, so entries written into each other would
            // show as broken JSON or a wrong length.
            for (int i = 0; i < kEach; ++i)
                client.Post("/hit?n=" + std::to_string(t * kEach + i), std::string(300, static_cast<char>('a' + t)),
                            "text/plain");
        });
    }
    // The clients finish first, then the server stops, and only then is the file read, so no entry
    // can still be on its way.
    for (auto& client : clients) client.join();
    server.stop();

    // A set is used because the requests of several threads arrive in no fixed order.
    std::set<std::string> queries;
    std::istringstream lines(readText(path("requests.jsonl")));
    for (std::string line; std::getline(lines, line);) {
        const auto entry = json::parse(line);
        EXPECT_EQ(entry["url"], server.baseURL() + entry["target"].get<std::string>());
        EXPECT_EQ(entry["body"].get<std::string>().size(), 300u);
        queries.insert(entry["query"].get<std::string>());
    }
    // A set of 100 different queries means that no request's line was lost.
    EXPECT_EQ(queries.size(), std::size_t{kThreads * kEach}) << "every request once, the earlier run's text gone";
}

TEST_F(RequestLogFiles, AFileThatCannotBeWrittenIsRefused) {
    try {
        // The folder "missing" doesn't exist and the log doesn't create it, so the constructor has
        // to throw. Reaching the next line is the failure.
        RequestLogFile log(path("missing/requests.jsonl"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write " + path("missing/requests.jsonl"));
    }
}

// The app reads runs of digits as numbers: each higher version must compare above the version.
TEST(DemoStoreRecord, AHigherVersionRaisesTheLastNumber) {
    // The last run of digits is raised as a whole number and the text around it stays. "1.2.9"
    // becomes "1.2.10", "1.09" loses its leading zero and becomes "1.10", and "1.0 (45)" changes
    // only the 45. Without any digits ".1" is appended, and an empty version becomes "1".
    const std::pair<std::string, std::string> cases[] = {
        {"1.0", "1.1"},       {"1.2.3", "1.2.4"}, {"1.2.9", "1.2.10"}, {"1.09", "1.10"},
        {"1.99", "1.100"},    {"9", "10"},        {"2.0b3", "2.0b4"},  {"1.0 (45)", "1.0 (46)"},
        {"3.1-rc", "3.2-rc"}, {"beta", "beta.1"}, {"", "1"},
    };
    for (const auto& [version, higher] : cases) {
        SCOPED_TRACE(version);
        EXPECT_EQ(higherVersion(version), higher);
    }
}

TEST(DemoStoreRecord, AnswersTheBundleUnderTheStoreIdentifier) {
    const AppBundleInfo app{"com.example.app", "1.4"};
    // The flag decides whether the bundle's own version is offered or the next higher one: 1.4
    // stays 1.4 with false and becomes 1.5 with true. The store identifier appears both as trackId
    // and at the end of the page's address.
    const auto same = demoStoreRecord(app, 7001, false);
    EXPECT_EQ(same.bundleId, "com.example.app");
    EXPECT_EQ(same.version, "1.4");
    EXPECT_EQ(same.trackId, 7001);
    EXPECT_EQ(same.trackViewUrl, "https://apps.example/app/id7001");
    EXPECT_EQ(demoStoreRecord(app, 7001, true).version, "1.5");
}

// The list holds decoys for a reader that doesn't track nesting: a CFBundleIdentifier inside an
// array and a CFBundleShortVersionString of 9.9 inside a nested dictionary, both ahead of the real
// entries. It also has an escaped ampersand, a value that isn't text, and an empty string element.
const char* const kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleName</key>
  <string>Way &amp; Minder</string>
  <key>CFBundleURLTypes</key>
  <array><dict><key>CFBundleIdentifier</key><string>inner.value</string></dict></array>
  <key>Nested</key>
  <dict><key>CFBundleShortVersionString</key><string>9.9</string></dict>
  <key>LSRequiresIPhoneOS</key>
  <true/>
  <key>CFBundleIdentifier</key>
  <string>com.example.app</string>
  <key>CFBundleShortVersionString</key>
  <string>2.3</string>
  <key>Empty</key>
  <string/>
</dict>
</plist>
)";

// The whole map is compared, so the nested values must be absent, and so must the keys whose value
// is an array, a dictionary or a boolean. An empty string element still counts as a text and stays
// in the map.
TEST(AppBundleInfo, ReadsTheTopDictionarysTexts) {
    EXPECT_EQ(propertyListStrings(kInfoPlist), (std::map<std::string, std::string>{
                                                   {"CFBundleName", "Way & Minder"},
                                                   {"CFBundleIdentifier", "com.example.app"},
                                                   {"CFBundleShortVersionString", "2.3"},
                                                   {"Empty", ""},
                                               }));
}

TEST(AppBundleInfo, SaysWhatIsWrongWithAPropertyList) {
    // The cases go from the outside in: text that isn't XML, a wrong root, a wrong top value, then
    // faulty entries. A key without a value is noticed either at the end of the dictionary or when
    // the next key comes, and in both cases the message names the key that was left waiting.
    const std::pair<std::string, std::string> cases[] = {
        {"", "not XML (line 1: no element found)"},
        {"<plist><dict></plist>", "not XML (line 1: mismatched tag)"},
        {"<dict/>", "the root element is <dict>, not <plist>"},
        {"<plist><array/></plist>", "the property list holds <array>, not <dict>"},
        {"<plist><dict><string>x</string></dict></plist>", "a value without a key in the dictionary"},
        {"<plist><dict><key>a</key></dict></plist>", "the key \"a\" has no value"},
        {"<plist><dict><key>a</key><key>b</key><string/></dict></plist>", "the key \"a\" has no value"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        try {
            // The result is dropped, since only the exception counts. Coming back without one is
            // the failure.
            propertyListStrings(text);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), reason);
        }
    }
}

class AppBundleFolders : public TemporaryHomeTest {};

TEST_F(AppBundleFolders, TakesTheShortVersionElseTheBuildVersion) {
    const auto plist = [](const std::string& entries) { return "<plist><dict>" + entries + "</dict></plist>"; };
    // An empty short version counts as a missing one, so the second of the two fallback cases
    // gives the build version 18. The error text is what follows the file's path in the message.
    const struct {
        std::string text;
        std::string version;  // "" for an error
        std::string error;
    } cases[] = {
        {kInfoPlist, "2.3", ""},
        {plist("<key>CFBundleIdentifier</key><string>a.b</string><key>CFBundleVersion</key><string>17</string>"), "17",
         ""},
        {plist("<key>CFBundleIdentifier</key><string>a.b</string><key>CFBundleShortVersionString</key><string/>"
               "<key>CFBundleVersion</key><string>18</string>"),
         "18", ""},
        {plist("<key>CFBundleShortVersionString</key><string>1.0</string>"), "", ": no CFBundleIdentifier"},
        {plist("<key>CFBundleIdentifier</key><string>a.b</string>"), "",
         ": no CFBundleShortVersionString or CFBundleVersion"},
        {"{}", "", ": not XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case overwrites the same file, so nothing of the case before is left.
        writeText(path("Info.plist"), c.text);
        try {
            const auto info = readAppBundleInfo(root_);
            // When an error was expected but none came, c.version is empty and this comparison or
            // the next one fails.
            EXPECT_EQ(info.version, c.version);
            EXPECT_FALSE(info.bundleIdentifier.empty());
        } catch (const std::runtime_error& error) {
            // Only the start of the message is compared, because "not XML" is followed by the
            // parser's own details.
            EXPECT_EQ(std::string(error.what()).rfind(path("Info.plist") + c.error, 0), 0u) << error.what();
            // An exception in a case that names a version is a failure too, which this line
            // catches.
            EXPECT_EQ(c.version, "") << error.what();
        }
    }
    EXPECT_THROW(readAppBundleInfo(path("nowhere")), std::runtime_error);
}

// The set's variables are the ones the app reads, with base URLs of the form
// its address settings use, and a position its location stand-in accepts.
TEST(DemoServerSet, HandsTheAppTheVariablesItReads) {
    // The servers really run inside the test. First port 0 leaves every port open, which is why
    // the addresses below are built from the ports the servers report.
    DemoServerSet servers({.firstPort = 0, .storeRecord = demoStoreRecord({"a.b", "1.0"}, 5, false)});
    const auto environment = servers.environment();
    std::vector<std::string> names;
    for (const auto& [name, value] : environment) names.push_back(name);
    // The expected names come from the app's own table of addresses, so renaming a variable on one
    // side only fails here.
    EXPECT_EQ(names, (std::vector<std::string>{
                         serviceAddressInfo(WayminderService::API).variable,
                         serviceAddressInfo(WayminderService::Distribution).variable,
                         serviceAddressInfo(WayminderService::Analytics).variable,
                         serviceAddressInfo(WayminderService::AnalyticsPlain).variable,
                         serviceAddressInfo(WayminderService::StoreLookup).variable,
                         "SSL_CERT_FILE",
                         "WAYMINDER_LOCATION",
                     }));
    // The number is the position in the environment list, whose order was checked above.
    const std::pair<std::string, int> urls[] = {
        {"https://127.0.0.1:" + std::to_string(servers.appsAPI().port()) + "/", 0},
        {"https://127.0.0.1:" + std::to_string(servers.distribution().port()) + "/", 1},
        {"https://127.0.0.1:" + std::to_string(servers.collector().securePort()) + "/", 2},
        {"http://127.0.0.1:" + std::to_string(servers.collector().plainPort()) + "/", 3},
        {"http://127.0.0.1:" + std::to_string(servers.storeLookup().port()) + "/", 4},
    };
    for (const auto& [url, index] : urls) EXPECT_EQ(environment[index].second, url);
    EXPECT_EQ(environment[5].second, TestPKI::path("ca.pem"));
    CLLocationCoordinate2D position{};
    // The position is read by the function that understands the app's location text, so a wrong
    // format stops the test before the numbers are compared.
    ASSERT_TRUE(CLLocationCoordinateFromText(environment[6].second, &position));
    // Beside Oslo Gardermoen (60.1939, 11.1004 in the demo API's destinations).
    EXPECT_NEAR(position.latitude, 60.1939, 0.01);
    // A hundredth of a degree is about 1.1 km in latitude and, this far north, about half of that
    // in longitude.
    EXPECT_NEAR(position.longitude, 11.1004, 0.01);
    // No port was preferred, so none can have been found taken.
    EXPECT_TRUE(servers.portNotes().empty());
}

// By default each server prefers the port of the app's compiled-in address for it.
TEST(DemoServerSet, PrefersThePortsOfTheAppsDefaultAddresses) {
    // These numbers are kept in two places, the app's table and the servers' constants. The
    // comparison fails when one is changed without the other. No server is started for it.
    EXPECT_EQ(DemoServerSet::Options{}.firstPort, serviceAddressInfo(WayminderService::API).defaultPort);
    EXPECT_EQ(DemoDistributionService::kDefaultPort, serviceAddressInfo(WayminderService::Distribution).defaultPort);
    EXPECT_EQ(DemoAppStoreLookup::kDefaultPort, serviceAddressInfo(WayminderService::StoreLookup).defaultPort);
    EXPECT_EQ(AnalyticsCollector::kDefaultSecurePort, serviceAddressInfo(WayminderService::Analytics).defaultPort);
    EXPECT_EQ(AnalyticsCollector::kDefaultPlainPort, serviceAddressInfo(WayminderService::AnalyticsPlain).defaultPort);
}

// The collector's endpoints fall back one by one: a taken plain port moves only the plain endpoint.
TEST(DemoServerSet, AServerWhosePortIsTakenListensOnAFreeOne) {
    TestServer blocker;
    const int taken = blocker.port();
    // The first port is computed as four less than the taken one and must stay above 0, since 0
    // would mean no preference. With 50004 taken, the first port is 50000, the secure endpoint
    // prefers 50003 and the plain one 50004.
    ASSERT_GT(taken, 4);
    // The plain endpoint prefers the fifth port from the first.
    DemoServerSet servers({.firstPort = taken - 4, .storeRecord = demoStoreRecord({"a.b", "1.0"}, 5, false)});
    EXPECT_NE(servers.collector().plainPort(), taken);
    EXPECT_GT(servers.collector().plainPort(), 0);
    const std::string note = "port " + std::to_string(taken) +
                             " is taken: the analytics collector (plain) listens on port " +
                             std::to_string(servers.collector().plainPort());
    EXPECT_NE(std::find(servers.portNotes().begin(), servers.portNotes().end(), note), servers.portNotes().end())
        << testing::PrintToString(servers.portNotes());
    // The secure endpoint kept its own port unless that one was taken too (then it says so).
    const int secure = taken - 1;
    // Another program on the machine may hold the neighbouring port, so the test accepts both
    // outcomes. It only requires that the move and the note about it go together.
    const bool secureMoved = servers.collector().securePort() != secure;
    // The start of the note is enough to find it, as the new port can't be known beforehand.
    const auto secureNote = std::find_if(servers.portNotes().begin(), servers.portNotes().end(), [&](const auto& line) {
        return line.rfind("port " + std::to_string(secure) + " is taken", 0) == 0;
    });
    EXPECT_EQ(secureMoved, secureNote != servers.portNotes().end());
    // Every server answers where it listens.
    httplib::Client plain("127.0.0.1", servers.collector().plainPort());
    plain.set_read_timeout(10, 0);
    const auto answer = plain.Get("/collect?t=pageview");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

// The web portal prefers the sixth port from the first (8449 after the container server's 8448),
// and moves alone when that one is taken.
TEST(DemoServerSet, TheWebPortalPrefersThePortAfterTheContainerServers) {
    // The distance of 6 is what limits the first port: the highest one allowed is 65529, which
    // puts the portal on 65535, the last valid port.
    EXPECT_EQ(DemoBackend::kDefaultPortalPort - DemoBackend::kDefaultPort, 6);
    EXPECT_EQ(DemoServerSet::highestFirstPort(), 65535 - 6);
    TestServer blocker;
    const int taken = blocker.port();
    // The first port lies six below the taken one and must not become 0 or less.
    ASSERT_GT(taken, 6);
    DemoServerSet servers({.firstPort = taken - 6, .storeRecord = demoStoreRecord({"a.b", "1.0"}, 5, false)});
    const int portal = servers.appsAPI().portalServer().port();
    EXPECT_NE(portal, taken);
    const std::string note =
        "port " + std::to_string(taken) + " is taken: the web portal listens on port " + std::to_string(portal);
    EXPECT_NE(std::find(servers.portNotes().begin(), servers.portNotes().end(), note), servers.portNotes().end())
        << testing::PrintToString(servers.portNotes());
    // The portal's address has to follow the move to the free port, not keep the preferred one.
    EXPECT_EQ(servers.appsAPI().portalURL(), "https://127.0.0.1:" + std::to_string(portal) + "/");
    httplib::SSLClient client("127.0.0.1", portal);
    client.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(10, 0);
    // The client has no certificate and sends no credential, and it verifies the server against
    // the test authority, so the portal must answer with its own valid certificate on the new
    // port.
    const auto page = client.Get("/help/baggage");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
}

}  // namespace
