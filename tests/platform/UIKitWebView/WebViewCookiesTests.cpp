// The engine's cookies and the shared cookie store as one store, against a real engine and a
// loopback server: the store's cookies go with a page's requests, the cookies pages set (by
// Set-Cookie and by script) arrive in the store, and changes and deletions travel both ways.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "TestServer/TestServer.h"
#include "UIWebViewCookies.h"
#include "WebViewTestSupport.h"

namespace {

constexpr double kEngineWait = 20;  // seconds the engine may take to answer (real time)

// Runs the GTK main context until `done` holds or `seconds` pass.
bool pumpUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A periodic source bounds each blocking iteration, so the deadline is seen.
    guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

std::shared_ptr<NSHTTPCookie> storeCookie(const std::string& name, const std::string& value,
                                          const std::string& path = "/") {
    auto properties = NSMutableDictionary::dictionary();
    properties->setObjectForKey(NSStr(name), NSHTTPCookieName);
    properties->setObjectForKey(NSStr(value), NSHTTPCookieValue);
    properties->setObjectForKey(NSStr("127.0.0.1"), NSHTTPCookieDomain);
    properties->setObjectForKey(NSStr(path), NSHTTPCookiePath);
    return NSHTTPCookie::cookieWithProperties(properties);
}

void clearStore() {
    auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    auto all = store->cookies();
    for (std::size_t i = 0; i < all->count(); ++i) store->deleteCookie(as<NSHTTPCookie>(all->objectAtIndex(i)));
}

// The shared store's cookie of that name for `url`, or nil.
std::shared_ptr<NSHTTPCookie> stored(const std::string& url, const std::string& name) {
    auto cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(NSURL::URLWithString(url));
    for (std::size_t i = 0; i < cookies->count(); ++i) {
        auto cookie = as<NSHTTPCookie>(cookies->objectAtIndex(i));
        if (cookie->name()->text() == name) return cookie;
    }
    return nullptr;
}

// A bare engine view in an off-screen window. The engine context lives as long as the program, as
// the web view's does: the engine does not let a context go while cookie calls are still under way.
class WebViewCookies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!gtk_init_check(nullptr, nullptr)) return;
        if (!context)
            context = webkit_web_context_new_with_website_data_manager(webkit_website_data_manager_new_ephemeral());
    }

    void SetUp() override {
        ASSERT_TRUE(context) << "the engine needs an X display";
        clearStore();
        view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
        window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                         }),
                         &finishedLoads);
        bridge = std::make_unique<UIWebViewCookieBridge>(webkit_web_context_get_cookie_manager(context));
    }

    void TearDown() override {
        bridge.reset();
        if (window) gtk_widget_destroy(window);
        if (view) g_object_unref(view);
        if (!context) return;
        // The next test starts with an empty engine and an empty store.
        bool cleared = false;
        webkit_website_data_manager_clear(
            webkit_web_context_get_website_data_manager(context), WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
            [](GObject* manager, GAsyncResult* result, gpointer data) {
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
                *static_cast<bool*>(data) = true;
            },
            &cleared);
        EXPECT_TRUE(pumpUntil([&] { return cleared; }, kEngineWait));
        clearStore();
    }

    // Prepares the engine's cookies for `url` through the bridge, loads it and waits for the load.
    void load(const std::string& url) {
        bool ready = false;
        bridge->prepareLoad(url, [&] {
            ready = true;
            webkit_web_view_load_uri(view, url.c_str());
        });
        int before = finishedLoads;
        ASSERT_TRUE(pumpUntil([&] { return ready && finishedLoads > before; }, kEngineWait)) << url;
    }

    static inline WebKitWebContext* context = nullptr;
    TestServer server;
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    int finishedLoads = 0;
    std::unique_ptr<UIWebViewCookieBridge> bridge;
};

