#include "Controllers/Checkin/ORBCheckInVC.h"

#include <algorithm>
#include <optional>
#include <string>

#include "Controllers/Checkin/ORBCheckinDestinationCell.h"
#include "Controllers/Checkin/ORBCheckinNavigationBar.h"
#include "Controllers/Checkin/ORBCheckinTravelerCell.h"
#include "Controllers/Checkin/ORBConfirmCheckinView.h"
#include "Controllers/Checkin/Objects/TravellerBeforeCheckin.h"
#include "Controllers/Checkin/Objects/TravellerTicket.h"
#include "Controllers/Checkin/Objects/TripInfo.h"
#include "Controllers/ORBFrontpageController.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/Converters/ORBDateTimeConverter.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ORBBaseObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Managers/AnalyticsService.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Modals/ORBMessageModal.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINib.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace {

// "<date and time> <airport> " as the trip row shows one end of the route.
std::shared_ptr<NSString> describeRouteEnd(const std::shared_ptr<NSDate>& date,
                                           const std::shared_ptr<DestinationMO>& airport) {
    auto when =
        ORBFormatAndStringHelper::dontDisplayNullForString(ORBFormatAndStringHelper::formatDateAndTimeOfDay(date));
    auto name = airport ? airport->displayName() : nullptr;
    return NSString::stringWithFormat("%@ %@ ", when, name ? name : NSStr(""));
}

// The cell at the index of the objects of a nib made with the owner, or nil.
// The nib is the main bundle's file of that name, looked up on first use:
// each row's cells are new objects, only the file's look-up is kept.
template <class Cell>
std::shared_ptr<Cell> cellOfNib(std::shared_ptr<UINib>& nib, std::string_view name, std::size_t index,
                                const id& owner) {
    if (!nib) nib = UINib::nibWithNibName(name, NSBundle::mainBundle());
    auto objects = nib->instantiateWithOwner(owner, nullptr);
    return objects && objects->count() > index ? as<Cell>(objects->objectAtIndex(index)) : nullptr;
}

// The size of the extended text within its width. Every check-in screen
// shows the same strings-table text in the same font, so the last measurement
// is kept and a screen that asks for the same text, font, width and line
// breaks gets it without laying the text out again (main thread only, like
// the screen). Equal font requests share one font object, so the font is
// compared by identity.
CGSize measureExtendedText(const NSString& text, const UIFontRef& font, CGFloat width, NSLineBreakMode mode) {
    struct Measured {
        std::string text;
        UIFontRef font;
        CGFloat width = 0;
        NSLineBreakMode mode = NSLineBreakByWordWrapping;
        CGSize size = CGSizeZero;
    };
    static auto* last = new std::optional<Measured>();
    if (*last && (*last)->font == font && (*last)->width == width && (*last)->mode == mode &&
        (*last)->text == text.text())
        return (*last)->size;
    const CGSize size = sizeWithFont(text, font, CGSizeMake(width, 1e6), mode);
    *last = Measured{text.text(), font, width, mode, size};
    return size;
}

}  // namespace

void ORBCheckInVC::setBooking(const std::shared_ptr<BookingMO>& booking) { booking_ = booking; }

void ORBCheckInVC::setDelegate(const std::shared_ptr<ORBFrontpageController>& delegate) { delegate_ = delegate; }

// Loading.

void ORBCheckInVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Hidden before the push puts the item on the bar, so that the bar never
    // makes a back button for this screen (the full bar comes in
    // viewWillAppear).
    forceBackButtonToHide(*navigationItem());
    contentCellData_ = NSMutableArray::array();
    if (containerView_ && resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall) {
        CGRect frame = containerView_->frame();
        frame.origin.y = kTallScreenContainerY;
        containerView_->setFrame(frame);
    }
    if (booking_) {
        setupBasicInformation();
        compileContent();
        setupContentTbl();
    }
    // Not left to the interface file: with no traveller row nothing can be sent.
    udpateConfirmButton();
}

void ORBCheckInVC::setupBasicInformation() {
    if (tblHeaderTitleLbl_) tblHeaderTitleLbl_->setText(ORBLocalizedText("I_60_CHECKIN_HEADER"));
    if (referenceNumberLbl_)
        referenceNumberLbl_->setText(
            NSString::stringWithFormat("%@ %@", ORBLocalizedText("I_60_CHECKIN_BOOKING_REF"), booking_->reference()));
    if (extendedInfoHeaderLbl_) extendedInfoHeaderLbl_->setText(ORBLocalizedText("I_60_CHECKIN_INFO_HEADER"));
    if (extendedInformationLbl_) extendedInformationLbl_->setText(ORBLocalizedText("I_60_CHECKIN_INFO_TEXT"));
    if (confirmButton_) confirmButton_->setTitle(ORBLocalizedText("I_60_CHECKIN_BUTTON_TEXT"), UIControlStateNormal);
    resizeAndPositionExntendedInfo();
}

