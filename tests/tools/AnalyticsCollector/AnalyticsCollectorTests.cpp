// The recording analytics collector: form decoding, and hits of GET and POST
// requests as they arrive over TLS and plain HTTP.
#include <gtest/gtest.h>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "AnalyticsKit/ATKRequestBuilder.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"

namespace {

TEST(AnalyticsCollectorForm, DecodesPairsExactly) {
    struct Case {
        const char* text;
        AnalyticsPairs pairs;
    };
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
    EXPECT_EQ(analyticsValue({{"a", "1"}}, "b"), std::nullopt);
}

TEST(AnalyticsCollectorServer, RecordsTheHitsOfGetAndPostRequests) {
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
    EXPECT_EQ(first->query, "v=1&ec=A+b&qt=5");
    ASSERT_EQ(first->hits.size(), 1u);
    EXPECT_EQ(first->hits[0], (AnalyticsPairs{{"v", "1"}, {"ec", "A b"}, {"qt", "5"}}));

    collector.answer(TestAnswer().withStatus(500));
    auto post = builder.requestPostUrl(NSStr(collector.plainBaseURL() + "collect"),
                                       NSStr("t=event&z=1\nt=appview&cd=Home"), kATKCompressionGzip);
    (void)NSURLConnection::sendSynchronousRequest(post, &response, &error);
    ASSERT_TRUE(as<NSHTTPURLResponse>(response));
    EXPECT_EQ(as<NSHTTPURLResponse>(response)->statusCode(), 500);
    auto second = collector.waitForPlainRequest(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->request.header("Content-Encoding"), "gzip");
    ASSERT_EQ(second->hits.size(), 2u);
    EXPECT_EQ(second->hits[1], (AnalyticsPairs{{"t", "appview"}, {"cd", "Home"}}));
    EXPECT_EQ(collector.secureRequests().size(), 1u);
}

}  // namespace