TEST_F(WebViewCookies, TheStoresCookiesGoWithThePagesRequests) {
    server.answer("/portal/start", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>start</p>"));
    auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    store->setCookie(storeCookie("BIGipServerpool", "0123.20480.0000"));
    store->setCookie(storeCookie("portal", "token 1", "/portal"));
    store->setCookie(storeCookie("elsewhere", "x", "/other"));
    auto expiring = storeCookie("later", "kept")->properties()->mutableCopy();
    expiring->setObjectForKey(NSDate::dateWithTimeIntervalSinceNow(3600), NSHTTPCookieExpires);
    store->setCookie(NSHTTPCookie::cookieWithProperties(expiring));

    load(server.url("/portal/start"));
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    std::string sent = requests.front().header("Cookie");
    EXPECT_NE(sent.find("BIGipServerpool=0123.20480.0000"), std::string::npos) << sent;
    EXPECT_NE(sent.find("portal=token 1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("later=kept"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("elsewhere"), std::string::npos) << sent;
    // Copying the store's cookies into the engine and back changes nothing in the store.
    EXPECT_EQ(store->cookies()->count(), 4u);
    EXPECT_EQ(stored(server.url("/portal/start"), "portal")->value()->text(), "token 1");
}

TEST_F(WebViewCookies, CookiesAPageSetsArriveInTheStore) {
    server.answer("/page", TestAnswer()
                               .withHeader("Content-Type", "text/html")
                               .withHeader("Set-Cookie", "session=s1; Path=/; HttpOnly")
                               .withHeader("Set-Cookie", "BIGipServerweb=7; Max-Age=3600; Path=/")
                               .withBody("<script>document.cookie = 'script=j1; path=/';</script>"));
    std::string url = server.url("/page");
    double loadedAt = NSDate::date()->timeIntervalSince1970();
    load(url);
    ASSERT_TRUE(pumpUntil(
        [&] { return stored(url, "session") && stored(url, "BIGipServerweb") && stored(url, "script"); }, kEngineWait));
    auto session = stored(url, "session");
    EXPECT_EQ(session->value()->text(), "s1");
    EXPECT_TRUE(session->isHTTPOnly());
    EXPECT_TRUE(session->isSessionOnly());
    EXPECT_EQ(session->domain()->text(), "127.0.0.1");
    EXPECT_EQ(session->path()->text(), "/");
    auto balancer = stored(url, "BIGipServerweb");
    EXPECT_EQ(balancer->value()->text(), "7");
    ASSERT_TRUE(balancer->expiresDate());
    EXPECT_NEAR(balancer->expiresDate()->timeIntervalSince1970(), loadedAt + 3600, 60);
    EXPECT_EQ(stored(url, "script")->value()->text(), "j1");
    EXPECT_FALSE(stored(url, "script")->isHTTPOnly());
}

TEST_F(WebViewCookies, ChangesAndDeletionsTravelBothWays) {
    server.answer("/first", TestAnswer()
                                .withHeader("Content-Type", "text/html")
                                .withHeader("Set-Cookie", "changed=engine; Path=/")
                                .withHeader("Set-Cookie", "deleted=engine; Path=/")
                                .withHeader("Set-Cookie", "expired=engine; Path=/")
                                .withBody("<p>first</p>"));
    server.answer("/second", TestAnswer()
                                 .withHeader("Content-Type", "text/html")
                                 .withBody("<script>document.cookie = 'expired=; max-age=0; path=/';</script>"));
    std::string first = server.url("/first"), second = server.url("/second");
    load(first);
    ASSERT_TRUE(pumpUntil([&] { return stored(first, "expired") != nullptr; }, kEngineWait));

    // The app changes one cookie and deletes another: the engine's older copies must not come back.
    auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    store->setCookie(storeCookie("changed", "app"));
    store->deleteCookie(stored(first, "deleted"));
    load(second);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::string sent = requests[1].header("Cookie");
    EXPECT_NE(sent.find("changed=app"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("deleted="), std::string::npos) << sent;
    EXPECT_NE(sent.find("expired=engine"), std::string::npos) << sent;

    // The second page expires a cookie: it leaves the store; the app's change stays.
    EXPECT_TRUE(pumpUntil([&] { return stored(second, "expired") == nullptr; }, kEngineWait));
    ASSERT_TRUE(stored(second, "changed"));
    EXPECT_EQ(stored(second, "changed")->value()->text(), "app");
    EXPECT_FALSE(stored(second, "deleted"));
}

TEST_F(WebViewCookies, ABridgeThatIsGoneCallsNothing) {
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(storeCookie("a", "1"));
    bool firstReady = false, secondReady = false;
    bridge->prepareLoad(server.url("/"), [&] { firstReady = true; });
    bridge.reset();
    UIWebViewCookieBridge second(webkit_web_context_get_cookie_manager(context));
    second.prepareLoad(server.url("/"), [&] { secondReady = true; });
    ASSERT_TRUE(pumpUntil([&] { return secondReady; }, kEngineWait));
    EXPECT_FALSE(firstReady);
}

// The web view's loads go through the bridge of its engine.
using WebViewSharedCookies = webview_tests::WebViewTest;

TEST_F(WebViewSharedCookies, AWebViewSendsTheStoresCookiesAndLeavesItsOwnThere) {
    clearStore();
    TestServer server;
    server.answer("/portal", TestAnswer()
                                 .withHeader("Content-Type", "text/html")
                                 .withHeader("Set-Cookie", "BIGipServerportal=7.8; Path=/")
                                 .withBody("<p>portal</p>"));
    std::string url = server.url("/portal");
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(storeCookie("session", "from-the-app"));
    load(url);
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().front().header("Cookie"), "session=from-the-app");
    EXPECT_TRUE(
        app->waitFor([&] { return stored(url, "BIGipServerportal") != nullptr; }, webview_tests::kEngineSeconds));
    EXPECT_EQ(stored(url, "BIGipServerportal")->value()->text(), "7.8");
    clearStore();
}

}  // namespace
