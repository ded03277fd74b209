// The title views' fixture: an in-memory store holding three bookings with
// one flight each, the test driver on the manual clock (its date fixed, so
// that departures are whole hours away), the network there unless a test
// takes it away, and the shared generator emptied before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSUserDefaults.h"
#include "KitViewTestApp.h"
#include "Managers/ORBSettingsManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Services/ORBTravelService.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace title_view_tests {

inline std::shared_ptr<ORBTitleViewGenerator> generator() {
    return ORBTitleViewGenerator::sharedORBTitleViewGenerator();
}

// A view tree, one view a line, subviews indented under their superview:
//     UILabel (0 4; 185 20) HelveticaNeueLTStd-Roman 12 "Offline"
// frames in the superview's coordinates, then "no touches" for a view that
// ignores them, a label's font and text, an image view's image size.
inline void describe(const UIView& view, int depth, std::ostringstream& out) {
    const CGRect f = view.frame();
    out << std::string(depth * 2, ' ') << view.className() << " (" << f.origin.x << " " << f.origin.y << "; "
        << f.size.width << " " << f.size.height << ")";
    if (!view.isUserInteractionEnabled()) out << " no touches";
    if (const auto* label = dynamic_cast<const UILabel*>(&view)) {
        out << " " << label->font()->fontName() << " " << label->font()->pointSize() << " \""
            << (label->text() ? label->text()->text() : "") << "\"";
    }
    if (const auto* image = dynamic_cast<const UIImageView*>(&view)) {
        if (image->image()) {
            out << " image " << image->image()->size().width << " x " << image->image()->size().height;
        } else {
            out << " no image";
        }
    }
    out << "\n";
    for (const auto& subview : view.subviews()) describe(*subview, depth + 1, out);
}
inline std::string describe(const std::shared_ptr<UIView>& view) {
    if (!view) return "(nil)";
    std::ostringstream out;
    describe(*view, 0, out);
    return out.str();
}

// What a title view shows, in one line: its texts in order joined by " / ",
// "[logo]" for the image, "[button] " in front of what a button holds.
inline void collectTexts(const UIView& view, std::vector<std::string>& texts, bool& button) {
    if (dynamic_cast<const UIButton*>(&view)) button = true;
    if (const auto* label = dynamic_cast<const UILabel*>(&view)) {
        texts.push_back(label->text() ? label->text()->text() : "");
    }
    if (dynamic_cast<const UIImageView*>(&view)) texts.push_back("[logo]");
    for (const auto& subview : view.subviews()) collectTexts(*subview, texts, button);
}
inline std::string shown(const std::shared_ptr<UIView>& view) {
    if (!view) return "(nil)";
    std::vector<std::string> texts;
    bool button = false;
    collectTexts(*view, texts, button);
    std::string line = button ? "[button] " : "";
    for (std::size_t at = 0; at < texts.size(); ++at) line += (at ? " / " : "") + texts[at];
    return line;
}

class TitleViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One home for the process: the user defaults are read from it.
        static TemporaryHome home;
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
        app_ = std::make_unique<kit_view_tests::KitViewTestApp>(kit_view_tests::KitViewTestApp::fixedClock());
        (void)ORBSettingsManager::sharedORBSettingsManager();
        drainMainRunLoop();  // what earlier tests left due runs now, before the state below is set
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("GMT"));
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBLastSynchronizedDefault);
        clearGenerator();
        cancelled_ = storeBooking("CXL", 2 * 3600);
        own_ = storeBooking("OWN", 3 * 3600);
        other_ = storeBooking("OTHER", 5 * 3600);
    }
    void TearDown() override {
        SCNetworkSetOfflineForTesting(false);
        clearGenerator();
        cancelled_ = own_ = other_ = nullptr;
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBLastSynchronizedDefault);
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSLocale::setCurrentLocale(nullptr);
        drainMainRunLoop();
        finishBackgroundSaves();
        app_.reset();
        context_ = nullptr;
        CoreDataKitHelpers::cleanUp();
    }

    static void clearGenerator() {
        generator()->setBookingWithCancelledFlights(nullptr);
        generator()->setFlightWithCountDown(nullptr);
        generator()->setSelectedBooking(nullptr);
        generator()->setContactScreenAsRootHook(nullptr);
    }

    // A saved booking with one route holding one active flight that departs
    // `seconds` from now (the airport's clock reading the device's).
    std::shared_ptr<BookingMO> storeBooking(const char* reference, double seconds) {
        auto booking = BookingMO::createInContext(context_);
        booking->setReference(reference ? NSStr(reference) : nullptr);
        auto route = RouteMO::createInContext(context_);
        route->setBooking(booking);
        auto flight = FlightMO::createInContext(context_);
        auto now = NSDate::date();
        flight->setFlightCode(NSStr(std::string("WM-") + (reference ? reference : "none")));
        flight->setIsActiveValue(true);
        flight->setSynchronizedCoreData(now);
        flight->setCurrentLocalTimeAtOrigin(now);
        flight->setDepartureLocalDateTime(now->dateByAddingTimeInterval(seconds));
        flight->setRoute(route);
        std::shared_ptr<NSError> error;
        EXPECT_TRUE(context_->save(&error));
        return booking;
    }
    static std::shared_ptr<FlightMO> flightOf(const std::shared_ptr<BookingMO>& booking) {
        auto flights = booking->compileFlightList();
        return flights.empty() ? nullptr : flights.front();
    }
    // Deletes the booking's row in a background save, as a refresh does; the
    // deletion is merged into the default context, which the booking then leaves.
    static void deleteInAnotherContext(const std::string& reference) {
        CDKCoreDataAction::saveDataInBackgroundWithBlock(
            [reference](const std::shared_ptr<NSManagedObjectContext>& context) {
                context->deleteObject(BookingMO::findByPnr(NSStr(reference), context));
            });
        finishBackgroundSaves();
    }
    // Waits on the main run loop until the background saves set off so far
    // have ended and been merged (the save queue is serial).
    static void finishBackgroundSaves() {
        bool finished = false;
        CDKCoreDataAction::saveDataInBackgroundWithBlock([](const std::shared_ptr<NSManagedObjectContext>&) {},
                                                         [&finished] { finished = true; });
        runCurrentLoopUntil([&finished] { return finished; }, "the background saves");
    }

    std::unique_ptr<kit_view_tests::KitViewTestApp> app_;
    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<BookingMO> cancelled_, own_, other_;
};

}  // namespace title_view_tests
