#include "Misc/ORBTitleViewGenerator.h"

#include <mutex>
#include <string>

#include "CoreData/CoreDataErrors.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSUserDefaults.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Managers/ORBSettingsManager.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

constexpr const char* kSmallLineFont = "HelveticaNeueLTStd-Roman";
constexpr const char* kMainLineFont = "HelveticaNeueLTStd-Bd";

std::shared_ptr<UIView> titleOuterView() { return UIView::make<UIView>(CGRectMake(0, 0, 185, 40)); }

std::shared_ptr<UILabel> titleLabel(CGRect frame, const char* fontName, CGFloat size,
                                    const std::shared_ptr<NSString>& text) {
    auto label = UIView::make<UILabel>(frame);
    label->setFont(UIFont::fontWithName(fontName, size));
    label->setTextColor(UIColor::whiteColor());
    label->setShadowColor(UIColor::colorWithWhite(0.0, 0.5));
    label->setShadowOffset(CGSizeMake(0, -1));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setText(text);
    return label;
}

// The offline and countdown views: a small line over a main line.
std::shared_ptr<UIView> twoLineView(const std::shared_ptr<NSString>& small, const std::shared_ptr<NSString>& main) {
    auto view = titleOuterView();
    view->addSubview(titleLabel(CGRectMake(0, 4, 185, 20), kSmallLineFont, 12, small));
    view->addSubview(titleLabel(CGRectMake(0, 19, 185, 25), kMainLineFont, 16, main));
    return view;
}

// A read of a booking or flight held across refreshes. One the store has
// deleted keeps the values it was last read with, but one that was never read
// and whose row has gone raises NSObjectInaccessibleException: that read
// answers `unreadable`.
template <class T, class Read>
T readHeldObject(const Read& read, T unreadable) {
    try {
        return read();
    } catch (const NSExceptionError& exception) {
        if (exception.name() != NSObjectInaccessibleException) throw;
        return unreadable;
    }
}

}  // namespace

std::shared_ptr<ORBTitleViewGenerator> ORBTitleViewGenerator::sharedORBTitleViewGenerator() {
    static std::once_flag once;
    static std::shared_ptr<ORBTitleViewGenerator> shared;
    std::call_once(once, [] { shared = std::make_shared<ORBTitleViewGenerator>(Private{}); });
    return shared;
}

std::shared_ptr<UIView> ORBTitleViewGenerator::overridingView(bool countDownWins) {
    if (bookingWithCancelledFlights_) return showCancelledFlights();
    if (!ORBSettingsManager::isReachable()) return showOfflineStatus();
    if (countDownWins && flightWithCountDown_) return countDownView();
    return nullptr;
}

std::shared_ptr<UIView> ORBTitleViewGenerator::showLogo() {
    if (auto chosen = overridingView(true)) return chosen;
    auto view = titleOuterView();
    auto logo = UIView::make<UIImageView>(CGRectMake(0, 0, 109, 26));
    logo->setImage(ORBImageNamed("logo_navbar_quillfare.png"));
    const CGPoint middle = view->center();
    logo->setCenter(CGPointMake(middle.x, middle.y + 4));
    view->addSubview(logo);
    return view;
}

std::shared_ptr<UIView> ORBTitleViewGenerator::showTitle(const std::shared_ptr<NSString>& text) {
    if (auto chosen = overridingView(true)) return chosen;
    auto view = titleOuterView();
    view->addSubview(titleLabel(CGRectMake(0, 12, 185, 25), kMainLineFont, 16, text));
    return view;
}

