#include "UIWebViewCookies.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"

namespace {

using CookieKey = std::tuple<std::string, std::string, std::string>;  // name, domain, path

CookieKey keyOf(const NSHTTPCookie& cookie) {
    return {cookie.name()->text(), cookie.domain()->text(), cookie.path()->text()};
}

// The same cookie with the same contents. The engine keeps expiry dates to the second.
bool sameContents(const NSHTTPCookie& a, const NSHTTPCookie& b) {
    if (a.value()->text() != b.value()->text() || a.isSecure() != b.isSecure() || a.isHTTPOnly() != b.isHTTPOnly())
        return false;
    if (!a.expiresDate() || !b.expiresDate()) return !a.expiresDate() && !b.expiresDate();
    return std::fabs(a.expiresDate()->timeIntervalSince1970() - b.expiresDate()->timeIntervalSince1970()) < 1.0;
}

std::shared_ptr<NSHTTPCookie> cookieFromEngine(SoupCookie* soup) {
    auto properties = NSMutableDictionary::dictionary();
    properties->setObjectForKey(NSStr(soup_cookie_get_name(soup)), NSHTTPCookieName);
    properties->setObjectForKey(NSStr(soup_cookie_get_value(soup)), NSHTTPCookieValue);
    properties->setObjectForKey(NSStr(soup_cookie_get_domain(soup)), NSHTTPCookieDomain);
    const char* path = soup_cookie_get_path(soup);
    properties->setObjectForKey(NSStr(path && *path ? path : "/"), NSHTTPCookiePath);
    if (GDateTime* expires = soup_cookie_get_expires(soup))
        properties->setObjectForKey(NSDate::dateWithTimeIntervalSince1970(double(g_date_time_to_unix(expires))),
                                    NSHTTPCookieExpires);
    if (soup_cookie_get_secure(soup)) properties->setObjectForKey(NSStr("TRUE"), NSHTTPCookieSecure);
    if (soup_cookie_get_http_only(soup)) properties->setObjectForKey(NSStr("TRUE"), NSHTTPCookieHTTPOnly);
    return NSHTTPCookie::cookieWithProperties(properties);
}

SoupCookie* engineCookie(const NSHTTPCookie& cookie) {
    SoupCookie* soup = soup_cookie_new(cookie.name()->text().c_str(), cookie.value()->text().c_str(),
                                       cookie.domain()->text().c_str(), cookie.path()->text().c_str(), -1);
    if (auto expires = cookie.expiresDate()) {
        GDateTime* date =
            g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(expires->timeIntervalSince1970())));
        soup_cookie_set_expires(soup, date);
        g_date_time_unref(date);
    }
    soup_cookie_set_secure(soup, cookie.isSecure());
    soup_cookie_set_http_only(soup, cookie.isHTTPOnly());
    // The store has no same-site rule: its cookies go with every request they match, cross-site form posts too.
    soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_NONE);
    return soup;
}

}  // namespace

// The bridge's work runs one step at a time on the GTK main context, in the order it was asked for:
// the engine's cookie calls are asynchronous, and a copy back that overtook a load's preparation could
// undo what the preparation just made true.
struct UIWebViewCookieBridge::State : std::enable_shared_from_this<UIWebViewCookieBridge::State> {
    using Step = std::function<void(std::function<void()> done)>;

    WebKitCookieManager* manager = nullptr;
    GCancellable* cancellable = nullptr;
    gulong changedHandler = 0;
    bool alive = true;
    // The engine's cookies as last seen, so that a copy back tells what the engine changed from what
    // the app changed in the shared store since.
    std::map<CookieKey, std::shared_ptr<NSHTTPCookie>> seen;
    std::deque<Step> steps;
    bool running = false;
    bool copyBackQueued = false;

    void enqueue(Step step) {
        steps.push_back(std::move(step));
        if (!running) runNext();
    }

    void runNext() {
        if (!alive || steps.empty()) {
            running = false;
            return;
        }
        running = true;
        Step step = std::move(steps.front());
        steps.pop_front();
        step([self = shared_from_this()] { self->runNext(); });
    }

    using Pending = std::pair<std::shared_ptr<State>, std::function<void()>>;

