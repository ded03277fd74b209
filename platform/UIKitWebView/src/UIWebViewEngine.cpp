#include "UIWebViewEngine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKitDeviceFacts/UIKitDeviceFacts.h"
#include "UIKitHost/UIHostEventPump.h"
#include "UIWebViewCookies.h"
#include "UIWebViewFrameScript.h"
#include "UIWebViewTrust.h"

namespace {

// The emulated phone's platform part of a user agent: "(iPhone; CPU iPhone OS 7_1 like Mac OS X)".
std::string phonePlatformPart() {
    std::string version = UIKitDeviceFacts::kSystemVersion;
    std::replace(version.begin(), version.end(), '.', '_');
    return std::string("(") + UIKitDeviceFacts::kModel + "; CPU " + UIKitDeviceFacts::kModel + " OS " + version +
           " like Mac OS X)";
}

// The engine's own agent with its first parenthesised part (the desktop's
// platform) replaced by the phone's; an agent without one gets it after the
// product token.
std::string withPhonePlatform(const std::string& agent) {
    const auto open = agent.find('(');
    const auto close = open == std::string::npos ? std::string::npos : agent.find(')', open);
    if (close == std::string::npos) {
        const auto blank = agent.find(' ');
        if (blank == std::string::npos) return agent + " " + phonePlatformPart();
        return agent.substr(0, blank) + " " + phonePlatformPart() + agent.substr(blank);
    }
    return agent.substr(0, open) + phonePlatformPart() + agent.substr(close + 1);
}

bool isTokenCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Whether text is a User-Agent header value: products ("name" or "name/version",
// each a token) and comments in parentheses, apart by blanks.
bool isUserAgentHeaderValue(const std::string& text) {
    std::size_t i = 0;
    bool any = false;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        if (text[i] == '(') {
            int depth = 0;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '\\' && i + 1 < text.size()) {
                    ++i;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')' && --depth == 0) {
                    break;
                } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    return false;
                }
            }
            if (depth != 0) return false;
            ++i;
        } else {
            const std::size_t start = i;
            while (i < text.size() && isTokenCharacter(text[i])) ++i;
            if (i == start) return false;
            if (i < text.size() && text[i] == '/') {
                const std::size_t version = ++i;
                while (i < text.size() && isTokenCharacter(text[i])) ++i;
                if (i == version) return false;
            }
            if (i < text.size() && text[i] != ' ' && text[i] != '\t') return false;
        }
        any = true;
    }
    return any;
}

// A registered agent as a header value: as it is when valid; otherwise with
// each product's slashes after its version's apart as blanks ("Safari/605.1.15/Wayminder"
// becomes "Safari/605.1.15 Wayminder"); nothing when even that is not valid.
std::string asUserAgentHeaderValue(const std::string& agent) {
    if (isUserAgentHeaderValue(agent)) return agent;
    std::string repaired = agent;
    int depth = 0;
    bool slashSeen = false;
    for (char& c : repaired) {
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (depth > 0) continue;
        if (c == ' ') slashSeen = false;
        if (c == '/') {
            if (slashSeen) c = ' ';
            slashSeen = true;
        }
    }
    return isUserAgentHeaderValue(repaired) ? repaired : std::string();
}

// The site of a URL as the network process tells sites apart, for http and
// https ("http://host:port"); empty for other schemes, which need no word.
std::string siteOf(const char* url) {
    if (!url) return {};
    GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string site;
    const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    if ((scheme == "http" || scheme == "https") && g_uri_get_host(uri)) {
        const int port = g_uri_get_port(uri);
        site = scheme + "://" + g_uri_get_host(uri) + ":" +
               std::to_string(port > 0           ? port
                              : scheme == "http" ? 80
                                                 : 443);
    }
    g_uri_unref(uri);
    return site;
}

// The host of a URL (an IP address without brackets); empty when it has none.
std::string hostOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    g_uri_unref(uri);
    return host;
}

bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    char* disposition = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
    const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

// A download the engine starts despite the pages' answers (a link's download
// attribute) ends before it has a destination, so nothing is written.
void cancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// The content filter of the network-away override: every http(s) load blocked, whatever its kind.
constexpr char kNetworkAwayFilterName[] = "network-away";
constexpr char kNetworkAwayRules[] = R"([{"trigger": {"url-filter": "^https?:"}, "action": {"type": "block"}}])";

