// The demo distribution service that the kit's tests start: its endpoints and
// their own answers, answers set by a test, endpoints added later, and the
// request log, seen through the kit's own operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKHTTPOperation.h"
#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace DemoDistributionServiceTests {
namespace {

struct Answer {
    // Zero is no HTTP status, so an exchange that brought no response fails a status check instead
    // of passing by chance.
    long status = 0;
    std::string contentType;
    std::string body;
};

class DemoDistributionServiceTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Stopping comes before draining, so that work the stop leaves for the main run loop is
        // done while the fixture still exists.
        service.stop();
        drainMainRunLoop();
    }

    // Sends the request as given (target with its query) and runs the main run loop until the answer is in.
    Answer send(const std::string& method, const std::string& target, const std::string& body = "") {
        return sendTo(service, method, target, body);
    }
    Answer sendTo(const DemoDistributionService& server, const std::string& method, const std::string& target,
                  const std::string& body = "") {
        // The target is given whole, with its query, and the server puts its own address in front.
        // No kit client takes part, so paths that the client would not build can be sent too.
        auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url(target)));
        request->setHTTPMethod(method);
        // An empty text means that no body is set at all, which is how the GET requests here go
        // out.
        if (!body.empty()) request->setHTTPBody(NSData::dataWithString(body));
        auto operation = DKHTTPOperation::operationWithRequest(request);
        bool done = false;
        // Set before the start, so even an operation that ends quickly cannot finish unnoticed.
        // The flag is a local captured by reference, which is why the wait has to follow in this
        // same function.
        operation->setCompletion([&](const auto&, const auto&, const auto&) { done = true; });
        // Started directly and not through a queue: the operation runs on its own, and the loop
        // below has to turn for its completion to arrive.
        operation->start();
        runCurrentLoopUntil([&] { return done; }, method + " " + target);
        Answer answer;
        // A transport error marks the test as failed but does not leave the function; the caller
        // then gets an answer with status 0 and empty texts.
        EXPECT_FALSE(operation->error()) << target;
        if (auto response = operation->response()) {
            answer.status = response->statusCode();
            if (auto type = response->valueForHTTPHeaderField("Content-Type")) answer.contentType = type->text();
        }
        if (auto data = operation->data()) answer.body = std::string(data->view());
        return answer;
    }

    // Declared ahead of the service, so the certificate authority is in the environment before the
    // service starts and until after it is gone.
    ScopedEnvironment trusted{"SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()};
    DemoDistributionService service;
};

TEST_F(DemoDistributionServiceTest, TheKitsEndpointsAnswerOnTheirOwnAndEverythingElseIsRefused) {
    // Carries a query, so that the log check at the end can tell a target kept whole from one cut
    // at the question mark.
    const std::string crashes = "/api/2/apps/0123abcd/crashes?sdk=DistKit&sdk_version=3.5.5&feedbackEnabled=no";
    Answer upload = send("POST", crashes, "------FOO--\r\n");
    EXPECT_EQ(upload.status, 201);
    EXPECT_EQ(upload.contentType, "text/xml");
    // A property list, since the kit counts an answer without a body as a failure.
    EXPECT_NE(upload.body.find("<plist version=\"1.0\">"), std::string::npos) << upload.body;

    struct Case {
        const char* method;
        const char* target;
        long status;
    };
    // The two refusals differ: 404 when no endpoint has the path, 405 when one has it but under
    // another method. An empty app identifier does not match, and neither does a path that goes on
    // after the endpoint's end.
    for (const auto& c : std::vector<Case>{
             {"POST", "/api/3/apps/0123abcd/integration", 201},
             {"GET", "/api/3/apps/0123abcd/integration", 405},
             {"POST", "/api/3/apps//integration", 404},
             {"POST", "/api/3/apps/0123abcd/integration/more", 404},
             {"POST", "/api/2/apps/0123abcd", 405},  // served: the versions list, by GET
             {"GET", "/", 404},
         })
        EXPECT_EQ(send(c.method, c.target).status, c.status) << c.method << " " << c.target;

    // Every request is logged as it came.
    auto first = service.waitForRequest(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->method, "POST");
    EXPECT_EQ(first->target, crashes);
    EXPECT_EQ(first->body, "------FOO--\r\n");
    // The upload plus the six rows of the table: refused requests are logged like the served ones.
    EXPECT_EQ(service.requestCount(), 7u);
}

