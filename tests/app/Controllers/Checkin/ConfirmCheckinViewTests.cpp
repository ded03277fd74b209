// The dangerous-goods overlay: made from the check-in screen's interface file
// (its own file loaded from inside that load) or in code, its texts, its strip
// of eight pictograms built again from scratch, its two answers, and the
// pictograms drawn from zero-size item views.
#include <gmock/gmock.h>

#include "CheckinScreenTest.h"
#include "Controllers/Checkin/ORBConfirmCheckinView.h"
#include "Controllers/Checkin/ORBConfirmCheckinViewDelegate.h"
#include "Controllers/Checkin/ORBDangerousItemView.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

namespace checkin_tests {
namespace {

// Writes down the answers in the order they arrive, and marks one that came without the overlay,
// so a single comparison covers order, number and argument.
class RecordingAnswers : public NSObject, public ORBConfirmCheckinViewDelegate {
public:
    std::vector<std::string> answers;
    void onUserSaysYesToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) override {
        answers.push_back(view ? "yes" : "yes (no overlay)");
    }
    void onUserSaysNOToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) override {
        answers.push_back(view ? "no" : "no (no overlay)");
    }
};

// "image|caption|x" of each pictogram of the strip, and the other subviews' classes.
std::vector<std::string> strip(const ORBConfirmCheckinView& overlay) {
    std::vector<std::string> items;
    for (const auto& subview : overlay.dangerousItemsListing()->subviews()) {
        auto item = as<ORBDangerousItemView>(subview);
        if (!item) {
            // A subview of another kind is listed by its class name, so a leftover in the strip
            // breaks the comparison with the expected list instead of being skipped.
            items.push_back(subview->className());
            continue;
        }
        items.push_back(textOf(item->depictionImageFile()) + "|" + textOf(item->descriptionLbl()->text()) + "|" +
                        std::to_string(static_cast<int>(item->frame().origin.x)));
        // An item has no size of its own and its picture and caption are drawn outside its bounds.
        // These checks sit in the helper, so they run on each call of it.
        EXPECT_EQ(item->frame().size.width, 0);
        EXPECT_EQ(item->frame().size.height, 0);
        EXPECT_FALSE(item->isUserInteractionEnabled());
        EXPECT_TRUE(item->depictionContainer()->image()) << textOf(item->depictionImageFile());
    }
    return items;
}

// The items start at x 10 and stand 70 apart, so the eighth is at 10 + 7 * 70 = 500. One more step
// gives the content width of 570 that the next test expects.
const std::vector<std::string> kStrip = {
    "magnetised.png|Magnetised material|10", "radioactive.png|Radioactive material|80",
    "toxic.png|Toxic substances|150",        "corrosive.png|Corrosives|220",
    "explosive.png|Explosives|290",          "frammable.png|Flammable liquids|360",
    "gases.png|Compressed gases|430",        "lithium.png|Spare lithium batteries|500",
};

class ConfirmCheckinView : public CheckinScreenTest {};

TEST_F(ConfirmCheckinView, TheCheckinScreensFileFillsTheOuterAndTheInnerOutlets) {
    auto screen = openCheckin(storeFamily());
    auto overlay = screen->confirmDlg();
    ASSERT_TRUE(overlay) << "the outer file's outlet";
    // The screen derives from more than one type, so its delegate part may have another address
    // than the object. The cast makes both sides the same kind of pointer.
    EXPECT_EQ(overlay->actionDelegate().get(), static_cast<ORBConfirmCheckinViewDelegate*>(screen.get()));
    ASSERT_TRUE(overlay->view()) << "the inner file's outlets";
    EXPECT_EQ(overlay->view()->superview(), overlay);
    ASSERT_TRUE(overlay->dangerousItemsListing());
    ASSERT_TRUE(overlay->confirmButton());
    ASSERT_TRUE(overlay->cancleButton());
    EXPECT_EQ(textOf(overlay->dangerousItemsHeaderLbl()->text()), "Dangerous goods");
    EXPECT_THAT(textOf(overlay->dangerousItemsReadLbl()->text()), ::testing::StartsWith("For safety reasons"));
    EXPECT_EQ(textOf(overlay->confirmButton()->titleForState(UIControlStateNormal)), "  Yes");
    EXPECT_EQ(textOf(overlay->cancleButton()->titleForState(UIControlStateNormal)), "  No");
    EXPECT_EQ(strip(*overlay), kStrip);
    const CGSize content = overlay->dangerousItemsListing()->contentSize();
    EXPECT_EQ(content.width, 570);
    EXPECT_EQ(content.height, overlay->dangerousItemsListing()->frame().size.height);
}