void requireMainThread(const char* what) {
    if (!NSThread::isMainThread()) {
        NSException::raise(NSInternalInconsistencyException,
                           std::string(what) + ": the web engine is used on the main thread only");
    }
}

}  // namespace

struct UIWebViewEngine::Core {
    using Page = UIWebViewEnginePage::Core;

    WebKitWebsiteDataManager* dataManager = nullptr;
    WebKitWebContext* context = nullptr;
    // The pages' views, oldest first, while their pages live.
    std::vector<WebKitWebView*> liveViews;

    // The sites the pages' process may use, the page opening each other site,
    // and the navigations waiting behind it, oldest first (UIWebViewEnginePage::decide).
    struct Held {
        Page* page;
        WebKitPolicyDecision* decision;  // a reference of its own
    };
    std::set<std::string> knownSites;
    std::map<std::string, Page*> openers;
    std::map<std::string, std::deque<Held>> held;

    // The network-away filter (UIWebViewEngine::followNetworkAway): compiled once, then put on or
    // taken off every page's content manager as the override switches.
    WebKitUserContentFilter* awayFilter = nullptr;
    bool awayFilterCompiling = false;
    bool awayFilterFailed = false;
    bool awayOnPages = false;
    // A source of GLib's context that lets the pages follow the override at every pass.
    GSource* awayWatch = nullptr;

    void startAwayFilter() {
        if (awayFilter || awayFilterCompiling || awayFilterFailed) return;
        // The store keeps compiled filters in files; the filter, once compiled, lives in memory,
        // so the folder goes as soon as the filter is made.
        std::string folder = std::string(g_get_tmp_dir()) + "/wayminder-web-filter-XXXXXX";
        if (!g_mkdtemp(folder.data())) {
            awayFilterFailed = true;
            g_warning("UIWebView: no folder for the network-away filter: the engine's loads ignore the override");
            return;
        }
        awayFilterCompiling = true;
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
        GBytes* rules = g_bytes_new_static(kNetworkAwayRules, sizeof kNetworkAwayRules - 1);
        webkit_user_content_filter_store_save(store, kNetworkAwayFilterName, rules, nullptr, awayFilterSaved, this);
        g_bytes_unref(rules);
    }

    static void awayFilterSaved(GObject* source, GAsyncResult* result, gpointer data) {
        auto* core = static_cast<Core*>(data);
        auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
        GError* error = nullptr;
        core->awayFilter = webkit_user_content_filter_store_save_finish(store, result, &error);
        core->awayFilterCompiling = false;
        if (!core->awayFilter) {
            core->awayFilterFailed = true;
            g_warning("UIWebView: the network-away filter did not compile (%s): the engine's loads ignore the override",
                      error ? error->message : "no reason given");
        }
        if (error) g_error_free(error);
        std::error_code ignored;
        std::filesystem::remove_all(webkit_user_content_filter_store_get_path(store), ignored);
        g_object_unref(store);
        core->followAway();
    }

    // Puts the filter on the pages, or takes it off, when the override switched since; false when
    // it should be on and is not compiled yet.
    bool followAway() {
        const bool away = SCNetworkIsOfflineForTesting();
        if (away == awayOnPages) return true;
        if (away && !awayFilter) {
            startAwayFilter();
            return false;
        }
        awayOnPages = away;
        for (WebKitWebView* view : liveViews) {
            WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
            if (away) {
                webkit_user_content_manager_add_filter(manager, awayFilter);
            } else {
                webkit_user_content_manager_remove_filter(manager, awayFilter);
            }
        }
        return true;
    }

