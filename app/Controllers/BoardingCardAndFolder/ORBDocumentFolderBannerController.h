// One booking on the front page, drawn as a document folder: the destination
// photograph as its cover, the route in words (origin, destination and, for an
// open-jaw trip, the airport where the way back starts), the first and last
// departure dates, the number of flights, the booking reference, and in its
// button strip the whole-booking, change-of-flight and check-in buttons.
//
// The page reads its booking from the default context by reference, every
// time it extracts, so a booking that has gone from the store (or one without
// routes) shows "-" for names and codes, no dates and no action buttons.
//
// The cover: "folderImage_<IATA>.jpg" in the caches folder when present (no
// request), else downloaded through the API client from the configuration's
// imagebaseurl and stored there, one file per code for all folders, never
// expired. A route without a destination record has no code: then the page
// neither looks for a file nor downloads, and keeps the default cover, so no
// "folderImage_.jpg" and no request for "/.jpg" ever exist; the destination
// fetch started at creation extracts again when it ends.
//
// Main thread only. The download's and the destination fetch's blocks hold
// the page until they have run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBFrontPageBannerController.h"
#include "Foundation/NSForward.h"

class BookingMO;
class NSDate;
class RouteMO;
class UIButton;
class UIImage;
class UIImageView;
class UILabel;
class UIView;

class ORBDocumentFolderBannerController : public ORBFrontPageBannerController {
public:
    std::string className() const override { return "ORBDocumentFolderBannerController"; }

