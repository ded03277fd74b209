/*
 * Fills the information screen when its view loads and fits the text label and the panel behind it
 * to the measured text. The views arrive through setValueForKey, and viewDidLoad skips the work of
 * those not connected. Each appearance installs the navigation bar again, whose close button leads
 * to closeDialogue.
 */
#include "Controllers/Checkin/ORBCheckinInfoVC.h"

#include <algorithm>

#include "Controllers/Checkin/ORBCheckinNavigationBar.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSString.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/StretchableImageView.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"

namespace {
constexpr CGSize kPanelCaps{30, 200};
}  // namespace

void ORBCheckinInfoVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (background_) background_->setCapSizes(kPanelCaps);
    if (headerLbl_) headerLbl_->setText(ORBLocalizedText("C_9_INFO_HEADER"));
    // Without the label there is nothing to measure, so the panel keeps its present size.
    if (!contentLbl_) return;
    auto text = ORBLocalizedText("C_9_INFO_TEXT");
    contentLbl_->setText(text);
    // Measured without a height limit and then cut: a text that needs more
    // than the limit takes all of it (a measure within the limit would stop at
    // the last whole line).
    const CGSize measured =
        sizeWithFont(*text, contentLbl_->font(), CGSizeMake(kTextWidth, 1e6), contentLbl_->lineBreakMode());
    // A text measured 400 points high gives a label of 290 and a panel of 340; one of 120 gives
    // 120 and 170.
    const CGFloat height = std::min(measured.height, kTextHeightLimit);
    // Only the height is replaced, so the label keeps its position and width.
    CGRect frame = contentLbl_->frame();
    frame.size.height = height;
    contentLbl_->setFrame(frame);
    if (!background_) return;
    CGRect panel = background_->frame();
    panel.size.height = height + kPanelMargin;
    background_->setFrame(panel);
    background_->setCapSizes(kPanelCaps);
}

void ORBCheckinInfoVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    installCheckinNavigationBar(*this, ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showTitle(
                                           ORBLocalizedText("I_60_CHECKIN_INFO_HEADER")));
}

void ORBCheckinInfoVC::closeDialogue() {
    // Outside a navigation stack this does nothing; the popped controller is not needed.
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

void ORBCheckinInfoVC::setValueForKey(const id& value, const std::string& key) {
    if (key == "headerLbl") {
        headerLbl_ = as<UILabel>(value);
    } else if (key == "contentLbl") {
        contentLbl_ = as<UILabel>(value);
    } else if (key == "background") {
        background_ = as<StretchableImageView>(value);
    } else {
        UIViewController::setValueForKey(value, key);
    }
}