    // A new page follows the override as the others do.
    void addPage(WebKitWebView* view) {
        liveViews.push_back(view);
        if (awayOnPages)
            webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view), awayFilter);
        (void)followAway();
    }

    struct AwayWatch {
        GSource source;
        Core* core;
    };
    void watchAway() {
        static GSourceFuncs functions = [] {
            GSourceFuncs f{};
            f.prepare = [](GSource* source, gint* timeout) -> gboolean {
                *timeout = -1;
                (void)reinterpret_cast<AwayWatch*>(source)->core->followAway();
                return FALSE;
            };
            f.dispatch = [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; };
            return f;
        }();
        awayWatch = g_source_new(&functions, sizeof(AwayWatch));
        reinterpret_cast<AwayWatch*>(awayWatch)->core = this;
        g_source_set_name(awayWatch, "UIWebView network-away watch");
        g_source_attach(awayWatch, nullptr);
    }

    void use(Page* page, WebKitPolicyDecision* decision) {
        const std::string site = siteOf(webkit_uri_request_get_uri(webkit_navigation_action_get_request(
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)))));
        if (site.empty() || knownSites.count(site)) {
            webkit_policy_decision_use(decision);
        } else if (!openers.count(site)) {
            openers[site] = page;
            webkit_policy_decision_use(decision);
        } else {
            held[site].push_back({page, WEBKIT_POLICY_DECISION(g_object_ref(decision))});
        }
    }

    // The opener's request to the site was answered: the process may use the site.
    void siteKnown(const std::string& site) {
        knownSites.insert(site);
        openers.erase(site);
        auto waiting = held.extract(site);
        if (waiting.empty()) return;
        for (const Held& h : waiting.mapped()) {
            webkit_policy_decision_use(h.decision);
            g_object_unref(h.decision);
        }
    }

    // The opener's navigation ended without an answer: the next waiting one opens the site.
    void openingEnded(const std::string& site) {
        openers.erase(site);
        auto found = held.find(site);
        if (found == held.end()) return;
        const Held next = found->second.front();
        found->second.pop_front();
        if (found->second.empty()) held.erase(found);
        openers[site] = next.page;
        webkit_policy_decision_use(next.decision);
        g_object_unref(next.decision);
    }

    bool opens(const Page* page, const std::string& site) const {
        const auto found = openers.find(site);
        return found != openers.end() && found->second == page;
    }

    void pageOpeningsEnded(const Page* page) {
        std::vector<std::string> sites;
        for (const auto& [site, opener] : openers)
            if (opener == page) sites.push_back(site);
        for (const auto& site : sites) openingEnded(site);
    }

    // A page goes: its waiting navigations are refused and its openings end.
    void pageGone(const Page* page) {
        for (auto it = held.begin(); it != held.end();) {
            auto& queue = it->second;
            for (auto h = queue.begin(); h != queue.end();) {
                if (h->page != page) {
                    ++h;
                    continue;
                }
                webkit_policy_decision_ignore(h->decision);
                g_object_unref(h->decision);
                h = queue.erase(h);
            }
            it = queue.empty() ? held.erase(it) : std::next(it);
        }
        pageOpeningsEnded(page);
    }
};

std::size_t UIWebViewEngine::heldNavigations() const {
    std::size_t count = 0;
    for (const auto& [site, queue] : core_->held) count += queue.size();
    return count;
}

UIWebViewEngine* UIWebViewEngine::shared() {
    requireMainThread("UIWebViewEngine");
    // Tried once: a process without a display stays without the engine.
    static UIWebViewEngine* engine = []() -> UIWebViewEngine* {
        std::shared_ptr<NSError> error;
        if (!UIHostEventPump::installOnMainRunLoop(&error)) return nullptr;
        return new UIWebViewEngine();
    }();
    if (engine) {
        // Pages need GTK's pump on the main run loop: every web view puts it back, should
        // something have set another pump meanwhile.
        std::shared_ptr<NSError> error;
        (void)UIHostEventPump::installOnMainRunLoop(&error);
    }
    return engine;
}

UIWebViewEngine::UIWebViewEngine() : core_(std::make_unique<Core>()) {
    core_->dataManager = webkit_website_data_manager_new_ephemeral();
    core_->context = webkit_web_context_new_with_website_data_manager(core_->dataManager);
    cookies_ = std::make_unique<UIWebViewCookieBridge>(webkit_web_context_get_cookie_manager(core_->context));
    g_signal_connect(core_->context, "download-started", G_CALLBACK(cancelDownload), nullptr);
    core_->watchAway();
    WebKitSettings* settings = webkit_settings_new();
    phoneUserAgent_ = withPhonePlatform(webkit_settings_get_user_agent(settings));
    g_object_unref(settings);
}

void UIWebViewEngine::followNetworkAway(bool wait) {
    Core& core = *core_;
    if (core.followAway() || !wait) return;
    (void)pumpUntil([&] { return core.awayFilter || core.awayFilterFailed; }, kFilterSeconds);
    (void)core.followAway();
}

bool UIWebViewEngine::networkAway() const { return core_->awayOnPages; }

