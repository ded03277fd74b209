// The recording analytics collector: form decoding, and hits of GET and POST
// requests as they arrive over TLS and plain HTTP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "AnalyticsKit/ATKRequestBuilder.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"

namespace {

// A port on 127.0.0.1 that was free a moment ago (bound by the system, then let go).
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still zero, so bind lets the system pick one, and getsockname
    // then writes the pick back into the address. Any failure on the way makes the function answer
    // 0, which is no usable port.
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// Answers 0 when no HTTP response came back, so a refused connection or a failed TLS handshake
// differs from every real status.
int statusOfGet(const std::string& url) {
    std::shared_ptr<NSURLResponse> response;
    std::shared_ptr<NSError> error;
    (void)NSURLConnection::sendSynchronousRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(url)), &response,
                                                  &error);  // the response is what counts
    auto http = as<NSHTTPURLResponse>(response);
    return http ? static_cast<int>(http->statusCode()) : 0;
}

TEST(AnalyticsCollectorForm, DecodesPairsExactly) {
    struct Case {
        const char* text;
        AnalyticsPairs pairs;
    };
    // The text is split at "&" and "=" before the parts are decoded, so "x%3D1=%26" is one pair
    // named "x=1" with the value "&". A plus turns into a space only where it was written as such:
    // "%2B" stays a plus. A name without "=" gets an empty value, an empty piece between two "&"
    // yields no pair, and broken escapes such as "%G1" or a final "%" stay as written.
    const Case cases[] = {
        {"a=b+c&d=%2B%25&_u", {{"a", "b c"}, {"d", "+%"}, {"_u", ""}}},
        {"cd=Z%C3%BCrich&x%3D1=%26", {{"cd", "Z\xC3\xBCrich"}, {"x=1", "&"}}},
        {"el=Web+'Checkin'&&v=1", {{"el", "Web 'Checkin'"}, {"v", "1"}}},
        {"bad=%G1%", {{"bad", "%G1%"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeAnalyticsForm(c.text), c.pairs);
    }
    EXPECT_EQ(analyticsValue({{"a", "1"}}, "a"), "1");
    // A missing name answers nullopt, which keeps it apart from a name that is present with an
    // empty value.
    EXPECT_EQ(analyticsValue({{"a", "1"}}, "b"), std::nullopt);
}

TEST(AnalyticsCollectorServer, RecordsTheHitsOfGetAndPostRequests) {
    // Set before the first request, because the client must trust the test CA to accept the HTTPS
    // endpoint's certificate.
    ScopedEnvironment trusted("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
    AnalyticsCollector collector;
    ATKRequestBuilder builder;

    auto get = builder.requestGetUrl(NSStr(collector.secureBaseURL() + "collect"), NSStr("v=1&ec=A+b&qt=5"));
    std::shared_ptr<NSURLResponse> response;
    std::shared_ptr<NSError> error;
    (void)NSURLConnection::sendSynchronousRequest(get, &response, &error);  // the response is what counts
    ASSERT_TRUE(as<NSHTTPURLResponse>(response)) << (error ? error->descriptionText() : "");
    EXPECT_EQ(as<NSHTTPURLResponse>(response)->statusCode(), 200);
    auto first = collector.waitForSecureRequest(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->request.method, "GET");
    // The query is kept as sent, with its plus sign, while the hits below hold the decoded values.
    EXPECT_EQ(first->query, "v=1&ec=A+b&qt=5");
    ASSERT_EQ(first->hits.size(), 1u);
    EXPECT_EQ(first->hits[0], (AnalyticsPairs{{"v", "1"}, {"ec", "A b"}, {"qt", "5"}}));

    // The collector records a request whatever status it answers, so the hits below must arrive
    // despite the 500.
    collector.answer(TestAnswer().withStatus(500));
    // Each line of the body is one hit, so the newline makes two. The body travels compressed,
    // which means the hits can only match if the collector unpacks it first.
    auto post = builder.requestPostUrl(NSStr(collector.plainBaseURL() + "collect"),
                                       NSStr("t=event&z=1\nt=appview&cd=Home"), kATKCompressionGzip);
    (void)NSURLConnection::sendSynchronousRequest(post, &response, &error);
    ASSERT_TRUE(as<NSHTTPURLResponse>(response));
    EXPECT_EQ(as<NSHTTPURLResponse>(response)->statusCode(), 500);
    // Each endpoint counts its own requests: this is the second request of the test but the first
    // on the plain one.
    auto second = collector.waitForPlainRequest(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->request.header("Content-Encoding"), "gzip");
    ASSERT_EQ(second->hits.size(), 2u);
    EXPECT_EQ(second->hits[1], (AnalyticsPairs{{"t", "appview"}, {"cd", "Home"}}));
    // The POST went to the plain endpoint and must not show up among the secure requests.
    EXPECT_EQ(collector.secureRequests().size(), 1u);
}

// A hosting program (the demo servers) puts the two endpoints on ports of its
// choice; a port that is taken fails instead of being shared.
TEST(AnalyticsCollectorServer, ListensOnChosenPorts) {
    ScopedEnvironment trusted("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
    const int securePort = freePort();
    const int plainPort = freePort();
    ASSERT_GT(securePort, 0);
    ASSERT_GT(plainPort, 0);
    // The first socket is closed before the second is opened, so the system could hand out the
    // same port twice.
    ASSERT_NE(securePort, plainPort);
    AnalyticsCollector collector({.securePort = securePort, .plainPort = plainPort});
    EXPECT_EQ(collector.securePort(), securePort);
    EXPECT_EQ(collector.plainPort(), plainPort);
    EXPECT_EQ(collector.secureBaseURL(), "https://127.0.0.1:" + std::to_string(securePort) + "/");
    EXPECT_EQ(collector.plainBaseURL(), "http://127.0.0.1:" + std::to_string(plainPort) + "/");

    EXPECT_EQ(statusOfGet(collector.secureBaseURL() + "collect?t=event&ec=A"), 200);
    EXPECT_EQ(statusOfGet(collector.plainBaseURL() + "collect?t=appview&cd=B"), 200);
    auto secure = collector.waitForSecureRequest(1);
    auto plain = collector.waitForPlainRequest(1);
    // Checked before the dereferences below, since a wait that ran out leaves its result empty.
    ASSERT_TRUE(secure && plain);
    EXPECT_EQ(secure->hits.at(0), (AnalyticsPairs{{"t", "event"}, {"ec", "A"}}));
    EXPECT_EQ(plain->hits.at(0), (AnalyticsPairs{{"t", "appview"}, {"cd", "B"}}));

    // The first collector still holds both ports here. Each line sets just one taken port, so each
    // endpoint's failure is shown on its own.
    EXPECT_THROW(AnalyticsCollector({.securePort = securePort}), std::runtime_error);
    EXPECT_THROW(AnalyticsCollector({.plainPort = plainPort}), std::runtime_error);

    // Free ports by default, so that tests never meet a hosted collector.
    AnalyticsCollector unchosen;
    EXPECT_NE(unchosen.securePort(), securePort);
    EXPECT_NE(unchosen.plainPort(), plainPort);
}

// A hosting program passes its PKI folder on to the TLS endpoint.
TEST(AnalyticsCollectorServer, TheTLSEndpointUsesThePKIFolderGiven) {
    // The folder is checked while the collector is constructed, not at the first TLS connection,
    // so a wrong path shows up at once.
    EXPECT_THROW(AnalyticsCollector({.pkiFolder = "/nonexistent"}), std::runtime_error);
    ScopedEnvironment trusted("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
    AnalyticsCollector collector({.pkiFolder = TestPKI::folder()});
    EXPECT_EQ(statusOfGet(collector.secureBaseURL() + "collect?t=event"), 200);
}

// The tracker sends, unless told otherwise, to where a hosted collector listens by default.
TEST(AnalyticsCollectorServer, DefaultPortsAreTheTrackersCompiledInEndpoints) {
    // Null instead of an address, so that a value set in the surrounding environment does not
    // replace the compiled-in endpoints compared below.
    ScopedEnvironment secure("WAYMINDER_ANALYTICS_URL", nullptr);
    ScopedEnvironment plain("WAYMINDER_ANALYTICS_PLAIN_URL", nullptr);
    EXPECT_EQ(AnalyticsCollector::kDefaultSecurePort, 8446);
    EXPECT_EQ(AnalyticsCollector::kDefaultPlainPort, 8447);
    EXPECT_EQ(serviceAddressInfo(WayminderService::Analytics).defaultPort, AnalyticsCollector::kDefaultSecurePort);
    EXPECT_EQ(serviceAddressInfo(WayminderService::AnalyticsPlain).defaultPort, AnalyticsCollector::kDefaultPlainPort);
    // Written out in full, so a change of scheme, port or path in the tracker's defaults fails
    // here even if the constants above still agree with each other.
    EXPECT_EQ(ATKHitFormatHttpsUrl()->text(), "https://127.0.0.1:8446/collect");
    EXPECT_EQ(ATKHitFormatHttpUrl()->text(), "http://127.0.0.1:8447/collect");
}

}  // namespace
