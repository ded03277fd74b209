// The fixture of the front page's own pages (booking folders, the no-booking
// page, the front banner): the demo apps API in the process at a fixed
// reference instant, the test driver on the manual clock at that instant, an
// application delegate that owns a side-menu container as the app's does, and
// the real store filled the way the app fills it: the demo profile logged in
// through the user manager, the configuration fetched through the
// configuration manager and every booking through the travel manager, so the
// rows come from real background saves and merges.
//
// The caches folder starts without covers and banner; pictures a test wants
// fixed on screen are drawn by the test and put there, so that goldens do not
// hang on the photographs the demo serves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/WayminderAppClasses.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "app/Misc/KitViewTestApp.h"

namespace folder_page_tests {

// 2026-05-01 10:00:00 UTC: the app's clock and the demo's reference instant.
inline constexpr std::time_t kNow = 1777629600;

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }
inline std::string labelText(const std::shared_ptr<UILabel>& label) {
    return label ? textOf(label->text()) : "(no label)";
}

// An open-jaw booking as the apps API answers it (OSL to LHR tonight, LHR to
// BGO in six days, two adults), changeable and open for check-in on its first
// flight: the divergent view with both buttons.
inline constexpr const char* kOpenJaw = R"({
  "Reference": "WMOJ99", "ChangeFlightEnabled": true, "IsTraveled": false, "HasCancelledFlights": false,
  "RouteList": [
    {"RouteId": "WMOJ99-1", "RouteRef": 1, "Origin": "OSL", "Destination": "LHR",
     "DepartureLocalDateTime": "2026-05-01T221500", "ArrivalLocalDateTime": "2026-05-01T234500",
     "OriginData": {"IataAirportCode": "OSL", "DisplayName": "Oslo"},
     "DestinationData": {"IataAirportCode": "LHR", "DisplayName": "London"},
     "FlightList": [{"FlightCode": "WM811", "LegRef": 1, "Origin": "OSL", "Destination": "LHR",
                     "DepartureLocalDateTime": "2026-05-01T221500", "ArrivalLocalDateTime": "2026-05-01T234500",
                     "FlightStatusDeparture": "On time"}]},
    {"RouteId": "WMOJ99-2", "RouteRef": 2, "Origin": "LHR", "Destination": "BGO",
     "DepartureLocalDateTime": "2026-05-07T101500", "ArrivalLocalDateTime": "2026-05-07T131000",
     "OriginData": {"IataAirportCode": "LHR", "DisplayName": "London"},
     "DestinationData": {"IataAirportCode": "BGO", "DisplayName": "Bergen"},
     "FlightList": [{"FlightCode": "WM812", "LegRef": 2, "Origin": "LHR", "Destination": "BGO",
                     "DepartureLocalDateTime": "2026-05-07T101500", "ArrivalLocalDateTime": "2026-05-07T131000",
                     "FlightStatusDeparture": "On time"}]}
  ],
  "SliceList": [
    {"CheckinAllowed": true, "ButtonList": [], "SegmentList": [
      {"LegRef": 1, "PaxRef": 1, "TicketNumber": "0742100099011", "CheckinInfo": {"CheckinStatus": 2}},
      {"LegRef": 1, "PaxRef": 2, "TicketNumber": "0742100099012", "CheckinInfo": {"CheckinStatus": 2}}]},
    {"CheckinAllowed": false, "ButtonList": [], "SegmentList": [
      {"LegRef": 2, "PaxRef": 1, "TicketNumber": "0742100099011", "CheckinInfo": {"CheckinStatus": 0}},
      {"LegRef": 2, "PaxRef": 2, "TicketNumber": "0742100099012", "CheckinInfo": {"CheckinStatus": 0}}]}
  ],
  "TravellerList": [
    {"PaxRef": 1, "PaxType": 1, "FirstName": "Ada", "LastName": "Nordvik", "Gender": 1, "IsBookingOwner": true},
    {"PaxRef": 2, "PaxType": 1, "FirstName": "Odd", "LastName": "Nordvik", "Gender": 2, "IsBookingOwner": false}
  ]
})";

// A picture drawn by the test: `width` x `height` pixels, the top half in one colour, the rest in another.
inline std::shared_ptr<UIImage> twoColourImage(std::size_t width, std::size_t height, uint32_t top, uint32_t bottom) {
    std::vector<uint32_t> pixels(width * height, bottom);
    for (std::size_t at = 0; at < width * (height / 2); ++at) pixels[at] = top;
    return std::make_shared<UIImage>(width, height, std::move(pixels));
}

// The test application's delegate: a window, and the container that a test
// hands it, as the app's delegate owns its container.
class FolderAppDelegate : public kit_view_tests::KitViewAppDelegate, public ORBMenuControllerProvider {
public:
    std::string className() const override { return "FolderPageTestsApp"; }
    std::shared_ptr<SMMenuController> menuController() const override { return menu_; }
    void setMenuController(const std::shared_ptr<SMMenuController>& menu) { menu_ = menu; }

private:
    std::shared_ptr<SMMenuController> menu_;
};

inline void registerFolderTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = "FolderPageTestsApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FolderAppDelegate>();
                         }});
    });
}