std::string UIWebViewEngine::userAgent() const {
    auto registered = NSUserDefaults::standardUserDefaults()->stringForKey("UserAgent");
    if (registered && !registered->text().empty()) {
        auto value = asUserAgentHeaderValue(registered->text());
        if (!value.empty()) return value;
    }
    return phoneUserAgent_;
}

bool UIWebViewEngine::pumpUntil(const std::function<bool()>& done, double seconds) {
    GMainContext* context = g_main_context_default();
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    bool finished = done();
    while (!finished) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0) break;
        // A timeout source ends the blocking iteration at the deadline at the latest.
        GSource* timeout = g_timeout_source_new(static_cast<guint>((left + 999) / 1000));
        g_source_set_callback(
            timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timeout, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(timeout);
        g_source_unref(timeout);
        finished = done();
    }
    return finished;
}

// Page.

struct UIWebViewEnginePage::Core {
    UIWebViewEngine* engine = nullptr;
    UIWebViewPageEvents events;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    int pixelWidth = 1;
    int pixelHeight = 1;
    double scale = 2;
    std::vector<gulong> viewHandlers;
    gulong messageHandler = 0;
    // Whether the page's engine process is known to run: it answered a script or committed a load.
    bool processRunning = false;
    gulong damageHandler = 0;
    // The requests of this page's openings of sites (UIWebViewEngine::Core), until answered or failed.
    struct Watched {
        WebKitWebResource* resource;  // a reference of its own
        std::string site;
    };
    std::vector<Watched> watched;

    // A navigation decided before it reached the engine (loadDecided, a refused load's second
    // attempt): the next navigation decision is answered "use" without an event when it is for
    // this URL, and forgets it otherwise (something else superseded it).
    std::string decidedURL;
    // The page's load reported its start and has not ended yet.
    bool loadStarted = false;
    // The start of the next load is not reported: it is the second attempt of a load whose start was.
    bool swallowStart = false;
    // A load refused for a certificate the default trust vouches for, started again when the
    // engine reports the refused attempt's end, which is not reported.
    struct Retry {
        std::string url;
        WebKitURIRequest* request;  // the same load's request with its headers (a reference of its own)
        bool startReported;
    };
    std::optional<Retry> retry;
    // The URL of the second attempt under way: another refusal of it fails the load.
    std::string retriedURL;
    // The page's latest navigation requests (references of their own), newest last, for a second
    // attempt with the first one's headers.
    std::deque<WebKitURIRequest*> recentRequests;
    static constexpr std::size_t kRecentRequests = 8;

    void remember(WebKitURIRequest* request) {
        recentRequests.push_back(WEBKIT_URI_REQUEST(g_object_ref(request)));
        if (recentRequests.size() > kRecentRequests) {
            g_object_unref(recentRequests.front());
            recentRequests.pop_front();
        }
    }
    WebKitURIRequest* recentRequest(const std::string& url) const {
        for (auto it = recentRequests.rbegin(); it != recentRequests.rend(); ++it) {
            const char* uri = webkit_uri_request_get_uri(*it);
            if (uri && url == uri) return *it;
        }
        return nullptr;
    }
    void dropRetry() {
        if (retry && retry->request) g_object_unref(retry->request);
        retry.reset();
    }
    void forgetDecided() {
        dropRetry();
        decidedURL.clear();
        swallowStart = false;
        retriedURL.clear();
    }

    // Starts a load whose navigation is decided already.
    void loadDecided(const std::string& url, WebKitURIRequest* like) {
        WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
        SoupMessageHeaders* from = like ? webkit_uri_request_get_http_headers(like) : nullptr;
        SoupMessageHeaders* to = webkit_uri_request_get_http_headers(request);
        if (from && to) {
            soup_message_headers_foreach(
                from,
                [](const char* name, const char* value, gpointer data) {
                    soup_message_headers_replace(static_cast<SoupMessageHeaders*>(data), name, value);
                },
                to);
        }
        decidedURL = url;
        webkit_web_view_load_request(view, request);
        g_object_unref(request);
    }

    void unwatch(WebKitWebResource* resource) {
        for (auto it = watched.begin(); it != watched.end(); ++it) {
            if (it->resource != resource) continue;
            g_signal_handlers_disconnect_by_data(resource, this);
            g_object_unref(resource);
            watched.erase(it);
            return;
        }
    }
    std::string watchedSite(WebKitWebResource* resource) const {
        for (const auto& w : watched)
            if (w.resource == resource) return w.site;
        return {};
    }

