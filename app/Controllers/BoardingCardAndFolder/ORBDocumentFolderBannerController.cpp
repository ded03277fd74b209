/*
 * Shows one booking as a folder page: a cover picture, the trip's airports and dates, the flight
 * count, the reference and two action buttons. Creation looks the booking up and extracts display
 * texts into fields, which can happen long before a view exists; viewDidLoad then mounts one of
 * two trip views and populateView copies the fields into that view's labels. When a name or code
 * is missing, creation also asks for the destination list, and its arrival repeats extraction and
 * filling. Extraction also picks the cover, taken from the page itself, then a cached file, then a
 * download. The button layout reads only whether the change and check-in buttons are enabled, so
 * their state must be set before it runs.
 */
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"

#include <vector>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Managers/ORBConfigManager.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

// The two trip views start at different heights inside the placeholder; viewDidLoad overrides only
// this y and keeps the rest of their frames.
constexpr CGFloat kDirectTripViewY = 49;
constexpr CGFloat kDivergentTripViewY = 29;
// Horizontal space between the two half-width buttons; kButtonRowSpacing is the vertical space
// between the full-width button and the row below it.
constexpr CGFloat kButtonGap = 8;
constexpr CGFloat kButtonRowSpacing = 5;
constexpr CGFloat kButtonCap = 7;
// The quality the cover is stored at; the platform clamps it to its best.
constexpr CGFloat kCoverJPEGQuality = 100.0;
// Stands in for an airport name or code that is absent, so a route without either reads "- (-)".
constexpr const char* kMissing = "-";

bool hasText(const std::shared_ptr<NSString>& text) { return text && text->length() > 0; }

// A null text empties the label instead of leaving its old content. A null label is passed over,
// because outlets are unset until the interface file is loaded and some are released in
// viewDidUnload.
void setText(const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
    if (label) label->setText(text ? text : NSStr(""));
}

void hide(const std::shared_ptr<UIView>& view) {
    if (view) view->setHidden(true);
}

// An outlet of the interface file: its name and the member it sets.
template <class View>
struct FolderOutlet {
    // Must equal the outlet's key in the interface file exactly; the keys carry no trailing
    // underscore, unlike the members.
    const char* name;
    std::shared_ptr<View> ORBDocumentFolderBannerController::*member;
};

// Sets the outlet named `key` when the table has it.
template <class View, std::size_t N>
bool setFolderOutlet(ORBDocumentFolderBannerController& page, const FolderOutlet<View> (&outlets)[N], const id& value,
                     const std::string& key) {
    // True means the key was found, whatever the value was, so the caller stops looking. False
    // lets it try the next table.
    for (const auto& outlet : outlets) {
        if (key != outlet.name) continue;
        page.*outlet.member = as<View>(value);
        return true;
    }
    return false;
}

}  // namespace

// Creation.

std::shared_ptr<ORBDocumentFolderBannerController> ORBDocumentFolderBannerController::makeWithBookingPnr(
    const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle,
    const std::shared_ptr<NSString>& pnr) {
    // The page must be owned by a shared_ptr before it is initialised: initialisation can start a
    // download or a destination request, and both call selfFolder, which relies on
    // shared_from_this. That is why this work is not done in a constructor.
    auto page = std::make_shared<ORBDocumentFolderBannerController>();
    page->initWithNibName(nibName, bundle, pnr);
    return page;
}

std::shared_ptr<ORBDocumentFolderBannerController> ORBDocumentFolderBannerController::selfFolder() {
    return std::static_pointer_cast<ORBDocumentFolderBannerController>(shared_from_this());
}

void ORBDocumentFolderBannerController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                        const std::shared_ptr<NSBundle>& bundle,
                                                        const std::shared_ptr<NSString>& pnr) {
    ORBFrontPageBannerController::initWithNibName(nibName, bundle);
    // The key for each later lookup of the booking. It is kept apart from pnr_, which comes from
    // the stored booking and is null when none is found.
    m_pnr_ = pnr ? NSStr(pnr->text()) : nullptr;
    booking_ = BookingMO::findByPnr(m_pnr_, CDK_defaultContext());
    // Cleared before the extraction because airportText only ever raises it; resetting it
    // afterwards would lose the reason to fetch destinations.
    missingData_ = false;
    auto booking = storedBooking();
    pnr_ = booking ? booking->reference() : nullptr;
    reference_ = pnr_;
    departureLocalDateTime_ = booking ? booking->firstDepartureLocalDateTime() : nullptr;
    extractDetailsForDisplayFromBooking();
    // Without a stored booking no destination list can fill anything in: a
    // page made for no booking (or one already gone) asks for none.
    if (missingData_ && booking) fetchDestinationDetailsFromServer();
}