void ORBCheckInVC::resizeAndPositionExntendedInfo() {
    if (!extendedInformationLbl_) return;
    auto text = extendedInformationLbl_->text();
    const CGSize measured = measureExtendedText(text ? *text : *NSStr(""), extendedInformationLbl_->font(),
                                                kExtendedInfoTextWidth, extendedInformationLbl_->lineBreakMode());
    CGRect label = extendedInformationLbl_->frame();
    const CGFloat delta = measured.height - label.size.height;
    label.size.height = measured.height;
    extendedInformationLbl_->setFrame(label);
    if (!(delta > 0)) return;
    if (extendedInfoContainer_) {
        CGRect container = extendedInfoContainer_->frame();
        container.size.height += delta;
        extendedInfoContainer_->setFrame(container);
    }
    if (hrShadowOnExtendedInfo_) {
        CGRect shadow = hrShadowOnExtendedInfo_->frame();
        shadow.origin.y += delta;
        hrShadowOnExtendedInfo_->setFrame(shadow);
    }
}

void ORBCheckInVC::compileContent() {
    contentCellData_->removeAllObjects();
    // The booking's finders below walk its routes, its slices open for
    // check-in, their segments and the segments' check-in states more than
    // once (the flight's finder, the segments' finder, the rows), and the
    // store keeps an object only while something holds it, so every walk
    // would read the same rows again. Held for the compile, each row is read
    // once. They are held as the store hands them out (faults): a row that no
    // finder needs is never read.
    std::vector<id> held;
    for (auto& route : objectsOfSet<RouteMO>(booking_->routeList())) held.push_back(std::move(route));
    for (auto& slice : objectsOfSet<SliceMO>(booking_->sliceList())) {
        if (slice->checkinAllowedValue()) {
            for (auto& segment : objectsOfSet<SegmentMO>(slice->segmentList())) {
                held.push_back(segment->checkinInfo());
                held.push_back(std::move(segment));
            }
        }
        held.push_back(std::move(slice));
    }
    flightAvailableForCheckin_ = booking_->findFlightAvailableForCheckin();
    if (!flightAvailableForCheckin_) return;
    auto segments = booking_->findSegmentsWithLegRefAvailableForCheckin(flightAvailableForCheckin_->legRefValue());
    if (segments.empty()) return;
    compileTravelDestinationInfo(flightAvailableForCheckin_);
    compileTravellerListBeforeCheckinFrom(segments);
    contentCellData_->addObject(NSStr(kExtendedInfoRow));
}

void ORBCheckInVC::compileTravelDestinationInfo(const std::shared_ptr<FlightMO>& flight) {
    // The route, not the flight: a connection reads as its whole direction.
    auto route = flight ? flight->route() : nullptr;
    auto trip = std::make_shared<TripInfo>();
    trip->setDepartureAndOriginDescription(
        describeRouteEnd(route ? route->departureLocalDateTime() : nullptr, route ? route->originData() : nullptr));
    trip->setArrivalAndDestinationDescription(
        describeRouteEnd(route ? route->arrivalLocalDateTime() : nullptr, route ? route->destinationData() : nullptr));
    contentCellData_->addObject(trip);
}

void ORBCheckInVC::compileTravellerListBeforeCheckinFrom(const std::vector<std::shared_ptr<SegmentMO>>& segments) {
    const auto travellers = sortedArrayByOrderProperty<TravellerMO>(booking_->travellerList());
    for (const auto& segment : segments) {
        auto info = segment->checkinInfo();
        if (!info || !info->checkinStatus() || info->checkinStatusValue() != 2) continue;
        if (!segment->paxRef()) continue;
        auto match = std::find_if(travellers.begin(), travellers.end(), [&](const auto& traveller) {
            return traveller->paxRef() && traveller->paxRefValue() == segment->paxRefValue();
        });
        // Infants never get a row of their own: they are named on their adult's.
        if (match == travellers.end() || (*match)->isInfant()) continue;
        auto ticket = TravellerTicket::initWithNumber(segment->ticketNumber(), *match);
        auto infant = (*match)->findInfantCompanionAmongTravellers(travellers);
        contentCellData_->addObject(
            TravellerBeforeCheckin::initWithTravellerTicket(ticket, segment->luggageCount(), infant));
    }
}

void ORBCheckInVC::setupContentTbl() {
    if (!contentTbl_) return;
    contentTbl_->setTableHeaderView(headerView_);
    contentTbl_->setTableFooterView(footerView_);
    contentTbl_->setDataSource(selfScreen());
    contentTbl_->setDelegate(selfScreen());
    contentTbl_->reloadData();
}