    static void resourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, gpointer data) {
        auto* core = static_cast<Core*>(data);
        const std::string site = siteOf(webkit_uri_request_get_uri(request));
        if (site.empty() || !core->engine->core().opens(core, site)) return;
        core->watched.push_back({WEBKIT_WEB_RESOURCE(g_object_ref(resource)), site});
        g_signal_connect(resource, "notify::response", G_CALLBACK(resourceAnswered), core);
        g_signal_connect(resource, "failed", G_CALLBACK(resourceFailed), core);
    }

    static void resourceAnswered(WebKitWebResource* resource, GParamSpec*, gpointer data) {
        auto* core = static_cast<Core*>(data);
        const std::string site = core->watchedSite(resource);
        core->unwatch(resource);
        if (core->engine->core().opens(core, site)) core->engine->core().siteKnown(site);
    }

    static void resourceFailed(WebKitWebResource* resource, GError*, gpointer data) {
        auto* core = static_cast<Core*>(data);
        const std::string site = core->watchedSite(resource);
        core->unwatch(resource);
        if (core->engine->core().opens(core, site)) core->engine->core().openingEnded(site);
    }

    // The process went: a new one has been told about no site.
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        static_cast<Core*>(data)->engine->core().knownSites.clear();
    }

    // Calls an event through a copy: the event may destroy the page.
    template <typename Signature, typename... Arguments>
    static void call(const std::function<Signature>& event, Arguments&&... arguments) {
        if (auto copy = event) copy(std::forward<Arguments>(arguments)...);
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        auto* core = static_cast<Core*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Shown, or ignored: never the engine's download.
            if (isAttachment(webkit_response_policy_decision_get_response(answer)) ||
                !webkit_response_policy_decision_is_mime_type_supported(answer)) {
                webkit_policy_decision_ignore(decision);
            } else {
                webkit_policy_decision_use(decision);
            }
            return TRUE;
        }
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        const UIWebViewNavigation navigation = describe(action, newWindow);
        core->engine->followNetworkAway(false);
        if (!newWindow && !core->decidedURL.empty()) {
            const bool decided = core->decidedURL == navigation.url;
            core->decidedURL.clear();
            if (decided) {
                core->engine->core().use(core, decision);
                return TRUE;
            }
        }
        if (!newWindow) core->remember(webkit_navigation_action_get_request(action));
        call(core->events.navigation, decision, navigation);
        return TRUE;
    }

    static UIWebViewNavigation describe(WebKitNavigationAction* action, bool newWindow) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        const char* method = webkit_uri_request_get_http_method(request);
        return {uri ? uri : "", method ? method : "",
                static_cast<int>(webkit_navigation_action_get_navigation_type(action)), newWindow};
    }

    // A script opens a window (window.open): the engine asks for no decision, only for the new
    // view, and gets none.
    static GtkWidget* createWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* core = static_cast<Core*>(data);
        call(core->events.navigation, static_cast<WebKitPolicyDecision*>(nullptr), describe(action, true));
        return nullptr;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* core = static_cast<Core*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) core->processRunning = true;
        if (event == WEBKIT_LOAD_STARTED) {
            core->loadStarted = true;
            if (std::exchange(core->swallowStart, false)) return;
            call(core->events.started);
        }
        if (event == WEBKIT_LOAD_FINISHED) {
            core->engine->core().pageOpeningsEnded(core);
            core->loadStarted = false;
            if (core->retry) {
                // The refused attempt's end: the second one takes its place.
                Retry retry = *core->retry;
                core->retry.reset();
                core->swallowStart = retry.startReported;
                core->retriedURL = retry.url;
                core->loadDecided(retry.url, retry.request);
                if (retry.request) g_object_unref(retry.request);
                return;
            }
            core->retriedURL.clear();
            call(core->events.finished);
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError* error, gpointer data) {
        auto* core = static_cast<Core*>(data);
        core->engine->core().pageOpeningsEnded(core);
        const std::string url = failingURI ? failingURI : "";
        if (core->retryCancelledByNetwork(url, error)) return TRUE;
        core->loadStarted = false;
        core->retriedURL.clear();
        call(core->events.failed, url, static_cast<const GError*>(error));
        return TRUE;  // no error page
    }

    // Whether a load the network process cancelled on its own is started again, once, when the
    // engine reports its end (unseen, as a refused certificate's second attempt is). The page's
    // own cancellations (a stop, a load that replaces it) fail with the engine's cancelled load;
    // this one fails with the network's. Now and then the network process ends a request to a
    // server whose certificate it refuses this way, before it reports the refusal: the second
    // attempt gets the refusal, so that the load fails as untrusted, not as cancelled. A second
    // such cancellation, and a form's post, fail as they are.
    bool retryCancelledByNetwork(const std::string& url, const GError* error) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || url.empty() || url == retriedURL) return false;
        WebKitURIRequest* request = recentRequest(url);
        const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
        if (method && std::string_view(method) != "GET") return false;
        dropRetry();
        retry = Retry{url, request ? WEBKIT_URI_REQUEST(g_object_ref(request)) : nullptr, loadStarted};
        loadStarted = false;
        return true;
    }

    // The engine trusts only the system's authorities. A certificate that the default trust (the
    // anchors URL loading uses) vouches for is allowed for its host and the load started again
    // once the engine reported the refused attempt's end; never the engine's "ignore TLS errors"
    // policy. Answering false lets the load fail with the engine's error.
    static gboolean loadFailedWithTLSErrors(WebKitWebView*, gchar* failingURI, GTlsCertificate* certificate,
                                            GTlsCertificateFlags errors, gpointer data) {
        auto* core = static_cast<Core*>(data);
        const std::string url = failingURI ? failingURI : "";
        // The second attempt was refused too: it fails.
        if (!core->retriedURL.empty() && core->retriedURL == url) return FALSE;
        const std::string host = hostOf(url);
        if (!UIWebViewTrust::serverTrusted(certificate, errors, host)) return FALSE;
        webkit_web_context_allow_tls_certificate_for_host(core->engine->core().context, certificate, host.c_str());
        WebKitURIRequest* request = core->recentRequest(url);
        const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
        // A form's post is not sent twice: it fails, and the next one reaches the server.
        if (method && std::string_view(method) != "GET") return FALSE;
        core->dropRetry();
        core->retry = Retry{url, request ? WEBKIT_URI_REQUEST(g_object_ref(request)) : nullptr, core->loadStarted};
        return TRUE;
    }

    static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* core = static_cast<Core*>(data);
        call(core->events.message, webkit_javascript_result_get_js_value(result));
    }

    static gboolean damage(GtkWidget*, GdkEvent*, gpointer data) {
        auto* core = static_cast<Core*>(data);
        call(core->events.damaged);
        return FALSE;
    }

    // Sends a motion or button-1 event at (x, y), pixels of the window.
    void pointer(GdkEventType type, double x, double y, guint state) {
        GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
        if (!target) return;
        GdkEvent* event = gdk_event_new(type);
        const auto place = [&](auto& fields) {
            fields.window = GDK_WINDOW(g_object_ref(target));
            fields.send_event = TRUE;
            fields.time = GDK_CURRENT_TIME;
            fields.x = x;
            fields.y = y;
            fields.x_root = x;
            fields.y_root = y;
            fields.state = state;
        };
        if (type == GDK_MOTION_NOTIFY) {
            place(event->motion);
        } else {
            place(event->button);
            event->button.button = 1;
        }
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
        if (GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr) gdk_event_set_device(event, device);
        gtk_widget_event(GTK_WIDGET(view), event);
        gdk_event_free(event);
    }
    GdkDevice* keyboard() const {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
        return seat ? gdk_seat_get_keyboard(seat) : nullptr;
    }

    void key(guint keyval, const std::string& text) {
        GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
        if (!target) return;
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(target));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.keyval = keyval;
            event->key.string = g_strdup(type == GDK_KEY_PRESS ? text.c_str() : "");
            event->key.length = type == GDK_KEY_PRESS ? static_cast<gint>(text.size()) : 0;
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window)), keyval,
                                                  &keys, &count) &&
                count > 0) {
                event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
                event->key.group = static_cast<guint8>(keys[0].group);
            }
            g_free(keys);
            if (GdkDevice* device = keyboard()) gdk_event_set_device(event, device);
            gtk_widget_event(GTK_WIDGET(view), event);
            gdk_event_free(event);
        }
    }
};

