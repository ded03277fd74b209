// The front of a ticket card: the coloured header with the card's title and
// the fare type, the airport lines (struck through when cancelled, with the
// scheduled time struck through beside a delayed one), the barcode area,
// flight, operator, booking reference, sequence number, terminal, gate, seat,
// the traveller's name, the wallet strip, the status line and the label that
// turns the card over. What it shows follows the ticket's predicates.
//
// The card is filled once, by initializeUI (guarded by uiIsInitialized;
// viewWillAppear calls it, the ticket page earlier). Its view and outlets come
// from the interface file "ORBTicketFrontSideController".
//
// The barcode area and the wallet (ORBTicketFrontSideController+Barcode.cpp):
// - The area is always in exactly one of three states: loading (spinner),
//   shown (the image) or failed (the retry text and its control, in
//   barCodeFallbackView, hidden while a download runs, so one download at a
//   time).
// - An open ticket with a readable cache file shows it without a request;
//   a cache file that does not decode counts as none. A checked-in ticket
//   downloads anew even with a file, and a failed download shows the retry
//   text, not the file. A download shows the image and writes the PNG to the
//   ticket's cache path through ORBBarcodeCache (atomically, off the main
//   thread; a failed write is silent); a side that has gone meanwhile still
//   writes the file but shows nothing.
// - canAddToPassbook: the class "PKPassLibrary" known by name, the wallet
//   available, the stored configuration's passbookenabled exactly "true", and
//   the ticket checked in, tested in that order.
// - addToPassbookTouched: a pass the wallet holds (type identifier
//   "pass.com.quillfare.wayminder", serial the ticket number) opens in the
//   wallet; otherwise the loader shows while the pass downloads, then goes
//   whatever became of the side; a valid pass the wallet already holds opens
//   there, a new one is presented in the add-passes screen from this side.
//   Failures are logged and reported to analytics only. A tap while a pass
//   download runs is ignored.
//
// The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIViewController.h"
#include "Views/Ticket/ORBTicketFrontSideControllerDelegate.h"

class ORBTicket;
class UIActivityIndicatorView;
class UIImage;
class UIImageView;
class UILabel;
class UILabelStrikeThrough;
class UIView;

class ORBTicketFrontSideController : public UIViewController {
public:
    std::string className() const override { return "ORBTicketFrontSideController"; }

    // The pass type the app's wallet passes carry.
    static constexpr const char* kPassTypeIdentifier = "pass.com.quillfare.wayminder";

