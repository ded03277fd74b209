#include "UIKitWebView/UIWebView.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSData.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "QuartzCore/CALayer.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"
#include "UIKitWebView/UIWebViewDelegate.h"
#include "UIWebViewCookies.h"
#include "UIWebViewEngine.h"
#include "UIWebViewErrors.h"
#include "UIWebViewFrameScript.h"

namespace {

// How long a script may take before it answers "".
constexpr double kScriptSeconds = 10;
// Form bodies kept for decisions still to come.
constexpr std::size_t kKeptForms = 8;
// A touch that moves farther than this (points) is a drag, not a tap.
constexpr CGFloat kTapSlop = 10;

std::string text(const std::shared_ptr<NSString>& string) { return string ? string->text() : std::string(); }

std::string absoluteString(const std::shared_ptr<NSURL>& url) {
    if (!url) return {};
    return text(url->absoluteString());
}

// Whether a URL belongs to another app (the phone, messages, mail, the store): the engine shows
// none of these schemes, so an allowed navigation to one is handed to UIApplication instead.
bool isForAnotherApp(const std::string& url) {
    static constexpr std::string_view kSchemes[] = {"tel", "sms", "mailto", "itms-apps", "itms-services"};
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string_view scheme(url.data(), colon);
    for (std::string_view known : kSchemes) {
        if (known.size() == scheme.size() && std::equal(known.begin(), known.end(), scheme.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    }
    return false;
}

}  // namespace

// The engine's page and what the web view keeps about its loads. Web events
// (decisions, load reports, frame-script messages) wait in `events` and reach
// the delegate from a block on the main run loop, in their order: never inside
// the engine's signal handlers, and never inside a script evaluation, which
// pumps only the engine.
struct UIWebView::Core {
    std::weak_ptr<UIWebView> owner;
    std::unique_ptr<UIWebViewEnginePage> page;
    std::deque<std::function<void(UIWebView&)>> events;
    bool flushQueued = false;
    // Form bodies the frame script reported, waiting for their navigation's decision.
    struct Form {
        std::string url;
        std::string body;
        std::string contentType;
    };
    std::deque<Form> forms;
    // The request given to loadRequest, for the decision on its first navigation.
    std::shared_ptr<NSURLRequest> requested;
    // A load asked for and not yet handed to the engine (the cookies go first).
    bool starting = false;
    // A load was handed to the engine and its first navigation not yet decided.
    bool awaitingDecision = false;
    // Counts load calls, so that a superseded load's cookie step starts nothing.
    unsigned long generation = 0;
    // The page's load is running (between the engine's start and its finish or failure).
    bool pageLoading = false;
    // Frames whose load the delegate heard start and not yet finish.
    int openFrames = 0;
    // An editable element of the page has the focus.
    bool editing = false;
    // The touch in progress.
    bool touching = false;
    bool dragging = false;
    CGPoint touchStart{};
    CGPoint touchLast{};

    // Queues a web event for the delegate.
    void post(std::function<void(UIWebView&)> event) {
        events.push_back(std::move(event));
        if (flushQueued) return;
        flushQueued = true;
        std::weak_ptr<UIWebView> weakOwner = owner;
        NSRunLoop::mainRunLoop()->performBlock({NSRunLoopCommonModes}, [weakOwner] {
            if (auto view = weakOwner.lock()) view->core_->flush(*view);
        });
    }

    void flush(UIWebView& view) {
        flushQueued = false;
        // Kept alive through the delegate's calls, which may drop the last reference.
        const auto keep = std::static_pointer_cast<UIWebView>(view.shared_from_this());
        while (!events.empty()) {
            auto event = std::move(events.front());
            events.pop_front();
            event(view);
        }
    }
};

namespace {

UIWebViewNavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return UIWebViewNavigationTypeLinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return UIWebViewNavigationTypeFormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return UIWebViewNavigationTypeBackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return UIWebViewNavigationTypeReload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return UIWebViewNavigationTypeFormResubmitted;
        case WEBKIT_NAVIGATION_TYPE_OTHER:
            return UIWebViewNavigationTypeOther;
    }
    return UIWebViewNavigationTypeOther;
}

}  // namespace

// A navigation waiting for the delegate's answer. One that is never answered
// (its web view went first) is refused, so that the engine does not wait for it.
struct PendingDecision {
    // nullptr: a navigation with no decision to answer.
    explicit PendingDecision(WebKitPolicyDecision* decision)
        : decision(decision ? WEBKIT_POLICY_DECISION(g_object_ref(decision)) : nullptr) {}
    ~PendingDecision() {
        if (!decision) return;
        webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    }
    PendingDecision(const PendingDecision&) = delete;
    PendingDecision& operator=(const PendingDecision&) = delete;

