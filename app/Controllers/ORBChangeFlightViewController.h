// The screen where a traveller changes one flight of a booking to another
// departure of the same day: the original flight above, a window of up to four
// direct departures below as side-by-side panels in a paging scroll view, with
// a segmented control of their departure times kept in step with it. OK asks
// for confirmation of the selected departure; "more options" opens the list
// of a day's departures. It sends the availability search, the change request
// and, after a change, the refresh of the bookings, and it is the delegate of
// every box of the flow.
//
// A plain UIViewController, so the side-menu container leaves its title
// alone; made with UIViewController::make (its interface file is named after
// the class), given the booking and the flight, then pushed.
//
// Lifetime: every message box the screen raises holds it until the box is
// dismissed. A change chosen in the window pops the screen when its message
// shows; the message's OK must still reach the screen to refresh the
// bookings. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBAvailableFlightsDelegate.h"
#include "Controllers/ORBChangeFlightRules.h"
#include "CoreGraphics/CGGeometry.h"
#include "Modals/ORBConfirmChangeFlightModalDelegate.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKit/UIViewController.h"

class BookingMO;
class NSString;
class ORBAvailableFlightsViewController;
class ORBConfirmChangeFlightModal;
class ORBMessageModal;
class FlightMO;
class ORBBaseObject;
class ORBChangeFlightSingleFlightController;
class RouteMO;
class SKSegmentedControl;
class UIButton;
class UILabel;
class UIScrollView;

