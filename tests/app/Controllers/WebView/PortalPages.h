// Working the demo portal's pages in a web visit's screen as a user would:
// the page's address and readiness read through its JavaScript, the close
// button, the baggage shop and its payment form. The engine and the portal
// answer in real time, so the waits run the test app's main run loop with only
// a guard against a hang; the screen's slide runs on the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Controllers/WebView/ORBWebViewController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITestApp.h"
#include "UIKitWebView/UIWebView.h"

namespace portal_pages {

inline std::string textOf(const std::shared_ptr<NSString>& value) { return value ? value->text() : "(nil)"; }
inline bool holds(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The value of a cookie in a "Cookie" header; nullopt when it is not there.
inline std::optional<std::string> cookieValue(const std::string& header, const std::string& name) {
    std::istringstream pairs(header);
    for (std::string pair; std::getline(pairs, pair, ';');) {
        pair.erase(0, pair.find_first_not_of(' '));
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    }
    return std::nullopt;
}

// The stored purchase button whose start address holds the text; nil when the store has none.
inline std::shared_ptr<PurchaseAncillaryButtonMO> storedPurchaseButton(const std::string& startPart) {
    auto all = PurchaseAncillaryButtonMO::CDK_findAllInContext(CDK_defaultContext());
    for (std::size_t i = 0; all && i < all->count(); ++i) {
        auto button = as<PurchaseAncillaryButtonMO>(all->objectAtIndex(i));
        if (button && holds(textOf(button->startUrl()), startPart)) return button;
    }
    return nullptr;
}

class PortalPages {
public:
    // The visit's screen as it is now (nil before and after the visit).
    using Screen = std::function<std::shared_ptr<ORBWebViewController>()>;

    // `seconds`: how long a wait for the engine may take. `slide`: the virtual time of the screen's push and pop.
    PortalPages(UITestApp& app, Screen screen, double seconds, double slide)
        : app_(app), screen_(std::move(screen)), seconds_(seconds), slide_(slide) {}

    // The script's result in the screen's page; "(no web view)" without one.
    std::string js(const std::string& script) const {
        auto shown = screen_();
        auto web = shown ? shown->webView() : nullptr;
        if (!web) return "(no web view)";
        return textOf(web->stringByEvaluatingJavaScriptFromString(NSStr(script)));
    }
    std::string pageURL() const { return js("location.href"); }
    // Waits until the page's address holds the text and its load has ended.
    bool waitForPage(const std::string& part) const {
        return app_.waitFor(
            [&] {
                auto shown = screen_();
                return shown && shown->webView() && !shown->webView()->isLoading() && holds(pageURL(), part) &&
                       js("document.readyState") == "complete";
            },
            seconds_);
    }
    // Waits for the start page's first finish, then lets the slide run.
    bool waitForStartPage() const {
        const bool loaded = app_.waitFor(
            [&] {
                auto shown = screen_();
                return shown && shown->startPageIsLoaded();
            },
            seconds_);
        app_.advance(slide_);
        return loaded;
    }
    // The close button on the screen's bar, once the loader's fade after the last page has run.
    void tapClose() const {
        app_.advance(slide_);
        auto shown = screen_();
        ASSERT_TRUE(shown) << "no web view screen to close";
        auto item = shown->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(item && item->customView());
        app_.tap(item->customView());
        app_.advance(slide_);
    }
    // Fills the baggage shop's first traveller with one bag and goes on to payment.
    void chooseOneBag() const {
        ASSERT_TRUE(waitForPage("extras/baggage")) << pageURL();
        js("var s = document.querySelector('select[name^=\"bags-\"]'); s.value = '1'; s.form.submit(); 'ok'");
        ASSERT_TRUE(waitForPage("extras/payment")) << pageURL();
    }
    // Posts the payment form with the card number and a valid holder, expiry and code.
    void pay(const std::string& cardNumber) const {
        js("var f = document.querySelector('form[action=\"/extras/pay\"]');"
           "f.cardHolder.value = 'Ada Lovelace'; f.cardNumber.value = '" +
           cardNumber + "'; f.expiry.value = '12/39'; f.cvc.value = '123'; f.submit(); 'ok'");
    }

private:
    UITestApp& app_;
    Screen screen_;
    double seconds_;
    double slide_;
};

}  // namespace portal_pages
