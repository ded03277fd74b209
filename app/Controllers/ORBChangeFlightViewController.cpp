/*
 * Carries out a change of one booked flight: it shows the original, searches its day for
 * alternatives, offers up to four as panels side by side, and sends the chosen one after a
 * confirmation box. Booking and flight must be set before the view loads, because loading starts
 * the search. The segmented control, the panels and quickAccessFlights_ share one index, through
 * which OK finds its flight; the longer list of alternatives joins at the same confirmation box.
 * autoCloseDialog_ and refreshBookings_ carry a decision from the opening of a message box to its
 * dismissal.
 */
#include "Controllers/ORBChangeFlightViewController.h"

#include <algorithm>
#include <cmath>

#include "Controllers/ORBAvailableFlightsViewController.h"
#include "Controllers/ORBChangeFlightRules.h"
#include "Controllers/ORBChangeFlightSingleFlightController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/Converters/ORBDateTimeConverter.h"
#include "DataObjects/ManagedObjects/AvailabilitySearchMO.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/SKSegmentedControl.h"
#include "Modals/ORBChangeFlightMessageModal.h"
#include "Modals/ORBConfirmChangeFlightModal.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"

namespace {

// Measured for the ordinary screen height; buildWindow adds the container's offset on a tall
// screen.
constexpr CGFloat kChangeFlightControlY = 211;
constexpr CGFloat kChangeFlightCloseButtonWidth = 45;
constexpr CGFloat kChangeFlightCloseButtonHeight = 31;

bool changeFlightIsTallScreen() { return resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall; }

// The outlets are weak, so a label may be gone or never connected; its text is then dropped
// without a word.
void changeFlightSetText(const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
    if (label) label->setText(text);
}

}  // namespace

void ORBChangeFlightViewController::setBooking(const std::shared_ptr<BookingMO>& booking) {
    booking_ = booking;
    // Kept apart: a refresh of the bookings may delete the booking while the
    // flow is open, and the change request still names it.
    bookingReference_ = booking ? booking->reference() : nullptr;
}

// Must come before the view loads: viewDidLoad shows this flight, counts seats on its leg and
// searches its day, and does none of that again when the flight is set later.
void ORBChangeFlightViewController::setFlight(const std::shared_ptr<FlightMO>& flight) { flight_ = flight; }

// Loading.

void ORBChangeFlightViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto container = containerView(); container && changeFlightIsTallScreen()) {
        CGRect frame = container->frame();
        frame.origin.y = kTallScreenContainerY;
        container->setFrame(frame);
    }
    const std::pair<std::weak_ptr<UILabel>*, const char*> captions[] = {
        {&flightNoTextLabel_, "F_40B_FLIGHT_NUMBER"},
        {&flightTimeTextLabel_, "F_40B_FLIGHT_TIME"},
        {&gateTextLabel_, "COMMON_GATE"},
        {&statusTextLabel_, "F_40B_STATUS"},
        {&changeFlightHeaderLabel_, "F_40B_CHANGE_YOUR_RESERVATION"},
        {&yourOriginalFlightTextLabel_, "F_40B_YOUR_ORIGINAL_FLIGHT"},
        {&selectNewDepartureTextLabel_, "F_40B_SELECT_NEW_DEPARTURE"},
    };
    for (const auto& [outlet, key] : captions) changeFlightSetText(outlet->lock(), NSLocalizedString(key, ""));
    const std::pair<std::shared_ptr<UIButton>, const char*> buttons[] = {
        {cancelButton(), "COMMON_CANCEL"}, {okButton(), "COMMON_OK"}, {showMoreButton(), "F_40B_MORE_OPTIONS"}};
    for (const auto& [button, key] : buttons)
        if (button) button->setTitle(NSLocalizedString(key, ""), UIControlStateNormal);
    // The right side stays empty until buildWindow puts its close button there, so while the
    // search runs, or when it finds too little, Cancel is the way out.
    auto item = navigationItem();
    item->setLeftBarButtonItem(nullptr);
    item->setRightBarButtonItem(nullptr);
    forceBackButtonToHide(*item);
    // The delegate call at the end of a drag is what brings the segmented control into step with
    // the panels, see scrollViewDidEndDecelerating.
    if (auto scroll = availableFlightsScrollView()) {
        scroll->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(self()));
        scroll->setPagingEnabled(true);
    }
    // The starting state of the two flags: dismissing a message closes the screen, and no refresh
    // of the bookings is due. Only the no-hits message turns the first off, and only a change that
    // succeeded turns the second on.
    autoCloseDialog_ = true;
    refreshBookings_ = false;
    showOriginalFlight();
    // Counted before the search, which puts the number into its form. A booking with three
    // travellers on this leg has three segments there and so asks for 3 seats; moreOptions hands
    // on the same number.
    numberOfSeats_ = ORBChangeFlightRules::numberOfSeats(booking_, flight_);
    searchAlternatives();
}

void ORBChangeFlightViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    navigationItem()->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
}

void ORBChangeFlightViewController::viewDidUnload() {
    for (auto* outlet : {&originalFlightFromLabel_, &originalFlightToLabel_, &originalFlightNrLabel_,
                         &originalFlightDurationLabel_, &originalFlightGateLabel_, &originalFlightStatusLabel_,
                         &flightNoTextLabel_, &flightTimeTextLabel_, &gateTextLabel_, &statusTextLabel_,
                         &changeFlightHeaderLabel_, &yourOriginalFlightTextLabel_, &selectNewDepartureTextLabel_})
        outlet->reset();
    for (auto* outlet : {&cancelButton_, &okButton_, &showMoreButton_}) outlet->reset();
    containerView_.reset();
    availableFlightsScrollView_.reset();
    // The reference taken from the booking is kept: the list and the change request use it, not
    // the booking object.
    booking_ = nullptr;
    flight_ = nullptr;
    UIViewController::viewDidUnload();
}

void ORBChangeFlightViewController::showOriginalFlight() {
    auto flight = flight_;
    if (!flight) return;
    // The airport and day texts made here are kept in the two caches and used again by the panels,
    // which mostly name the same airports and the same day.
    changeFlightSetText(originalFlightFromLabel(),
                        ORBChangeFlightRules::colloquialEndText(flight->departureLocalDateTime(), flight->origin(),
                                                                &airportTexts_, &dayTexts_));
    changeFlightSetText(originalFlightToLabel(),
                        ORBChangeFlightRules::colloquialEndText(flight->arrivalLocalDateTime(), flight->destination(),
                                                                &airportTexts_, &dayTexts_));
    changeFlightSetText(originalFlightNrLabel(), flight->flightCode());
    changeFlightSetText(originalFlightGateLabel(),
                        ORBFormatAndStringHelper::dontDisplayNullForString(flight->originGate()));
    changeFlightSetText(originalFlightDurationLabel(),
                        ORBFormatAndStringHelper::dontDisplayNullForString(flight->duration()));
    changeFlightSetText(
        originalFlightStatusLabel(),
        ORBChangeFlightRules::statusText(flight->isCancelledValue(), flight->estimatedDepartureDelayValue(),
                                         "COMMON_FLIGHT_CANCELLED"));
}

// The search.

// The stored answer the travel manager hands back at once is not used: it
// may be of an earlier day's search with the same form, and the answer
// follows anyway.
void ORBChangeFlightViewController::searchAlternatives() {
    // Without a flight there is neither a day nor airports to search for. The return comes before
    // the loader is shown, since no answer would follow to hide it.
    if (!flight_) {
        NSLog("Change flight: no flight to change");
        return;
    }
    auto form = ORBChangeFlightRules::availabilityForm(flight_, numberOfSeats_, flight_->departureLocalDateTime());
    Loader::instance()->show();
    // Weak, so that a pending search does not keep a closed screen alive.
    std::weak_ptr<ORBChangeFlightViewController> weakSelf = selfScreen();
    (void)ORBTravelManager::availabilityDay(form,
                                            [weakSelf](bool success, const std::shared_ptr<ORBBaseObject>& result) {
                                                // Hidden before the screen is looked up, so that the
                                                // loader goes away even when the screen has been
                                                // closed in the meantime.
                                                Loader::instance()->hide();
                                                // A screen closed before the answer is left alone.
                                                if (auto screen = weakSelf.lock())
                                                    screen->availabilityAnswered(success, result);
                                            });
}

