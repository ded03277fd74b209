// The back of a ticket card, its details: the grey header with its title,
// the airport lines (struck through when cancelled; no scheduled times), the
// list of the baggage allowance and the extras bought on this ticket, the
// ticket number and the label that turns the card back to the front.
//
// The list: "1 x <hand baggage>", then "%i x <check-in baggage>" with the
// luggage count while check-in is open, or the text of
// "C_31_CHECKED_LUGGAGE" filled with the count afterwards, then the extras'
// lines; one label a line, 21 points apart, the container 21 n + 1 high,
// the bottom part under it and the side's view ending there.
//
// The card is filled once, by initializeUI (guarded by uiIsInitialized;
// viewWillAppear calls it, the ticket page earlier). Its view and outlets come
// from the interface file "ORBTicketBackSideController". The delegate is
// held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIViewController.h"
#include "Views/Ticket/ORBTicketBackSideControllerDelegate.h"

class ORBTicket;
class UILabel;
class UILabelStrikeThrough;
class UIView;

class ORBTicketBackSideController : public UIViewController {
public:
    std::string className() const override { return "ORBTicketBackSideController"; }

    const std::shared_ptr<ORBTicket>& ticket() const { return ticket_; }
    void setTicket(const std::shared_ptr<ORBTicket>& ticket) { ticket_ = ticket; }
    std::shared_ptr<ORBTicketBackSideControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBTicketBackSideControllerDelegate>& delegate) { delegate_ = delegate; }
    bool uiIsInitialized() const { return uiIsInitialized_; }

    void viewWillAppear(bool animated) override;
    // Once: loads the view and fills the card in the order header, title,
    // airports, baggage and extras (with the resize), ticket number, flip title.
    void initializeUI();

    // Action of the interface file.
    void mobileTicketTouched(const id& sender);

    // The lines of the list, in their order.
    std::vector<std::shared_ptr<NSString>> collectBaggageAndNonAirProductsTitles() const;

    // Outlets of the interface file.
    const std::shared_ptr<UIView>& headerView() const { return headerView_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& airportFromLabel() const { return airportFromLabel_; }
    const std::shared_ptr<UILabelStrikeThrough>& airportToLabel() const { return airportToLabel_; }
    const std::shared_ptr<UILabel>& ticketNumberLabel() const { return ticketNumberLabel_; }
    const std::shared_ptr<UILabel>& mobileTicketLabel() const { return mobileTicketLabel_; }
    const std::shared_ptr<UIView>& baggageAndNonAirProductsView() const { return baggageAndNonAirProductsView_; }
    const std::shared_ptr<UIView>& bottomView() const { return bottomView_; }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    void setHeader();
    void setAirports();
    void setBaggageAndNonAirProducts();
    void addBaggageOrNonAirProductLabelWithTitle(const std::shared_ptr<NSString>& title, CGRect frame);

    std::shared_ptr<ORBTicket> ticket_;
    std::weak_ptr<ORBTicketBackSideControllerDelegate> delegate_;
    bool uiIsInitialized_ = false;

    std::shared_ptr<UIView> headerView_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabelStrikeThrough> airportFromLabel_;
    std::shared_ptr<UILabelStrikeThrough> airportToLabel_;
    std::shared_ptr<UILabel> ticketNumberLabel_;
    std::shared_ptr<UILabel> mobileTicketLabel_;
    std::shared_ptr<UIView> baggageAndNonAirProductsView_;
    std::shared_ptr<UIView> bottomView_;
};
