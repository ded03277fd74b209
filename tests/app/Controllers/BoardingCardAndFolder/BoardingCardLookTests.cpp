// A boarding card filled from the stored bookings of the demo and the ticket
// profiles: in each situation the interface file chosen, the header, texts,
// the positions the code sets in that file, the images, the struck lines and
// whether a barcode was asked for; the basic texts and their fallbacks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BoardingCardTest.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "Foundation/NSNumber.h"
#include "Misc/UILabelStrikeThrough.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITextView.h"

namespace boarding_card_tests {
namespace {

// Gives the image's name up to its first dot, so a name with a file extension compares equal to
// the bare name in the expected texts. A missing view and a view without an image both give
// "(none)", while an image without a name gives an empty text.
std::string imageName(const std::shared_ptr<UIImageView>& view) {
    auto image = view ? view->image() : nullptr;
    if (!image) return "(none)";
    std::string name = image->name();
    const auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Writes the colour as "#RRGGBB"; alpha is read but left out, so two colours that differ only in
// alpha compare equal. A null colour, or one that can't give its components, gives "(none)".
std::string colorText(const std::shared_ptr<UIColor>& color) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (!color || !color->getRed(&r, &g, &b, &a)) return "(none)";
    char text[8];
    // Adding 0.5 rounds to the nearest step before the cast cuts the fraction off: a component
    // stored as slightly less than 70/255 still prints 46, not 45.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5));
    return text;
}

// The fixture turns a card into a block of text and compares it whole with an expected block, so a
// failure shows every part of the card at once rather than the first part that differs.
class BoardingCardLooks : public BoardingCardTest {
protected:
    // What a card shows, a line per part; "hidden" for a hidden view.
    static std::string describe(const ORBBoardingCardBannerController& card, bool barcodeAsked) {
        std::string text;
        // Every part ends with a newline, the last one too, so the expected raw strings must close
        // on a line of their own.
        auto line = [&](const char* part, const std::string& value) {
            text += std::string(part) + ": " + value + "\n";
        };
        // The value is built before the call, even for a hidden view, so the name's font and the
        // status and icon frames are read in every situation.
        auto shown = [](const std::shared_ptr<UIView>& view, const std::string& value) {
            return view->isHidden() ? std::string("hidden") : value;
        };
        line("file", textOf(card.nibName()));
        line("header", labelText(card.boardingPassHeaderLabel()) + " | " + labelText(card.flightStatusMessageLabel()) +
                           " | " + imageName(card.boardingPassFrontSideBackground()));
        const auto& name = card.passengerNameLabel();
        // The point size is cut to a whole number, so 13.5 would print as 13pt.
        line("name",
             shown(name, frameText(name->frame()) + " " + std::to_string(int(name->font()->pointSize())) + "pt"));
        const auto& message = card.messageToPassengerLabel();
        // Emptiness is tested before visibility: a message without text reads "empty" whether or
        // not its label is hidden, and "hidden" appears only for a label that still holds text.
        line("message", labelText(message).empty()
                            ? "empty"
                            : shown(message, labelText(message) + " " + frameText(message->frame())));
        auto status = card.travelCompleteTextView();
        line("status", shown(status, textOf(status->text()) + " " + frameText(status->frame())));
        const auto& icon = card.infoImage();
        line("icon", shown(icon, imageName(icon) + " " + frameText(icon->frame())));
        // A picture without a name counts as downloaded; named ones, such as "complete", are
        // printed by name. The barcode test comes first so that the image is only dereferenced
        // when there is one.
        const bool downloaded = showsBarcode(card) && card.barCodeImage()->image()->name().empty();
        // The picture and the request are told apart, as a card can show a picture without having
        // asked for a barcode: "complete, not asked".
        line("barcode", (downloaded ? std::string("downloaded") : imageName(card.barCodeImage())) +
                            (barcodeAsked ? ", asked" : ", not asked"));
        // Only the frame and the strike are given here; the wording of the airport lines is
        // checked in TextsOfBothSides.
        auto airport = [](const std::shared_ptr<UILabelStrikeThrough>& label) {
            return frameText(label->frame()) + (label->strikeThrough() ? " struck" : "");
        };
        // A hidden label gives "-", so "- | 15:40 struck" means that only the arrival has a struck
        // time.
        auto scheduled = [](const std::shared_ptr<UILabelStrikeThrough>& label) {
            return label->isHidden() ? std::string("-") : labelText(label) + (label->strikeThrough() ? " struck" : "");
        };
        line("origin", airport(card.originAirportLabel()));
        line("destination", airport(card.destinationAirportLabel()));
        line("scheduled", scheduled(card.deprecatedDepartureTime()) + " | " + scheduled(card.deprecatedArrivalTime()));
        return text;
    }