std::shared_ptr<UIView> ORBTitleViewGenerator::showOfflineStatus() {
    std::shared_ptr<NSString> lastUpdate;
    // A default that holds no date (written by something else) reads as no update yet.
    auto synchronized = as<NSDate>(NSUserDefaults::standardUserDefaults()->objectForKey(ORBLastSynchronizedDefault));
    if (synchronized) {
        // "lastSyncronized" is the moment of the last refresh, while the format
        // helper shows a date as an airport's clock reading kept in GMT. Moved
        // by the device zone's offset at that moment (summer time included),
        // the line shows what the device's clock read then; formatted as it
        // stands it would show the GMT time.
        const auto offset = NSTimeZone::localTimeZone()->secondsFromGMTForDate(*synchronized);
        auto deviceClockReading = synchronized->dateByAddingTimeInterval(static_cast<NSTimeInterval>(offset));
        lastUpdate = NSString::stringWithFormat(ORBLocalizedText("APPBAR_LAST_UPDATED")->text(),
                                                ORBFormatAndStringHelper::formatDateAndTimeOfDay(deviceClockReading));
    } else {
        lastUpdate = ORBLocalizedText("APPBAR_NO_DATA");
    }
    return twoLineView(lastUpdate, ORBLocalizedText("APPBAR_OFFLINE"));
}

std::shared_ptr<UIView> ORBTitleViewGenerator::showCountDown() {
    if (auto chosen = overridingView(false)) return chosen;
    return countDownView();
}

std::shared_ptr<UIView> ORBTitleViewGenerator::countDownView() {
    auto flight = flightWithCountDown_;
    auto timeToDeparture =
        flight ? readHeldObject([&] { return flight->formatTimeToDeparture(); }, std::shared_ptr<NSString>()) : nullptr;
    return twoLineView(formatCountDownMessage(), timeToDeparture);
}

std::shared_ptr<NSString> ORBTitleViewGenerator::formatCountDownMessage() {
    auto booking = selectedBooking_;
    auto flight = flightWithCountDown_;
    if (booking && flight && !readHeldObject([&] { return booking->hasFlight(flight); }, false)) {
        return ORBLocalizedText("COMMON_TIME_UNTIL_FIRST_DEPARTURE");
    }
    return ORBLocalizedText("COMMON_TIME_UNTIL_DEPARTURE");
}

std::shared_ptr<UIView> ORBTitleViewGenerator::showCancelledFlights() {
    auto view = titleOuterView();
    view->setBackgroundColor(UIColor::clearColor());
    auto cancelled =
        titleLabel(CGRectMake(0, 4, 185, 25), kMainLineFont, 14, ORBLocalizedText("APPBAR_FLIGHT_CANCELLED"));
    auto help = titleLabel(CGRectMake(0, 21, 185, 20), kSmallLineFont, 12, ORBLocalizedText("APPBAR_TAP_FOR_HELP"));
    cancelled->setUserInteractionEnabled(false);
    help->setUserInteractionEnabled(false);
    auto texts = UIView::make<UIView>(CGRectMake(0, 0, 155, 40));
    texts->setBackgroundColor(UIColor::clearColor());
    texts->setUserInteractionEnabled(false);
    texts->addSubview(cancelled);
    texts->addSubview(help);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(view->frame());
    button->addSubview(texts);
    button->addTarget(self(), "showContactInfo", UIControlEventTouchUpInside,
                      [](const id& target, const id&, const id&) {
                          if (auto generator = as<ORBTitleViewGenerator>(target)) generator->showContactInfo();
                      });
    view->addSubview(button);
    return view;
}

void ORBTitleViewGenerator::showContactInfo() {
    auto booking = bookingWithCancelledFlights_;
    auto reference =
        booking ? readHeldObject([&] { return booking->reference(); }, std::shared_ptr<NSString>()) : nullptr;
    // Without a reference there is nothing to find the booking by: a search
    // for a nil reference would mark another booking.
    if (reference) {
        CDKCoreDataAction::saveDataInBackgroundWithBlock(
            [pnr = reference->text()](const std::shared_ptr<NSManagedObjectContext>& context) {
                if (auto stored = BookingMO::findByPnr(NSStr(pnr), context)) {
                    stored->setHandledCancelationValue(true);
                }
            });
    }
    bookingWithCancelledFlights_ = nullptr;
    if (contactScreenAsRootHook_) contactScreenAsRootHook_();
}