// Gate through which this code reads the booking. Callers must expect null and then show
// placeholders, a count of 0 and disabled buttons.
std::shared_ptr<BookingMO> ORBDocumentFolderBannerController::storedBooking() const {
    // A booking deleted by a merge leaves its context: its relationships can no longer be read.
    if (!booking_ || booking_->isDeleted() || !booking_->managedObjectContext()) return nullptr;
    return booking_;
}

// Extraction.

std::vector<std::shared_ptr<RouteMO>> ORBDocumentFolderBannerController::getAllRoutesForCurrentBooking() const {
    auto booking = storedBooking();
    // No booking gives an empty list, the same as a booking without routes, so the extraction
    // needs just one empty case.
    return booking ? booking->getAllRoutesSorted() : std::vector<std::shared_ptr<RouteMO>>();
}

// Builds "name (code)" for one end of a route and raises missingData_ when either half is absent.
// A route to AAA whose destination record is not stored gives "- (AAA)"; a null route gives "-
// (-)".
std::shared_ptr<NSString> ORBDocumentFolderBannerController::airportText(const std::shared_ptr<RouteMO>& route,
                                                                         bool origin) {
    auto record = route ? (origin ? route->originData() : route->destinationData()) : nullptr;
    auto name = record ? record->displayName() : nullptr;
    auto code = route ? (origin ? route->origin() : route->destination()) : nullptr;
    if (!hasText(name) || !hasText(code)) missingData_ = true;
    return NSString::stringWithFormat("%@ (%@)", hasText(name) ? name : NSStr(kMissing),
                                      hasText(code) ? code : NSStr(kMissing));
}

// Reduces the sorted routes to the first and the last. AAA-BBB then BBB-AAA is a return trip:
// origin AAA, destination BBB. AAA-BBB then CCC-DDD is divergent: origin AAA, middle airport CCC,
// destination DDD. Routes between the first and the last affect neither the texts nor the cover.
void ORBDocumentFolderBannerController::extractDetailsForDisplayFromBooking() {
    auto routes = getAllRoutesForCurrentBooking();
    auto first = routes.empty() ? nullptr : routes.front();
    auto last = routes.empty() ? nullptr : routes.back();
    // The end is the departure of the last route, not its arrival. With a single route both dates
    // are therefore the same, which is what travellingOneWay looks for.
    extractStartAndEndTime(first ? first->departureLocalDateTime() : nullptr,
                           last ? last->departureLocalDateTime() : nullptr);
    // Null here means a direct trip to populateView and viewDidLoad, so a value from an earlier
    // extraction must not survive; only the divergent branch below sets it again.
    divergentAirport_text_ = nullptr;

    std::shared_ptr<DestinationMO> coverRecord;
    originAirport_ = airportText(first, true);
    // True for a single route and also for none, where both pointers are null. The other branch
    // can therefore use first and last without a check.
    if (first == last) {
        destinationAirport_ = airportText(first, false);
        coverRecord = first ? first->destinationData() : nullptr;
    } else {
        auto returnStart = airportText(last, true);
        auto origin = first->origin();
        // A first route without an origin code cannot be matched, so the trip is treated as
        // divergent.
        if (origin && origin->isEqualToString(last->destination())) {
            destinationAirport_ = returnStart;
            // The return trip's cover shows where the last route starts, the same airport as the
            // destination text, not where it ends, which is home.
            coverRecord = last->originData();
        } else {
            divergentAirport_text_ = returnStart;
            destinationAirport_ = airportText(last, false);
            coverRecord = last->destinationData();
        }
    }
    // Null when the route or its destination record is absent; the cover lookup then does nothing.
    destinationIATACode_ = coverRecord ? coverRecord->iataAirportCode() : nullptr;
    setFolderImageBasedOnAirportCode(destinationIATACode_);
}

void ORBDocumentFolderBannerController::extractStartAndEndTime(const std::shared_ptr<NSDate>& start,
                                                               const std::shared_ptr<NSDate>& end) {
    departureLocalDateTime_ = start;
    departureLocalDateTimeEnd_ = end;
}

