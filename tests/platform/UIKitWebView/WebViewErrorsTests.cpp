// The engine's load failures as the web view reports them: the platform's domains and
// codes, the failing URL in the user info and a description.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLError.h"
#include "TestServer/TestServer.h"
#include "UIWebViewErrors.h"
#include "WebViewTestSupport.h"

namespace {

using WebViewEngineFailures = webview_tests::WebViewTest;

// One row pairs an engine error (domain and code) with the error the web view must make of it (the
// expected fields).
struct EngineFailure {
    // Serves twice: as the trace label of a failing row, and as the tail of the message given to
    // the engine's error.
    const char* what;
    // GLib hands out quarks at run time, so the rows are built inside the test and cannot be
    // compile-time constants.
    GQuark domain;
    int code;
    const char* expectedDomain;
    long expectedCode;
    // A fixed sentence for a mapped failure. For the -1 rows it must equal "engine says: " plus
    // `what`, so rewording `what` there means changing this too.
    const char* expectedDescription;
};

TEST(WebViewErrors, EngineFailuresTakeThePlatformsDomainsAndCodes) {
    const std::string url = "http://127.0.0.1:8080/start?x=1";
    // Domain and code have to be matched together, because each GLib domain numbers its codes from
    // the start: G_IO_ERROR_NOT_FOUND and G_RESOLVER_ERROR_TEMPORARY_FAILURE are both 1, yet they
    // must give -1100 and -1003. Several engine errors may share one result, as refused and
    // unreachable hosts do with -1004. Only the first row leaves NSURLErrorDomain.
    const EngineFailure failures[] = {
        {"refused by the navigation decision", WEBKIT_POLICY_ERROR,
         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, "WebKitErrorDomain", 102,
         "Frame load interrupted"},
        {"cancelled by the engine", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "NSURLErrorDomain", -999,
         "cancelled"},
        {"cancelled in the network", G_IO_ERROR, G_IO_ERROR_CANCELLED, "NSURLErrorDomain", -999, "cancelled"},
        {"connection refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "NSURLErrorDomain", -1004,
         "Could not connect to the server."},
        {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "NSURLErrorDomain", -1004,
         "Could not connect to the server."},
        {"host not found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "NSURLErrorDomain", -1003,
         "A server with the specified hostname could not be found."},
        {"name service unreachable", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "NSURLErrorDomain", -1003,
         "A server with the specified hostname could not be found."},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "NSURLErrorDomain", -1001, "The request timed out."},
        {"no network", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "NSURLErrorDomain", -1009,
         "The Internet connection appears to be offline."},
        {"connection dropped", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "NSURLErrorDomain", -1005,
         "The network connection was lost."},
        {"certificate rejected", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "NSURLErrorDomain", -1202,
         "The certificate for this server is invalid."},
        {"client certificate required", G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED, "NSURLErrorDomain", -1206,
         "The server requires a client certificate."},
        {"handshake failed", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "NSURLErrorDomain", -1200,
         "An SSL error has occurred and a secure connection to the server cannot be made."},
        {"missing file", G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "NSURLErrorDomain", -1100,
         "The requested URL was not found on this server."},
        {"missing file by the engine", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST,
         "NSURLErrorDomain", -1100, "The requested URL was not found on this server."},
        {"scheme without handler", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "NSURLErrorDomain", -1002,
         "unsupported URL"},
        {"unknown protocol", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "NSURLErrorDomain", -1002,
         "unsupported URL"},
        // Everything else is -1 with the engine's own words.
        {"restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, "NSURLErrorDomain", -1,
         "engine says: restricted port"},
        {"permission denied", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "NSURLErrorDomain", -1,
         "engine says: permission denied"},
        {"a domain nobody maps", g_quark_from_static_string("some-other-error-quark"), 7, "NSURLErrorDomain", -1,
         "engine says: a domain nobody maps"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        // Each row gets its own engine wording, so the description shows which text was used:
        // "engine says: timed out" must be replaced by "The request timed out.", while "engine
        // says: permission denied" must come through unchanged.
        std::string message = std::string("engine says: ") + failure.what;
        // The literal form copies the message and does not read it as a printf format.
        GError* engineError = g_error_new_literal(failure.domain, failure.code, message.c_str());
        auto error = UIWebViewErrors::errorForEngineFailure(engineError, url);
        // Freed before anything is checked: the returned error must not lean on the engine error's
        // memory, and a failed ASSERT below, which leaves the test at once, cannot leak it.
        g_error_free(engineError);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), failure.expectedDomain);
        EXPECT_EQ(error->code(), failure.expectedCode);
        EXPECT_EQ(error->localizedDescription()->text(), failure.expectedDescription);
        // The address is stored twice, here as an NSURL and below as a string. With its port and
        // query it must read back exactly as passed in.
        auto failingURL = as<NSURL>(error->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLErrorKey)));
        ASSERT_TRUE(failingURL);
        EXPECT_EQ(failingURL->absoluteString()->text(), url);
        auto failingText =
            as<NSString>(error->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)));
        ASSERT_TRUE(failingText);
        EXPECT_EQ(failingText->text(), url);
    }
}