    // One situation: the booking reference, flight and traveller pick the card, "what" only names
    // it in a failure, and "expected" is the complete text from describe.
    struct Look {
        const char* what;
        const char* reference;
        int leg, pax;
        const char* expected;
    };
    void checkLooks(const std::vector<Look>& looks) {
        for (const auto& look : looks) {
            SCOPED_TRACE(look.what);
            // Requests are cleared before the card is made, so the count below belongs to this
            // card alone and not to an earlier look.
            demoBackend().clearRequests();
            auto card = shownCard(look.reference, look.leg, look.pax);
            // A card that can't be made ends this method and skips the remaining looks, but the
            // calling test goes on after it.
            ASSERT_TRUE(card);
            EXPECT_EQ(describe(*card, requestsTo(kBarcodePath) > 0), look.expected);
            remove(card);
        }
    }
};

TEST_F(BoardingCardLooks, DemoProfile) {
    logIn();
    checkLooks({
        {"not checked in: the plain file, the large name", "WMRT01", 1, 1, R"(file: ORBBoardingCardBannerController
header: Mobile ticket | LowFare | bg_boardingCard_frontHeader
name: (12, 192, 242, 27) 15pt
message: empty
status: hidden
icon: hidden
barcode: downloaded, asked
origin: (12, 82, 242, 18)
destination: (12, 100, 242, 18)
scheduled: - | -
)"},
        {"checked in with the wallet", "WMCI03", 1, 1, R"(file: ORBBoardingCardBannerWithPassbookController
header: Boarding pass | LowFare | bg_greenHeader_passbook
name: (12, 235, 242, 17) 13pt
message: You are checked in (23, 246, 218, 20)
status: hidden
icon: icong_greenCheck (4, 257, 16, 16)
barcode: downloaded, asked
origin: (12, 122, 242, 18)
destination: (12, 140, 242, 18)
scheduled: - | -
)"},
    });
    // Colours are not part of the described text, so the message's colour is checked on a card of
    // its own.
    EXPECT_EQ(colorText(shownCard("WMCI03", 1, 1)->messageToPassengerLabel()->textColor()), "#468C00");

    // The same traveller without the wallet: the plain file's positions.
    setPassbookEnabled("false");
    // Compared with the wallet file, the airport lines and the message sit 40 points higher, but
    // the name 48 (235 to 187) and the icon 49 (257 to 208), so no single offset turns one set of
    // positions into the other.
    checkLooks({{"checked in, no wallet", "WMCI03", 1, 1, R"(file: ORBBoardingCardBannerController
header: Boarding pass | LowFare | bg_greenHeader
name: (12, 187, 242, 17) 13pt
message: You are checked in (23, 206, 218, 20)
status: hidden
icon: icong_greenCheck (4, 208, 16, 16)
barcode: downloaded, asked
origin: (12, 82, 242, 18)
destination: (12, 100, 242, 18)
scheduled: - | -
)"}});
}

TEST_F(BoardingCardLooks, TicketProfile) {
    logIn(kTicketsUser, kTicketsPassword);
    checkLooks({
        {"completed", "WMCP18", 1, 1, R"(file: ORBBoardingCardBannerWithPassbookController
header: Boarding pass | Completed | bg_boardingCard_frontHeader_passbook
name: hidden
message: empty
status: This flight is completed (10, 235, 215, 60)
icon: hidden
barcode: complete, not asked
origin: (12, 122, 242, 18)
destination: (12, 140, 242, 18)
scheduled: - | -
)"},
        {"a no-show on an arrived flight is not completed", "WMCP18", 1, 2,
         R"(file: ORBBoardingCardBannerWithPassbookController
header: Boarding pass | Flex | bg_greenHeader_passbook
name: (12, 235, 242, 17) 13pt
message: You are checked in (23, 246, 218, 20)
status: hidden
icon: icong_greenCheck (4, 257, 16, 16)
barcode: downloaded, asked
origin: (12, 122, 242, 18)
destination: (12, 140, 242, 18)
scheduled: - | -
)"},
        // Scheduled 17:00 and 18:05, 35 minutes late both ways; the lines
        // move right of the struck times and narrow to 266 - 40 - 50.
        {"delayed both ways", "WMDY17", 1, 1, R"(file: ORBBoardingCardBannerWithPassbookController
header: Boarding pass | LowFare | bg_boardingCard_frontHeader_passbook
name: (12, 230, 242, 17) 13pt
message: Delayed. New departure time: 17:35 (13, 245, 231, 28)
status: hidden
icon: hidden
barcode: downloaded, asked
origin: (52, 122, 176, 18)
destination: (52, 140, 176, 18)
scheduled: 17:00 struck | 18:05 struck
)"},
        {"delayed on arrival only", "WMDY17", 2, 1, R"(file: ORBBoardingCardBannerController
header: Mobile ticket | LowFare | bg_boardingCard_frontHeader
name: (12, 184, 242, 17) 13pt
message: Delayed. New arrival time: 16:05 (13, 199, 231, 28)
status: hidden
icon: hidden
barcode: downloaded, asked
origin: (12, 82, 242, 18)
destination: (52, 100, 176, 18)
scheduled: - | 15:40 struck
)"},
        // The delay comes first: the delay look, with a barcode.
        {"cancelled and delayed", "WMCX19", 1, 1, R"(file: ORBBoardingCardBannerController
header: Mobile ticket | LowFare | bg_boardingCard_frontHeader
name: (12, 184, 242, 17) 13pt
message: Delayed. New departure time: 11:20 (13, 199, 231, 28)
status: hidden
icon: hidden
barcode: downloaded, asked
origin: (52, 82, 176, 18)
destination: (52, 100, 176, 18)
scheduled: 11:00 struck | 11:55 struck
)"},
    });

    // Must follow the looks above, which need the same booking still delayed: with the delay gone,
    // the cancelled look takes over.
    cancelWithoutDelay("WMCX19");
    // Here the airport lines themselves are struck and keep their full width of 242, as no
    // scheduled times stand to their left.
    checkLooks({{"cancelled only", "WMCX19", 1, 1, R"(file: ORBBoardingCardBannerController
header: Mobile ticket | LowFare | bg_boardingCard_frontHeader
name: hidden
message: empty
status: This flight is cancelled. Please contact us for a new flight. (36, 185, 215, 60)
icon: icon_info (10, 198, 16, 16)
barcode: canclled, not asked
origin: (12, 82, 242, 18) struck
destination: (12, 100, 242, 18) struck
scheduled: - | -
)"}});
    auto cancelled = shownCard("WMCX19", 1, 1);
    EXPECT_EQ(colorText(cancelled->travelCompleteTextView()->textColor()), "#FF0000");
}

// The texts of the front and the back of a checked-in card with a stop-over
// list and extras, and of an open card without them.
TEST_F(BoardingCardLooks, TextsOfBothSides) {
    logIn();
    auto card = shownCard("WMCI03", 1, 1);
    EXPECT_EQ(labelText(card->airportToFromLabel()), "OSL - BGO (1/1)");
    EXPECT_EQ(labelText(card->originAirportLabel()), "14:00 Oslo (OSL)");
    EXPECT_EQ(labelText(card->destinationAirportLabel()), "14:50 Bergen (BGO)");
    EXPECT_EQ(labelText(card->flightNumberLabel()), "WM603");
    EXPECT_EQ(labelText(card->referenceLabel()), "WMCI03");
    EXPECT_EQ(labelText(card->terminalLabel()), "1");
    EXPECT_EQ(labelText(card->gateLabel()), "B12");
    EXPECT_EQ(labelText(card->seatNumberLabel()), "12A");
    EXPECT_EQ(labelText(card->sequenceNumberLabel()), "012") << "the text after the first hyphen";
    // Compared with the traveller's own text, so this shows that the label uses it, not that the
    // text itself is right.
    EXPECT_EQ(labelText(card->passengerNameLabel()), textOf(card->traveller()->fullNameAndSalutation()));
    EXPECT_EQ(labelText(card->runNoTextLabel()), "Seq. no.");
    EXPECT_EQ(textOf(card->infoButton()->titleForState(UIControlStateNormal)), "Information");
    EXPECT_EQ(textOf(card->closeButton()->titleForState(UIControlStateNormal)), "Close");
    EXPECT_EQ(labelText(card->originAirportBackLabel()), labelText(card->originAirportLabel()));
    EXPECT_EQ(labelText(card->checkedInLuggageCountLabel()), "Checked baggage: 0");
    EXPECT_EQ(labelText(card->onBoardLuggageLabel()), "1 x hand baggage");
    EXPECT_EQ(labelText(card->ticketNumberLabel()), "Ticket number: 0742100000031");
    EXPECT_TRUE(card->viaAirportBackLabel()->isHidden());
    EXPECT_FALSE(card->dividerBackImageView()->isHidden());

    // An open card without gate, terminal or sequence number: the dashes.
    auto open = shownCard("WMRT01", 1, 2);
    EXPECT_EQ(labelText(open->sequenceNumberLabel()), " -");
    EXPECT_EQ(labelText(open->seatNumberLabel()), " -");
    // The open card words a count of zero differently from the checked-in card above, which reads
    // "Checked baggage: 0".
    EXPECT_EQ(labelText(open->checkedInLuggageCountLabel()), "0 x checked baggage");
}

}  // namespace
}  // namespace boarding_card_tests
