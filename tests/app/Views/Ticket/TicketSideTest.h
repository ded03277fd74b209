// The fixture of the ticket's sides: the demo apps API in the process at a
// fixed reference instant, the test driver on the manual clock at that
// instant, an application delegate with a window (which the loader covers),
// and the real store filled the way the app fills it (a profile logged in,
// the configuration and every booking fetched through the managers). The
// caches folder starts empty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreGraphics/CGImage.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/LoaderWindowProvider.h"
#include "Misc/WayminderAppClasses.h"
#include "PassKit/PassKitClasses.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "Views/Ticket/ORBBarcodeCache.h"
#include "Views/Ticket/ORBTicket.h"

namespace ticket_side_tests {

// 2026-05-01 10:00:00 UTC: the app's clock and the demo's reference instant.
inline constexpr std::time_t kNow = 1777629600;
inline constexpr const char* kTicketsUser = "tickets@wayminder.test";
inline constexpr const char* kTicketsPassword = "Fjord-Tickets-7";

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }
inline std::string labelText(const std::shared_ptr<UILabel>& label) {
    return label ? textOf(label->text()) : "(no label)";
}

class TicketAppDelegate : public UIResponder, public LoaderWindowProvider {
public:
    std::string className() const override { return "TicketSideTestsApp"; }
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<UIWindow> window_;
};

inline void registerTicketTestApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = "TicketSideTestsApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<TicketAppDelegate>();
                         }});
    });
    // The wallet, as the app registers it; again at every test, since the
    // pass viewer's URL handler may have been removed by another test.
    PassKitRegisterClasses();
}

// The barcode files' queue held shut until released (at the latest when the
// guard goes); the release waits until the files stored meanwhile are written.
class HeldBarcodeWrites {
public:
    HeldBarcodeWrites() {
        dispatch_async(ORBBarcodeCache::writeQueue(),
                       [gate = gate_] { (void)dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });
    }
    ~HeldBarcodeWrites() { release(); }
    void release() {
        if (!std::exchange(held_, false)) return;
        (void)dispatch_semaphore_signal(gate_);
        dispatch_sync(ORBBarcodeCache::writeQueue(), [] {});
    }

private:
    dispatch_semaphore_t gate_ = dispatch_semaphore_create(0);
    bool held_ = true;
};

class TicketSideTest : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        demoBackend().setNow(std::chrono::system_clock::from_time_t(kNow));
        registerTicketTestApp();
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow));
        app_ = std::make_unique<UITestApp>("TicketSideTestsApp", options);
        caches_ = cachesFolder();
        barcodeFilesWritten();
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
        barcodeFilesWritten();
        std::filesystem::remove_all(caches_);
        AppBackendTest::TearDown();
    }

    // A profile logged in, the configuration and all its bookings stored.
    void logIn(const char* user = kDemoUser, const char* password = kDemoPassword) {
        AwaitCallBack login;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(user), NSStr(password), nullptr, login.callBack());
        ASSERT_TRUE(login.wait("the log-in").success);
        AwaitCallBack configuration;
        (void)ORBConfigManager::getConfigurationWithCallBack(configuration.callBack());
        ASSERT_TRUE(configuration.wait("the configuration").success);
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
    // The configuration's wallet switch; nullptr removes it.
    static void setPassbookEnabled(const char* value) {
        changeInBackground([value](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto configuration = ConfigurationMO::findFirstInContext(context);
            ASSERT_TRUE(configuration);
            configuration->setPassbookenabled(value ? NSStr(value) : nullptr);
        });
    }

    // The ticket of the traveller `paxRef` on leg `legRef` of a stored booking.
    static std::shared_ptr<ORBTicket> ticketOf(const char* reference, int legRef, int paxRef) {
        auto booking = BookingMO::findBookingWithPnr(NSStr(reference));
        EXPECT_TRUE(booking) << reference;
        if (!booking) return nullptr;
        for (const auto& segment : booking->compileSegmentList()) {
            if (segment->legRefValue() == legRef && segment->paxRefValue() == paxRef)
                return ORBTicket::initWithSegment(segment, booking->findFlightWithLegRef(legRef));
        }
        ADD_FAILURE() << "no segment " << legRef << "/" << paxRef << " in " << reference;
        return nullptr;
    }

    // The side's view in the host at (10, 10), as a child of the host; with
    // `settle`, 0.2 s of the clock run afterwards.
    void show(const std::shared_ptr<UIViewController>& side, bool settle = true) {
        host_->addChildViewController(side);
        auto view = side->view();
        CGRect frame = view->frame();
        frame.origin = CGPointMake(10, 10);
        view->setFrame(frame);
        host_->view()->addSubview(view);
        if (settle) app_->advance(0.2);
    }
    void remove(const std::shared_ptr<UIViewController>& side) {
        side->view()->removeFromSuperview();
        side->removeFromParentViewController();
    }

    // The view's part of the composed screen (scale 2).
    CGImageRef screenPart(const UIView& view) const {
        const CGRect r = view.convertRectToView(view.bounds(), nullptr);
        return CGImageCreateWithImageInRect(
            app_->snapshot(), CGRectMake(r.origin.x * 2, r.origin.y * 2, r.size.width * 2, r.size.height * 2));
    }

    // Every barcode file stored so far is written (they are written off the main thread).
    static void barcodeFilesWritten() {
        dispatch_sync(ORBBarcodeCache::writeQueue(), [] {});
    }

    static std::string cachesFolder() {
        auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
        return as<NSString>(folders->objectAtIndex(0))->text();
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The requests of the apps API whose path starts so.
    static std::size_t requestsTo(const std::string& prefix) {
        std::size_t count = 0;
        for (const auto& request : demoBackend().requests()) count += request.path.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    // Waits (real time, the network's threads at work) until the predicate holds.
    bool waitFor(const std::function<bool()>& predicate) {
        for (int round = 0; round < 1000; ++round)
            if (app_->waitFor(predicate, 0.01)) return true;
        return false;
    }

    // The same, with the clock running on between the waits (animations that
    // follow an answer end on the clock).
    bool waitWithClockFor(const std::function<bool()>& predicate) {
        for (int round = 0; round < 500; ++round) {
            if (predicate()) return true;
            (void)app_->waitFor(predicate, 0.01);
            app_->advance(0.1);
        }
        return predicate();
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<UIViewController> host_;
    std::string caches_;
};

}  // namespace ticket_side_tests
