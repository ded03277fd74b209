// The notification list's fixture: the demo apps API of the process at a fixed
// reference instant, an in-memory store, the test driver on the manual clock
// at the same instant, and an application delegate owning a side-menu
// container (a plain screen as its root) whose right panel is the list.
//
// Rows are stored the way the app stores them, by a background save; a row's
// date is given as its age in seconds before the reference instant.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "Cells/ORBNotificationCell.h"
#include "Controllers/Notifications/ORBNotificationViewController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/SMMenuController.h"
#include "Controllers/WebView/ORBWebViewScreen.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "Foundation/NSString.h"
#include "Misc/LoaderWindowProvider.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

class NSURL;
class ORBWebPageLifeCycleListener;
class ORBWebViewControllerDelegate;

namespace notification_list_tests {

// 2026-12-15 09:41:00 UTC: the demo apps API renders its fixtures against it
// and the app's clock starts there.
inline constexpr std::time_t kNow = 1797327660;

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

class ListAppDelegate : public UIResponder, public LoaderWindowProvider, public ORBMenuControllerProvider {
public:
    static constexpr const char* kClassName = "NotificationListTestsApp";
    std::string className() const override { return kClassName; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override;
    std::shared_ptr<UIWindow> window() const override { return window_; }
    std::shared_ptr<SMMenuController> menuController() const override { return menu_; }
    void setMenuController(const std::shared_ptr<SMMenuController>& menu);

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<SMMenuController> menu_;
};

// Stands for the web view screen (registered as "ORBWebViewController"): it
// records the start page and lets the test play the page's events.
class StandInWebScreen : public UIViewController, public ORBWebViewScreen {
public:
    std::string className() const override { return "StandInWebScreen"; }
    // The last screen made, while it lives.
    static std::shared_ptr<StandInWebScreen> last();

    void openURL(const std::shared_ptr<NSURL>& address) override;
    void setPageLifeCycleListener(const std::shared_ptr<ORBWebPageLifeCycleListener>& listener) override {
        listener_ = listener;
    }
    void setDelegate(const std::shared_ptr<ORBWebViewControllerDelegate>& delegate) override { delegate_ = delegate; }
    void webViewRemovedFromWindow() override {}
    std::shared_ptr<UIViewController> viewController() override { return selfController(); }

    // The start page loads, then the page asks to go to the address.
    void loadStartPageAndGoTo(const std::string& address);
    // The screen's close button.
    void closeTouched();

    std::vector<std::string> opened;

private:
    std::weak_ptr<ORBWebPageLifeCycleListener> listener_;
    std::weak_ptr<ORBWebViewControllerDelegate> delegate_;
};

// A stored notification. age: seconds before the reference instant (negative:
// in the future); nullopt: no date.
struct Row {
    std::string type;
    std::string title;
    std::string text = "A message";
    const char* button = nullptr;
    const char* pnr = nullptr;
    std::optional<double> age = 600;
    bool read = false;
    std::optional<int> routeRef{};
    const char* gaCode = nullptr;
};

class NotificationListTest : public AppBackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores the rows in one background save, in order, and waits for its merge.
    void storeRows(const std::vector<Row>& rows);
    // The stored row of that title in the main context; nil when there is none.
    static std::shared_ptr<NotificationMO> rowTitled(const std::string& title);
    // Opens the right panel and lets the slide end.
    void openPanel();
    // The container reads the unread count from the store.
    void readUnreadCount() { menu_->updateNotificationButton(nullptr); }
    // Logs the demo profile in and fetches its bookings, as the app does after a log-in.
    void logInAndFetch();

    std::shared_ptr<ORBNotificationCell> cell(std::size_t index) const {
        return list_->cellViewControllers().at(index);
    }
    // The headers of the cells, in order.
    std::vector<std::string> headers() const;
    // The row of the open cell; -1 when none is open.
    long openRow() const;

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<ListAppDelegate> delegate_;
    std::shared_ptr<ORBViewController> root_;
    std::shared_ptr<ORBNotificationViewController> list_;
    std::shared_ptr<SMMenuController> menu_;
};

}  // namespace notification_list_tests
