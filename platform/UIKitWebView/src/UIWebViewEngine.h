// The web engine behind the web views: WebKitGTK (GTK 3 API) on GLib's default
// main context, which platform/UIKitHost's pump dispatches on the main run loop.
//
// UIWebViewEngine is the process's one engine context: GTK started through the
// host's pump, an ephemeral website data manager (the shared store of cookies is
// NSHTTPCookieStorage's, kept in step by the cookie bridge), and the user agent
// rule. UIWebViewEnginePage is one page: a WebKitWebView in a GTK off-screen
// window sized in pixels at the screen's scale with the engine's zoom at the same
// scale, so that a CSS pixel is a point. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"

typedef struct _GError GError;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitWebView WebKitWebView;
class CGImage;
class UIWebViewCookieBridge;

class UIWebViewEngine {
public:
    // The process's engine, started on the first call; nullptr when it cannot
    // run (GTK finds no display), and then on every later call.
    static UIWebViewEngine* shared();

    // The user agent pages get: the user default "UserAgent" when one is set
    // or registered, otherwise the engine's own with its platform part
    // replaced by the emulated phone's.
    std::string userAgent() const;
    // The engine's own user agent with the phone's platform part.
    const std::string& phoneUserAgent() const { return phoneUserAgent_; }

    UIWebViewCookieBridge& cookies() { return *cookies_; }

    // Runs GLib's default main context until `done` answers true or
    // `seconds` of real time pass; answers `done`'s last answer. Only the
    // engine's and GLib's sources run meanwhile, not the main run loop's work.
    static bool pumpUntil(const std::function<bool()>& done, double seconds);

    // Navigations answered "use" that the engine has not been handed yet: they
    // wait behind another page's first navigation to their site (below).
    std::size_t heldNavigations() const;

    // The network-away override of URL loading (SystemConfiguration's
    // SCNetworkIsOfflineForTesting) holds for the pages too. The engine
    // fetches through a network process of its own, out of URL loading's
    // reach, so while the override is on every page carries a content filter
    // of the engine's that blocks every http(s) load: the page's, its
    // frames' and its sub-resources' alike (the web process checks each
    // request against the filter before it asks the network for it), while
    // file URLs load. Of the engine's ways to refuse loads this is the one
    // that reaches every request of a page: the navigation decision sees only
    // navigations, resource-load-started only reports a load already under
    // way, proxy settings would refuse through a port nobody listens on (and
    // leave open connections alone), and a web process extension's
    // send-request would be a module of our own loaded into the engine's
    // process. The filter is compiled once, the first time the override is
    // seen on. The pages follow the override when a page is
    // made, before a navigation is answered, before a script runs, and at
    // every pass of GLib's context (so a page already shown that loads more
    // on its own follows the switch at the next pass of the run loop).
    // `wait`: when the filter is not compiled yet, the engine is run until it
    // is (up to kFilterSeconds); otherwise the pages follow once it is.
    void followNetworkAway(bool wait);
    // Whether the pages carry the filter now.
    bool networkAway() const;
    static constexpr double kFilterSeconds = 30;

    struct Core;
    Core& core() { return *core_; }

    UIWebViewEngine(const UIWebViewEngine&) = delete;
    UIWebViewEngine& operator=(const UIWebViewEngine&) = delete;

private:
    UIWebViewEngine();
    ~UIWebViewEngine() = delete;  // lives as long as the process

    std::unique_ptr<Core> core_;
    std::unique_ptr<UIWebViewCookieBridge> cookies_;
    std::string phoneUserAgent_;
};

// A navigation of a page as the engine describes it.
struct UIWebViewNavigation {
    std::string url;
    std::string method;  // empty for a URL that is not http(s)
    int type = 0;        // the engine's WebKitNavigationType
    // The page asked for a new window (a target="_blank" link, window.open): nothing opens and
    // the page loads nothing, whatever the answer.
    bool newWindow = false;
};