    // Answers the engine once, through the page (which may hold a use back for a while).
    void answer(bool use, UIWebViewEnginePage* page) {
        if (!decision) return;
        if (page) {
            page->decide(decision, use);
        } else if (use) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        g_object_unref(decision);
        decision = nullptr;
    }

    WebKitPolicyDecision* decision;
};

// The handlers of the web events, run from the flush on the main run loop.
struct UIWebViewEvents {
    using Core = UIWebView::Core;

    // The page's load fails with the interrupted frame load, as the platform fails a navigation
    // it does not carry out in the page.
    static void failInterrupted(UIWebView& view, const std::string& url) {
        GError* interrupted = g_error_new_literal(
            WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, "Frame load interrupted");
        auto error = UIWebViewErrors::errorForEngineFailure(interrupted, url);
        g_error_free(interrupted);
        if (auto delegate = view.delegate()) delegate->webViewDidFailLoadWithError(view, error);
    }

    static void decide(UIWebView& view, PendingDecision& pending, const UIWebViewNavigation& navigation) {
        Core& core = *view.core_;
        const std::string& url = navigation.url;
        const char* method = navigation.method.empty() ? nullptr : navigation.method.c_str();
        auto type = navigationTypeOf(static_cast<WebKitNavigationType>(navigation.type));
        // A page's new window (a target="_blank" link, window.open) is a link loaded in the page
        // itself, as the phone's web view does. A form posted into one keeps its type and opens
        // nothing: its body cannot be sent again in the page.
        const bool inPlace = navigation.newWindow && (!method || std::string_view(method) == "GET");
        if (inPlace) type = UIWebViewNavigationTypeLinkClicked;

        std::shared_ptr<NSURLRequest> request;
        if (core.requested && absoluteString(core.requested->URL()) == url) {
            request = core.requested;  // the caller's own request, with its headers and body
        } else {
            auto made = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
            if (method) made->setHTTPMethod(method);
            if (method && std::string(method) == "POST") {
                // The form body the frame script reported for this target (the oldest first).
                for (auto it = core.forms.begin(); it != core.forms.end(); ++it) {
                    if (it->url != url) continue;
                    made->setHTTPBody(NSData::dataWithString(it->body));
                    made->setValueForHTTPHeaderField(NSString::stringWithText(it->contentType), "Content-Type");
                    core.forms.erase(it);
                    break;
                }
            }
            request = made;
        }
        // The first decision after a load call is the page's own navigation.
        const bool ownLoad = core.awaitingDecision;
        core.awaitingDecision = false;
        core.requested = nullptr;
        bool allowed = true;
        if (auto delegate = view.delegate()) allowed = delegate->webViewShouldStartLoadWithRequest(view, request, type);
        // A load the app started or the user did is the page's; a frame's own loads are of type Other.
        const bool pagesNavigation = ownLoad || type != UIWebViewNavigationTypeOther;
        if (allowed && isForAnotherApp(url)) {
            // Handed to the app that opens it; the engine would fail it as a URL it cannot show.
            pending.answer(false, core.page.get());
            if (auto application = UIApplication::sharedApplication()) (void)application->openURL(request->URL());
            if (pagesNavigation) failInterrupted(view, url);
            return;
        }
        // No window opens: the engine hears "ignore" for one, and an allowed link loads in the page.
        pending.answer(allowed && !navigation.newWindow, core.page.get());
        if (allowed && inPlace && core.page) core.page->loadDecided(url);
        if (allowed) {
            // Only the page's own navigations replace the request the view reports; a frame's keep it.
            const bool loads = !navigation.newWindow || inPlace;
            if (loads && (!core.pageLoading || type != UIWebViewNavigationTypeOther)) view.request_ = request;
        } else if (pagesNavigation) {
            // The engine drops a refused navigation silently; the platform fails the page's
            // load with the interrupted frame load, for a load the app started or the user did.
            failInterrupted(view, url);
        }
    }

    static void started(UIWebView& view) {
        Core& core = *view.core_;
        core.pageLoading = true;
        core.openFrames = 0;
        if (auto delegate = view.delegate()) delegate->webViewDidStartLoad(view);
    }

