// The check-in information screen: a header and a text on a stretchable panel
// sized to the text (measured 280 points wide and cut at 290 points high; the
// panel is 50 points taller). The boarding-card banner's info button pushes
// it, made by name ("ORBCheckinInfoVC", its own interface file), while the
// offline web pages are off. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Modals/ORBModalController.h"
#include "UIKit/UIViewController.h"

class StretchableImageView;
class UILabel;

class ORBCheckinInfoVC : public UIViewController, public ORBModalControllerNibOwner {
public:
    static constexpr CGFloat kTextWidth = 280;
    static constexpr CGFloat kTextHeightLimit = 290;
    static constexpr CGFloat kPanelMargin = 50;

    std::string className() const override { return "ORBCheckinInfoVC"; }

    void viewDidLoad() override;
    // The title, the close button, no back button.
    void viewWillAppear(bool animated) override;
    // Pops the screen, animated.
    void closeDialogue();

    std::shared_ptr<UILabel> headerLbl() const { return headerLbl_; }
    std::shared_ptr<UILabel> contentLbl() const { return contentLbl_; }
    std::shared_ptr<StretchableImageView> background() const { return background_; }
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> headerLbl_, contentLbl_;
    std::shared_ptr<StretchableImageView> background_;
};