class ORBChangeFlightViewController : public UIViewController,
                                      public ORBConfirmChangeFlightModalDelegate,
                                      public ORBMessageModalDelegate,
                                      public ORBAvailableFlightsDelegate,
                                      public UIScrollViewDelegate {
public:
    // Where the container goes on the 4-inch screen, and the control's frame.
    static constexpr CGFloat kTallScreenContainerY = 35;
    static constexpr CGFloat kPanelWidth = 300;
    static constexpr CGFloat kPanelHeight = 114;
    // From the change's answer to its message.
    static constexpr double kChangeAnswerDelay = 6.0;

    std::string className() const override { return "ORBChangeFlightViewController"; }

    std::shared_ptr<BookingMO> booking() const { return booking_; }
    void setBooking(const std::shared_ptr<BookingMO>& booking);
    std::shared_ptr<FlightMO> flight() const { return flight_; }
    void setFlight(const std::shared_ptr<FlightMO>& flight);

    unsigned numberOfSeats() const { return numberOfSeats_; }
    // The day's routes that hold a flight, by departure (connections included).
    const std::vector<std::shared_ptr<RouteMO>>& alternativeDepartureRoutes() const {
        return alternativeDepartureRoutes_;
    }
    // The first flight of each route of the window, in window order.
    const std::vector<std::shared_ptr<FlightMO>>& quickAccessFlights() const { return quickAccessFlights_; }
    const std::vector<std::shared_ptr<ORBChangeFlightSingleFlightController>>& availableFlightsControllers() const {
        return availableFlightsControllers_;
    }
    std::shared_ptr<SKSegmentedControl> segmentControl() const { return segmentControl_; }
    bool autoCloseDialog() const { return autoCloseDialog_; }
    bool refreshBookings() const { return refreshBookings_; }

    // Outlets.
    std::shared_ptr<UIView> containerView() const { return containerView_.lock(); }
    std::shared_ptr<UIScrollView> availableFlightsScrollView() const { return availableFlightsScrollView_.lock(); }
    std::shared_ptr<UILabel> originalFlightFromLabel() const { return originalFlightFromLabel_.lock(); }
    std::shared_ptr<UILabel> originalFlightToLabel() const { return originalFlightToLabel_.lock(); }
    std::shared_ptr<UILabel> originalFlightNrLabel() const { return originalFlightNrLabel_.lock(); }
    std::shared_ptr<UILabel> originalFlightDurationLabel() const { return originalFlightDurationLabel_.lock(); }
    std::shared_ptr<UILabel> originalFlightGateLabel() const { return originalFlightGateLabel_.lock(); }
    std::shared_ptr<UILabel> originalFlightStatusLabel() const { return originalFlightStatusLabel_.lock(); }
    std::shared_ptr<UIButton> cancelButton() const { return cancelButton_.lock(); }
    std::shared_ptr<UIButton> okButton() const { return okButton_.lock(); }
    std::shared_ptr<UIButton> showMoreButton() const { return showMoreButton_.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    void setValueForKey(const id& value, const std::string& key) override;

    // The control's action: the panels scroll to the selected one.
    void valueChanged(const id& sender);
    // Pop the screen.
    void cancel(const id& sender);
    void closeDialogue();
    // OK: the confirm box for the selected departure, when it is a change.
    void confirmChange(const id& sender);
    // Pushes the list of the day's departures.
    void moreOptions(const id& sender);

    // UIScrollViewDelegate: a drag that settles on a page selects its panel.
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
    // ORBConfirmChangeFlightModalDelegate: removes the box; OK applies the
    // time rule and sends the change.
    void userTappedButtonInORBMessageModal(const std::shared_ptr<UIButton>& button,
                                           const std::shared_ptr<ORBConfirmChangeFlightModal>& modal) override;
    // ORBMessageModalDelegate: removes the box; closes the top screen and
    // refreshes the bookings as the message asks.
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;
    // ORBAvailableFlightsDelegate: the confirm box for the list's departure.
    void userWantsToChangeToFlight(const std::shared_ptr<FlightMO>& flight,
                                   const std::shared_ptr<ORBAvailableFlightsViewController>& list) override;

private:
    std::shared_ptr<ORBChangeFlightViewController> selfScreen() {
        return std::dynamic_pointer_cast<ORBChangeFlightViewController>(self());
    }
    void showOriginalFlight();
    void searchAlternatives();
    void availabilityAnswered(bool success, const std::shared_ptr<ORBBaseObject>& result);
    // The window of the answer's direct routes (at least two).
    void buildWindow(const std::vector<std::shared_ptr<RouteMO>>& direct);
    void showConfirmationForFlight(const std::shared_ptr<FlightMO>& flight);
    void sendChange(const std::shared_ptr<FlightMO>& flight);
    void changeAnswered(bool success, const std::shared_ptr<ORBBaseObject>& result);
    void showMessage(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message);

    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<NSString> bookingReference_;
    std::shared_ptr<FlightMO> flight_;
    unsigned numberOfSeats_ = 0;
    std::vector<std::shared_ptr<RouteMO>> alternativeDepartureRoutes_;
    std::vector<std::shared_ptr<FlightMO>> quickAccessFlights_;
    std::vector<std::shared_ptr<ORBChangeFlightSingleFlightController>> availableFlightsControllers_;
    std::shared_ptr<SKSegmentedControl> segmentControl_;
    // The original flight and the panels name the same two airports and the
    // same day or two: each airport is looked up in the store, and each day
    // text made, once a screen.
    ORBChangeFlightRules::AirportTexts airportTexts_;
    ORBChangeFlightRules::DayTexts dayTexts_;
    bool autoCloseDialog_ = true;
    bool refreshBookings_ = false;
    // The message box now open, so that its second dismissal (OK and a tap
    // outside during its fade) is not taken twice.
    std::weak_ptr<ORBMessageModal> openMessage_;

    std::weak_ptr<UIView> containerView_;
    std::weak_ptr<UIScrollView> availableFlightsScrollView_;
    std::weak_ptr<UILabel> originalFlightFromLabel_, originalFlightToLabel_, originalFlightNrLabel_,
        originalFlightDurationLabel_, originalFlightGateLabel_, originalFlightStatusLabel_;
    std::weak_ptr<UILabel> flightNoTextLabel_, flightTimeTextLabel_, gateTextLabel_, statusTextLabel_,
        changeFlightHeaderLabel_, yourOriginalFlightTextLabel_, selectNewDepartureTextLabel_;
    std::weak_ptr<UIButton> cancelButton_, okButton_, showMoreButton_;
};