    static void finished(UIWebView& view) {
        Core& core = *view.core_;
        if (!core.pageLoading) return;  // a failed load's end
        core.pageLoading = false;
        core.openFrames = 0;
        if (auto delegate = view.delegate()) delegate->webViewDidFinishLoad(view);
    }

    static void failed(UIWebView& view, const std::shared_ptr<NSError>& error) {
        Core& core = *view.core_;
        core.pageLoading = false;
        core.openFrames = 0;
        if (auto delegate = view.delegate()) delegate->webViewDidFailLoadWithError(view, error);
    }

    static void message(UIWebView& view, const UIWebViewFrameScript::Message& message) {
        Core& core = *view.core_;
        using Kind = UIWebViewFrameScript::Message::Kind;
        switch (message.kind) {
            case Kind::FrameStart:
                if (message.topFrame || !core.pageLoading) return;
                ++core.openFrames;
                if (auto delegate = view.delegate()) delegate->webViewDidStartLoad(view);
                return;
            case Kind::FrameLoad:
                if (message.topFrame || core.openFrames == 0) return;
                --core.openFrames;
                if (auto delegate = view.delegate()) delegate->webViewDidFinishLoad(view);
                return;
            case Kind::FormSubmission:
                return;  // taken when it arrives (below), ahead of the decision
            case Kind::Focus:
                core.editing = message.editable;
                if (message.editable) {
                    (void)view.becomeFirstResponder();
                } else if (view.isFirstResponder()) {
                    (void)view.resignFirstResponder();
                }
                return;
            case Kind::Unknown:
                return;
        }
    }
};

UIWebView::UIWebView() = default;

UIWebView::~UIWebView() {
    // The page goes first: its signals hold the core.
    if (core_) core_->page.reset();
}

void UIWebView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setUpPage();
}

void UIWebView::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    setUpPage();
    if (auto scales = UINibDecodeBool(coder, "scalesPageToFit")) scalesPageToFit_ = *scales;
}

void UIWebView::setUpPage() {
    core_ = std::make_shared<Core>();
    core_->owner = std::static_pointer_cast<UIWebView>(selfView());
    scrollView_ = UIView::make<UIScrollView>(bounds());
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The page takes the touches itself; the scroll view says whether a drag may scroll it.
    scrollView_->setUserInteractionEnabled(false);
    addSubview(scrollView_);
    // The engine's drawing at its own size from the top left: the same as
    // filling the bounds, except for a view larger than the engine's window,
    // whose drawing then keeps its scale (UIWebViewEngine.h).
    layer()->setContentsGravity(kCAGravityTopLeft);

    UIWebViewEngine* engine = UIWebViewEngine::shared();
    if (!engine) return;
    // The page's events hold the core weakly: the view may go while the engine still reports.
    std::weak_ptr<Core> weakCore = core_;
    UIWebViewPageEvents events;
    events.navigation = [weakCore](WebKitPolicyDecision* decision, const UIWebViewNavigation& navigation) {
        auto core = weakCore.lock();
        if (!core) return;
        auto pending = std::make_shared<PendingDecision>(decision);
        core->post([pending, navigation](UIWebView& view) { UIWebViewEvents::decide(view, *pending, navigation); });
    };
    events.started = [weakCore] {
        if (auto core = weakCore.lock()) core->post([](UIWebView& view) { UIWebViewEvents::started(view); });
    };
    events.finished = [weakCore] {
        if (auto core = weakCore.lock()) core->post([](UIWebView& view) { UIWebViewEvents::finished(view); });
    };
    events.failed = [weakCore](const std::string& failingURL, const GError* error) {
        auto core = weakCore.lock();
        if (!core) return;
        auto mapped = UIWebViewErrors::errorForEngineFailure(error, failingURL);
        core->post([mapped](UIWebView& view) { UIWebViewEvents::failed(view, mapped); });
    };
    events.message = [weakCore](JSCValue* value) {
        auto core = weakCore.lock();
        if (!core) return;
        auto message = UIWebViewFrameScript::read(value);
        if (message.kind == UIWebViewFrameScript::Message::Kind::FormSubmission) {
            // Kept at once: the engine asks about the form's navigation right after.
            if (message.method == "POST") core->forms.push_back({message.url, message.body, message.contentType});
            // A submission a page handler cancelled never gets its decision: keep only the latest few.
            while (core->forms.size() > kKeptForms) core->forms.pop_front();
            return;
        }
        core->post([message](UIWebView& view) { UIWebViewEvents::message(view, message); });
    };
    events.damaged = [weakCore] {
        auto core = weakCore.lock();
        if (!core) return;
        if (auto view = core->owner.lock()) view->setNeedsDisplay();
    };
    core_->page = std::make_unique<UIWebViewEnginePage>(*engine, std::move(events));
    core_->page->resize(bounds().size, contentScaleFactor());
}