void ORBChangeFlightViewController::availabilityAnswered(bool success, const std::shared_ptr<ORBBaseObject>& result) {
    // A failed search leaves this true, so dismissing the error box also closes the screen, which
    // has nothing to offer without an answer.
    autoCloseDialog_ = true;
    if (!success) {
        auto message = result ? result->message() : nullptr;
        NSLogFormat("Error: %@", message);
        showMessage(NSLocalizedString("DIALOG_ERROR", ""), message);
        return;
    }
    // An answer of another kind leaves found null. The list of routes then stays empty and the
    // case ends in the no-hits message below, not in the error box.
    auto answer = as<ORBJsonObject>(result);
    auto found = answer ? as<AvailabilitySearchMO>(answer->result()) : nullptr;
    // Emptied first, so that an answer without a usable result does not leave the routes of an
    // earlier one in place.
    alternativeDepartureRoutes_.clear();
    // Held until the window is built, which reads the first flights of its
    // routes again: let go, each would be read from the store a second time.
    std::vector<std::shared_ptr<FlightMO>> firstFlights;
    if (found)
        alternativeDepartureRoutes_ =
            ORBChangeFlightRules::sortedRoutesWithFlights(found->outboundRoutes(), &firstFlights);
    const auto direct = ORBChangeFlightRules::directRoutes(alternativeDepartureRoutes_);
    // Two are needed because the original normally counts as one of them. A day with five routes
    // of which four are connections leaves one direct route, and so no window.
    if (direct.size() < 2) {
        // The screen stays: Cancel and "more options" remain.
        autoCloseDialog_ = false;
        showMessage(NSLocalizedString("F_40B_NO_HITS_HEADING", ""), NSLocalizedString("F_40B_NO_HITS_INFO", ""));
        return;
    }
    buildWindow(direct);
}

// The window is built from the direct routes only, the original counted
// among them (see ORBChangeFlightRules::directRoutes).
void ORBChangeFlightViewController::buildWindow(const std::vector<std::shared_ptr<RouteMO>>& direct) {
    // With six direct routes and the original at index 4, the start is the smaller of 4 - 1 = 3
    // and 6 - 4 = 2. The window then shows routes 2 to 5, with the original selected at 4 - 2 = 2.
    const auto window = ORBChangeFlightRules::windowForRoutes(
        direct.size(), ORBChangeFlightRules::indexOfOriginalRoute(direct, flight_));
    auto scroll = availableFlightsScrollView();
    // Clearing the list alone would leave the old panels' views in the scroll view beneath the new
    // ones. The test for a loaded view avoids loading one merely to take it away.
    for (const auto& panel : availableFlightsControllers_)
        if (panel->isViewLoaded()) panel->view()->removeFromSuperview();
    availableFlightsControllers_.clear();
    quickAccessFlights_.clear();
    auto items = NSMutableArray::array();
    for (std::size_t k = 0; k < window.length; ++k) {
        // In range for every k, since windowForRoutes never makes the length greater than the
        // count less the start.
        const auto& route = direct[window.start + k];
        auto panel = UIViewController::make<ORBChangeFlightSingleFlightController>();
        // Asking for the view loads it, which connects the panel's labels. Before this the label
        // getters return null and the texts set below would be lost.
        auto panelView = panel->view();
        CGRect frame = panelView->frame();
        // The panels lie edge to edge: with pages of 300 points they start at 0, 300, 600 and 900.
        frame.origin.x = kPanelWidth * static_cast<CGFloat>(k);
        panelView->setFrame(frame);
        if (scroll) scroll->addSubview(panelView);
        // The scroll view holds only the panel's view; this list keeps the controller itself
        // alive.
        availableFlightsControllers_.push_back(panel);
        // Used without a null test because sortedRoutesWithFlights has already left out the routes
        // that have no first flight.
        auto first = route->firstFlight();
        // Added once per panel, in the same order as the segment titles, so that segment k, panel
        // k and this entry mean the same departure.
        quickAccessFlights_.push_back(first);
        changeFlightSetText(panel->departureLabel(),
                            ORBChangeFlightRules::colloquialEndText(route->departureLocalDateTime(), route->origin(),
                                                                    &airportTexts_, &dayTexts_));
        changeFlightSetText(panel->arrivalLabel(),
                            ORBChangeFlightRules::colloquialEndText(route->arrivalLocalDateTime(), route->destination(),
                                                                    &airportTexts_, &dayTexts_));
        changeFlightSetText(panel->flightNrLabel(),
                            ORBFormatAndStringHelper::dontDisplayNullForString(first->flightCode()));
        changeFlightSetText(panel->durationLabel(),
                            ORBFormatAndStringHelper::dontDisplayNullForString(route->duration()));
        changeFlightSetText(panel->gateLabel(),
                            ORBFormatAndStringHelper::dontDisplayNullForString(first->originGate()));
        changeFlightSetText(panel->statusLabel(), ORBChangeFlightRules::statusText(first->isCancelledValue(),
                                                                                   first->actualDepartureDelayValue(),
                                                                                   "APPBAR_FLIGHT_CANCELLED"));
        items->addObject(ORBFormatAndStringHelper::formatToTimeOfDay(route->departureLocalDateTime()));
    }
    // One page per panel: a content of four pages with fewer panels would
    // let a drag settle on an empty page whose index the control does not
    // have, while OK still acted on the departure the control showed.
    if (scroll) scroll->setContentSize(CGSizeMake(kPanelWidth * static_cast<CGFloat>(window.length), kPanelHeight));

    // A window built again replaces the control; without this the old one would stay in the view
    // and still react to taps with outdated titles.
    if (segmentControl_) segmentControl_->removeFromSuperview();
    segmentControl_ = SKSegmentedControl::initWithItems(items);
    // The control is added to the screen's view and not to the container, so it does not move with
    // the container on a tall screen and needs the same offset added here.
    const CGFloat y = kChangeFlightControlY + (changeFlightIsTallScreen() ? kTallScreenContainerY : 0);
    segmentControl_->setFrame(CGRectMake(20, y, 280, 40));
    segmentControl_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Connected before the index is set below, as that is what makes the first selection scroll to
    // its panel. The panels and the content size are in place by then too.
    segmentControl_->addTarget(self(), "valueChanged:", UIControlEventValueChanged,
                               [](const id& target, const id& sender, const id&) {
                                   if (auto screen = as<ORBChangeFlightViewController>(target))
                                       screen->valueChanged(sender);
                               });
    view()->addSubview(segmentControl_);
    // Selecting the original fires valueChanged:, which moves the panels to it.
    if (window.selected) segmentControl_->setSelectedSegmentIndex(static_cast<int64_t>(*window.selected));

    // Leads to the same closeDialogue as the Cancel button. It is made afresh with each window and
    // takes the place of the earlier bar button.
    auto close = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close.png"));
    close->setFrame(CGRectMake(0, 0, kChangeFlightCloseButtonWidth, kChangeFlightCloseButtonHeight));
    close->setBackgroundImage(ORBImageNamed("button_close_s.png"), UIControlStateHighlighted);
    close->addTarget(self(), "closeDialogue", UIControlEventTouchUpInside, [](const id& target, const id&, const id&) {
        if (auto screen = as<ORBChangeFlightViewController>(target)) screen->closeDialogue();
    });
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(close));
}

