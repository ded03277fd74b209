// The two sides of a ticket card, filled from the stored bookings of the demo
// and the ticket profiles: what the front shows in each situation (header,
// title, ticket type, barcode area, name, wallet strip, status line, struck
// and moved airport lines), the back's list and sizes, the callbacks to the
// owner, and the fill that runs once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Helpers/ORBFormatAndStringHelper.h"
#include "Misc/UILabelStrikeThrough.h"
#include "TicketSideTest.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"

namespace ticket_side_tests {
namespace {

// "#RRGGBB" of a colour; "(none)" without one.
std::string hexOf(const std::shared_ptr<UIColor>& color) {
    // Components from 0 to 1 are scaled to 255 and rounded by adding 0.5 before the cut to int:
    // 77/255 gives 77.5, then 77, printed as 4D. Without the 0.5, a product slightly under 77
    // would print as 4C. Alpha is read but does not show in the text.
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (!color || !color->getRed(&r, &g, &b, &a)) return "(none)";
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5));
    return text;
}

// Frames are compared as text so that a failure prints both rectangles in full. %g drops the
// decimals of whole numbers, giving for example "(0 1; 276 20)".
std::string rectText(CGRect r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%g %g; %g %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

// The owner of both sides: every callback as a line.
class SideOwner : public ORBTicketFrontSideControllerDelegate, public ORBTicketBackSideControllerDelegate {
public:
    // The respondsTo methods stand for optional delegate methods; returning true declares the
    // matching callback as implemented.
    bool respondsToTicketFrontSideDidResize() const override { return true; }
    void ticketFrontSideDidResize(ORBTicketFrontSideController&, CGSize size) override {
        calls.push_back("front " + rectText(CGRectMake(0, 0, size.width, size.height)));
    }
    bool respondsToReservationDetailsTouchedInTicketFrontSideController() const override { return true; }
    void reservationDetailsTouchedInTicketFrontSideController(ORBTicketFrontSideController&) override {
        calls.push_back("reservation details");
    }
    bool respondsToTicketBackSideDidResize() const override { return true; }
    void ticketBackSideDidResize(ORBTicketBackSideController&, CGSize size) override {
        calls.push_back("back " + rectText(CGRectMake(0, 0, size.width, size.height)));
    }
    bool respondsToMobileTicketTouchedInTicketBackSide() const override { return true; }
    void mobileTicketTouchedInTicketBackSide(ORBTicketBackSideController&) override {
        calls.push_back("mobile ticket");
    }

    // Kept in order of arrival. Tests compare the whole list, so an unexpected extra callback
    // fails them too, and they clear it before the next step.
    std::vector<std::string> calls;
};

// Both kinds of side are built through sideOf. The front's situations are table rows run by
// checkFront, which compares one shown side with its row and takes it off the host again.
class TicketSideLooks : public TicketSideTest {
protected:
    // The ticket and the owner are set before initializeUI, which fills the side from the one and
    // reports its size to the other. Showing comes last, so the appearance finds the side already
    // filled and must not fill it again.
    template <class Side>
    std::shared_ptr<Side> sideOf(const std::shared_ptr<ORBTicket>& ticket,
                                 const std::shared_ptr<SideOwner>& owner = nullptr) {
        auto side = UIViewController::make<Side>();
        side->setTicket(ticket);
        side->setDelegate(owner);
        side->initializeUI();
        show(side);
        return side;
    }

    // Rows are initialised by position, so a field added or moved here shifts the values in every
    // table below; neighbouring bools would swap without a compile error.
    struct Front {
        const char* what;
        const char* reference;
        int leg, pax;
        const char* title;
        const char* header;
        const char* ticketType;
        const char* barcodeImage;  // an image of the bundle, or "" for the downloaded barcode
        // Chooses which of the two name labels is visible; the other must be hidden.
        bool bigName;
        bool strip;
        const char* status;  // nullptr: hidden; a text ending in ":" is followed by the new time
        const char* statusColor;
        const char* icon;  // nullptr: none
        // Selects the pair of marker views that place the status label and its icon, and the font
        // size: 15 for a single line, 13 for several.
        bool singleLine;
        bool departureMoved, arrivalMoved, struck;
    };

    void checkFront(const Front& f) {
        SCOPED_TRACE(f.what);
        auto ticket = ticketOf(f.reference, f.leg, f.pax);
        auto side = sideOf<ORBTicketFrontSideController>(ticket);
        // A row without a bundle image has to wait for the network, so this polls in real time for
        // up to 1000 rounds of 0.01 s. A failed ASSERT leaves checkFront alone: the caller's loop
        // goes on to the next row, with this side still in the host.
        if (!*f.barcodeImage) {
            ASSERT_TRUE(waitFor([&] { return !side->barCodeImageView()->isHidden(); })) << "the barcode";
        }
        app_->advance(0.1);
        EXPECT_EQ(labelText(side->titleLabel()), f.title);
        EXPECT_EQ(hexOf(side->headerView()->backgroundColor()), f.header);
        EXPECT_EQ(labelText(side->ticketTypeLabel()), f.ticketType);
        auto barcode = side->barCodeImageView()->image();
        ASSERT_TRUE(barcode);
        if (*f.barcodeImage) {
            // Compares the beginning of the name, so the row may leave out whatever follows the
            // given prefix.
            EXPECT_EQ(barcode->name().rfind(f.barcodeImage, 0), 0u) << barcode->name();
        }
        EXPECT_EQ(side->superSizedFullNameLabel()->isHidden(), !f.bigName);
        EXPECT_EQ(side->fullNameLabel()->isHidden(), f.bigName);
        const auto& nameLabel = f.bigName ? side->superSizedFullNameLabel() : side->fullNameLabel();
        // The same full name is expected in whichever label is visible; the two differ in which is
        // shown, not in their text.
        EXPECT_EQ(labelText(nameLabel), textOf(ticket->travellerName()));
        // Without the strip its view stays in place with height 0, which lets the views below move
        // up by 60.
        EXPECT_EQ(side->passBookView()->frame().size.height, f.strip ? 60 : 0);

        const auto& status = side->statusLabel();
        EXPECT_EQ(status->isHidden(), f.status == nullptr);
        if (f.status) {
            std::string expected = f.status;
            if (expected.back() == ':') {
                // Departure wins when both times are late: leg 1 of WMDY17 shows the new departure
                // time, while leg 2, late on arrival alone, shows the new arrival time.
                auto time = ticket->departureIsDelayed() ? ticket->realDepartureTime() : ticket->realArrivalTime();
                expected += " " + textOf(ORBFormatAndStringHelper::formatToTimeOfDay(time));
            }
            EXPECT_EQ(labelText(status), expected);
            EXPECT_EQ(hexOf(status->textColor()), f.statusColor);
            EXPECT_EQ(status->font()->pointSize(), f.singleLine ? 15 : 13);
            // The markers are views of the side itself, so the expected frames follow the layout
            // instead of being fixed numbers here.
            const auto& labelMarker = f.singleLine ? side->markerLabelSingleLine() : side->markerLabelMultiLine();
            const auto& iconMarker = f.singleLine ? side->markerIconSingleLine() : side->markerIconMultiLine();
            CGRect expectedFrame = labelMarker->frame();
            // Without an icon the label takes over the icon's room, starting 10 right of the icon
            // marker's left edge and keeping its own right edge. With an icon marker at x 20 and a
            // label marker from 50 to 280, the label would start at 30 and be 250 wide.
            if (!f.icon) {
                const CGFloat x = iconMarker->frame().origin.x + 10;
                expectedFrame.size.width = CGRectGetMaxX(expectedFrame) - x;
                expectedFrame.origin.x = x;
            }
            EXPECT_EQ(rectText(status->frame()), rectText(expectedFrame));
            if (f.icon) {
                EXPECT_FALSE(side->statusIconImageView()->isHidden());
                EXPECT_EQ(side->statusIconImageView()->image()->name().rfind(f.icon, 0), 0u);
                EXPECT_EQ(rectText(side->statusIconImageView()->frame()), rectText(iconMarker->frame()));
            }
        }
        // Stands outside the status block so that a side with no status line at all is checked for
        // a stray icon too.
        if (!f.icon) {
            EXPECT_TRUE(side->statusIconImageView()->isHidden());
        }

        // The airport lines: struck when cancelled; a delayed one moved right
        // by the scheduled label's width and 5, beside its scheduled time.
        const CGFloat shift = side->deprecatedDepartureLabel()->frame().size.width + 5;
        // Both lines use the one shift measured on the departure label, so the check presumes that
        // the two scheduled labels are equally wide.
        struct Line {
            const std::shared_ptr<UILabelStrikeThrough>& airport;
            const std::shared_ptr<UILabelStrikeThrough>& scheduled;
            bool moved;
            std::shared_ptr<NSDate> time;
        } lines[] = {
            {side->airportFromLabel(), side->deprecatedDepartureLabel(), f.departureMoved,
             ticket->departureLocalDateTime()},
            {side->airportToLabel(), side->deprecatedArrivalLabel(), f.arrivalMoved, ticket->arrivalLocalDateTime()},
        };
        for (const auto& line : lines) {
            EXPECT_EQ(line.airport->strikeThrough(), f.struck);
            // The right edge stays at 288 in either case, as the line loses in width what it gains
            // in x. With a scheduled label 40 wide the shift is 45, giving x 57 and width 231.
            EXPECT_EQ(line.airport->frame().origin.x, 12 + (line.moved ? shift : 0));
            EXPECT_EQ(line.airport->frame().size.width, 276 - (line.moved ? shift : 0));
            EXPECT_EQ(line.scheduled->isHidden(), !line.moved);
            if (line.moved) {
                // The scheduled time is struck because it no longer holds, even when the airport
                // line beside it is not struck.
                EXPECT_TRUE(line.scheduled->strikeThrough());
                EXPECT_EQ(labelText(line.scheduled), textOf(ORBFormatAndStringHelper::formatToTimeOfDay(line.time)));
            }
        }
        EXPECT_EQ(labelText(side->airportFromLabel()), textOf(ticket->formatOriginAndTimeString()));
        // Takes the side out so that the next row's side is alone in the host.
        remove(side);
    }
};

// Header colours: green goes with the title "Boarding pass", grey with "Mobile ticket" and with
// the back side.
constexpr const char* kGrey = "#4D4D4D";
constexpr const char* kGreen = "#679A48";

// The three rows cover a hidden status line, a single-line status with an icon, and a status over
// several lines with an icon.
TEST_F(TicketSideLooks, FrontOfTheDemoProfilesTickets) {
    logIn();
    const Front cases[] = {
        {"open, pending", "WMRT01", 1, 1, "Mobile ticket", kGrey, "LowFare", "", true, false, nullptr, nullptr, nullptr,
         true, false, false, false},
        {"checked in", "WMCI03", 1, 1, "Boarding pass", kGreen, "LowFare", "", false, true, "You are checked in",
         "#468C00", "icong_greenCheck", true, false, false, false},
        {"cancelled", "WMCX04", 1, 1, "Mobile ticket", kGrey, "LowFare", "canclled", false, false,
         "This flight is cancelled. Please contact us for a new flight.", "#FF0000", "icon_info", false, false, false,
         true},
    };
    for (const auto& c : cases) checkFront(c);
}

// These rows settle which state wins. A delay message replaces the cancellation text, yet the
// cancelled ticket keeps its barcode image and struck lines and its airport lines do not move. On
// the completed flight, traveller 1 gets the completed look, while traveller 2 still shows as
// checked in with a downloaded barcode.
TEST_F(TicketSideLooks, FrontOfTheTicketProfilesLooks) {
    logIn(kTicketsUser, kTicketsPassword);
    const Front cases[] = {
        {"checked in, both delayed", "WMDY17", 1, 1, "Boarding pass", kGreen, "LowFare", "", false, true,
         "Delayed. New departure time:", "#999999", nullptr, false, true, true, false},
        {"open, arrival delayed only", "WMDY17", 2, 2, "Mobile ticket", kGrey, "LowFare", "", false, false,
         "Delayed. New arrival time:", "#999999", nullptr, false, false, true, false},
        {"completed", "WMCP18", 1, 1, "Boarding pass", kGreen, "Completed", "complete", false, true,
         "This flight is completed", "#000000", nullptr, true, false, false, false},
        {"arrived, no-show", "WMCP18", 1, 2, "Boarding pass", kGreen, "Flex", "", false, true, "You are checked in",
         "#468C00", "icong_greenCheck", true, false, false, false},
        // The delay rows come before the cancellation.
        {"cancelled and delayed", "WMCX19", 1, 1, "Mobile ticket", kGrey, "LowFare", "canclled", false, false,
         "Delayed. New departure time:", "#999999", nullptr, false, false, false, true},
    };
    for (const auto& c : cases) checkFront(c);
}

// The card's height follows the strip; the owner hears the new size, and the
// reservation-details label tells it to turn the card.
TEST_F(TicketSideLooks, FrontResizesToItsBottomAndReportsTaps) {
    logIn();
    auto owner = std::make_shared<SideOwner>();
    auto withStrip = sideOf<ORBTicketFrontSideController>(ticketOf("WMCI03", 1, 1), owner);
    const CGRect bottom = withStrip->bottomView()->frame();
    // The bottom view hangs directly under the strip and the card ends where the bottom view ends,
    // so a collapsed strip shortens the whole card by 60.
    EXPECT_EQ(bottom.origin.y, CGRectGetMaxY(withStrip->passBookView()->frame()));
    EXPECT_EQ(withStrip->view()->frame().size.height, CGRectGetMaxY(bottom));
    auto without = sideOf<ORBTicketFrontSideController>(ticketOf("WMRT01", 1, 1), owner);
    EXPECT_EQ(without->view()->frame().size.height, withStrip->view()->frame().size.height - 60);
    // One line per side, in the order they were made, shows that initializeUI followed by the
    // appearance reports the size once. The int conversion matches the recorded text as long as
    // the heights are whole numbers.
    EXPECT_EQ(owner->calls,
              (std::vector<std::string>{"front (0 0; 300 " + std::to_string(int(CGRectGetMaxY(bottom))) + ")",
                                        "front (0 0; 300 " + std::to_string(int(CGRectGetMaxY(bottom)) - 60) + ")"}));
    owner->calls.clear();
    // The first side is still in the host at the same origin; this one was added later, lies above
    // it and so receives the tap.
    app_->tap(without->reservationDetailsLabel());
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"reservation details"}));

    // Filled once: a second initializeUI or appearance changes nothing.
    without->initializeUI();
    without->viewWillAppear(false);
    // The one remaining entry is the tap from above; a second fill would have added another size
    // report.
    EXPECT_TRUE(owner->calls.size() == 1);
}