void ORBDocumentFolderBannerController::fetchDestinationDetailsFromServer() {
    auto self = selfFolder();
    // The callback holds the page until it has run.
    (void)ORBConfigManager::getDestinationsWithCallBack(
        [self](bool success, const std::shared_ptr<ORBBaseObject>& /*result*/) {
            // The texts extracted earlier stay, placeholders included, and nothing is asked again
            // from here.
            if (!success) {
                NSLog("Destinations Download failed");
                return;
            }
            NSLog("Destinations Downloaded");
            // Extraction must come first, since populateView only copies the extracted fields. If
            // the view is not loaded yet, populateView returns and viewDidLoad fills it later from
            // the same fields.
            self->extractDetailsForDisplayFromBooking();
            self->populateView();
        });
}

// The cover.

std::string ORBDocumentFolderBannerController::cachePathForFolderImage(const std::shared_ptr<NSString>& code) {
    // One file per airport code, so pages with the same destination share it: code AAA gives
    // folderImage_AAA.jpg in the first caches folder.
    auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    auto first = folders && folders->count() > 0 ? as<NSString>(folders->objectAtIndex(0)) : nullptr;
    return (first ? first->text() : std::string()) + "/" +
           NSString::stringWithFormat("folderImage_%@.jpg", code)->text();
}

std::string ORBDocumentFolderBannerController::constructURLForFolderImage(const std::shared_ptr<NSString>& code) {
    // Called without a callback, just for the configuration at hand. When it or its base address
    // is absent, the empty result tells downloadAndCacheFolderImage not to start a request.
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    auto base = configuration ? configuration->imagebaseurl() : nullptr;
    if (!base) return std::string();
    return NSString::stringWithFormat("%@/%@.jpg", base, code)->text();
}

void ORBDocumentFolderBannerController::setFolderImageBasedOnAirportCode(const std::shared_ptr<NSString>& code) {
    // Decided: without a code there is nothing to look for; the default cover stays.
    if (!hasText(code)) return;
    // A hit has already put the picture on the page, so the network is used only when neither the
    // page nor the caches folder has it.
    if (loadFolderImageFromCache(code)) return;
    downloadAndCacheFolderImage(code);
}

bool ORBDocumentFolderBannerController::loadFolderImageFromCache(const std::shared_ptr<NSString>& code) {
    // The page shows this code's cover already (each extraction looks again, and the front page
    // extracts at every update): the file holds the same picture, never read and decoded twice.
    if (coverImage_ && code && coverCode_ == code->text()) return true;
    const std::string path = cachePathForFolderImage(code);
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return false;
    auto image = UIImage::imageWithContentsOfFile(path);
    // A file that is no image is passed over: the cover is downloaded again and the file replaced.
    if (!image) return false;
    // Picture and code are set together: the early return above trusts coverCode_ to name what
    // coverImage_ shows. A booking whose destination changes from AAA to BBB fails that comparison
    // and looks for the file of BBB.
    coverImage_ = image;
    coverCode_ = code ? code->text() : std::string();
    showCover();
    return true;
}

void ORBDocumentFolderBannerController::downloadAndCacheFolderImage(const std::shared_ptr<NSString>& code) {
    const std::string address = constructURLForFolderImage(code);
    if (address.empty()) {
        NSLogFormat("No image for %@ using default", code);
        return;
    }
    const std::string path = cachePathForFolderImage(code);
    auto self = selfFolder();
    // Both blocks hold the page until they have run.
    ORBAPIClient::sharedClient()->downloadImageAtPath(
        address,
        [self, path, code](const std::shared_ptr<NSData>& data) {
            // Data that does not decode as a picture is dropped before anything changes, so it
            // neither replaces the current cover nor reaches the cache.
            auto image = UIImage::imageWithData(data);
            if (!image) return;
            self->coverImage_ = image;
            self->coverCode_ = code->text();
            // Shown before it is written, so the page does not depend on the write succeeding.
            self->showCover();
            cacheImage(image, path);
        },
        [self, code](const std::shared_ptr<NSError>& /*error*/) {
            NSLogFormat("No image for %@ using default", code);
        });
}

void ORBDocumentFolderBannerController::cacheImage(const std::shared_ptr<UIImage>& image, const std::string& path) {
    // The picture is encoded anew, so the file does not hold the downloaded bytes. The write is
    // atomic: a reader finds a whole file or none, not a half-written one.
    auto jpeg = UIImageJPEGRepresentation(image, kCoverJPEGQuality);
    // A failed write (no caches folder, no room, no permission) is ignored: the next extraction downloads again.
    if (jpeg) (void)jpeg->writeToFile(path, true);
}