// The control and the panels in step.

void ORBChangeFlightViewController::valueChanged(const id&) {
    auto scroll = availableFlightsScrollView();
    if (!scroll || !segmentControl_) return;
    const int64_t index = segmentControl_->selectedSegmentIndex();
    // A negative index means that no segment is selected, and there is no panel to move to.
    if (index < 0) return;
    // Index 2 scrolls to 600 points, the left edge of the third panel.
    scroll->setContentOffset(CGPointMake(kPanelWidth * static_cast<CGFloat>(index), 0), true);
}

// The page is the offset over the application frame's width (320), rounded:
// for the 300-point pages that lands on the panel's index (0, 0.94, 1.88 and
// 2.81 round to 0 to 3).
void ORBChangeFlightViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    if (!segmentControl_) return;
    auto screen = UIScreen::mainScreen();
    const CGFloat width = screen ? screen->applicationFrame().size.width : 0;
    // A missing screen gives a width of 0, which must not reach the division below.
    if (width <= 0) return;
    const auto page = static_cast<int64_t>(std::lround(scrollView.contentOffset().x / width));
    // Set only when it differs, because setting the index fires valueChanged:, which scrolls
    // again. After a drag from the first panel to the second, page is 1 and the index 0; the
    // control moves to 1 and the scroll goes to 300, where the panels already rest.
    if (page != segmentControl_->selectedSegmentIndex()) segmentControl_->setSelectedSegmentIndex(page);
}

// The buttons.

void ORBChangeFlightViewController::cancel(const id&) { closeDialogue(); }