TEST_F(TicketSideLooks, BackListsBaggageAndExtrasAndGrowsWithThem) {
    logIn(kTicketsUser, kTicketsPassword);
    struct Case {
        const char* what;
        const char* reference;
        int leg, pax;
        // The expected rows from top to bottom: hand baggage, checked baggage, then the extras, if
        // any.
        std::vector<std::string> lines;
        bool struck;
    };
    // The checked-in row words its bags differently, "Checked baggage: 1" instead of "1 x checked
    // baggage", so the state of the ticket matters here as well as the count.
    const Case cases[] = {
        {"open, no bags", "WMDY17", 1, 2, {"1 x hand baggage", "0 x checked baggage"}, false},
        {"checked in", "WMDY17", 1, 1, {"1 x hand baggage", "Checked baggage: 1"}, false},
        // -1 stored reads 0; the extras of the ticket number by product name.
        {"open, extras",
         "WMCP18",
         2,
         1,
         {"1 x hand baggage", "0 x checked baggage", "1 x Checked bag 23 kg", "2 x Hot breakfast"},
         false},
        {"cancelled", "WMCX19", 1, 1, {"1 x hand baggage", "1 x checked baggage"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto owner = std::make_shared<SideOwner>();
        auto ticket = ticketOf(c.reference, c.leg, c.pax);
        auto side = sideOf<ORBTicketBackSideController>(ticket, owner);
        EXPECT_EQ(labelText(side->titleLabel()), "Details");
        // The back's header stays grey for the checked-in ticket too, unlike the front's.
        EXPECT_EQ(hexOf(side->headerView()->backgroundColor()), kGrey);
        EXPECT_EQ(side->airportFromLabel()->strikeThrough(), c.struck);
        EXPECT_EQ(side->airportToLabel()->strikeThrough(), c.struck);
        EXPECT_EQ(labelText(side->ticketNumberLabel()), "Ticket number: " + textOf(ticket->ticketNumber()));
        EXPECT_EQ(labelText(side->mobileTicketLabel()), "Mobile ticket");

        const auto& list = side->baggageAndNonAirProductsView();
        std::vector<std::string> lines;
        std::vector<std::string> frames, expectedFrames;
        // Every subview of the list has to be a label. A failed ASSERT here ends the whole test,
        // with the later cases not run.
        for (std::size_t i = 0; i < list->subviews().size(); ++i) {
            auto label = as<UILabel>(list->subviews()[i]);
            ASSERT_TRUE(label);
            lines.push_back(labelText(label));
            frames.push_back(rectText(label->frame()));
            // Rows are 20 high and start 21 apart below a 1 point margin, so they begin at y 1,
            // 22, 43 and 64.
            expectedFrames.push_back(rectText(CGRectMake(0, 1 + 21.0 * i, 276, 20)));
            EXPECT_EQ(label->font()->pointSize(), 13);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(frames, expectedFrames);
        // Two rows give 43 and four give 85. The last of four rows ends at 84, leaving the same 1
        // point below as above.
        EXPECT_EQ(list->frame().size.height, 21.0 * c.lines.size() + 1);
        // The bottom view follows the list and the card ends with it, so the two extras make the
        // card 42 higher than one with baggage rows alone.
        EXPECT_EQ(side->bottomView()->frame().origin.y, CGRectGetMaxY(list->frame()));
        const CGFloat height = CGRectGetMaxY(side->bottomView()->frame());
        EXPECT_EQ(side->view()->frame().size.height, height);
        EXPECT_EQ(owner->calls, (std::vector<std::string>{"back (0 0; 300 " + std::to_string(int(height)) + ")"}));
        owner->calls.clear();
        app_->tap(side->mobileTicketLabel());
        EXPECT_EQ(owner->calls, (std::vector<std::string>{"mobile ticket"}));
        remove(side);
    }
}

}  // namespace
}  // namespace ticket_side_tests