UIWebViewEnginePage::UIWebViewEnginePage(UIWebViewEngine& engine, UIWebViewPageEvents events)
    : core_(std::make_shared<Core>()) {
    requireMainThread("UIWebViewEnginePage");
    auto& core = *core_;
    core.events = std::move(events);
    core.content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(core.content, UIWebViewFrameScript::kHandlerName);
    WebKitUserScript* script =
        webkit_user_script_new(UIWebViewFrameScript::source(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(core.content, script);
    webkit_user_script_unref(script);
    core.messageHandler = g_signal_connect(
        core.content, (std::string("script-message-received::") + UIWebViewFrameScript::kHandlerName).c_str(),
        G_CALLBACK(Core::scriptMessage), &core);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_user_agent(settings, engine.userAgent().c_str());
    // Stored pages read the files beside them (scripts, styles, images, and requests of their scripts).
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // The app's pages share one web process of the engine, as an app's web views share the app's
    // process on the phone: a page made while others live is related to the oldest of them, which
    // puts it in that one's process (the engine's way for a view to join another's process; the
    // page keeps its own content manager, settings and script state). Otherwise every web view
    // starts a process of its own, and a screen of ten release-notes rows started ten.
    auto& live = engine.core().liveViews;
    if (live.empty()) {
        core.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.core().context,
                                                 "user-content-manager", core.content, "settings", settings, nullptr));
    } else {
        core.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", live.front(),
                                                 "user-content-manager", core.content, "settings", settings, nullptr));
    }
    engine.core().addPage(core.view);
    core.engine = &engine;
    g_object_unref(settings);
    g_object_ref_sink(core.view);
    webkit_web_view_set_zoom_level(core.view, core.scale);

    core.window = gtk_offscreen_window_new();
    g_object_ref_sink(core.window);
    gtk_widget_set_size_request(GTK_WIDGET(core.view), core.pixelWidth, core.pixelHeight);
    gtk_container_add(GTK_CONTAINER(core.window), GTK_WIDGET(core.view));
    gtk_widget_show_all(core.window);
    gtk_widget_grab_focus(GTK_WIDGET(core.view));

    core.viewHandlers.push_back(g_signal_connect(core.view, "decide-policy", G_CALLBACK(Core::decidePolicy), &core));
    core.viewHandlers.push_back(g_signal_connect(core.view, "load-changed", G_CALLBACK(Core::loadChanged), &core));
    core.viewHandlers.push_back(g_signal_connect(core.view, "load-failed", G_CALLBACK(Core::loadFailed), &core));
    core.viewHandlers.push_back(g_signal_connect(core.view, "create", G_CALLBACK(Core::createWindow), &core));
    core.viewHandlers.push_back(
        g_signal_connect(core.view, "load-failed-with-tls-errors", G_CALLBACK(Core::loadFailedWithTLSErrors), &core));
    core.viewHandlers.push_back(
        g_signal_connect(core.view, "resource-load-started", G_CALLBACK(Core::resourceStarted), &core));
    core.viewHandlers.push_back(
        g_signal_connect(core.view, "web-process-terminated", G_CALLBACK(Core::processTerminated), &core));
    core.damageHandler = g_signal_connect(core.window, "damage-event", G_CALLBACK(Core::damage), &core);
}

