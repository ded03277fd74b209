// The fixture of the web flows' display-free tests: the loader tests'
// application, whose delegate provides the loader's window, with the side-menu container at the
// window's root (a plain root screen), launched by the driver on the manual
// clock, an in-memory store, and a recording stand-in for the web view screen
// that the tests drive with the page events the real screen reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Controllers/SMMenuController.h"
#include "Controllers/WebView/ORBWebPageLifeCycleListener.h"
#include "Controllers/WebView/ORBWebViewControllerDelegate.h"
#include "Controllers/WebView/ORBWebViewScreen.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "Managers/ORBLogManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Misc/Loader.h"
#include "Misc/WayminderAppClasses.h"
#include "Modals/ORBModalController.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "app/Misc/LoaderTestApp.h"

namespace web_flow_tests {

inline std::string text(const std::shared_ptr<NSString>& value) { return value ? value->text() : "(nil)"; }
inline std::shared_ptr<NSURL> url(const std::string& address) { return NSURL::URLWithString(NSStr(address)); }

// A request for the address, with a form body when one is given.
inline std::shared_ptr<NSURLRequest> request(const std::string& address, const char* body = nullptr,
                                             const char* contentType = "application/x-www-form-urlencoded") {
    auto made = NSMutableURLRequest::requestWithURL(url(address));
    if (body) {
        made->setHTTPMethod("POST");
        made->setHTTPBody(NSData::dataWithString(body));
        made->setValueForHTTPHeaderField(NSStr(contentType), "Content-Type");
    }
    return made;
}

// The displayed dialogs, oldest first.
inline std::vector<std::shared_ptr<ORBModalController>> shownDialogs() {
    std::vector<std::shared_ptr<ORBModalController>> shown;
    auto references = ORBModalController::references();
    for (std::size_t i = 0; references && i < references->count(); ++i)
        if (auto modal = as<ORBModalController>(references->objectAtIndex(i))) shown.push_back(modal);
    return shown;
}

// The " | "-separated fields of a failure's log line.
inline std::vector<std::string> logFields(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3)
        parts.push_back(line.substr(start, bar - start));
    parts.push_back(line.substr(start));
    return parts;
}

inline void registerWebFlowTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        loader_test_app::registerDelegates();
    });
}

// The web view screen as the flows see it, recording what they ask of it. The
// tests play the page's part through the listener it was given.
class RecordingWebScreen : public UIViewController, public ORBWebViewScreen {
public:
    std::string className() const override { return "RecordingWebScreen"; }

    // As the real screen: the listener hears of the start page first.
    void openURL(const std::shared_ptr<NSURL>& address) override {
        if (!address) return;
        if (auto listener = listener_.lock()) listener->webViewControllerWillOpenStartPage(*this, address);
        opened.push_back(text(address->absoluteString()));
    }
    void setPageLifeCycleListener(const std::shared_ptr<ORBWebPageLifeCycleListener>& listener) override {
        listener_ = listener;
    }
    void setDelegate(const std::shared_ptr<ORBWebViewControllerDelegate>& delegate) override { delegate_ = delegate; }
    void webViewRemovedFromWindow() override { ++removedFromWindow; }
    std::shared_ptr<UIViewController> viewController() override { return selfController(); }

    // The page's events, as the real screen reports them.
    bool navigate(const std::shared_ptr<NSURLRequest>& made) {
        auto listener = listener_.lock();
        return listener && listener->webViewControllerCanMoveToPageWithRequest(*this, made);
    }
    void finish() {
        const bool isStartPage = !startPageIsLoaded;
        startPageIsLoaded = true;
        if (auto listener = listener_.lock()) listener->webViewControllerLoadedPage(*this, isStartPage);
    }
    void fail(const std::shared_ptr<NSError>& error) {
        if (auto listener = listener_.lock())
            listener->webViewControllerFailedToLoadPage(*this, !startPageIsLoaded, error);
    }
    void closeTouched() {
        if (auto delegate = delegate_.lock()) delegate->webViewControllerCloseTouched(*this);
    }
    bool hasListener() const { return !listener_.expired(); }
    bool hasDelegate() const { return !delegate_.expired(); }

    std::vector<std::string> opened;
    int removedFromWindow = 0;
    bool startPageIsLoaded = false;

private:
    std::weak_ptr<ORBWebPageLifeCycleListener> listener_;
    std::weak_ptr<ORBWebViewControllerDelegate> delegate_;
};

class WebFlowTest : public ::testing::Test {
public:
    void SetUp() override {
        static TemporaryHome home;
        registerWayminderModelClasses();
        registerWebFlowTestApp();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
        loader_test_app::makesWindow() = true;
        app_ = std::make_unique<UITestApp>("LoaderTestsApp");
        (void)ORBSettingsManager::sharedORBSettingsManager();
        root_ = UIViewController::make();
        menu_ = SMMenuController::makeWithRootViewController(root_);
        window()->setRootViewController(menu_);
        app_->advance(0.5);
        ORBLogManager::instance()->setEntries(NSMutableArray::array());
    }
    void TearDown() override {
        removeDialogs();
        Loader::instance()->hideAnimated(false);
        app_->advance(1.0);
        menu_ = nullptr;
        root_ = nullptr;
        app_.reset();
        context_ = nullptr;
        CoreDataKitHelpers::cleanUp();
    }

    std::shared_ptr<UIWindow> window() const {
        return app_->delegateAs<loader_test_app::LoaderTestsAppDelegate>()->window();
    }
    // The displayed dialogs, oldest first.
    static std::vector<std::shared_ptr<ORBModalController>> dialogs() { return shownDialogs(); }
    static void removeDialogs() {
        for (const auto& modal : dialogs()) modal->remove();
    }
    // The app-log queue's lines.
    static std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        auto entries = ORBLogManager::instance()->entries();
        for (std::size_t i = 0; entries && i < entries->count(); ++i)
            lines.push_back(text(as<NSString>(entries->objectAtIndex(i))));
        return lines;
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<SMMenuController> menu_;
};

}  // namespace web_flow_tests