void ORBDocumentFolderBannerController::showCover() {
    // Picture and image view can arrive in either order. Whichever comes first waits here, as
    // populateView calls this again once the view is loaded.
    if (folderBackground_ && coverImage_) folderBackground_->setImage(coverImage_);
}

// Filling the view.

std::shared_ptr<NSString> ORBDocumentFolderBannerController::constructFlightsStringDisplayTemplate(
    int numberOfFlights) {
    // The folder's own rule: the singular text for fewer than two flights, 0
    // included (other counted texts of the app take the plural for 0).
    auto format = ORBLocalizedText(numberOfFlights < 2 ? "C_30_FLIGHT_SINGULAR" : "C_30_FLIGHTS");
    // The localized text is itself the format and takes the count as an object, so a translation
    // needs a placeholder for an object.
    return NSString::stringWithFormat(format->text(), NSNumber::numberWithInt(numberOfFlights));
}

void ORBDocumentFolderBannerController::populateView() {
    // Before viewDidLoad the outlets are not there to fill; a destination answer arriving that
    // early leaves its result in the fields.
    if (!isVisible_) return;
    showCover();
    auto booking = storedBooking();
    auto flights = constructFlightsStringDisplayTemplate(booking ? booking->numberOfFlights() : 0);
    auto start = ORBFormatAndStringHelper::formatShorterAndNice(departureLocalDateTime_);
    auto end = ORBFormatAndStringHelper::formatShorterAndNice(departureLocalDateTimeEnd_);
    auto reference = NSString::stringWithFormat("%@: %@", ORBLocalizedText("C_30_BOOKING_REFERENCE"),
                                                ORBFormatAndStringHelper::dontDisplayNullForString(reference_));
    // The same test that chooses the trip view in viewDidLoad, so the filled labels belong to the
    // mounted view when nothing has changed since.
    if (divergentAirport_text_) {
        setText(divergentOriginAirport_, originAirport_);
        setText(divergentAirport_, divergentAirport_text_);
        setText(divergentDestinationAirport_, destinationAirport_);
        setText(divergentNumberOfFlights_, flights);
        setText(divergentDepartureLocalDateTime_, start);
        setText(divergentDepartureLocalDateTimeEnd_, end);
        setText(divergentReference_, reference);
    } else {
        setText(directOriginAirport_, originAirport_);
        setText(directDestinationAirport_, destinationAirport_);
        setText(directNumberOfFlights_, flights);
        setText(directDepartureLocalDateTime_, start);
        setText(directDepartureLocalDateTimeEnd_, end);
        setText(directReference_, reference);
    }
    if (travellingOneWay()) updateViewForOneWayFlight();
    enableChangeButton();
    enableCheckInButton();
}

// Compares dates rather than counting routes. No dates at all counts as one way, a single date
// does not, and two equal dates do: one route leaving at 10:00 gives start 10:00 and end 10:00, so
// compare answers 0.
bool ORBDocumentFolderBannerController::travellingOneWay() const {
    if (!departureLocalDateTime_ || !departureLocalDateTimeEnd_)
        return !departureLocalDateTime_ && !departureLocalDateTimeEnd_;
    return departureLocalDateTime_->compare(*departureLocalDateTimeEnd_) == 0;
}

// Hides the end date, divider and arrow of both trip views, so it need not know which one is
// mounted.
void ORBDocumentFolderBannerController::updateViewForOneWayFlight() {
    // For good: nothing shows them again.
    hide(directDivider_);
    hide(directDepartureLocalDateTimeEnd_);
    hide(directArrow_);
    hide(divergentDivider_);
    hide(divergentDepartureLocalDateTimeEnd_);
    hide(divergentArrow_);
}

void ORBDocumentFolderBannerController::updateView() {
    // Looked up afresh because the object held so far may have been deleted by a merge; the
    // extraction and both buttons then work on the current one.
    booking_ = BookingMO::findByPnr(m_pnr_, CDK_defaultContext());
    extractDetailsForDisplayFromBooking();
    enableChangeButton();
    enableCheckInButton();
}

// The action buttons.

