// One boarding card of the boarding-card pager: one traveller on one flight
// of a booking. The front shows the route with times, the date, flight,
// booking reference, terminal, gate, seat, sequence number, fare type, the
// traveller's name, a status message and the barcode; the back the baggage
// allowance, the extras bought, the stop-overs, the on-board wifi and the
// ticket number. Before check-in the card is a mobile ticket; after check-in
// a boarding pass the wallet can take.
//
// Creation picks the interface file once: "ORBBoardingCardBannerWithPassbookController"
// when canUsePassbookWithSegment answers yes, else the class's own
// "ORBBoardingCardBannerController". The two files place some front elements
// differently; the positions the code sets are in one table per file
// (positions()). The view's load fills the whole card (populateView); when the
// wallet answer has changed since creation the card posts
// kReloadORBBoardingCardBannerControllerNotification with itself, and its
// pager replaces it with a card that loads the other file.
//
// The barcode (ORBBoardingCardBannerController+Barcode.cpp) uses the ticket's
// cache file, through the same function, so a barcode cached by either is
// found by the other. A readable cache file is shown at once whatever the
// status; a checked-in card then downloads it again in the background and
// replaces the file on success, keeping the cached image on failure. Without
// a file the load indicator shows; a download shows and writes the file
// (through ORBBarcodeCache: atomically, off the main thread); a failure shows
// a file written meanwhile (once the writes stored before it have landed),
// else the retry text.
// Nothing retries.
//
// The wallet hand-off is the ticket's (same pass type, logs and analytics),
// presented from the card. The delegate (the pager) is held weakly.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Controllers/ORBFrontPageBannerController.h"
#include "Foundation/NSForward.h"

class BookingMO;
class FlightMO;
class NSDate;
class ORBAfterSaleController;
class SegmentMO;
class TravellerMO;
class UIActivityIndicatorView;
class UIButton;
class UIImage;
class UIImageView;
class UILabel;
class UILabelStrikeThrough;
class UIScrollView;
class UITextView;
class UIView;

// Posted on the default centre, object the card, when a card's wallet answer
// has changed since it was made.
inline constexpr const char* kReloadORBBoardingCardBannerControllerNotification =
    "kReloadORBBoardingCardBannerControllerNotification";

class ORBBoardingCardBannerController : public ORBFrontPageBannerController {
public:
    std::string className() const override { return "ORBBoardingCardBannerController"; }

    static constexpr const char* kPassbookNibName = "ORBBoardingCardBannerWithPassbookController";

    // The front positions the code sets, one table per interface file.
    struct Positions {
        CGFloat nameY;                // the regular name
        CGFloat checkedInNameY;       // the checked-in look
        CGFloat checkedInInfoImageY;  // the check mark
        CGFloat completeTextY;        // the flight-complete text view
        CGFloat cancelledTextY;       // the cancelled text view
        CGFloat cancelledInfoImageY;  // the cancelled info icon
        CGFloat delayNameShift;       // the delay look moves the name up by this
        CGFloat delayMessageY;        // the delay look's message
    };
    static const Positions& positions(bool passbookFile);