// The navigation bar and the analytics.

void ORBCheckInVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    installCheckinNavigationBar(*this, ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
}

void ORBCheckInVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    AnalyticsService::screenCheckinPaxList();
}

// The table.

std::size_t ORBCheckInVC::tableViewNumberOfRowsInSection(UITableView&, std::size_t) {
    return contentCellData_ ? contentCellData_->count() : 0;
}

std::shared_ptr<UITableViewCell> ORBCheckInVC::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    const id row = contentCellData_->objectAtIndex(indexPath->row());
    std::shared_ptr<UITableViewCell> cell;
    if (auto trip = as<TripInfo>(row)) {
        auto destination =
            cellOfNib<ORBCheckinDestinationCell>(destinationCellNib_, "ORBCheckinDestinationCell", 0, self());
        if (destination) {
            destination->decorateWithOrigin(trip->departureAndOriginDescription(),
                                            trip->arrivalAndDestinationDescription());
            destination->setIndex(static_cast<long>(indexPath->row()));
        }
        cell = destination;
    } else if (auto traveller = as<TravellerBeforeCheckin>(row)) {
        auto travellerCell =
            traveller->hasInfant()
                ? cellOfNib<ORBCheckinTravelerCell>(infantCellNib_, "ORBCheckinTravelerCellWithInfant", 0, self())
                : cellOfNib<ORBCheckinTravelerCell>(travellerCellNib_, "ORBCheckinTravelerCell", 0, self());
        if (travellerCell) {
            travellerCell->setDelegate(selfScreen());
            travellerCell->setTraveller(traveller);
        }
        cell = travellerCell;
    } else {
        cell = extendedInfoContainer_;
    }
    // A cell the interface files cannot give is an empty one, not a crash.
    if (!cell) cell = UIView::make<UITableViewCell>(CGRectZero);
    cell->setBackgroundColor(UIColor::clearColor());
    return cell;
}

std::optional<CGFloat> ORBCheckInVC::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                      const std::shared_ptr<NSIndexPath>& indexPath) {
    const id row = contentCellData_->objectAtIndex(indexPath->row());
    if (as<TripInfo>(row)) return ORBCheckinDestinationCell::kHeight;
    if (auto traveller = as<TravellerBeforeCheckin>(row))
        return traveller->hasInfant() ? ORBCheckinTravelerCell::kHeightWithInfant : ORBCheckinTravelerCell::kHeight;
    return extendedInfoContainer_ ? extendedInfoContainer_->frame().size.height : 0;
}

// Ticking and confirming.

void ORBCheckInVC::checkedStateChanged(bool checked, const std::shared_ptr<TravellerBeforeCheckin>& traveller) {
    if (traveller) traveller->setIsSelectedForCheckin(checked);
    udpateConfirmButton();
}

void ORBCheckInVC::udpateConfirmButton() {
    if (!confirmButton_) return;
    bool any = false;
    if (contentCellData_) {
        for (std::size_t i = 0; i < contentCellData_->count() && !any; ++i) {
            auto traveller = as<TravellerBeforeCheckin>(contentCellData_->objectAtIndex(i));
            any = traveller && traveller->isSelectedForCheckin();
        }
    }
    confirmButton_->setEnabled(any);
}

void ORBCheckInVC::openConfirmCheckinDlg() {
    if (!confirmDlg_) return;
    confirmDlg_->setActionDelegate(selfScreen());
    confirmDlg_->setFrame(view()->bounds());
    view()->addSubview(confirmDlg_);
    AnalyticsService::screenCheckinDangerousGoods();
}

void ORBCheckInVC::onUserSaysYesToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) {
    if (view) view->removeFromSuperview();
    performCheckin();
}

void ORBCheckInVC::onUserSaysNOToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) {
    if (view) view->removeFromSuperview();
}

// The request.

std::shared_ptr<NSArray> ORBCheckInVC::createCheckinPaxList() const {
    auto list = NSMutableArray::array();
    if (!contentCellData_) return list;
    for (std::size_t i = 0; i < contentCellData_->count(); ++i) {
        auto traveller = as<TravellerBeforeCheckin>(contentCellData_->objectAtIndex(i));
        if (!traveller || !traveller->isSelectedForCheckin()) continue;
        auto ticket = traveller->travellerTicket();
        auto entry = NSMutableDictionary::dictionary();
        if (ticket && ticket->firstName()) entry->setObjectForKey(ticket->firstName(), "firstname");
        if (ticket && ticket->lastName()) entry->setObjectForKey(ticket->lastName(), "lastname");
        if (ticket && ticket->ticketNumber()) entry->setObjectForKey(ticket->ticketNumber(), "ticketnumber");
        list->addObject(entry);
    }
    return list;
}