    const std::shared_ptr<ORBTicket>& ticket() const { return ticket_; }
    void setTicket(const std::shared_ptr<ORBTicket>& ticket) { ticket_ = ticket; }
    std::shared_ptr<ORBTicketFrontSideControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBTicketFrontSideControllerDelegate>& delegate) { delegate_ = delegate; }
    bool uiIsInitialized() const { return uiIsInitialized_; }

    void viewWillAppear(bool animated) override;
    // Once: loads the view and fills the card in the order header, title,
    // ticket type, airports, barcode, flight, operated-by, booking, sequence
    // number, terminal, gate, seat, full name, wallet strip, status, flip title.
    void initializeUI();

    // Actions of the interface file.
    void reservationDetailsTouched(const id& sender);
    void reloadBarCodeTouched(const id& sender);
    void addToPassbookTouched(const id& sender);

    // The barcode area (see above).
    void downloadBarCode();
    void downloadAndCacheBarcode();
    void startAnimatingBarCode();
    void showBarCodeImage(const std::shared_ptr<UIImage>& image);
    void showBarCodeFailed();
    bool canAddToPassbook() const;
    // Whether a barcode or a pass download is running now.
    bool isDownloadingBarCode() const { return barCodeDownloadRunning_; }
    bool isDownloadingPass() const { return passDownloadRunning_; }

    // Outlets of the interface file.
    const std::shared_ptr<UIView>& headerView() const { return headerView_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UILabel>& ticketTypeLabel() const { return ticketTypeLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& airportFromLabel() const { return airportFromLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& airportToLabel() const { return airportToLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& deprecatedDepartureLabel() const { return deprecatedDepartureLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& deprecatedArrivalLabel() const { return deprecatedArrivalLabel_; }
    const std::shared_ptr<UIImageView>& barCodeImageView() const { return barCodeImageView_; }
    const std::shared_ptr<UIActivityIndicatorView>& barCodeActivityIndicator() const {
        return barCodeActivityIndicator_;
    }
    const std::shared_ptr<UIView>& barCodeFallbackView() const { return barCodeFallbackView_; }
    const std::shared_ptr<UILabel>& barCodeFallbackLabel() const { return barCodeFallbackLabel_; }
    const std::shared_ptr<UILabel>& flightTextLabel() const { return flightTextLabel_; }
    const std::shared_ptr<UILabel>& flightLabel() const { return flightLabel_; }
    const std::shared_ptr<UILabel>& operatedByLabel() const { return operatedByLabel_; }
    const std::shared_ptr<UILabel>& bookingTextLabel() const { return bookingTextLabel_; }
    const std::shared_ptr<UILabel>& bookingLabel() const { return bookingLabel_; }
    const std::shared_ptr<UILabel>& seqNoTextLabel() const { return seqNoTextLabel_; }
    const std::shared_ptr<UILabel>& seqNoLabel() const { return seqNoLabel_; }
    const std::shared_ptr<UILabel>& terminalTextLabel() const { return terminalTextLabel_; }
    const std::shared_ptr<UILabel>& terminalLabel() const { return terminalLabel_; }
    const std::shared_ptr<UILabel>& gateTextLabel() const { return gateTextLabel_; }
    const std::shared_ptr<UILabel>& gateLabel() const { return gateLabel_; }
    const std::shared_ptr<UILabel>& seatTextLabel() const { return seatTextLabel_; }
    const std::shared_ptr<UILabel>& seatLabel() const { return seatLabel_; }
    const std::shared_ptr<UILabel>& fullNameLabel() const { return fullNameLabel_; }
    const std::shared_ptr<UILabel>& superSizedFullNameLabel() const { return superSizedFullNameLabel_; }
    const std::shared_ptr<UIImageView>& statusIconImageView() const { return statusIconImageView_; }
    const std::shared_ptr<UILabel>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<UILabel>& reservationDetailsLabel() const { return reservationDetailsLabel_; }
    const std::shared_ptr<UIView>& markerIconSingleLine() const { return markerIconSingleLine_; }
    const std::shared_ptr<UIView>& markerIconMultiLine() const { return markerIconMultiLine_; }
    const std::shared_ptr<UIView>& markerLabelSingleLine() const { return markerLabelSingleLine_; }
    const std::shared_ptr<UIView>& markerLabelMultiLine() const { return markerLabelMultiLine_; }
    const std::shared_ptr<UIView>& passBookView() const { return passBookView_; }
    const std::shared_ptr<UIView>& bottomView() const { return bottomView_; }

    void setValueForKey(const id& value, const std::string& key) override;
    // The view controller's title stays reachable beside the private step that fills the title label.
    using UIViewController::setTitle;

private:
    std::shared_ptr<ORBTicketFrontSideController> selfSide();
    void setHeader();
    void setTitle();
    void setTicketType();
    void setAirports();
    void setBarCode();
    void setDetails();
    void setFullName();
    void setPassbookView();
    void moveBottomUnderPassBook();
    void resizeFrontSideToHoldContent();
    void setStatus();
    void setStatusIconWithImageInMarker(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIView>& marker);
    void hideStatusIcon();
    void setStatusLabel(const std::shared_ptr<NSString>& text, const std::shared_ptr<UIView>& labelMarker,
                        const std::shared_ptr<UIView>& iconMarker, CGFloat leftPadding);
    void setFlipTitle();
    bool showCachedBarCode();

    std::shared_ptr<ORBTicket> ticket_;
    std::weak_ptr<ORBTicketFrontSideControllerDelegate> delegate_;
    bool uiIsInitialized_ = false;
    bool barCodeDownloadRunning_ = false;
    bool passDownloadRunning_ = false;

    std::shared_ptr<UIView> headerView_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> ticketTypeLabel_;
    std::shared_ptr<UILabelStrikeThrough> airportFromLabel_;
    std::shared_ptr<UILabelStrikeThrough> airportToLabel_;
    std::shared_ptr<UILabelStrikeThrough> deprecatedDepartureLabel_;
    std::shared_ptr<UILabelStrikeThrough> deprecatedArrivalLabel_;
    std::shared_ptr<UIImageView> barCodeImageView_;
    std::shared_ptr<UIActivityIndicatorView> barCodeActivityIndicator_;
    std::shared_ptr<UIView> barCodeFallbackView_;
    std::shared_ptr<UILabel> barCodeFallbackLabel_;
    std::shared_ptr<UILabel> flightTextLabel_;
    std::shared_ptr<UILabel> flightLabel_;
    std::shared_ptr<UILabel> operatedByLabel_;
    std::shared_ptr<UILabel> bookingTextLabel_;
    std::shared_ptr<UILabel> bookingLabel_;
    std::shared_ptr<UILabel> seqNoTextLabel_;
    std::shared_ptr<UILabel> seqNoLabel_;
    std::shared_ptr<UILabel> terminalTextLabel_;
    std::shared_ptr<UILabel> terminalLabel_;
    std::shared_ptr<UILabel> gateTextLabel_;
    std::shared_ptr<UILabel> gateLabel_;
    std::shared_ptr<UILabel> seatTextLabel_;
    std::shared_ptr<UILabel> seatLabel_;
    std::shared_ptr<UILabel> fullNameLabel_;
    std::shared_ptr<UILabel> superSizedFullNameLabel_;
    std::shared_ptr<UIImageView> statusIconImageView_;
    std::shared_ptr<UILabel> statusLabel_;
    std::shared_ptr<UILabel> reservationDetailsLabel_;
    std::shared_ptr<UIView> markerIconSingleLine_;
    std::shared_ptr<UIView> markerIconMultiLine_;
    std::shared_ptr<UIView> markerLabelSingleLine_;
    std::shared_ptr<UIView> markerLabelMultiLine_;
    std::shared_ptr<UIView> passBookView_;
    std::shared_ptr<UIView> bottomView_;
};