TEST_F(ConfirmCheckinView, MadeInCodeItIsSetUpTheSameAndBuildingTheStripAgainLeavesEight) {
    auto overlay = UIView::make<ORBConfirmCheckinView>(CGRectMake(0, 0, 320, 416));
    ASSERT_TRUE(overlay->dangerousItemsListing());
    EXPECT_EQ(strip(*overlay), kStrip);
    // A foreign subview is put in so that the rebuild has to clear more than its own pictograms.
    // If it stayed, its class name would appear in the list.
    overlay->dangerousItemsListing()->addSubview(UIView::make<UIView>(CGRectMake(0, 0, 5, 5)));
    overlay->addDangerousItemsDescription();
    EXPECT_EQ(strip(*overlay), kStrip) << "every old subview goes first";
    overlay->addDangerousItemsDescription();
    EXPECT_EQ(strip(*overlay), kStrip);
}

// The overlay reports a tap and leaves its removal to whoever shows it. Two yes taps in a row give
// two answers, so it does not lock itself after the first either.
TEST_F(ConfirmCheckinView, TheAnswersGoToTheDelegateAndTheOverlayNeverRemovesItself) {
    auto host = UIViewController::make();
    navigation_->pushViewController(host, false);
    app_->advance(0.5);
    auto overlay = UIView::make<ORBConfirmCheckinView>(host->view()->bounds());
    host->view()->addSubview(overlay);
    app_->advance(0.1);

    // Without a delegate a tap does nothing.
    app_->tap(overlay->confirmButton());
    app_->tap(overlay->cancleButton());
    // Also shows that the taps without a delegate have not closed the overlay.
    EXPECT_EQ(overlay->superview(), host->view());

    auto answers = std::make_shared<RecordingAnswers>();
    overlay->setActionDelegate(answers);
    app_->tap(overlay->cancleButton());
    app_->tap(overlay->confirmButton());
    app_->tap(overlay->confirmButton());
    EXPECT_EQ(answers->answers, (std::vector<std::string>{"no", "yes", "yes"}));
    EXPECT_EQ(overlay->superview(), host->view());

    // Held weakly.
    std::weak_ptr<RecordingAnswers> weak = answers;
    answers = nullptr;
    EXPECT_FALSE(weak.lock());
    // The delegate is gone by now, so this tap must find none and go without effect. The test has
    // nothing to compare here; it passes by getting past this line.
    app_->tap(overlay->confirmButton());
}

TEST_F(ConfirmCheckinView, ADragOnThePictogramsScrollsTheStripAndThePictogramsAreDrawn) {
    auto screen = openCheckin(storeFamily());
    app_->tap(screen->confirmButton());
    app_->advance(0.5);
    auto overlay = screen->confirmDlg();
    auto listing = overlay->dangerousItemsListing();
    // A null target view means window coordinates, the ones that the drag and the snapshot use.
    const CGRect onScreen = listing->convertRectToView(listing->bounds(), nullptr);

    // The radioactive pictogram (yellow) is drawn where its zero-size item stands.
    auto snapshot = app_->snapshot();
    // Index 1 is the second entry of the expected strip, the radioactive pictogram.
    const auto item = as<ORBDangerousItemView>(listing->subviews().at(1));
    const CGRect picture = item->depictionContainer()->convertRectToView(item->depictionContainer()->bounds(), nullptr);
    // Inside the symbol's yellow field: beside its border, between its dot and its letters.
    const uint32_t pixel = snapshot->pixelAt(static_cast<std::size_t>(2 * (picture.origin.x + 10)),
                                             static_cast<std::size_t>(2 * (picture.origin.y + 30)));
    // The mask drops the top byte and compares the three colour bytes alone.
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFFD600u) << std::hex << pixel;

    // A drag that starts on a pictogram moves the strip sideways only.
    app_->drag(CGPointMake(CGRectGetMidX(picture), CGRectGetMidY(onScreen)),
               CGPointMake(CGRectGetMidX(picture) - 150, CGRectGetMidY(onScreen) + 20), 0.3, 10);
    // Lets the strip come to rest. The finger moved 150 to the left and 20 down, so an offset
    // above 50 proves the sideways scroll and a vertical offset of 0 shows that the 20 had no
    // effect.
    app_->advance(2);
    EXPECT_GT(listing->contentOffset().x, 50);
    EXPECT_EQ(listing->contentOffset().y, 0);
}

}  // namespace
}  // namespace checkin_tests