void ORBDocumentFolderBannerController::enableChangeButton() {
    auto booking = storedBooking();
    if (modifyTrippButton_) modifyTrippButton_->setEnabled(booking && booking->changeFlightEnabledValue());
    // The layout depends on both buttons, so each of the two enable methods runs it. After this
    // call the check-in button may still have its former state; enableCheckInButton, called next
    // by both callers, settles the final arrangement.
    updateChangeOrCheckinButtonLayout();
}

void ORBDocumentFolderBannerController::enableCheckInButton() {
    auto booking = storedBooking();
    // The stored configuration, never fetched again here.
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    // Three things are needed: a stored booking, check-in switched on in the configuration, and a
    // flight open for check-in. The flight search runs only when the first two hold.
    const bool enabled = booking && configuration && configuration->checkinEnabledValue() &&
                         booking->findFlightAvailableForCheckin() != nullptr;
    if (checkinButton_) checkinButton_->setEnabled(enabled);
    updateChangeOrCheckinButtonLayout();
}

void ORBDocumentFolderBannerController::updateChangeOrCheckinButtonLayout() {
    if (!displayFullTrippButton_ || !modifyTrippButton_ || !checkinButton_) return;
    // Everything is measured from the full-width button, which this method never moves, so running
    // it repeatedly gives the same frames.
    const CGRect whole = displayFullTrippButton_->frame();
    const CGFloat x = whole.origin.x, width = whole.size.width, height = whole.size.height;
    // With x 10, y 40, width 208 and height 30, half is (208 - 8) * 0.5 = 100 and row is 40 + 30 +
    // 5 = 75.
    const CGFloat half = (width - kButtonGap) * 0.5;
    const CGFloat row = whole.origin.y + height + kButtonRowSpacing;
    // Enabled doubles as visible: a disabled button is hidden, not greyed out.
    const bool change = modifyTrippButton_->isEnabled();
    const bool checkin = checkinButton_->isEnabled();
    auto imageWidth = [](const std::shared_ptr<UIButton>& button) {
        auto image = button->imageForState(UIControlStateNormal);
        // Without a picture the width is 0, so the inset made from it below has no effect.
        return image ? image->size().width : 0.0;
    };
    if (change && checkin) {
        modifyTrippButton_->setFrame(CGRectMake(x, row, half, height));
        // Placed from the right edge: with the numbers above it starts at 10 + 208 - 100 = 118,
        // which is 8 past the end of the change button at 110.
        checkinButton_->setFrame(CGRectMake(x + width - half, row, half, height));
        for (const auto& button : {modifyTrippButton_, checkinButton_}) {
            button->setHidden(false);
            button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
            // Undoes the centring and inset left by an earlier layout in which this button stood
            // alone.
            button->setContentEdgeInsets(UIEdgeInsetsZero);
        }
    } else if (change || checkin) {
        const auto& shown = change ? modifyTrippButton_ : checkinButton_;
        const auto& hidden = change ? checkinButton_ : modifyTrippButton_;
        // The hidden button keeps its old frame; it gets a new one when it is next shown.
        hidden->setHidden(true);
        shown->setFrame(CGRectMake(x, row, width, height));
        shown->setHidden(false);
        shown->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
        // The right inset narrows the area in which the content is centred, which moves the
        // content left by half the picture's width: a picture 20 wide shifts it by 10.
        shown->setContentEdgeInsets(UIEdgeInsetsMake(0, 0, 0, imageWidth(shown)));
    } else {
        modifyTrippButton_->setHidden(true);
        checkinButton_->setHidden(true);
    }
}

// The view.