TEST(WebViewErrors, FailingURLsThatAreNoURLsOrNothingStillMakeAnError) {
    // One engine error serves both calls below, so it is freed only after the second.
    GError* engineError = g_error_new_literal(WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "bad");
    // The engine reports a URL it cannot parse by its text: the text is kept, no URL object is made up.
    auto unparsable = UIWebViewErrors::errorForEngineFailure(engineError, "http://[::1");
    EXPECT_FALSE(unparsable->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLErrorKey)));
    auto text =
        as<NSString>(unparsable->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "http://[::1");
    // No URL: no failing-URL entries at all, so readers find none rather than an empty one.
    auto withoutURL = UIWebViewErrors::errorForEngineFailure(engineError, "");
    g_error_free(engineError);
    // The code depends on the engine error alone: without a URL this is still the -1002 of the
    // table's row for a scheme without handler.
    EXPECT_EQ(withoutURL->code(), -1002);
    EXPECT_FALSE(withoutURL->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLErrorKey)));
    EXPECT_FALSE(withoutURL->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)));

    // A null engine error is accepted and ends in the same domain and code as an unmapped one.
    auto nothing = UIWebViewErrors::errorForEngineFailure(nullptr, "http://127.0.0.1/");
    EXPECT_EQ(nothing->domain(), "NSURLErrorDomain");
    EXPECT_EQ(nothing->code(), -1);
}

TEST(WebViewErrors, AnEngineThatCannotRunFailsLoadsWithMinusOne) {
    // No engine error exists when the engine never ran, so the URL is the only input.
    auto error = UIWebViewErrors::engineUnavailableError("http://127.0.0.1/page");
    EXPECT_EQ(error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(error->code(), -1);
    // Pins only that the description mentions the display; the rest of the sentence may change.
    EXPECT_NE(error->localizedDescription()->text().find("display"), std::string::npos);
    auto failingText =
        as<NSString>(error->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)));
    ASSERT_TRUE(failingText);
    EXPECT_EQ(failingText->text(), "http://127.0.0.1/page");
}

// The failures the engine really reports, through a web view: the table above builds their errors by hand.
TEST_F(WebViewEngineFailures, ArriveInThePlatformsCodes) {
    TestServer untrusted({.tls = true});
    // The page has a proper answer, so an accepted certificate would let the load finish and the
    // wait below would run out, instead of some other failure passing for the expected one.
    untrusted.answer("/page", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>secret</p>"));
    // No domain field is needed, since all three loads must fail in NSURLErrorDomain.
    struct Load {
        std::string url;
        long code;
    };
    const Load loads[] = {
        {untrusted.url("/page"), -1202},                            // a certificate nobody here trusts
        {"file:///nonexistent-wayminder-folder/page.html", -1100},  // a missing file
        {"wayminder-unknown-scheme://page", -1002},                 // a scheme without a handler
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.url);
        // The recorder keeps errors across the loads, so the count is taken before the load
        // starts. If the first load left one error, the second waits for a size above 1 and cannot
        // be satisfied by the old entry.
        std::size_t before = recorder->errors.size();
        webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(load.url)));
        // Failures arrive while the app runs, not as a result of loadRequest. This has to be an
        // ASSERT, as back() below is undefined on an empty list.
        ASSERT_TRUE(app->waitFor([&] { return recorder->errors.size() > before; }, webview_tests::kEngineSeconds))
            << testing::PrintToString(recorder->lines);
        auto error = recorder->errors.back();
        EXPECT_EQ(error->domain(), "NSURLErrorDomain");
        EXPECT_EQ(error->code(), load.code);
        auto failingText =
            as<NSString>(error->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)));
        ASSERT_TRUE(failingText);
        // The failing text must match the requested URL character for character, also for the
        // scheme that nothing handles.
        EXPECT_EQ(failingText->text(), load.url);
    }
}

}  // namespace
