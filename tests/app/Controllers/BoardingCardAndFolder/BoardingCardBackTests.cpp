// The boarding card's back: the extras labels in the look of the baggage
// count, the two buy labels, the containers that grow with them and the
// scroll content that follows, the stop-overs (an unknown airport by its
// code), the wifi line, and the stored luggage counts that are no count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardingCardTest.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSNumber.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

namespace boarding_card_tests {
namespace {

class BoardingCardBack : public BoardingCardTest {
protected:
    static std::vector<std::shared_ptr<UILabel>> labelsIn(const std::shared_ptr<UIView>& container) {
        std::vector<std::shared_ptr<UILabel>> labels;
        for (const auto& view : container->subviews())
            if (auto label = as<UILabel>(view)) labels.push_back(label);
        return labels;
    }
};

// WMCP18's homeward leg, Ada: two extras bought on her ticket, a stored
// luggage count of -1 on a segment not checked in.
TEST_F(BoardingCardBack, ExtrasAndBuyLabelsGrowTheContainers) {
    logIn(kTicketsUser, kTicketsPassword);
    auto card = shownCard("WMCP18", 2, 1);
    auto container = card->boardingCardBackLuggageContainer();
    const auto labels = labelsIn(container);
    std::vector<std::string> texts;
    for (const auto& label : labels) texts.push_back(labelText(label));
    const std::vector<std::string> expected = {"1 x hand baggage",  "0 x checked baggage", "1 x Checked bag 23 kg",
                                               "2 x Hot breakfast", "Buy fast track",      "Buy baggage"};
    EXPECT_EQ(texts, expected) << "a count stored as -1 reads 0";

    const auto& count = card->checkedInLuggageCountLabel();
    // The extras: the count label's place and look, one gap (2) apart.
    EXPECT_EQ(frameText(labels[2]->frame()), "(6, 44, 241, 18)");
    EXPECT_EQ(frameText(labels[3]->frame()), "(6, 64, 241, 18)");
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(labels[i]->font()->fontName(), count->font()->fontName());
        EXPECT_EQ(labels[i]->font()->pointSize(), count->font()->pointSize());
    }
    // The buy labels: underlined bold 14, 2 below the last label, as high as their text.
    CGFloat y = 84;
    for (std::size_t i = 4; i < 6; ++i) {
        const CGRect frame = labels[i]->frame();
        EXPECT_EQ(frame.origin.y, y);
        EXPECT_GT(frame.size.height, 14);
        EXPECT_LT(frame.size.height, 22);
        EXPECT_TRUE(labels[i]->isUserInteractionEnabled());
        auto text = labels[i]->attributedText();
        ASSERT_TRUE(text);
        auto underline = as<NSNumber>(text->attributeAtIndex(NSUnderlineStyleAttributeName, 0));
        ASSERT_TRUE(underline);
        EXPECT_EQ(underline->intValue(), 1);
        EXPECT_EQ(labels[i]->font()->fontName(), "HelveticaNeue-Bold");
        y = frame.origin.y + frame.size.height + 2;
    }
    const CGFloat height = y - 2 + 8;
    EXPECT_EQ(frameText(container->frame()), frameText(CGRectMake(0, 71, 253, height)));
    EXPECT_EQ(frameText(card->boardingCardBackBottomContainer()->frame()),
              frameText(CGRectMake(0, 71 + height, 253, 85)));
    const CGSize content = card->boardingCardBackScrollView()->contentSize();
    EXPECT_EQ(content.width, 253);
    EXPECT_EQ(content.height, 71 + height + 85);

    // A second population replaces the labels instead of adding to them.
    card->populateView();
    EXPECT_EQ(labelsIn(container).size(), 6u);
    EXPECT_EQ(frameText(container->frame()), frameText(CGRectMake(0, 71, 253, height)));
}

// WMDY17's homeward leg: stop-overs at LHR, ABZ (no stored airport) and BGO, no wifi.
TEST_F(BoardingCardBack, StopOversWifiAndLuggageCounts) {
    logIn(kTicketsUser, kTicketsPassword);
    auto card = shownCard("WMDY17", 2, 1);
    EXPECT_FALSE(card->viaAirportBackLabel()->isHidden());
    EXPECT_TRUE(card->dividerBackImageView()->isHidden());
    EXPECT_EQ(labelText(card->viaAirportBackLabel()), "Via London / ABZ / Bergen");
    EXPECT_EQ(labelText(card->wifiInfoLabel()), "No wifi on board");
    EXPECT_EQ(labelText(card->extendedMsgToTravelerLabel()), "No checked baggage? Go straight to the gate.");
    EXPECT_EQ(labelText(card->checkedInLuggageCountLabel()), "1 x checked baggage");

    // A nil list hides the label; a missing luggage count reads 0 once checked in.
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::findByPnr(NSStr("WMDY17"), context);
        booking->findFlightWithLegRef(1)->setStopOverList(nullptr);
        booking->findFlightWithLegRef(1)->setIsWifiAvailable(NSNumber::numberWithBool(true));
        for (const auto& segment : booking->compileSegmentList())
            if (segment->legRefValue() == 1 && segment->paxRefValue() == 1) segment->setLuggageCount(nullptr);
    });
    auto outbound = shownCard("WMDY17", 1, 1);
    EXPECT_TRUE(outbound->viaAirportBackLabel()->isHidden());
    EXPECT_FALSE(outbound->dividerBackImageView()->isHidden());
    EXPECT_EQ(labelText(outbound->wifiInfoLabel()), "Free wifi on board");
    EXPECT_EQ(labelText(outbound->checkedInLuggageCountLabel()), "Checked baggage: 0");
}

}  // namespace
}  // namespace boarding_card_tests