// Loading.

void UIWebView::startLoad(std::function<void()> load, const std::string& url) {
    UIKitCheckMainThread("UIWebView load");
    Core& core = *core_;
    const unsigned long generation = ++core.generation;
    if (!core.page) {
        // No engine: the load fails as a connection would, on the main run loop.
        // Loading until the delegate heard it, as a load that fails on the network.
        auto error = UIWebViewErrors::engineUnavailableError(url);
        core.starting = true;
        core.post([error, generation](UIWebView& view) {
            if (view.core_->generation == generation) view.core_->starting = false;
            UIWebViewEvents::failed(view, error);
        });
        return;
    }
    core.starting = true;
    std::weak_ptr<Core> weakCore = core_;
    UIWebViewEngine::shared()->cookies().prepareLoad(url, [weakCore, generation, load = std::move(load)] {
        auto core = weakCore.lock();
        if (!core || core->generation != generation) return;  // gone, or a newer load took over
        core->starting = false;
        core->awaitingDecision = true;
        if (core->page) core->page->forgetDecided();
        load();
    });
}

void UIWebView::loadRequest(const std::shared_ptr<NSURLRequest>& request) {
    if (!request || !request->URL()) return;
    const std::string url = absoluteString(request->URL());
    core_->requested = request;
    if (!core_->page) request_ = request;
    WebKitWebView* page = core_->page ? core_->page->view() : nullptr;
    startLoad(
        [page, request, url] {
            WebKitURIRequest* engineRequest = webkit_uri_request_new(url.c_str());
            if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
                for (const auto& [name, value] : request->headerFields()) {
                    soup_message_headers_replace(headers, name.c_str(), value.c_str());
                }
            }
            webkit_web_view_load_request(page, engineRequest);
            g_object_unref(engineRequest);
        },
        url);
}

void UIWebView::loadHTMLString(const std::shared_ptr<NSString>& string, const std::shared_ptr<NSURL>& baseURL) {
    if (!string) return;
    const std::string base = baseURL ? absoluteString(baseURL) : std::string("about:blank");
    core_->requested = nullptr;
    WebKitWebView* page = core_->page ? core_->page->view() : nullptr;
    std::string html = string->text();
    startLoad([page, html = std::move(html),
               base] { webkit_web_view_load_html(page, html.c_str(), base == "about:blank" ? nullptr : base.c_str()); },
              base);
}

void UIWebView::loadData(const std::shared_ptr<NSData>& data, const std::shared_ptr<NSString>& MIMEType,
                         const std::shared_ptr<NSString>& textEncodingName, const std::shared_ptr<NSURL>& baseURL) {
    if (!data) return;
    const std::string base = baseURL ? absoluteString(baseURL) : std::string("about:blank");
    core_->requested = nullptr;
    WebKitWebView* page = core_->page ? core_->page->view() : nullptr;
    GBytes* bytes = g_bytes_new(data->bytes(), data->length());
    const std::string mime = MIMEType ? MIMEType->text() : std::string("text/html");
    const std::string encoding = textEncodingName ? textEncodingName->text() : std::string("UTF-8");
    auto shared = std::shared_ptr<GBytes>(bytes, g_bytes_unref);
    startLoad(
        [page, shared, mime, encoding, base] {
            webkit_web_view_load_bytes(page, shared.get(), mime.c_str(), encoding.c_str(),
                                       base == "about:blank" ? nullptr : base.c_str());
        },
        base);
}

void UIWebView::stopLoading() {
    UIKitCheckMainThread("UIWebView stopLoading");
    Core& core = *core_;
    if (core.starting) {
        // Stopped before the engine had it: nothing will start.
        ++core.generation;
        core.starting = false;
    }
    if (core.page) {
        core.page->forgetDecided();
        webkit_web_view_stop_loading(core.page->view());
    }
}

void UIWebView::reload() {
    if (core_->page) webkit_web_view_reload(core_->page->view());
}

void UIWebView::goBack() {
    if (core_->page) webkit_web_view_go_back(core_->page->view());
}