// What a page reports, called from GLib's dispatch on the main thread.
struct UIWebViewPageEvents {
    // A navigation to decide: the decision holds a reference (answer it now or later); nullptr for
    // a window a script opened (window.open), which has none to answer.
    std::function<void(WebKitPolicyDecision* decision, const UIWebViewNavigation& navigation)> navigation;
    // The page's load started (after the decision), finished, or failed with an engine error.
    // A load the engine refused for a server certificate that the default trust vouches for is
    // started again with the certificate allowed for its host (its navigation decided already, as
    // the first one was): it reports one start and the second attempt's end. So is, once, a GET
    // load the network process cancelled on its own (failing with GIO's cancellation, where a
    // stop or a replacing load fails with the engine's).
    std::function<void()> started;
    std::function<void()> finished;
    std::function<void(const std::string& failingURL, const GError* error)> failed;
    // A message of the frame script (UIWebViewFrameScript.h).
    std::function<void(JSCValue* message)> message;
    // The engine drew something new.
    std::function<void()> damaged;
};

// Responses the page cannot show (an attachment, a type the engine does not
// display) are answered "ignore", so the engine writes no download; its load
// then fails with the policy interruption. A download the engine starts by
// other ways is cancelled before it has a file.
class UIWebViewEnginePage {
public:
    UIWebViewEnginePage(UIWebViewEngine& engine, UIWebViewPageEvents events);
    ~UIWebViewEnginePage();
    UIWebViewEnginePage(const UIWebViewEnginePage&) = delete;
    UIWebViewEnginePage& operator=(const UIWebViewEnginePage&) = delete;

    WebKitWebView* view() const;

    // Answers a navigation decision of this page. The pages share one engine
    // process, and the engine's network process lets that process use a site
    // (http or https, by scheme, host and port) only once told so for one of
    // its navigations; two pages whose first navigations to a site run at once
    // race that word, and a request that wins it makes the network process end
    // the shared web process, silently, every page's load with it. So a page's
    // navigation to a site goes on at once when the site is known to the
    // process or no other page is opening it; otherwise it waits until the
    // opening page's request was answered (then the site is known) or that
    // page's navigation ended or went without an answer (then the next waiting
    // one opens the site).
    void decide(WebKitPolicyDecision* decision, bool use);

    // Loads `url` in the page as a navigation already decided: its decision is
    // answered "use" here, without a navigation event.
    void loadDecided(const std::string& url);
    // Forgets a navigation decided ahead and a refused load's second attempt
    // not yet started: the caller starts or stops a load of its own.
    void forgetDecided();

    // The page's size in points; the window is `scale` pixels per point and
    // the engine's zoom `scale`. A zero size keeps a one-pixel window. A side
    // longer than kMaxWindowPixels gets that many: larger windows the engine
    // and GDK's off-screen window do not draw at all (at cairo's limit of
    // 32767 nothing is drawn, and cairo objects leak on its error paths). The
    // document is still laid out and measured whole; only the drawing ends
    // where the window does.
    void resize(CGSize points, double scale);
    static constexpr int kMaxWindowPixels = 16384;
    // The page as drawn now: width x height pixels of the window; nil when the
    // size is empty.
    std::shared_ptr<CGImage> draw() const;

    // Mouse button 1 at a point of the page (points), and key presses.
    void mouse(bool press, CGPoint point);
    void typeText(const std::string& text);
    void pressBackspace();
    // Scrolls the page by a distance in points.
    void scrollBy(CGPoint distance);

    // Runs a script and answers its completion value the way the platform
    // gives it ("" for undefined, null and errors), waiting for the engine up
    // to `seconds`. Until the page's engine process has shown that it runs (it
    // answered a script or committed a load), the wait also covers that
    // process's start, up to kProcessStartSeconds however short `seconds` is:
    // the limit is the script's, not the start's, which takes seconds on a
    // loaded machine.
    std::string evaluate(const std::string& script, double seconds);
    static constexpr double kProcessStartSeconds = 60;
    // Runs a script without waiting for it.
    void run(const std::string& script);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};