    // initWithNibName:bundle:bookingPnr: on a new page (nib and bundle nil:
    // the interface file named after the class).
    static std::shared_ptr<ORBDocumentFolderBannerController> makeWithBookingPnr(
        const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle,
        const std::shared_ptr<NSString>& pnr);
    using ORBFrontPageBannerController::initWithNibName;
    // Looks the booking up, extracts everything and, when a name or code was
    // missing, fetches the destination list once; the view loads later.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle,
                         const std::shared_ptr<NSString>& pnr);

    // Looks the booking up again by reference, extracts again and
    // re-evaluates the change and check-in buttons.
    void updateView();
    // Writes the extracted state into the labels and the cover; nothing
    // before the view has loaded.
    void populateView();

    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    std::shared_ptr<NSString> pnr() const { return pnr_; }
    void setPnr(const std::shared_ptr<NSString>& pnr) { pnr_ = pnr; }
    std::shared_ptr<BookingMO> booking() const { return booking_; }
    void setBooking(const std::shared_ptr<BookingMO>& booking) { booking_ = booking; }

    // Outlets of the interface file.
    std::shared_ptr<UIImageView> folderBackground() const { return folderBackground_; }
    std::shared_ptr<UIView> tripViewPlaceholder() const { return tripViewPlaceholder_; }
    std::shared_ptr<UIView> directTripView() const { return directTripView_; }
    std::shared_ptr<UIView> divergentTripView() const { return divergentTripView_; }
    std::shared_ptr<UILabel> directOriginAirport() const { return directOriginAirport_; }
    std::shared_ptr<UILabel> directDestinationAirport() const { return directDestinationAirport_; }
    std::shared_ptr<UILabel> directDepartureLocalDateTime() const { return directDepartureLocalDateTime_; }
    std::shared_ptr<UILabel> directDepartureLocalDateTimeEnd() const { return directDepartureLocalDateTimeEnd_; }
    std::shared_ptr<UILabel> directReference() const { return directReference_; }
    std::shared_ptr<UILabel> directNumberOfFlights() const { return directNumberOfFlights_; }
    std::shared_ptr<UIImageView> directDivider() const { return directDivider_; }
    std::shared_ptr<UIImageView> directArrow() const { return directArrow_; }
    std::shared_ptr<UILabel> divergentOriginAirport() const { return divergentOriginAirport_; }
    std::shared_ptr<UILabel> divergentAirport() const { return divergentAirport_; }
    std::shared_ptr<UILabel> divergentDestinationAirport() const { return divergentDestinationAirport_; }
    std::shared_ptr<UILabel> divergentDepartureLocalDateTime() const { return divergentDepartureLocalDateTime_; }
    std::shared_ptr<UILabel> divergentDepartureLocalDateTimeEnd() const { return divergentDepartureLocalDateTimeEnd_; }
    std::shared_ptr<UILabel> divergentReference() const { return divergentReference_; }
    std::shared_ptr<UILabel> divergentNumberOfFlights() const { return divergentNumberOfFlights_; }
    std::shared_ptr<UIImageView> divergentDivider() const { return divergentDivider_; }
    std::shared_ptr<UIImageView> divergentArrow() const { return divergentArrow_; }
    std::shared_ptr<UIButton> displayFullTrippButton() const { return displayFullTrippButton_; }
    std::shared_ptr<UIButton> modifyTrippButton() const { return modifyTrippButton_; }
    std::shared_ptr<UIButton> checkinButton() const { return checkinButton_; }

    // What extraction found (for the front page and the tests).
    std::shared_ptr<NSString> originAirportText() const { return originAirport_; }
    std::shared_ptr<NSString> destinationAirportText() const { return destinationAirport_; }
    // Open jaw only: the airport where the last route starts; nil otherwise.
    std::shared_ptr<NSString> divergentAirportText() const { return divergentAirport_text_; }
    std::shared_ptr<NSString> destinationIATACode() const { return destinationIATACode_; }
    std::shared_ptr<UIImage> coverImage() const { return coverImage_; }
    bool missingData() const { return missingData_; }

    // "folderImage_<code>.jpg" in the first caches folder.
    static std::string cachePathForFolderImage(const std::shared_ptr<NSString>& code);
    // "<imagebaseurl>/<code>.jpg" of the stored configuration; empty without one.
    static std::string constructURLForFolderImage(const std::shared_ptr<NSString>& code);
    // The flights text for a count: "C_30_FLIGHT_SINGULAR" below 2, else "C_30_FLIGHTS".
    static std::shared_ptr<NSString> constructFlightsStringDisplayTemplate(int numberOfFlights);

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBDocumentFolderBannerController> selfFolder();
    // The held booking while it is still in the store; nil once it has gone.
    std::shared_ptr<BookingMO> storedBooking() const;
    std::vector<std::shared_ptr<RouteMO>> getAllRoutesForCurrentBooking() const;
    void extractDetailsForDisplayFromBooking();
    void extractStartAndEndTime(const std::shared_ptr<NSDate>& start, const std::shared_ptr<NSDate>& end);
    // "<display name> (<code>)", "-" for each missing part (which marks missing data).
    std::shared_ptr<NSString> airportText(const std::shared_ptr<RouteMO>& route, bool origin);
    void fetchDestinationDetailsFromServer();
    void setFolderImageBasedOnAirportCode(const std::shared_ptr<NSString>& code);
    bool loadFolderImageFromCache(const std::shared_ptr<NSString>& code);
    void downloadAndCacheFolderImage(const std::shared_ptr<NSString>& code);
    static void cacheImage(const std::shared_ptr<UIImage>& image, const std::string& path);
    void showCover();
    bool travellingOneWay() const;
    void updateViewForOneWayFlight();
    void enableChangeButton();
    void enableCheckInButton();
    void updateChangeOrCheckinButtonLayout();

    std::shared_ptr<NSString> pnr_;
    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<NSString> m_pnr_;
    std::shared_ptr<NSString> reference_;
    std::shared_ptr<NSString> originAirport_;
    std::shared_ptr<NSString> destinationAirport_;
    std::shared_ptr<NSString> divergentAirport_text_;
    std::shared_ptr<NSDate> departureLocalDateTime_;
    std::shared_ptr<NSDate> departureLocalDateTimeEnd_;
    std::shared_ptr<NSString> destinationIATACode_;
    std::shared_ptr<UIImage> coverImage_;
    std::string coverCode_;  // the airport whose cover coverImage_ is
    bool missingData_ = false;
    bool isVisible_ = false;

    std::shared_ptr<UIImageView> folderBackground_;
    std::shared_ptr<UIView> tripViewPlaceholder_;
    std::shared_ptr<UIView> directTripView_;
    std::shared_ptr<UIView> divergentTripView_;
    std::shared_ptr<UILabel> directOriginAirport_;
    std::shared_ptr<UILabel> directDestinationAirport_;
    std::shared_ptr<UILabel> directDepartureLocalDateTime_;
    std::shared_ptr<UILabel> directDepartureLocalDateTimeEnd_;
    std::shared_ptr<UILabel> directReference_;
    std::shared_ptr<UILabel> directNumberOfFlights_;
    std::shared_ptr<UIImageView> directDivider_;
    std::shared_ptr<UIImageView> directArrow_;
    std::shared_ptr<UILabel> divergentOriginAirport_;
    std::shared_ptr<UILabel> divergentAirport_;
    std::shared_ptr<UILabel> divergentDestinationAirport_;
    std::shared_ptr<UILabel> divergentDepartureLocalDateTime_;
    std::shared_ptr<UILabel> divergentDepartureLocalDateTimeEnd_;
    std::shared_ptr<UILabel> divergentReference_;
    std::shared_ptr<UILabel> divergentNumberOfFlights_;
    std::shared_ptr<UIImageView> divergentDivider_;
    std::shared_ptr<UIImageView> divergentArrow_;
    std::shared_ptr<UIButton> displayFullTrippButton_;
    std::shared_ptr<UIButton> modifyTrippButton_;
    std::shared_ptr<UIButton> checkinButton_;
};
