// The ticket's sides as pictures: a golden of each look, and the barcode read
// back from the screen as a gate's scanner reads it.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <string>

#include "CoreGraphics/CGImage.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "Foundation/NSNumber.h"
#include "TestSupportImages/ImageComparison.h"
#include "TicketSideTest.h"
#include "UIKit/UIImageView.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"

namespace ticket_side_tests {
namespace {

// Every look goes through the same path: ticketOf reads the stored booking, pictureOf shows the
// side and cuts it from the screen, checkLooks compares the cut with its golden. A test must
// therefore log in first, or there is no booking to draw.
class TicketPictures : public TicketSideTest {
protected:
    // The reference, leg and traveller together pick one segment of a stored booking; the flag
    // chooses which of the two controllers draws it.
    struct Look {
        const char* golden;
        const char* reference;
        int leg, pax;
        bool front;
    };

    // The side in the host, its barcode (if any) arrived, and its picture cut from the screen.
    CGImageRef pictureOf(const Look& look) {
        // Held as the base type so that the cutting and removal below serve both kinds of side.
        std::shared_ptr<UIViewController> side;
        auto ticket = ticketOf(look.reference, look.leg, look.pax);
        if (look.front) {
            auto front = UIViewController::make<ORBTicketFrontSideController>();
            front->setTicket(ticket);
            side = front;
            show(side);
            // This is an EXPECT because a fatal assertion cannot be used in a function that
            // returns a value; after a timeout the failure is recorded and the picture is still
            // taken.
            EXPECT_TRUE(waitWithClockFor([&] { return !front->isDownloadingBarCode(); }));
        } else {
            auto back = UIViewController::make<ORBTicketBackSideController>();
            back->setTicket(ticket);
            side = back;
            show(side);
        }
        app_->advance(0.5);
        // The cut comes before the removal, since the view's place on the screen is worked out
        // through the views above it.
        auto picture = screenPart(*side->view());
        remove(side);
        return picture;
    }
    void checkLooks(const std::vector<Look>& looks) {
        for (const auto& look : looks) {
            // Puts the golden's name on failures raised inside pictureOf as well as on the
            // comparison itself.
            SCOPED_TRACE(look.golden);
            EXPECT_TRUE(
                wayminder::testing::matchesGolden(pictureOf(look), wayminder::testing::goldenPath(look.golden)));
        }
    }
};

TEST_F(TicketPictures, LooksOfTheDemoProfile) {
    logIn();
    checkLooks({{"front-open", "WMRT01", 1, 1, true},
                {"front-checked-in", "WMCI03", 1, 1, true},
                {"front-cancelled", "WMCX04", 1, 1, true},
                {"back-open", "WMRT01", 1, 1, false},
                {"back-checked-in", "WMCI03", 1, 1, false}});
}

TEST_F(TicketPictures, LooksOfTheTicketProfile) {
    logIn(kTicketsUser, kTicketsPassword);
    checkLooks({{"front-cancelled-and-delayed", "WMCX19", 1, 1, true},
                {"front-completed", "WMCP18", 1, 1, true},
                {"back-extras", "WMCP18", 2, 1, false}});
    // A delay on departure only.
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        // The change goes into the store before checkLooks, because ticketOf builds its ticket
        // from the booking at that moment. With the arrival delay at zero, just the departure line
        // should appear as moved.
        BookingMO::findByPnr(NSStr("WMDY17"), context)
            ->findFlightWithLegRef(1)
            ->setEstimatedArrivalDelay(NSNumber::numberWithInt(0));
    });
    checkLooks({{"front-departure-delayed", "WMDY17", 1, 1, true}});
}

// What a gate's scanner sees: the barcode on the screen of a checked-in
// ticket decodes to that traveller's boarding data.
TEST_F(TicketPictures, TheBarcodeOnTheScreenReadsBack) {
    logIn();
    auto front = UIViewController::make<ORBTicketFrontSideController>();
    front->setTicket(ticketOf("WMCI03", 1, 1));
    show(front);
    ASSERT_TRUE(waitWithClockFor([&] { return !front->isDownloadingBarCode(); }));
    app_->advance(0.5);
    ASSERT_FALSE(front->barCodeImageView()->isHidden());
    auto picture = screenPart(*front->barCodeImageView());
    ASSERT_TRUE(picture);
    // The ZXing view borrows the pixels, so the picture must stay alive until the read is done.
    // The row stride is passed along because rows may be longer than width times four bytes.
    const ZXing::ImageView image(picture->bytes(), static_cast<int>(picture->width()),
                                 static_cast<int>(picture->height()), ZXing::ImageFormat::BGRX,
                                 static_cast<int>(picture->bytesPerRow()));
    // Limiting the formats to PDF417 makes a barcode of another kind fail the validity check
    // below.
    const auto result = ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::PDF417));
    ASSERT_TRUE(result.isValid());
    const std::string text = result.text();
    // Sixty characters is the length of the mandatory part of a one-leg boarding pass, so extra or
    // dropped padding shows here. The prefix is tied to position 0, while the parts in the loop
    // may stand anywhere.
    EXPECT_EQ(text.size(), 60u) << text;
    EXPECT_EQ(text.rfind("M1NORDVIK/ADA", 0), 0u) << text;
    for (const char* part : {"EWMCI03 ", "OSLBGO", "012A", "0012 "})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace ticket_side_tests
