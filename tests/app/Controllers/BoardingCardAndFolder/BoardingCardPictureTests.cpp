// The boarding card as pictures: a golden of each look and of a back side,
// and the barcode read back from the screen as a gate's scanner reads it.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <string>

#include "BoardingCardTest.h"
#include "CoreGraphics/CGImage.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "Foundation/NSNumber.h"
#include "TestSupportImages/ImageComparison.h"

namespace boarding_card_tests {
namespace {

class BoardingCardPictures : public BoardingCardTest {
protected:
    struct Look {
        const char* golden;
        const char* reference;
        int leg, pax;
        bool back;
    };
    // The card's picture cut from the screen; the back turned to the front
    // as the pager's turn-over leaves it.
    CGImageRef pictureOf(const Look& look) {
        auto card = shownCard(look.reference, look.leg, look.pax);
        if (look.back) {
            auto front = card->frontPage();
            auto back = card->backPage();
            back->setFrame(front->frame());
            card->cardContainer()->addSubview(back);
            front->removeFromSuperview();
        }
        app_->advance(0.5);
        auto picture = screenPart(*card->view());
        remove(card);
        return picture;
    }
    void checkLooks(const std::vector<Look>& looks) {
        for (const auto& look : looks) {
            SCOPED_TRACE(look.golden);
            EXPECT_TRUE(
                wayminder::testing::matchesGolden(pictureOf(look), wayminder::testing::goldenPath(look.golden)));
        }
    }
};

TEST_F(BoardingCardPictures, LooksOfTheDemoProfile) {
    logIn();
    checkLooks(
        {{"boarding-card-checked-in-wallet", "WMCI03", 1, 1, false}, {"boarding-card-open", "WMRT01", 1, 1, false}});
}

TEST_F(BoardingCardPictures, LooksOfTheTicketProfile) {
    logIn(kTicketsUser, kTicketsPassword);
    checkLooks({{"boarding-card-completed", "WMCP18", 1, 1, false},
                {"boarding-card-delayed", "WMDY17", 1, 1, false},
                {"boarding-card-back-via-no-wifi", "WMDY17", 2, 1, true}});
    cancelWithoutDelay("WMCX19");
    checkLooks({{"boarding-card-cancelled", "WMCX19", 1, 1, false}});
}

// What a gate's scanner sees: the barcode on the screen of a checked-in card
// decodes to that traveller's boarding data.
TEST_F(BoardingCardPictures, TheBarcodeOnTheScreenReadsBack) {
    logIn();
    auto card = shownCard("WMCI03", 1, 1);
    app_->advance(0.5);
    ASSERT_TRUE(showsBarcode(*card));
    auto picture = screenPart(*card->barCodeImage());
    ASSERT_TRUE(picture);
    const ZXing::ImageView image(picture->bytes(), static_cast<int>(picture->width()),
                                 static_cast<int>(picture->height()), ZXing::ImageFormat::BGRX,
                                 static_cast<int>(picture->bytesPerRow()));
    const auto result = ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::PDF417));
    ASSERT_TRUE(result.isValid());
    const std::string text = result.text();
    EXPECT_EQ(text.rfind("M1NORDVIK/ADA", 0), 0u) << text;
    for (const char* part : {"EWMCI03 ", "OSLBGO", "012A", "0012 "})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace boarding_card_tests
