// Pages on https servers whose certificate only the anchors of URL loading
// vouch for (SSL_CERT_FILE naming the test authority): the engine refuses them,
// the web view evaluates the chain with the default trust, allows it and loads
// the page once more, unseen by the delegate; a chain the anchors do not vouch
// for fails as the engine says.
#include <gmock/gmock.h>
#include <webkit2/webkit2.h>

#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"
#include "UIWebViewEngine.h"
#include "UIWebViewTrust.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::ElementsAre;

// The chain of a test PKI server certificate file (the leaf, then its authority).
GTlsCertificate* chainOf(const std::string& name) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(TestPKI::path(name + ".pem").c_str(), &error);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    return certificate;
}

TEST(WebViewTrust, TheDefaultTrustDecidesWhatTheEngineRefused) {
    ScopedEnvironment noFolder{"SSL_CERT_DIR", "/nonexistent"};
    struct Case {
        const char* certificate;
        const char* anchors;
        const char* host;
        GTlsCertificateFlags errors;
        bool trusted;
    };
    const Case cases[] = {
        {"server", "ca", "127.0.0.1", G_TLS_CERTIFICATE_UNKNOWN_CA, true},
        {"server", "ca", "localhost", G_TLS_CERTIFICATE_UNKNOWN_CA, true},
        // The anchors are read at each evaluation: another authority there refuses it.
        {"server", "other-ca", "127.0.0.1", G_TLS_CERTIFICATE_UNKNOWN_CA, false},
        {"server", "ca", "127.0.0.2", G_TLS_CERTIFICATE_UNKNOWN_CA, false},
        {"server", "ca", "", G_TLS_CERTIFICATE_UNKNOWN_CA, false},
        {"untrusted-server", "ca", "127.0.0.1", G_TLS_CERTIFICATE_UNKNOWN_CA, false},
        {"wrong-host-server", "ca", "127.0.0.1", G_TLS_CERTIFICATE_UNKNOWN_CA, false},
        // What the evaluation cannot check stays refused, whatever the anchors say.
        {"server", "ca", "127.0.0.1",
         static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_REVOKED), false},
        {"server", "ca", "127.0.0.1", G_TLS_CERTIFICATE_INSECURE, false},
        {"server", "ca", "127.0.0.1", G_TLS_CERTIFICATE_GENERIC_ERROR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " under " + c.anchors + " for '" + c.host + "'");
        ScopedEnvironment anchors{"SSL_CERT_FILE", TestPKI::path(std::string(c.anchors) + ".pem").c_str()};
        GTlsCertificate* chain = chainOf(c.certificate);
        ASSERT_TRUE(chain);
        EXPECT_EQ(UIWebViewTrust::serverTrusted(chain, c.errors, c.host), c.trusted);
        g_object_unref(chain);
    }
    EXPECT_FALSE(UIWebViewTrust::serverTrusted(nullptr, G_TLS_CERTIFICATE_UNKNOWN_CA, "127.0.0.1"));
}

class WebViewTLS : public WebViewTest {
protected:
    // The test authority is the one the default trust knows; the engine knows only the system's.
    ScopedEnvironment trusted{"SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()};
    ScopedEnvironment noFolder{"SSL_CERT_DIR", "/nonexistent"};
};

TEST_F(WebViewTLS, APageTheConfiguredAuthorityVouchesForLoadsWithOneDecisionStartAndFinish) {
    TestServer server({.tls = true});
    const TestAnswer html = TestAnswer().withHeader("Content-Type", "text/html");
    server.answer("/secure", html.withBody("<p id='p'>secure</p><a id='link' href='/next'>next</a>"));
    server.answer("/next", html.withBody("<p id='p'>next</p>"));
    // The app's own request: its header goes with the second attempt as with the first.
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url("/secure")));
    request->setValueForHTTPHeaderField(NSStr("boarding"), "X-Wayminder-Probe");
    webView->loadRequest(request);
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/secure"), "start", "finish"));
    EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "secure");
    // The refused attempt ended in the handshake: the server saw only the second.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("X-Wayminder-Probe"), "boarding");
    EXPECT_EQ(webView->request(), request);

    // The certificate stays allowed for the host: the next page needs no second attempt.
    recorder->lines.clear();
    evaluate("document.getElementById('link').click()");
    ASSERT_TRUE(app->waitFor([&] { return recorder->ends() >= 1 && !webView->isLoading(); }, kEngineSeconds))
        << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 0 GET " + server.url("/next"), "start", "finish"));
    EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "next");
}