TEST_F(DemoDistributionServiceTest, AnAnswerSetByATestStandsUntilItIsCleared) {
    const std::string ping = "/api/3/apps/abc/integration";
    // Replaces the answer of one endpoint by name; the path is still matched as before, and the
    // app identifier plays no part in it.
    service.setAnswer(DemoDistributionService::kIntegrationEndpoint,
                      TestAnswer().withStatus(400).withHeader("Content-Type", "text/plain").withBody("unknown app"));
    // Sent twice to show that the answer is not used up by the first request.
    for (int i = 0; i < 2; ++i) {
        Answer answer = send("POST", ping);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body, "unknown app");
    }
    // The other endpoint keeps its own answer.
    EXPECT_EQ(send("POST", "/api/2/apps/abc/crashes").status, 201);
    // Clearing brings back the endpoint's own 201; it does not leave the endpoint without an
    // answer.
    service.clearAnswer(DemoDistributionService::kIntegrationEndpoint);
    EXPECT_EQ(send("POST", ping).status, 201);
}

TEST_F(DemoDistributionServiceTest, LaterEndpointsAreAddedWithTheirOwnAnswersAndSeeTheAppIdentifier) {
    // The handler gets two views of the same path: the app identifier cut out by {id} and decoded,
    // and the request's target as it came over the wire.
    service.addEndpoint("versions", "GET", "api/2/apps/{id}", [](const TestRequest& request, const std::string& app) {
        return TestAnswer().withHeader("Content-Type", "text/plain").withBody(app + " " + request.target);
    });
    // %2D is an escaped hyphen. The identifier arrives as a-b, while the target repeated behind it
    // keeps a%2Db and the query. No status is set on the answer, so 200 is its default.
    Answer answer = send("GET", "/api/2/apps/a%2Db?format=json&udid=1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "a-b /api/2/apps/a%2Db?format=json&udid=1");
    // The built-in endpoints below the same prefix still answer.
    EXPECT_EQ(send("POST", "/api/2/apps/a-b/crashes").status, 201);

    auto request = service.waitForRequest(1);
    ASSERT_TRUE(request);
    // Asks for the match alone, without sending anything. It gives the endpoint's name and the
    // decoded identifier, the same a-b that the handler saw.
    auto match = service.endpointFor(*request);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->endpoint, "versions");
    EXPECT_EQ(match->appIdentifier, "a-b");
    // Same path, other method: a match needs both, so nothing is found now.
    request->method = "DELETE";
    EXPECT_FALSE(service.endpointFor(*request));
}

// A hosting program chooses the port (and may serve without TLS).
TEST_F(DemoDistributionServiceTest, AnotherProgramHostsItOnThePortItChooses) {
    int port = 0;
    {
        DemoDistributionService probe;
        port = probe.port();
    }  // a port that was free a moment ago
    // Without TLS the base URL starts with http, as checked below. It runs next to the fixture's
    // service in the same process.
    DemoDistributionService hosted({.tls = false, .port = port});
    EXPECT_EQ(hosted.port(), port);
    EXPECT_EQ(hosted.baseURL(), "http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(sendTo(hosted, "POST", "/api/3/apps/abc/integration").status, 201);
    // The two services keep separate logs: the request sent to one leaves the other's count at
    // zero.
    EXPECT_EQ(hosted.requestCount(), 1u);
    EXPECT_EQ(service.requestCount(), 0u);
    // Where the kit sends unless told otherwise.
    EXPECT_EQ(DemoDistributionService::kDefaultPort, 8444);
    // The port is stated in the service and again in the address table, there also inside the URL
    // text. These checks tie the places together, so a change in one has to be made in all of
    // them.
    EXPECT_EQ(serviceAddressInfo(WayminderService::Distribution).defaultPort, DemoDistributionService::kDefaultPort);
    EXPECT_STREQ(serviceAddressInfo(WayminderService::Distribution).defaultURL, "https://127.0.0.1:8444/");
}

TEST_F(DemoDistributionServiceTest, TheProgramRefusesABadPortAndOneThatIsTaken) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string said;
    };
    // Exit status 2 goes with arguments that cannot be understood, and 1 with a start that fails
    // although they can. The taken port is the one the fixture's own service is listening on while
    // the child runs.
    const std::vector<Case> cases = {
        {{"--port", "http"}, 2, "usage: "},
        {{"--port"}, 2, "usage: "},
        {{"--port", std::to_string(service.port())}, 1, "wayminder-demo-distribution: "},
        {{"--port", "0", "--versions", "/nonexistent/versions.json"}, 1, "cannot read /nonexistent/versions.json"},
    };
    for (const auto& c : cases) {
        ChildResult result = runChild(DEMO_DISTRIBUTION_PROGRAM, {.arguments = c.arguments, .environment = {}});
        EXPECT_TRUE(result.exitedWith(c.status)) << result.describe();
        // Looks for a piece of the output and not the whole, since the usage text and the reason
        // for a failed start go on after it.
        EXPECT_NE(result.output.find(c.said), std::string::npos) << result.describe();
    }
}

