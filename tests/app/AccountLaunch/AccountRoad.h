// The fixture of the account road through the launched app: the container,
// the open boxes, the requests the apps API received, the broadcasts the road
// waits for, and the steps a traveller takes on the account screens. Each
// step of the road is a member defined in the source of its part.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppLaunchSupport/AppLaunchTest.h"
#include "Controllers/SMMenuController.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSObject.h"
#include "Modals/ORBModalController.h"

class NSString;
class ORBLoginViewController;
class ORBNotificationDropdownViewController;
class ORBRetrivePasswordModal;
class UIButton;
class UIImageView;
class UITextField;

namespace account_launch_tests {

// Real-time bound for what the servers answer at their own pace: only a guard against a hang.
constexpr double kNetworkWait = 60;
constexpr const char* kDemoUser = DemoBackend::kDemoProfile;
constexpr const char* kDemoPassword = "Fjord-Demo-42";
constexpr const char* kKariUser = "kari.lund@wayminder.test";
constexpr const char* kKariPassword = "Fjord-Kari-30";

std::string textOf(const std::shared_ptr<NSString>& text);
std::string textOf(const id& object);
std::string localized(const char* key);
// A box label's text without the line breaks that end it.
std::string shownText(const std::shared_ptr<NSString>& text);
// The name of the image a validation mark shows: "" without one.
std::string markOf(const std::shared_ptr<UIImageView>& mark);

// The open boxes of a class, oldest first.
template <class T>
std::vector<std::shared_ptr<T>> boxes() {
    std::vector<std::shared_ptr<T>> found;
    auto open = ORBModalController::references();
    for (std::size_t i = 0; i < open->count(); ++i)
        if (auto box = as<T>(open->objectAtIndex(i))) found.push_back(box);
    return found;
}
// "title | message" of each open message box, oldest first.
std::vector<std::string> messages();
bool loaderShown();

class AccountRoad : public AppLaunchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<SMMenuController> container() const;
    template <class T>
    std::shared_ptr<T> top() const {
        auto menu = container();
        return menu && !menu->viewControllers().empty() ? as<T>(menu->viewControllers().back()) : nullptr;
    }
    std::string rootClassName() const;
    std::size_t requests(const std::string& path) const;
    std::vector<TestRequest> requestsTo(const std::string& path) const;
    // Waits in real time for what the servers answer, then lets 1 s of virtual time pass.
    void await(const std::function<bool()>& done, const std::string& what);
    void tapAndWait(const std::shared_ptr<UIView>& view, double seconds = 0.6);
    // Taps the field and replaces its text with this one, typed through the driver.
    void retype(const std::shared_ptr<UITextField>& field, const std::string& text);
    // Taps the field and replaces its text with the general pasteboard's
    // string through the edit menu: a long press, "Select All" when the field
    // holds text, then "Paste".
    void pasteInto(const std::shared_ptr<UITextField>& field);
    void closeMessages();
    // Taps the button whose request to the endpoint the server holds until
    // the loader has been seen, then lets the answer go.
    void tapUnderTheLoader(const std::shared_ptr<UIView>& button, const std::string& endpoint);
    ::testing::AssertionResult screenMatches(const std::string& golden) const;
    std::set<std::string> pendingReminders() const;
    std::shared_ptr<ORBLoginViewController> openLogin();
    std::shared_ptr<ORBRetrivePasswordModal> openRetrieval(const std::shared_ptr<UIButton>& forgotten);
    // Kari's address in the retrieval box: the server's text under the app's name, and her mail.
    std::string mailKarisPassword(const std::shared_ptr<ORBRetrivePasswordModal>& box);
    // The drop-down banner of unread notifications; nil before the container made it.
    std::shared_ptr<ORBNotificationDropdownViewController> banner() const;
    // Lets the banner show what an update handed it and go up again.
    void letTheBannerPass();
    // The app sent to the home screen and back: becoming active refreshes.
    void leaveAndComeBack();

    // The parts of the road, in its order.
    void logInOnTheDrawnKeys();
    void retrievePasswords();
    void logInWithThePastedPassword();
    void revalidate();
    void logOutFromTheRevalidationBox();
    void registerATraveller();
    void registerTheSameAddressAgain();

    id updates_;
    id revalidations_;
    id bookingsUpdates_;
    int updateCount_ = 0;
    int revalidationCount_ = 0;
    int bookingsUpdateCount_ = 0;
    // Kari's password from the last mail.
    std::string karisPassword_;
};

}  // namespace account_launch_tests