void ORBCheckInVC::performCheckin() {
    Loader::instance()->show();
    auto flight = flightAvailableForCheckin_;
    // A flight or booking deleted meanwhile answers nil here; the server then
    // refuses the request and the error box shows.
    ORBTravelManager::checkin(booking_ ? booking_->reference() : nullptr, flight ? flight->flightCode() : nullptr,
                              ORBDateTimeConverter::stringFromDate(flight ? flight->departureLocalDateTime() : nullptr),
                              flight ? flight->origin() : nullptr, createCheckinPaxList(),
                              [screen = selfScreen()](bool success, const std::shared_ptr<ORBBaseObject>& result) {
                                  screen->checkinAnswered(success, result);
                              });
}

void ORBCheckInVC::checkinAnswered(bool success, const std::shared_ptr<ORBBaseObject>& result) {
    if (!success) {
        AnalyticsService::screenCheckinFail();
        Loader::instance()->hide();
        if (auto modal =
                ORBMessageModal::showWithTitle(ORBLocalizedText("DIALOG_ERROR"), result ? result->message() : nullptr))
            modal->setDelegate(selfScreen());
        return;
    }
    AnalyticsService::screenCheckinSuccess();
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
    // The run loop holds the screen until the refresh has started.
    performAfterDelay(self(),
                      NSSelector{"refreshBookingsAfterCheckin",
                                 [](const id& target, const id&) {
                                     if (auto screen = as<ORBCheckInVC>(target)) screen->refreshBookingsAfterCheckin();
                                 }},
                      nullptr, kRefreshDelay);
}

void ORBCheckInVC::refreshBookingsAfterCheckin() {
    // The refresh answers once, whatever it sends: the boarding passes open once,
    // on what the store holds when every request has answered.
    //
    // An answer can leave a save behind it: a booking the server no longer
    // knows is deleted in the background just after its caller has been told.
    // The boarding passes and the reminders read every booking's flights and
    // segments on the main thread, and read while that deletion commits they
    // would meet rows already gone (an inaccessible object). So they wait, a
    // turn later (once the answering code has set off its saves), for the
    // background saves asked for so far: those run one at a time in order, and
    // the completion of one queued after them runs once they and their merges
    // are done.
    auto answered = [screen = selfScreen()](bool, const std::shared_ptr<ORBBaseObject>&) {
        dispatch_async(dispatch_get_main_queue(), [screen] {
            CDKCoreDataAction::saveDataInBackgroundWithBlock([](const std::shared_ptr<NSManagedObjectContext>&) {},
                                                             [screen] { screen->openBoardingPassesAfterRefresh(); });
        });
    };
    ORBTravelManager::fetchAllBookingsOnceWithCallBack(answered);
}

void ORBCheckInVC::openBoardingPassesAfterRefresh() {
    Loader::instance()->hide();
    if (delegate_) delegate_->openBoardingCard(nullptr);
    ORBLocalNotificationManager::scheduleLocalNotifications();
}

bool ORBCheckInVC::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    if (modal) modal->remove();
    return true;
}

void ORBCheckInVC::closeDialogue() {
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

void ORBCheckInVC::setValueForKey(const id& value, const std::string& key) {
    if (key == "containerView") {
        containerView_ = as<UIView>(value);
    } else if (key == "contentTbl") {
        contentTbl_ = as<UITableView>(value);
    } else if (key == "headerView") {
        headerView_ = as<UIView>(value);
    } else if (key == "footerView") {
        footerView_ = as<UIView>(value);
    } else if (key == "tblHeaderTitleLbl") {
        tblHeaderTitleLbl_ = as<UILabel>(value);
    } else if (key == "referenceNumberLbl") {
        referenceNumberLbl_ = as<UILabel>(value);
    } else if (key == "extendedInfoContainer") {
        extendedInfoContainer_ = as<UITableViewCell>(value);
    } else if (key == "extendedInfoHeaderLbl") {
        extendedInfoHeaderLbl_ = as<UILabel>(value);
    } else if (key == "extendedInformationLbl") {
        extendedInformationLbl_ = as<UILabel>(value);
    } else if (key == "hrShadowOnExtendedInfo") {
        hrShadowOnExtendedInfo_ = as<UIImageView>(value);
    } else if (key == "confirmButton") {
        confirmButton_ = as<UIButton>(value);
    } else if (key == "confirmDlg") {
        confirmDlg_ = as<ORBConfirmCheckinView>(value);
    } else {
        UIViewController::setValueForKey(value, key);
    }
}