    // Copies what the engine changed since it was last seen into the shared store.
    void copyBack(std::function<void()> done) {
        auto self = shared_from_this();
        webkit_cookie_manager_get_all_cookies(
            manager, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> owned(static_cast<Pending*>(data));
                State& state = *owned->first;
                GError* error = nullptr;
                GList* list =
                    webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
                if (state.alive) {
                    // An engine that did not answer (its network process gone) is not an engine without
                    // cookies: nothing is deleted from the store for it.
                    if (!error) state.applyEngineCookies(list);
                    owned->second();
                }
                if (error) g_error_free(error);
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            },
            new Pending(self, std::move(done)));
    }

    void applyEngineCookies(GList* list) {
        auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
        std::map<CookieKey, std::shared_ptr<NSHTTPCookie>> now;
        for (GList* item = list; item; item = item->next) {
            auto cookie = cookieFromEngine(static_cast<SoupCookie*>(item->data));
            if (!cookie) continue;
            CookieKey key = keyOf(*cookie);
            auto before = seen.find(key);
            if (before == seen.end() || !sameContents(*before->second, *cookie)) store->setCookie(cookie);
            now.emplace(std::move(key), std::move(cookie));
        }
        // A cookie the engine dropped (a page expired it) leaves the store too.
        for (const auto& [key, cookie] : seen)
            if (!now.count(key)) store->deleteCookie(cookie);
        seen = std::move(now);
    }

    // Makes the engine's cookies for `url` those of the shared store: adds or updates the store's and
    // removes those the app deleted from the store.
    void pushForURL(const std::string& url, std::function<void()> done) {
        auto nsurl = NSURL::URLWithString(url);
        if (!nsurl) {
            done();
            return;
        }
        auto wanted = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(nsurl);
        std::vector<std::pair<bool, std::shared_ptr<NSHTTPCookie>>> changes;  // (add, cookie)
        std::set<CookieKey> inStore;
        for (std::size_t i = 0; i < wanted->count(); ++i) {
            auto cookie = as<NSHTTPCookie>(wanted->objectAtIndex(i));
            CookieKey key = keyOf(*cookie);
            auto engine = seen.find(key);
            if (engine == seen.end() || !sameContents(*engine->second, *cookie)) changes.emplace_back(true, cookie);
            inStore.insert(key);
        }
        for (const auto& [key, cookie] : seen)
            if (cookie->matchesURL(*nsurl) && !inStore.count(key)) changes.emplace_back(false, cookie);
        if (changes.empty()) {
            done();
            return;
        }
        auto batch = std::make_shared<Batch>(Batch{shared_from_this(), changes.size(), std::move(done)});
        for (auto& [add, cookie] : changes) {
            SoupCookie* soup = engineCookie(*cookie);
            auto* pending = new Change{batch, cookie, add};
            if (add)
                webkit_cookie_manager_add_cookie(manager, soup, cancellable, changeFinished, pending);
            else
                webkit_cookie_manager_delete_cookie(manager, soup, cancellable, changeFinished, pending);
            soup_cookie_free(soup);
        }
    }

    struct Batch {
        std::shared_ptr<State> state;
        std::size_t remaining;
        std::function<void()> done;
    };
    struct Change {
        std::shared_ptr<Batch> batch;
        std::shared_ptr<NSHTTPCookie> cookie;
        bool add;
    };

    // What the engine holds is only taken as seen once it has taken it: a cookie it refuses stays
    // the store's alone and is not deleted from the store by the next copy back. A refused cookie
    // does not hold the load back.
    static void changeFinished(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Change> change(static_cast<Change*>(data));
        auto* engine = WEBKIT_COOKIE_MANAGER(source);
        bool ok = change->add ? webkit_cookie_manager_add_cookie_finish(engine, result, nullptr)
                              : webkit_cookie_manager_delete_cookie_finish(engine, result, nullptr);
        Batch& batch = *change->batch;
        State& state = *batch.state;
        if (!state.alive) return;
        if (ok) {
            if (change->add)
                state.seen[keyOf(*change->cookie)] = change->cookie;
            else
                state.seen.erase(keyOf(*change->cookie));
        }
        if (--batch.remaining == 0) batch.done();
    }
};

UIWebViewCookieBridge::UIWebViewCookieBridge(WebKitCookieManager* manager) : state_(std::make_shared<State>()) {
    state_->manager = WEBKIT_COOKIE_MANAGER(g_object_ref(manager));
    state_->cancellable = g_cancellable_new();
    state_->changedHandler = g_signal_connect(manager, "changed", G_CALLBACK(+[](WebKitCookieManager*, gpointer data) {
                                                  State& state = *static_cast<State*>(data);
                                                  // One copy back waiting is enough: it reads everything the engine
                                                  // holds when it runs.
                                                  if (state.copyBackQueued) return;
                                                  state.copyBackQueued = true;
                                                  state.enqueue([&state](std::function<void()> done) {
                                                      state.copyBackQueued = false;
                                                      state.copyBack(std::move(done));
                                                  });
                                              }),
                                              state_.get());
}

UIWebViewCookieBridge::~UIWebViewCookieBridge() {
    state_->alive = false;
    g_signal_handler_disconnect(state_->manager, state_->changedHandler);
    g_cancellable_cancel(state_->cancellable);
    state_->steps.clear();
    g_object_unref(state_->cancellable);
    g_object_unref(state_->manager);
    state_->cancellable = nullptr;
}

void UIWebViewCookieBridge::prepareLoad(const std::string& url, std::function<void()> ready) {
    // The engine's own changes first (a page's cookies may not have been copied back yet), then the store's.
    state_->enqueue([state = state_.get(), url, ready = std::move(ready)](std::function<void()> done) mutable {
        state->copyBack([state, url, ready = std::move(ready), done = std::move(done)]() mutable {
            state->pushForURL(url, [ready = std::move(ready), done = std::move(done)] {
                ready();
                done();
            });
        });
    });
}