TEST_F(WebViewTLS, AUsersNavigationToSuchAPageIsDecidedOnceToo) {
    // A host name no other test loads ("localhost"): its certificate is not allowed yet.
    TestServer secure({.tls = true});
    const std::string secureURL = "https://localhost:" + std::to_string(secure.port()) + "/secure";
    secure.answer("/secure", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p id='p'>secure</p>"));
    TestServer plain;
    plain.answer("/page", TestAnswer()
                              .withHeader("Content-Type", "text/html")
                              .withBody("<a id='link' href='" + secureURL + "'>secure</a>"));
    load(plain.url("/page"));
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    recorder->lines.clear();
    evaluate("document.getElementById('link').click()");
    ASSERT_TRUE(app->waitFor([&] { return recorder->ends() >= 1 && !webView->isLoading(); }, kEngineSeconds))
        << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 0 GET " + secureURL, "start", "finish"));
    EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "secure");
    EXPECT_EQ(secure.requestCount(), 1u);
    EXPECT_EQ(webView->request()->URL()->absoluteString()->text(), secureURL);
}

TEST_F(WebViewTLS, AChainTheAnchorsDoNotVouchForFailsAsUntrusted) {
    for (const char* certificate : {"untrusted-server", "wrong-host-server"}) {
        SCOPED_TRACE(certificate);
        recorder->lines.clear();
        TestServer server({.tls = true, .certificate = certificate});
        server.answer("/secure", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>secure</p>"));
        load(server.url("/secure"));
        ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
        EXPECT_THAT(recorder->lines,
                    ElementsAre("should 5 GET " + server.url("/secure"), "start", "fail NSURLErrorDomain -1202"));
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_FALSE(webView->isLoading());
    }
}

// A load the network process cancels on its own fails with the network's cancellation, not the
// engine's (which a stop or a replacing load gives): the first is attempted once more, unseen,
// so that a refused certificate behind it fails as untrusted; the second fails as it is. The
// engine does the former only now and then, so a page's signals play it here.
TEST_F(WebViewTLS, ALoadTheNetworkCancelledIsAttemptedOnceMoreUnseen) {
    struct Case {
        const char* what;
        GQuark domain;
        int code;
        std::vector<std::string> lines;
        std::size_t requests;
    };
    const GQuark networkError = WEBKIT_NETWORK_ERROR;
    const std::string engineCancelled =
        "fail " + std::string(g_quark_to_string(networkError)) + " " + std::to_string(WEBKIT_NETWORK_ERROR_CANCELLED);
    const Case cases[] = {
        {"cancelled in the network", G_IO_ERROR, G_IO_ERROR_CANCELLED, {"start", "finish"}, 1},
        // The page reports the failed load's end too; the web view hears only the failure.
        {"cancelled by the engine",
         networkError,
         WEBKIT_NETWORK_ERROR_CANCELLED,
         {"start", engineCancelled, "finish"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server;
        server.answer("/page", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>page</p>"));
        std::vector<std::string> lines;
        UIWebViewPageEvents events;
        UIWebViewEnginePage* pagePointer = nullptr;
        events.navigation = [&](WebKitPolicyDecision* decision, const UIWebViewNavigation& navigation) {
            lines.push_back("should " + navigation.url);
            if (decision) pagePointer->decide(decision, true);
        };
        events.started = [&] { lines.push_back("start"); };
        events.finished = [&] { lines.push_back("finish"); };
        events.failed = [&](const std::string&, const GError* error) {
            lines.push_back("fail " + std::string(g_quark_to_string(error->domain)) + " " +
                            std::to_string(error->code));
        };
        UIWebViewEnginePage page(*UIWebViewEngine::shared(), std::move(events));
        pagePointer = &page;
        WebKitWebView* view = page.view();
        const std::string url = server.url("/page");

        // The engine's reports of a load that ends before it reached the server.
        g_signal_emit_by_name(view, "load-changed", WEBKIT_LOAD_STARTED);
        GError* error = g_error_new_literal(c.domain, c.code, "cancelled");
        gboolean handled = FALSE;
        g_signal_emit_by_name(view, "load-failed", WEBKIT_LOAD_STARTED, url.c_str(), error, &handled);
        g_error_free(error);
        g_signal_emit_by_name(view, "load-changed", WEBKIT_LOAD_FINISHED);

        ASSERT_TRUE(UIWebViewEngine::pumpUntil(
            [&] { return lines.size() >= c.lines.size() && !webkit_web_view_is_loading(view); }, kEngineSeconds))
            << testing::PrintToString(lines);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(server.requestCount(), c.requests);
    }
}

}  // namespace
}  // namespace webview_tests