// The versions catalogue read from a file (the program's --versions): served in the answer's
// shape; a file that is not a catalogue is refused with what is wrong and changes nothing.
TEST_F(DemoDistributionServiceTest, AVersionsFileSetsTheBuildsAndABadOneChangesNothing) {
    const std::string file = testing::TempDir() + "demo-versions.json";
    // Opening the stream empties the file, and the temporary stream is closed at the end of the
    // statement, so the text is complete on disk before loadFile reads it.
    const auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
    // The first build fills many fields and the second has a version alone, so both a rich entry
    // and a sparse one go through the loader.
    write(R"({"abc": {"company": "Quillfare", "versions": [
                {"title": "Wayminder", "version": "46", "shortversion": "1.46", "timestamp": 1400000000,
                 "appsize": 1200, "mandatory": false, "id": 12, "notes": "<p>New</p>",
                 "minimum_os_version": "7.0", "uuids": {"arm64": "00112233445566778899aabbccddeeff"}},
                {"version": "45"}]}})");
    service.versions().loadFile(file);
    // The served text is written anew and not copied from the file: keys come in alphabetical
    // order, spaces are gone and the timestamp 1400000000 turns into 1400000000.0. Fields absent
    // from the file stay absent, as the second build shows.
    const std::string served =
        R"({"company":"Quillfare","versions":[{"appsize":1200,"id":12,"mandatory":false,)"
        R"("minimum_os_version":"7.0","notes":"<p>New</p>","shortversion":"1.46","timestamp":1400000000.0,)"
        R"("title":"Wayminder","uuids":{"arm64":"00112233445566778899aabbccddeeff"},"version":"46"},)"
        R"({"version":"45"}]})";
    EXPECT_EQ(send("GET", "/api/2/apps/abc?format=json").body, served);

    struct Case {
        std::string text;
        std::string said;
    };
    // The rows go from the outside in: the text as JSON, the top object, the app, its versions
    // array, then single fields. Each message names the place that far, and versions count from 0.
    // Fields that may be left out are still refused when their type is wrong.
    const std::vector<Case> cases = {
        {"{", "not JSON"},
        {"[]", "not an object of app identifiers"},
        {R"({"abc": []})", "app abc is not an object"},
        {R"({"abc": {"company": "Q"}})", "app abc: \"versions\" is missing or not an array"},
        {R"({"abc": {"versions": [7]}})", "app abc, version 0 is not an object"},
        {R"({"abc": {"versions": [{"version": 46}]}})", "app abc, version 0: \"version\" is not a text"},
        {R"({"abc": {"versions": [{"id": 1.5}]}})", "app abc, version 0: \"id\" is not an integer"},
        {R"({"abc": {"versions": [{"mandatory": 1}]}})", "app abc, version 0: \"mandatory\" is not true or false"},
        {R"({"abc": {"versions": [{"uuids": "x"}]}})", "app abc, version 0: \"uuids\" is not an object or an array"},
        {R"({"abc": {"versions": [{"uuids": [1]}]}})", "app abc, version 0: a UUID is not a text"},
        {R"({"abc": {"versions": [], "company": 3}})", "app abc: \"company\" is not a text"},
        {R"({"abc": {"versions": [], "tracker": "on"}})", "app abc: \"tracker\" is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        try {
            service.versions().loadFile(file);
            // Reached only when nothing was thrown. It records a failure and throws nothing
            // itself, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            // The whole message is compared: the file's path, a colon and a space, then the
            // reason, so a caller can show it without adding the path.
            EXPECT_EQ(std::string(error.what()), file + ": " + c.said);
        }
    }
    // By now the file holds the last of the twelve bad texts, so this answer can only come from
    // the catalogue kept in memory since the first load.
    EXPECT_EQ(send("GET", "/api/2/apps/abc?format=json").body, served);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace DemoDistributionServiceTests