void ORBDocumentFolderBannerController::viewDidLoad() {
    ORBFrontPageBannerController::viewDidLoad();
    // Must be set before the populateView call below, which otherwise returns without filling
    // anything.
    isVisible_ = true;
    // The trip view is chosen once, here.
    auto tripView = divergentAirport_text_ ? divergentTripView_ : directTripView_;
    if (tripView && tripViewPlaceholder_) {
        CGRect frame = tripView->frame();
        frame.origin.y = divergentAirport_text_ ? kDivergentTripViewY : kDirectTripViewY;
        tripView->setFrame(frame);
        tripViewPlaceholder_->addSubview(tripView);
    }
    populateView();

    if (displayFullTrippButton_)
        displayFullTrippButton_->setTitle(ORBLocalizedText("C_30_VIEW_ENTIRE_RESERVATION"), UIControlStateNormal);
    if (modifyTrippButton_)
        modifyTrippButton_->setTitle(ORBLocalizedText("C_30_CHANGE_RESERVATION_SHORT"), UIControlStateNormal);
    if (checkinButton_) checkinButton_->setTitle(ORBLocalizedText("C_30_CHECK_IN_RESERVATION"), UIControlStateNormal);

    // The outer 7 points on each side keep their shape while the middle stretches, so one picture
    // fits both the half-width and the full-width button.
    const UIEdgeInsets caps = UIEdgeInsetsMake(kButtonCap, kButtonCap, kButtonCap, kButtonCap);
    auto normal = ORBImageNamed("btn_travels_small_i");
    auto pressed = ORBImageNamed("btn_travels_small_p");
    for (const auto& button : {modifyTrippButton_, checkinButton_}) {
        if (!button) continue;
        // When a picture is not found, the button keeps the background from the interface file.
        if (normal) button->setBackgroundImage(normal->resizableImageWithCapInsets(caps), UIControlStateNormal);
        if (pressed) button->setBackgroundImage(pressed->resizableImageWithCapInsets(caps), UIControlStateHighlighted);
    }
    if (modifyTrippButton_) modifyTrippButton_->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
}

void ORBDocumentFolderBannerController::viewDidUnload() {
    // Later fills pass over released labels, because setText ignores a null one.
    directOriginAirport_ = nullptr;
    directDestinationAirport_ = nullptr;
    divergentAirport_ = nullptr;
    directReference_ = nullptr;
    directDepartureLocalDateTime_ = nullptr;
    directDepartureLocalDateTimeEnd_ = nullptr;
    ORBFrontPageBannerController::viewDidUnload();
}

bool ORBDocumentFolderBannerController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    // Upside-down portrait is refused as well as both landscape directions.
    return orientation == UIInterfaceOrientation::Portrait;
}

// Connects the outlets of the interface file, which arrive as name and object pairs. There is one
// table per view type, since a member pointer fixes the type the value is cast to; a new outlet
// needs an entry in the table of its type.
void ORBDocumentFolderBannerController::setValueForKey(const id& value, const std::string& key) {
    using Page = ORBDocumentFolderBannerController;
    static const FolderOutlet<UILabel> labels[] = {
        {"directOriginAirport", &Page::directOriginAirport_},
        {"directDestinationAirport", &Page::directDestinationAirport_},
        {"directDepartureLocalDateTime", &Page::directDepartureLocalDateTime_},
        {"directDepartureLocalDateTimeEnd", &Page::directDepartureLocalDateTimeEnd_},
        {"directReference", &Page::directReference_},
        {"directNumberOfFlights", &Page::directNumberOfFlights_},
        {"divergentOriginAirport", &Page::divergentOriginAirport_},
        {"divergentAirport", &Page::divergentAirport_},
        {"divergentDestinationAirport", &Page::divergentDestinationAirport_},
        {"divergentDepartureLocalDateTime", &Page::divergentDepartureLocalDateTime_},
        {"divergentDepartureLocalDateTimeEnd", &Page::divergentDepartureLocalDateTimeEnd_},
        {"divergentReference", &Page::divergentReference_},
        {"divergentNumberOfFlights", &Page::divergentNumberOfFlights_},
    };
    static const FolderOutlet<UIImageView> images[] = {
        {"folderBackground", &Page::folderBackground_}, {"directDivider", &Page::directDivider_},
        {"directArrow", &Page::directArrow_},           {"divergentDivider", &Page::divergentDivider_},
        {"divergentArrow", &Page::divergentArrow_},
    };
    static const FolderOutlet<UIView> views[] = {
        {"tripViewPlaceholder", &Page::tripViewPlaceholder_},
        {"directTripView", &Page::directTripView_},
        {"divergentTripView", &Page::divergentTripView_},
    };
    static const FolderOutlet<UIButton> buttons[] = {
        {"displayFullTrippButton", &Page::displayFullTrippButton_},
        {"modifyTrippButton", &Page::modifyTrippButton_},
        {"checkinButton", &Page::checkinButton_},
    };
    // The tables are tried in turn and the first one holding the key ends the search; a key in
    // none of them goes to the superclass, which has outlets of its own.
    if (setFolderOutlet(*this, labels, value, key) || setFolderOutlet(*this, images, value, key) ||
        setFolderOutlet(*this, views, value, key) || setFolderOutlet(*this, buttons, value, key))
        return;
    ORBFrontPageBannerController::setValueForKey(value, key);
}