void ORBChangeFlightViewController::closeDialogue() {
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

void ORBChangeFlightViewController::confirmChange(const id&) {
    if (!segmentControl_) return;
    const int64_t index = segmentControl_->selectedSegmentIndex();
    // The index counts within the window and not within the day's routes, so it is checked against
    // quickAccessFlights_. No selection ends here as well.
    if (index < 0 || static_cast<std::size_t>(index) >= quickAccessFlights_.size()) return;
    const auto& chosen = quickAccessFlights_[static_cast<std::size_t>(index)];
    // With the original still selected, OK does nothing: no box opens and no request is sent.
    if (!ORBChangeFlightRules::isChange(chosen, flight_)) return;
    showConfirmationForFlight(chosen);
}

// Needs no answer from the search, so it also works after the no-hits message. The list gets the
// original flight, the seats and the booking reference, and reports its choice through
// userWantsToChangeToFlight.
void ORBChangeFlightViewController::moreOptions(const id&) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto list = UIViewController::make<ORBAvailableFlightsViewController>();
    list->setOriginalFlight(flight_);
    list->setNumberOfSeats(numberOfSeats_);
    list->setPnr(bookingReference_);
    list->setAvailabilityDelegate(selfScreen());
    navigation->pushViewController(list, true);
}

void ORBChangeFlightViewController::userWantsToChangeToFlight(
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<ORBAvailableFlightsViewController>&) {
    // From here a departure chosen in the list takes the same way as one chosen with OK. The
    // original and the booking reference are still this screen's own.
    showConfirmationForFlight(flight);
}

void ORBChangeFlightViewController::showConfirmationForFlight(const std::shared_ptr<FlightMO>& flight) {
    auto modal = ORBConfirmChangeFlightModal::showWithFlightMOAndBooking(flight, bookingReference_);
    if (!modal) return;
    // Set before the box is filled, so that its buttons already have this screen to report to, in
    // the overload of userTappedButtonInORBMessageModal that takes a confirmation box.
    modal->setDelegate(selfScreen());
    modal->populateView();
}

// The change.

void ORBChangeFlightViewController::userTappedButtonInORBMessageModal(
    const std::shared_ptr<UIButton>& button, const std::shared_ptr<ORBConfirmChangeFlightModal>& modal) {
    if (!modal) return;
    modal->remove();
    // Any button but the box's OK only closes it. The test for null comes first because a missing
    // button would otherwise equal a missing okButton and send the change.
    if (button && button == modal->okButton()) sendChange(modal->selectedFlight());
}

void ORBChangeFlightViewController::sendChange(const std::shared_ptr<FlightMO>& chosen) {
    if (!chosen) return;
    // The rule is applied to the original flight, not to the chosen one, and only now, since time
    // may have passed while the screen and the box were open. With 1800 seconds left the change
    // goes out; with 1799 it is refused.
    if (!ORBChangeFlightRules::leavesTimeToConfirmChange(flight_)) {
        NSLog("Less than 30 minutes to flight, it cant be changed");
        showMessage(NSLocalizedString("DIALOG_ERROR", ""), NSLocalizedString("F_40B_LESS_THAN_30MIN", ""));
        return;
    }
    // Stays up through the request and the delay after it, and is hidden just before the outcome
    // is shown.
    Loader::instance()->show();
    // The request holds the screen until its answer has been shown.
    auto self = selfScreen();
    ORBTravelManager::upgradeAcceptPnr(
        bookingReference_, chosen->origin(), chosen->destination(),
        ORBDateTimeConverter::stringFromDate(chosen->departureLocalDateTime()), chosen->flightCode(),
        [self](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            // Whatever the outcome, the answer shows after six seconds.
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kChangeAnswerDelay * NSEC_PER_SEC)),
                           dispatch_get_main_queue(), [self, success, result] {
                               Loader::instance()->hide();
                               self->changeAnswered(success, result);
                           });
        });
}

// Runs on the main queue after the delay. A failure shows the message that came with the answer
// and leaves the stack alone until the box is dismissed.
void ORBChangeFlightViewController::changeAnswered(bool success, const std::shared_ptr<ORBBaseObject>& result) {
    if (!success) {
        showMessage(NSLocalizedString("DIALOG_ERROR", ""), result ? result->message() : nullptr);
        return;
    }
    showMessage(NSLocalizedString("F_40B_DIALOG_TRAVEL_CHANGED_HEADING", ""),
                NSLocalizedString("F_40B_DIALOG_TRAVEL_CHANGED_CONTENT", ""));
    // This screen, or the list when the departure was chosen there.
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
    // Only noted here; the refresh itself waits until the message box is dismissed.
    refreshBookings_ = true;
}

void ORBChangeFlightViewController::showMessage(const std::shared_ptr<NSString>& title,
                                                const std::shared_ptr<NSString>& message) {
    // Remembered so that the dismissal can be matched to the box opened last.
    openMessage_ = ORBChangeFlightMessageModal::showWithTitleForDelegate(title, message, selfScreen());
}