    // initWithNibName:bundle:booking:Segment:flight:traveller:asSegmentNr:of:
    // on a new card.
    static std::shared_ptr<ORBBoardingCardBannerController> makeWithBooking(
        const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle,
        const std::shared_ptr<BookingMO>& booking, const std::shared_ptr<SegmentMO>& segment,
        const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<TravellerMO>& traveller, int32_t segmentNumber,
        int32_t totalNumberOfSegments);
    using ORBFrontPageBannerController::initWithNibName;
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle,
                         const std::shared_ptr<BookingMO>& booking, const std::shared_ptr<SegmentMO>& segment,
                         const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<TravellerMO>& traveller,
                         int32_t segmentNumber, int32_t totalNumberOfSegments);

    // The wallet is available, the stored configuration's passbookenabled is
    // exactly "true", and the segment is checked in.
    static bool canUsePassbookWithSegment(const std::shared_ptr<SegmentMO>& segment);

    const std::shared_ptr<BookingMO>& booking() const { return booking_; }
    const std::shared_ptr<SegmentMO>& segment() const { return segment_; }
    const std::shared_ptr<FlightMO>& flight() const { return flight_; }
    const std::shared_ptr<TravellerMO>& traveller() const { return traveller_; }
    bool isPassbookEnabled() const { return m_isPassbookEnabled_; }
    int32_t segmentNumber() const { return segmentNumber_; }
    void setSegmentNumber(int32_t number) { segmentNumber_ = number; }
    int32_t totalNumberOfSegments() const { return totalNumberOfSegments_; }
    void setTotalNumberOfSegments(int32_t total) { totalNumberOfSegments_ = total; }
    // The ticket's barcode file for this traveller and flight; nil without a
    // traveller (such a card shares no file and downloads every time).
    std::shared_ptr<NSString> barcodeCacheFile() const;
    const std::shared_ptr<ORBAfterSaleController>& afterSaleController() const { return afterSaleController_; }

    // The base's set-up, without its tap recogniser, then populateView.
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Fills the whole card: reset, header, texts, name, status, back side,
    // fixed texts, nib check.
    void populateView();
    // The last card of a pager shows the last-page background.
    void decorateAsLastPage();
    void maybeShouldUseAnotherNib();

    void downloadBarcode();
    void fetchBarcodeAfterCheckedCompletion(const std::function<void()>& block);
    // Whether a barcode or a pass download runs now.
    bool isDownloadingBarcode() const { return barcodeDownloads_ > 0; }
    bool isDownloadingPass() const { return passDownloadRunning_; }

    // Actions of the interface files.
    void addToPassbookTouched(const id& sender);
    void flipBoardingCard();
    void collapseBoardingCard();
    void buyFastTrackTouched() {}
    void buyLuggageTouched() {}

    // Texts.
    static std::shared_ptr<NSString> readyStringForUiFallback(const std::shared_ptr<NSString>& string,
                                                              const std::shared_ptr<NSString>& fallback);
    static std::shared_ptr<NSString> concatenateNiceLocationAndTimeStringForFlight(
        const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<NSDate>& time, bool departure);
    static std::shared_ptr<NSString> concatenateNiceLocationForFlight(const std::shared_ptr<NSString>& iataCode);
    static bool isFlightDelayed(const std::shared_ptr<FlightMO>& flight);

    // Outlets of the interface files.
    const std::shared_ptr<UILabel>& boardingPassHeaderLabel() const { return boardingPassHeaderLabel_; }
    const std::shared_ptr<UILabel>& airportToFromLabel() const { return airportToFromLabel_; }
    const std::shared_ptr<UILabel>& shortDateLabel() const { return shortDateLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& originAirportLabel() const { return originAirportLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& destinationAirportLabel() const { return destinationAirportLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& deprecatedDepartureTime() const { return deprecatedDepartureTime_; }
    const std::shared_ptr<UILabelStrikeThrough>& deprecatedArrivalTime() const { return deprecatedArrivalTime_; }
    const std::shared_ptr<UILabel>& flightNumberLabel() const { return flightNumberLabel_; }
    const std::shared_ptr<UILabel>& referenceLabel() const { return referenceLabel_; }
    const std::shared_ptr<UILabel>& terminalLabel() const { return terminalLabel_; }
    const std::shared_ptr<UILabel>& gateLabel() const { return gateLabel_; }
    const std::shared_ptr<UILabel>& seatNumberLabel() const { return seatNumberLabel_; }
    const std::shared_ptr<UILabel>& sequenceNumberLabel() const { return sequenceNumberLabel_; }
    const std::shared_ptr<UILabel>& flightStatusMessageLabel() const { return flightStatusMessageLabel_; }
    const std::shared_ptr<UILabel>& passengerNameLabel() const { return passengerNameLabel_; }
    const std::shared_ptr<UILabel>& operatedByLabel() const { return operatedByLabel_; }
    const std::shared_ptr<UILabel>& messageToPassengerLabel() const { return messageToPassengerLabel_; }
    std::shared_ptr<UITextView> travelCompleteTextView() const { return travelCompleteTextView_.lock(); }
    const std::shared_ptr<UILabel>& flightNoTextLabel() const { return flightNoTextLabel_; }
    const std::shared_ptr<UILabel>& orderNoTextLabel() const { return orderNoTextLabel_; }
    const std::shared_ptr<UILabel>& runNoTextLabel() const { return runNoTextLabel_; }
    const std::shared_ptr<UILabel>& terminalTextLabel() const { return terminalTextLabel_; }
    const std::shared_ptr<UILabel>& gateTextLabel() const { return gateTextLabel_; }
    const std::shared_ptr<UILabel>& seatTextLabel() const { return seatTextLabel_; }
    const std::shared_ptr<UIImageView>& barCodeImage() const { return barCodeImage_; }
    const std::shared_ptr<UIActivityIndicatorView>& barcodeLoadIndicator() const { return barcodeLoadIndicator_; }
    const std::shared_ptr<UIView>& fallbackOnMissingBarCode() const { return fallbackOnMissingBarCode_; }
    const std::shared_ptr<UILabel>& fallBackMessageLabel() const { return fallBackMessageLabel_; }
    const std::shared_ptr<UIImageView>& infoImage() const { return infoImage_; }
    const std::shared_ptr<UIImageView>& boardingPassFrontSideBackground() const {
        return boardingPassFrontSideBackground_;
    }
    const std::shared_ptr<UIImageView>& boardingPassBackSideBackground() const {
        return boardingPassBackSideBackground_;
    }
    const std::shared_ptr<UIImageView>& regularBackground() const { return regularBackground_; }
    const std::shared_ptr<UIImageView>& lastPageBackground() const { return lastPageBackground_; }
    const std::shared_ptr<UIImageView>& dividerBackImageView() const { return dividerBackImageView_; }
    const std::shared_ptr<UIView>& frontPage() const { return frontPage_; }
    const std::shared_ptr<UIView>& backPage() const { return backPage_; }
    const std::shared_ptr<UIView>& pocket() const { return pocket_; }
    std::shared_ptr<UIView> cardContainer() const { return cardContainer_.lock(); }
    std::shared_ptr<UIView> boardingPassView() const { return boardingPassView_.lock(); }
    const std::shared_ptr<UILabel>& originAirportBackLabel() const { return originAirportBackLabel_; }
    const std::shared_ptr<UILabel>& destinationAirportBackLabel() const { return destinationAirportBackLabel_; }
    const std::shared_ptr<UILabel>& viaAirportBackLabel() const { return viaAirportBackLabel_; }
    const std::shared_ptr<UILabel>& onBoardLuggageLabel() const { return onBoardLuggageLabel_; }
    const std::shared_ptr<UILabel>& checkedInLuggageCountLabel() const { return checkedInLuggageCountLabel_; }
    const std::shared_ptr<UILabel>& wifiInfoLabel() const { return wifiInfoLabel_; }
    const std::shared_ptr<UILabel>& extendedMsgToTravelerLabel() const { return extendedMsgToTravelerLabel_; }
    const std::shared_ptr<UILabel>& ticketNumberLabel() const { return ticketNumberLabel_; }
    const std::shared_ptr<UILabel>& nonAirTransactionsListLabel() const { return nonAirTransactionsListLabel_; }
    const std::shared_ptr<UILabel>& detailsTextLabel() const { return detailsTextLabel_; }
    std::shared_ptr<UIScrollView> boardingCardBackScrollView() const { return boardingCardBackScrollView_.lock(); }
    std::shared_ptr<UIView> boardingCardBackLuggageContainer() const {
        return boardingCardBackLuggageContainer_.lock();
    }
    std::shared_ptr<UIView> boardingCardBackBottomContainer() const { return boardingCardBackBottomContainer_.lock(); }
    const std::shared_ptr<UIButton>& travelDetailsButton() const { return travelDetailsButton_; }
    const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIButton>& infoButton() const { return infoButton_; }
    const std::shared_ptr<UIButton>& boardingPassFooterButton() const { return boardingPassFooterButton_; }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBBoardingCardBannerController> selfCard();
    bool statusIsOpen() const;
    const Positions& filePositions() const { return positions(m_isPassbookEnabled_); }

    void resetView();
    void setBasicTexts();
    void setRegularNameSize();
    void setSuperSizeName();
    void setStatus();
    void setCheckedInLook();
    void setFlightCompleteLook();
    void setCancelledLook();
    void updateBoardingCardWithFlightDelayStatus(const std::shared_ptr<FlightMO>& flight);
    void setFixedTexts();

    void populateBacksideOfBoardingCard();
    void setNonAirTransactionsLabels();
    void addBuyLabel(const char* text, void (ORBBoardingCardBannerController::*action)());
    void refreshBackFrames();
    void showStopOverListOnBack();
    void populateLugageDetails();

    // The barcode states.
    void showBarcodeImage(const std::shared_ptr<UIImage>& image);
    void showBarcodeFallback();
    void startBarcodeIndicator();
    void stopBarcodeIndicator();
    // The image of the cache file at `path`; nil when there is no file or it does not decode.
    static std::shared_ptr<UIImage> cachedBarcode(const std::string& path);
    // The barcode downloaded anew into the cache file at `path` (the card's
    // barcodeCacheFile, found once per fill: each look-up of the caches
    // folder checks the home's folders on disk).
    void refreshBarcodeInFile(const std::string& path, const std::function<void()>& block);

    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<SegmentMO> segment_;
    std::shared_ptr<FlightMO> flight_;
    std::shared_ptr<TravellerMO> traveller_;
    bool m_isPassbookEnabled_ = false;
    int32_t segmentNumber_ = 0;
    int32_t totalNumberOfSegments_ = 0;
    std::shared_ptr<ORBAfterSaleController> afterSaleController_;
    int barcodeDownloads_ = 0;
    bool passDownloadRunning_ = false;

    std::shared_ptr<UILabel> boardingPassHeaderLabel_;
    std::shared_ptr<UILabel> airportToFromLabel_;
    std::shared_ptr<UILabel> shortDateLabel_;
    std::shared_ptr<UILabelStrikeThrough> originAirportLabel_;
    std::shared_ptr<UILabelStrikeThrough> destinationAirportLabel_;
    std::shared_ptr<UILabelStrikeThrough> deprecatedDepartureTime_;
    std::shared_ptr<UILabelStrikeThrough> deprecatedArrivalTime_;
    std::shared_ptr<UILabel> flightNumberLabel_;
    std::shared_ptr<UILabel> referenceLabel_;
    std::shared_ptr<UILabel> terminalLabel_;
    std::shared_ptr<UILabel> gateLabel_;
    std::shared_ptr<UILabel> seatNumberLabel_;
    std::shared_ptr<UILabel> sequenceNumberLabel_;
    std::shared_ptr<UILabel> flightStatusMessageLabel_;
    std::shared_ptr<UILabel> passengerNameLabel_;
    std::shared_ptr<UILabel> operatedByLabel_;
    std::shared_ptr<UILabel> messageToPassengerLabel_;
    std::weak_ptr<UITextView> travelCompleteTextView_;
    std::shared_ptr<UILabel> flightNoTextLabel_;
    std::shared_ptr<UILabel> orderNoTextLabel_;
    std::shared_ptr<UILabel> runNoTextLabel_;
    std::shared_ptr<UILabel> terminalTextLabel_;
    std::shared_ptr<UILabel> gateTextLabel_;
    std::shared_ptr<UILabel> seatTextLabel_;
    std::shared_ptr<UIImageView> barCodeImage_;
    std::shared_ptr<UIActivityIndicatorView> barcodeLoadIndicator_;
    std::shared_ptr<UIView> fallbackOnMissingBarCode_;
    std::shared_ptr<UILabel> fallBackMessageLabel_;
    std::shared_ptr<UIImageView> infoImage_;
    std::shared_ptr<UIImageView> boardingPassFrontSideBackground_;
    std::shared_ptr<UIImageView> boardingPassBackSideBackground_;
    std::shared_ptr<UIImageView> regularBackground_;
    std::shared_ptr<UIImageView> lastPageBackground_;
    std::shared_ptr<UIImageView> dividerBackImageView_;
    std::shared_ptr<UIView> frontPage_;
    std::shared_ptr<UIView> backPage_;
    std::shared_ptr<UIView> pocket_;
    std::weak_ptr<UIView> cardContainer_;
    std::weak_ptr<UIView> boardingPassView_;
    std::shared_ptr<UILabel> originAirportBackLabel_;
    std::shared_ptr<UILabel> destinationAirportBackLabel_;
    std::shared_ptr<UILabel> viaAirportBackLabel_;
    std::shared_ptr<UILabel> onBoardLuggageLabel_;
    std::shared_ptr<UILabel> checkedInLuggageCountLabel_;
    std::shared_ptr<UILabel> wifiInfoLabel_;
    std::shared_ptr<UILabel> extendedMsgToTravelerLabel_;
    std::shared_ptr<UILabel> ticketNumberLabel_;
    std::shared_ptr<UILabel> nonAirTransactionsListLabel_;
    std::shared_ptr<UILabel> detailsTextLabel_;
    std::weak_ptr<UIScrollView> boardingCardBackScrollView_;
    std::weak_ptr<UIView> boardingCardBackLuggageContainer_;
    std::weak_ptr<UIView> boardingCardBackBottomContainer_;
    std::shared_ptr<UIButton> travelDetailsButton_;
    std::shared_ptr<UIButton> closeButton_;
    std::shared_ptr<UIButton> infoButton_;
    std::shared_ptr<UIButton> boardingPassFooterButton_;
};