UIWebViewEnginePage::~UIWebViewEnginePage() {
    auto& core = *core_;
    for (gulong handler : core.viewHandlers) g_signal_handler_disconnect(core.view, handler);
    while (!core.watched.empty()) core.unwatch(core.watched.back().resource);
    core.forgetDecided();
    for (WebKitURIRequest* request : core.recentRequests) g_object_unref(request);
    core.recentRequests.clear();
    core.engine->core().pageGone(&core);
    g_signal_handler_disconnect(core.window, core.damageHandler);
    g_signal_handler_disconnect(core.content, core.messageHandler);
    webkit_web_view_stop_loading(core.view);
    webkit_user_content_manager_unregister_script_message_handler(core.content, UIWebViewFrameScript::kHandlerName);
    auto& live = core.engine->core().liveViews;
    live.erase(std::remove(live.begin(), live.end(), core.view), live.end());
    gtk_widget_destroy(core.window);
    g_object_unref(core.window);
    g_object_unref(core.view);
    g_object_unref(core.content);
}

WebKitWebView* UIWebViewEnginePage::view() const { return core_->view; }

void UIWebViewEnginePage::decide(WebKitPolicyDecision* decision, bool use) {
    if (use) {
        // The navigation meets the pages in the override's current state.
        core_->engine->followNetworkAway(true);
        core_->engine->core().use(core_.get(), decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
}

void UIWebViewEnginePage::loadDecided(const std::string& url) {
    core_->forgetDecided();
    core_->loadDecided(url, nullptr);
}

void UIWebViewEnginePage::forgetDecided() { core_->forgetDecided(); }

void UIWebViewEnginePage::resize(CGSize points, double scale) {
    auto& core = *core_;
    const auto pixels = [scale](CGFloat length) {
        return static_cast<int>(std::clamp(std::lround(length * scale), 1L, static_cast<long>(kMaxWindowPixels)));
    };
    const int width = pixels(points.width);
    const int height = pixels(points.height);
    if (scale != core.scale) {
        core.scale = scale;
        webkit_web_view_set_zoom_level(core.view, scale);
    }
    if (width == core.pixelWidth && height == core.pixelHeight) return;
    core.pixelWidth = width;
    core.pixelHeight = height;
    gtk_widget_set_size_request(GTK_WIDGET(core.view), width, height);
    gtk_window_resize(GTK_WINDOW(core.window), width, height);
    // Allocated now rather than at GTK's next layout, so that scripts run
    // from here on see the page laid out at the new size.
    GtkAllocation allocation{0, 0, width, height};
    gtk_widget_size_allocate(core.window, &allocation);
}

std::shared_ptr<CGImage> UIWebViewEnginePage::draw() const {
    auto& core = *core_;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, core.pixelWidth, core.pixelHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(core.view), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto image = std::make_shared<CGImage>(surface, false);
    cairo_surface_destroy(surface);
    return image;
}

void UIWebViewEnginePage::mouse(bool press, CGPoint point) {
    auto& core = *core_;
    const double x = point.x * core.scale;
    const double y = point.y * core.scale;
    // The pointer arrives first, as a real mouse's would, so the page sees it over the element.
    if (press) core.pointer(GDK_MOTION_NOTIFY, x, y, 0);
    core.pointer(press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE, x, y, press ? 0 : GDK_BUTTON1_MASK);
}

void UIWebViewEnginePage::typeText(const std::string& text) {
    const char* end = text.c_str() + text.size();
    for (const char* p = text.c_str(); p < end; p = g_utf8_next_char(p)) {
        const gunichar character = g_utf8_get_char(p);
        const std::string piece(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        const guint keyval = character == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(character);
        core_->key(keyval, character == '\n' ? "\r" : piece);
    }
}

void UIWebViewEnginePage::pressBackspace() { core_->key(GDK_KEY_BackSpace, "\b"); }

void UIWebViewEnginePage::scrollBy(CGPoint distance) {
    run("window.scrollBy(" + std::to_string(distance.x) + ", " + std::to_string(distance.y) + ");");
}

namespace {

// The result of one evaluation, shared with the engine's callback, which may
// come after the wait gave up or the page went.
struct Evaluation {
    bool done = false;
    std::string answer;
};

std::string platformText(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return {};
    char* text = jsc_value_to_string(value);
    std::string answer = text ? text : "";
    g_free(text);
    return answer;
}

}  // namespace

std::string UIWebViewEnginePage::evaluate(const std::string& script, double seconds) {
    // What the script loads meets the override's current state.
    core_->engine->followNetworkAway(true);
    auto evaluation = new std::shared_ptr<Evaluation>(std::make_shared<Evaluation>());
    auto result = *evaluation;
    webkit_web_view_evaluate_javascript(
        core_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* asyncResult, gpointer data) {
            std::unique_ptr<std::shared_ptr<Evaluation>> holder(static_cast<std::shared_ptr<Evaluation>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), asyncResult, &error);
            Evaluation& evaluation = **holder;
            if (value) {
                evaluation.answer = platformText(value);
                g_object_unref(value);
            }
            if (error) g_error_free(error);
            evaluation.done = true;
        },
        evaluation);
    const bool running = core_->processRunning;
    UIWebViewEngine::pumpUntil([&] { return result->done; },
                               running ? seconds : std::max(seconds, kProcessStartSeconds));
    if (!result->done) return {};
    core_->processRunning = true;
    return result->answer;
}

void UIWebViewEnginePage::run(const std::string& script) {
    core_->engine->followNetworkAway(true);
    webkit_web_view_evaluate_javascript(core_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}