// The counterpart of the overload for the confirmation box: this one handles plain messages and
// settles what the two flags have put off.
bool ORBChangeFlightViewController::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    // OK and a tap outside during the box's fade are one dismissal.
    if (!modal || modal != openMessage_.lock()) return true;
    // Forgotten before the box is removed, so that a second tap during the fade no longer matches
    // and cannot pop another screen.
    openMessage_.reset();
    modal->remove();
    auto navigation = navigationController();
    // After a successful change the stack has already been popped once. If that took this screen,
    // it is no longer found here and nothing more is popped; if it took the list, this screen is
    // still there and goes now.
    const bool onStack =
        navigation && std::find(navigation->viewControllers().begin(), navigation->viewControllers().end(), self()) !=
                          navigation->viewControllers().end();
    // The pop takes whatever is on top: with the list still open over this screen, the list goes
    // and this screen stays.
    if (autoCloseDialog_ && onStack) (void)navigation->popViewControllerAnimated(true);
    if (refreshBookings_) {
        // The front page, when it is what the container shows now.
        auto menu = ORBAppMenuController();
        // The last controller of the menu container is taken as the one on show; an empty
        // container or another kind of screen there means no refresh.
        auto last = menu && !menu->viewControllers().empty() ? menu->viewControllers().back() : nullptr;
        if (auto front = std::dynamic_pointer_cast<ORBFrontpageController>(last))
            front->updateLocalBookingData(nullptr);
    }
    // Both flags go back to their starting state, so that neither the exception for the no-hits
    // message nor a refresh already handled carries over to the next box.
    refreshBookings_ = false;
    autoCloseDialog_ = true;
    return true;
}

// Labels, buttons and the two single views have different types, so each kind is looked up apart.
// A key found in none of them goes on to the base class.
void ORBChangeFlightViewController::setValueForKey(const id& value, const std::string& key) {
    static const std::pair<const char*, std::weak_ptr<UILabel> ORBChangeFlightViewController::*> kLabels[] = {
        {"originalFlightFromLabel", &ORBChangeFlightViewController::originalFlightFromLabel_},
        {"originalFlightToLabel", &ORBChangeFlightViewController::originalFlightToLabel_},
        {"originalFlightNrLabel", &ORBChangeFlightViewController::originalFlightNrLabel_},
        {"originalFlightDurationLabel", &ORBChangeFlightViewController::originalFlightDurationLabel_},
        {"originalFlightGateLabel", &ORBChangeFlightViewController::originalFlightGateLabel_},
        {"originalFlightStatusLabel", &ORBChangeFlightViewController::originalFlightStatusLabel_},
        {"flightNoTextLabel", &ORBChangeFlightViewController::flightNoTextLabel_},
        {"flightTimeTextLabel", &ORBChangeFlightViewController::flightTimeTextLabel_},
        {"gateTextLabel", &ORBChangeFlightViewController::gateTextLabel_},
        {"statusTextLabel", &ORBChangeFlightViewController::statusTextLabel_},
        {"changeFlightHeaderLabel", &ORBChangeFlightViewController::changeFlightHeaderLabel_},
        {"yourOriginalFlightTextLabel", &ORBChangeFlightViewController::yourOriginalFlightTextLabel_},
        {"selectNewDepartureTextLabel", &ORBChangeFlightViewController::selectNewDepartureTextLabel_},
    };
    static const std::pair<const char*, std::weak_ptr<UIButton> ORBChangeFlightViewController::*> kButtons[] = {
        {"cancelButton", &ORBChangeFlightViewController::cancelButton_},
        {"okButton", &ORBChangeFlightViewController::okButton_},
        {"showMoreButton", &ORBChangeFlightViewController::showMoreButton_},
    };
    // The member pointer of the matching row picks the outlet to fill, so a new label needs a row
    // in the table as well as its field, or its key falls through to the base class.
    for (const auto& [name, outlet] : kLabels) {
        if (key == name) {
            this->*outlet = as<UILabel>(value);
            return;
        }
    }
    for (const auto& [name, outlet] : kButtons) {
        if (key == name) {
            this->*outlet = as<UIButton>(value);
            return;
        }
    }
    if (key == "containerView")
        containerView_ = as<UIView>(value);
    else if (key == "availableFlightsScrollView")
        availableFlightsScrollView_ = as<UIScrollView>(value);
    else
        UIViewController::setValueForKey(value, key);
}