void UIWebView::goForward() {
    if (core_->page) webkit_web_view_go_forward(core_->page->view());
}

bool UIWebView::canGoBack() const { return core_->page && webkit_web_view_can_go_back(core_->page->view()); }

bool UIWebView::canGoForward() const { return core_->page && webkit_web_view_can_go_forward(core_->page->view()); }

bool UIWebView::isLoading() const {
    const Core& core = *core_;
    // The engine's state, and the view's until the delegate heard the end.
    return core.starting || core.pageLoading || (core.page && webkit_web_view_is_loading(core.page->view()));
}

// Scripts.

std::shared_ptr<NSString> UIWebView::stringByEvaluatingJavaScriptFromString(const std::shared_ptr<NSString>& script) {
    UIKitCheckMainThread("UIWebView stringByEvaluatingJavaScriptFromString");
    if (!script || !core_->page) return NSString::string();
    // Kept alive through the wait, in which the engine may report anything.
    const auto keep = std::static_pointer_cast<UIWebView>(selfView());
    return NSString::stringWithText(core_->page->evaluate(script->text(), kScriptSeconds));
}

// Size and drawing.

CGSize UIWebView::sizeThatFits(CGSize /*size*/) {
    const CGSize current = bounds().size;
    if (!core_->page) return current;
    const std::string answer = core_->page->evaluate(
        "(function () { var r = document.documentElement ? document.documentElement.getBoundingClientRect() : null;"
        " return r ? Math.ceil(Math.max(r.width, document.documentElement.scrollWidth)) + ' ' + Math.ceil(r.height) :"
        " ''; })()",
        kScriptSeconds);
    double width = 0;
    double height = 0;
    if (std::sscanf(answer.c_str(), "%lf %lf", &width, &height) != 2) return current;
    return {std::max(width, current.width), height};
}

void UIWebView::layoutSubviews() {
    UIView::layoutSubviews();
    if (core_->page) core_->page->resize(bounds().size, contentScaleFactor());
}

bool UIWebView::displayLayer(CALayer& layer) {
    if (&layer != this->layer().get()) return false;
    if (!core_->page || CGRectIsEmpty(bounds())) {
        layer.setContents(nullptr);
        return true;
    }
    core_->page->resize(bounds().size, contentScaleFactor());
    layer.setContents(core_->page->draw());
    return true;
}

// Touches.

void UIWebView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    if (touches.empty()) return;
    Core& core = *core_;
    core.touching = true;
    core.dragging = false;
    core.touchStart = core.touchLast = touches.front()->locationInView(this);
}

void UIWebView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    Core& core = *core_;
    if (touches.empty() || !core.touching) return;
    const CGPoint point = touches.front()->locationInView(this);
    if (!core.dragging && std::hypot(point.x - core.touchStart.x, point.y - core.touchStart.y) > kTapSlop) {
        core.dragging = true;
    }
    if (core.dragging && scrollView_->isScrollEnabled() && core.page) {
        // The content follows the finger: a finger moving up scrolls the page down.
        core.page->scrollBy({core.touchLast.x - point.x, core.touchLast.y - point.y});
    }
    if (core.dragging) core.touchLast = point;
}

void UIWebView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    Core& core = *core_;
    if (!core.touching) return;
    touchesMoved(touches, event);
    core.touching = false;
    if (core.dragging || !core.page) return;
    core.page->mouse(true, core.touchStart);
    core.page->mouse(false, core.touchStart);
}

void UIWebView::touchesCancelled(const UITouchSet& /*touches*/, const std::shared_ptr<UIEvent>& /*event*/) {
    core_->touching = false;
}

// Typing.

bool UIWebView::canBecomeFirstResponder() const { return core_->editing; }

bool UIWebView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    if (!UIView::becomeFirstResponder()) return false;
    UIKeyboardAttach(selfView());
    return true;
}

bool UIWebView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!UIView::resignFirstResponder()) return false;
    UIKeyboardDetach(selfView());
    // Focus leaves the page's element too when the app takes the keyboard away.
    if (core_->editing && core_->page) {
        core_->editing = false;
        core_->page->run("if (document.activeElement) document.activeElement.blur();");
    }
    return true;
}

bool UIWebView::hasText() const { return core_->editing; }

void UIWebView::insertText(const std::shared_ptr<NSString>& text) {
    if (text && core_->page && core_->editing) core_->page->typeText(text->text());
}

void UIWebView::deleteBackward() {
    if (core_->page && core_->editing) core_->page->pressBackspace();
}
