// The account screens' fixture: the demo apps API of the process at a fixed
// reference instant, an in-memory store, an empty keychain, the position at
// (0, 0), and the test driver on the manual clock with an application
// delegate that owns the side-menu container and gives the loader its window.
// A screen under test is pushed over the welcome screen, as the welcome
// screen pushes it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "Controllers/SMMenuController.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "Modals/ORBModalController.h"
#include "UIKit/UIScreenEmulation.h"
#include "UIKit/UITestApp.h"

class NSDictionary;
class UIImageView;

namespace account_tests {

std::string textOf(const std::shared_ptr<NSString>& text);
std::string textOf(const id& object);
// A box label's text without the line breaks that end it.
std::string shownText(const std::shared_ptr<NSString>& text);
// A request's JSON body as a dictionary (nil when it is none).
std::shared_ptr<NSDictionary> bodyOf(const TestRequest& request);
// The name of the image a validation mark shows: "" without one.
std::string markOf(const std::shared_ptr<UIImageView>& mark);

class AccountTest : public AppBackendTest {
protected:
    void SetUp() override { launch(UIEmulatedScreen::Phone4Inch); }
    void TearDown() override;
    void launch(UIEmulatedScreen screen);

    // The screen pushed over the welcome screen in the container, shown and laid out.
    void push(const std::shared_ptr<UIViewController>& screen);
    // Waits in real time for `done`, then lets 1 s of virtual time pass (the
    // animations the answer started).
    void await(const std::function<bool()>& done, const std::string& what);
    // Taps the view, then lets 0.6 s pass.
    void tapAndWait(const std::shared_ptr<UIView>& view);
    // Taps the field and types the text through the driver.
    void typeInto(const std::shared_ptr<UIView>& field, const std::string& text);

    // The demo profile logged in through the user manager, as the log-in screen does.
    void logInDemoProfile();
    // The refresh of all bookings, answered and saved.
    void fetchAllBookings();
    // The title generator lives for the process: a booking an earlier test
    // left in it would change a later test's title bar.
    static void forgetTitleBookings();

    std::vector<TestRequest> requestsTo(const std::string& path) const;
    static void setOffline(bool offline);

    // The open boxes of a class, oldest first.
    template <class T>
    static std::vector<std::shared_ptr<T>> boxes() {
        std::vector<std::shared_ptr<T>> found;
        auto open = ORBModalController::references();
        for (std::size_t i = 0; i < open->count(); ++i)
            if (auto box = as<T>(open->objectAtIndex(i))) found.push_back(box);
        return found;
    }
    // "title | message" of each open message box, oldest first.
    static std::vector<std::string> messages();
    void closeBoxes();
    bool loaderShown() const;

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<front_page_tests::FrontPageAppDelegate> delegate_;
    std::shared_ptr<SMMenuController> menu_;
};

}  // namespace account_tests