class FolderPageTest : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        demoBackend().setNow(std::chrono::system_clock::from_time_t(kNow));
        registerFolderTestApp();
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow));
        app_ = std::make_unique<UITestApp>("FolderPageTestsApp", options);
        caches_ = cachesFolder();
        std::filesystem::remove_all(caches_);
        std::filesystem::create_directories(caches_);
        host_ = UIViewController::make();
        host_->view()->setBackgroundColor(UIColor::colorWithRed(0xDC / 255.0, 0xE3 / 255.0, 0xEA / 255.0, 1));
        app_->window()->setRootViewController(host_);
        app_->advance(0.1);
    }
    void TearDown() override {
        app_->advance(1);
        host_ = nullptr;
        app_.reset();
        std::filesystem::remove_all(caches_);
        AppBackendTest::TearDown();
    }

    // The demo profile logged in, the configuration and all its bookings stored.
    void fillStore() {
        AwaitCallBack login;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                          login.callBack());
        ASSERT_TRUE(login.wait("the log-in").success);
        AwaitCallBack configuration;
        (void)ORBConfigManager::getConfigurationWithCallBack(configuration.callBack());
        ASSERT_TRUE(configuration.wait("the configuration").success);
        refreshAll();
    }
    // The open-jaw booking added by reference, as the add-booking page adds one.
    void storeOpenJaw() {
        demoBackend().script("V1/Travel/AnonymousBooking",
                             DemoAnswer::envelope(0, "", std::string(R"({"booking": [)") + kOpenJaw + "]}"));
        AwaitCallBack added;
        (void)ORBTravelManager::addAnonymousBookingPnr(NSStr("WMOJ99"), NSStr("Nordvik"), added.callBack());
        ASSERT_TRUE(added.wait("the booking added by reference").success);
        finishBackgroundSaves();
        drainMainRunLoop();
        ASSERT_TRUE(BookingMO::findBookingWithPnr(NSStr("WMOJ99")));
    }
    // One refresh of all bookings through the travel manager, a minute later
    // (a refresh removes the bookings stamped before it began).
    void refreshAll() {
        app_->advance(60);
        int calls = 0;
        bool success = false;
        ORBTravelManager::fetchAllBookingsWithCallBack([&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
            ++calls;
            success = ok;
        });
        runMainLoopUntil([&] { return calls > 0; }, "the refresh of all bookings");
        finishBackgroundSaves();
        drainMainRunLoop();
        ASSERT_TRUE(success);
    }
    // A change to the store made as the app's services make theirs: in a background save, merged.
    static void changeInBackground(const std::function<void(const std::shared_ptr<NSManagedObjectContext>&)>& change) {
        CDKCoreDataAction::saveDataInBackgroundWithBlock(change);
        finishBackgroundSaves();
        drainMainRunLoop();
    }

    static std::shared_ptr<BookingMO> stored(const char* reference, const std::shared_ptr<NSManagedObjectContext>& in) {
        return BookingMO::findByPnr(NSStr(reference), in);
    }

    static std::shared_ptr<ORBDocumentFolderBannerController> makeFolder(const char* reference) {
        return ORBDocumentFolderBannerController::makeWithBookingPnr(nullptr, nullptr, NSStr(reference));
    }
    // The page and its strip where the front page puts them on the 4-inch
    // screen: the page centred in the upper holder, the strip in the lower.
    void show(const std::shared_ptr<ORBFrontPageBannerController>& page) {
        auto root = host_->view();
        for (const auto& view : std::vector<std::shared_ptr<UIView>>(root->subviews())) view->removeFromSuperview();
        auto pageView = page->view();
        CGRect frame = pageView->frame();
        frame.origin = CGPointMake((320 - frame.size.width) / 2, 64 + 32.5 + 5);
        pageView->setFrame(frame);
        root->addSubview(pageView);
        if (auto strip = page->buttonView()) {
            CGRect stripFrame = strip->frame();
            stripFrame.origin = CGPointMake(0, 64 + 344);
            strip->setFrame(stripFrame);
            root->addSubview(strip);
        }
        app_->advance(0.5);
    }

    static std::string cachesFolder() {
        auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
        return as<NSString>(folders->objectAtIndex(0))->text();
    }
    std::string coverFile(const std::string& code) const { return caches_ + "/folderImage_" + code + ".jpg"; }
    static void writeFile(const std::string& path, const std::shared_ptr<NSData>& data) {
        ASSERT_TRUE(data);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
    }
    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The picture listener's requests for destination photographs, by path.
    static std::vector<std::string> coverRequests() {
        std::vector<std::string> paths;
        for (const auto& request : demoBackend().pictureServer().requests())
            if (request.path.find("/destinations/") != std::string::npos) paths.push_back(request.path);
        return paths;
    }
    // Waits (real time, the network's threads at work) until the predicate holds.
    bool waitFor(const std::function<bool()>& predicate) {
        for (int round = 0; round < 1000; ++round)
            if (app_->waitFor(predicate, 0.01)) return true;
        return false;
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<UIViewController> host_;
    std::string caches_;
};

}  // namespace folder_page_tests
