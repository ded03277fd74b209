/*
 * Turns optional strings into a dark and a light text for one search row. The destination and
 * history methods build the two texts and hand them to showTexts, which stops the spinner, sets
 * the location icon and fills the labels. placeLightLabel runs last, because it measures the text
 * already in the dark label. Each view arrives by key through setValueForKey and is tested before
 * use, so a row lacking one still shows the rest.
 */
#include "Cells/ORBSearchOptionsCell.h"

#include "Controllers/FindFlight/ORBFlightStatusSearchRules.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

constexpr CGFloat kLightLabelGap = 5.0;

// A null string becomes an empty one, so the texts below can be joined without null tests.
std::string optionsText(const std::shared_ptr<NSString>& text) { return text ? text->text() : std::string(); }

}  // namespace

void ORBSearchOptionsCell::showTexts(const std::string& dark, const std::string& light) {
    if (activityIndicator_) {
        activityIndicator_->stopAnimating();
        activityIndicator_->setHidden(true);
    }
    if (icon_) icon_->setImage(ORBImageNamed("icon_location.png"));
    if (darkLabel_) darkLabel_->setText(dark);
    if (lightLabel_) lightLabel_->setText(light);
    placeLightLabel();
}

void ORBSearchOptionsCell::showDestination(const std::shared_ptr<NSString>& displayName,
                                           const std::shared_ptr<NSString>& airportName,
                                           const std::shared_ptr<NSString>& code) {
    // For a name without a dash, the airport name "Schiphol" and the code "AMS" give the light
    // text "- Schiphol (AMS)".
    const auto [dark, rest] = ORBFlightStatusSearchRules::splitAtFirstDash(optionsText(displayName));
    const std::string detail = rest ? *rest : optionsText(airportName);
    showTexts(dark, "- " + detail + " (" + optionsText(code) + ")");
}

void ORBSearchOptionsCell::showHistory(const std::shared_ptr<NSString>& header,
                                       const std::shared_ptr<NSString>& subHeader, bool isAirport) {
    const auto [dark, rest] = ORBFlightStatusSearchRules::splitAtFirstDash(optionsText(header));
    showTexts(dark, rest ? "- " + *rest + " (" + optionsText(subHeader) + ")" : "- (" + optionsText(subHeader) + ")");
    // Has to follow showTexts, which sets the location icon on each call and would overwrite the
    // flight icon.
    if (icon_) icon_->setImage(ORBImageNamed(isAirport ? "icon_location.png" : "icon_flight.png"));
}

void ORBSearchOptionsCell::showSpinner() {
    if (activityIndicator_) {
        activityIndicator_->setHidden(false);
        activityIndicator_->startAnimating();
    }
    if (actionIndicator_) actionIndicator_->setHidden(true);
    if (darkLabel_) darkLabel_->setText("");
    if (lightLabel_) lightLabel_->setText("");
    if (icon_) icon_->setImage(nullptr);
}

void ORBSearchOptionsCell::showEmpty() { showTexts("", ""); }

void ORBSearchOptionsCell::placeLightLabel() {
    if (!darkLabel_ || !lightLabel_) return;
    const CGRect darkFrame = darkLabel_->frame();
    auto text = darkLabel_->text();
    // A missing text counts as zero wide. With the dark label at x 40 and a text 60 wide, the
    // light label starts at 40 + 60 + 5 = 105.
    const CGFloat width =
        text ? sizeWithFont(*text, darkLabel_->font(), darkFrame.size, darkLabel_->lineBreakMode()).width : 0.0;
    CGRect lightFrame = lightLabel_->frame();
    lightFrame.origin.x = darkFrame.origin.x + width + kLightLabelGap;
    lightLabel_->setFrame(lightFrame);
}

void ORBSearchOptionsCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "darkLabel")
        darkLabel_ = as<UILabel>(value);
    else if (key == "lightLabel")
        lightLabel_ = as<UILabel>(value);
    else if (key == "icon")
        icon_ = as<UIImageView>(value);
    else if (key == "activityIndicator")
        activityIndicator_ = as<UIActivityIndicatorView>(value);
    else if (key == "actionIndicator")
        actionIndicator_ = as<UIView>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}
