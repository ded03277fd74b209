// The store button: its states and sizes in both looks, the layers each
// creator makes, the animated change of state, taps, and its look.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "DistKitScreens/DKStoreButton.h"
#include "Foundation/NSDictionary.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CAGradientLayer.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/NSString+NSStringDrawing.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "WidgetsTestApp.h"

namespace kit_widgets_tests {

// A colour as "r g b" in 0 to 255.
std::string rgbText(const CGColorRef& colour) {
    auto ui = UIColor::colorWithCGColor(colour);
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (!ui || !ui->getRed(&r, &g, &b, &a)) return "none";
    std::ostringstream out;
    out << std::lround(r * 255) << " " << std::lround(g * 255) << " " << std::lround(b * 255);
    return out.str();
}
std::string rgbText(const std::shared_ptr<UIColor>& colour) { return colour ? rgbText(colour->CGColor()) : "none"; }

// The title's width in the button's font, measured apart from the button.
CGFloat titleWidth(const std::string& text) {
    auto attributes =
        NSDictionary::dictionaryWithObjectsForKeys({UIFont::boldSystemFontOfSize(13)}, {NSStr(NSFontAttributeName)});
    return sizeWithAttributes(*NSStr(text), attributes).width;
}

// The title the button shows; "" for none.
std::string shown(const DKStoreButton& button) {
    auto text = UITestApp::textOf(button);
    return text ? text->text() : "";
}
std::string normalTitle(const DKStoreButton& button) {
    auto text = button.titleForState(UIControlStateNormal);
    return text ? text->text() : "";
}

class RecordingStoreButtonDelegate : public NSObject, public DKStoreButtonDelegate {
public:
    void storeButtonFired(const std::shared_ptr<DKStoreButton>& button) override { fired.push_back(button); }
    std::vector<std::shared_ptr<DKStoreButton>> fired;
};

class DKStoreButtonTest : public WidgetsTest {
protected:
    // A button of the look in a 320-wide header view in the window.
    std::shared_ptr<DKStoreButton> buttonInHeader(DKStoreButtonStyle style, CGPoint padding = {10, 60}) {
        header_ = UIView::make(CGRectMake(0, 20, 320, 100));
        app_->window()->addSubview(header_);
        auto button = DKStoreButton::initWithPadding(padding, style);
        header_->addSubview(button);
        return button;
    }
    std::shared_ptr<UIView> header_;
};

TEST_F(DKStoreButtonTest, StatesAndSizesInBothLooks) {
    struct Case {
        DKStoreButtonStyle style;
        std::string label;
        bool enabled;
        std::string titleColour;
        bool defaultBorderShown;
        bool inactiveBorderShown;  // look 1 only; look 0 has none
    };
    const Case cases[] = {
        {DKStoreButtonStyleDefault, "UPDATE", true, "106 106 106", true, false},
        // The gradient look keeps its grey border when disabled: only the title turns grey.
        {DKStoreButtonStyleDefault, "SEARCHING", false, "148 150 151", true, false},
        {DKStoreButtonStyleOS7, "UPDATE", true, "35 111 251", true, false},
        {DKStoreButtonStyleOS7, "SEARCHING", false, "148 150 151", false, true},
        {DKStoreButtonStyleOS7, "A label much longer than the button would ever show", true, "35 111 251", true, false},
        {DKStoreButtonStyleDefault, "", false, "148 150 151", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("look " + std::to_string(c.style) + " \"" + c.label + "\"" + (c.enabled ? " enabled" : ""));
        auto button = buttonInHeader(c.style);
        button->setButtonData(DKStoreButtonData::dataWithLabel(c.label, c.enabled));

        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(shown(*button), c.label);
        EXPECT_EQ(rgbText(button->currentTitleColor()), c.titleColour);
        EXPECT_EQ(!button->defaultBorderLayer()->isHidden(), c.defaultBorderShown);
        EXPECT_EQ(rgbText(button->defaultBorderLayer()->borderColor()),
                  c.style == DKStoreButtonStyleOS7 ? "35 111 251" : "191 191 191");
        if (c.style == DKStoreButtonStyleOS7) {
            ASSERT_TRUE(button->inActiveBorderLayer());
            EXPECT_EQ(!button->inActiveBorderLayer()->isHidden(), c.inactiveBorderShown);
            EXPECT_EQ(rgbText(button->inActiveBorderLayer()->borderColor()), "148 150 151");
        } else {
            EXPECT_FALSE(button->inActiveBorderLayer());
        }

        // 24 wider than the title, at least 25 high, at the header's right edge
        // less twice the x padding, at the y padding.
        const CGRect frame = button->frame();
        if (titleWidth(c.label) < 120) {
            EXPECT_NEAR(frame.size.width, titleWidth(c.label) + 24, 1);
        } else {  // measured in a box 120 wide
            EXPECT_GT(frame.size.width, 24 + 40);
            EXPECT_LE(frame.size.width, 120 + 24);
        }
        EXPECT_EQ(frame.size.height, 25);
        EXPECT_EQ(frame.origin.x, 320 - frame.size.width - 20);
        EXPECT_EQ(frame.origin.y, 60);
        // Every sublayer (gradient, borders) takes the button's size.
        for (const auto& sublayer : button->layer()->sublayers()) {
            EXPECT_EQ(sublayer->frame().size.width, frame.size.width);
        }
        EXPECT_EQ(button->titleEdgeInsets().top, 2);
        header_->removeFromSuperview();
    }
}

TEST_F(DKStoreButtonTest, SizeFollowsTheTitleAndAloneOnlySizesToFit) {
    auto button = DKStoreButton::initWithPadding({5, 7}, DKStoreButtonStyleOS7);
    button->setButtonData(DKStoreButtonData::dataWithLabel("CHECK", true));
    const CGFloat checkWidth = button->frame().size.width;
    // Without a superview the button keeps its origin.
    EXPECT_EQ(button->frame().origin.x, 0);
    EXPECT_EQ(button->frame().origin.y, 0);

    button->setButtonData(DKStoreButtonData::dataWithLabel("CHECK FOR UPDATE", true), true);
    EXPECT_GT(button->frame().size.width, checkWidth);
    for (const auto& sublayer : button->layer()->sublayers()) {
        EXPECT_EQ(sublayer->frame().size, button->frame().size);
    }
    // The button's own setFrame gives every sublayer its size.
    button->setFrame(CGRectMake(3, 4, 90, 30));
    for (const auto& sublayer : button->layer()->sublayers()) {
        EXPECT_EQ(sublayer->frame().size.width, 90);
        EXPECT_EQ(sublayer->frame().size.height, 30);
    }
}

TEST_F(DKStoreButtonTest, EachCreatorMakesItsLayers) {
    auto gradientLook = DKStoreButton::initWithPadding({}, DKStoreButtonStyleDefault);
    auto flatLook = DKStoreButton::initWithPadding({}, DKStoreButtonStyleOS7);
    auto plain = UIView::make<DKStoreButton>(CGRectMake(0, 0, 40, 25));

    auto count = [](const DKStoreButton& button, auto predicate) {
        std::size_t n = 0;
        for (const auto& sublayer : button.layer()->sublayers()) n += predicate(*sublayer) ? 1 : 0;
        return n;
    };
    auto isGradient = [](const CALayer& layer) { return dynamic_cast<const CAGradientLayer*>(&layer) != nullptr; };
    auto isBorder = [](const CALayer& layer) { return layer.borderWidth() == 1 && layer.cornerRadius() == 2.5; };
    EXPECT_EQ(count(*gradientLook, isGradient), 1u);
    EXPECT_EQ(count(*gradientLook, isBorder), 1u);
    EXPECT_EQ(count(*flatLook, isGradient), 0u);
    EXPECT_EQ(count(*flatLook, isBorder), 2u);
    EXPECT_EQ(count(*plain, isGradient), 0u);
    EXPECT_EQ(count(*plain, isBorder), 0u);
    EXPECT_FALSE(plain->defaultBorderLayer());
    // The title is drawn over the gradient and the borders.
    for (const auto& button : {gradientLook, flatLook, plain}) {
        EXPECT_EQ(button->layer()->sublayers().back(), button->titleLabel()->layer());
        EXPECT_EQ(UIFont::boldSystemFontOfSize(13)->pointSize(), button->titleLabel()->font()->pointSize());
    }

    // A button without border layers applies its data all the same.
    plain->setButtonData(DKStoreButtonData::dataWithLabel("OPEN", true));
    EXPECT_EQ(shown(*plain), "OPEN");
    EXPECT_EQ(rgbText(plain->currentTitleColor()), "106 106 106");
}

TEST_F(DKStoreButtonTest, AnimatedChangeHidesTheTitleUntilItsAnimationEnds) {
    auto button = buttonInHeader(DKStoreButtonStyleOS7);
    auto checking = DKStoreButtonData::dataWithLabel("CHECK", true);
    button->setButtonData(checking);
    app_->advance(0.05);  // new layers take implicit animations after their first commit

    auto searching = DKStoreButtonData::dataWithLabel("SEARCHING", false);
    button->setButtonData(searching, true);
    EXPECT_EQ(normalTitle(*button), "");
    EXPECT_FALSE(button->isEnabled());  // the state changes at once, only the title waits
    // Each border resizes in its own transaction of 0.25 s, easing in and out.
    bool sawAnimation = false;
    for (const auto& key : button->defaultBorderLayer()->animationKeys()) {
        auto animation = button->defaultBorderLayer()->animationForKey(key);
        EXPECT_EQ(animation->duration(), 0.25);
        sawAnimation = true;
    }
    EXPECT_TRUE(sawAnimation);
    app_->advance(0.1);
    EXPECT_EQ(normalTitle(*button), "");
    app_->advance(0.3);
    EXPECT_EQ(shown(*button), "SEARCHING");

    // The same data object again is re-applied, with its animation.
    button->setButtonData(searching, true);
    EXPECT_EQ(normalTitle(*button), "");
    app_->advance(0.4);
    EXPECT_EQ(shown(*button), "SEARCHING");

    // Without animation nothing animates and the title shows at once.
    button->setButtonData(DKStoreButtonData::dataWithLabel("INSTALL", true));
    EXPECT_EQ(shown(*button), "INSTALL");
    EXPECT_TRUE(button->defaultBorderLayer()->animationKeys().empty());
}

TEST_F(DKStoreButtonTest, AnInterruptedChangeShowsTheLaterTitleOnceItEnds) {
    auto button = buttonInHeader(DKStoreButtonStyleDefault);
    button->setButtonData(DKStoreButtonData::dataWithLabel("CHECK", true));
    button->setButtonData(DKStoreButtonData::dataWithLabel("SEARCHING FOR UPDATES", false), true);
    app_->advance(0.1);
    button->setButtonData(DKStoreButtonData::dataWithLabel("UPDATE", true), true);
    app_->advance(0.1);
    EXPECT_EQ(normalTitle(*button), "");
    app_->advance(0.4);
    EXPECT_EQ(shown(*button), "UPDATE");
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(DKStoreButtonTest, TapsReachTheDelegateWhileItLives) {
    auto button = buttonInHeader(DKStoreButtonStyleOS7);
    button->setButtonData(DKStoreButtonData::dataWithLabel("UPDATE", true));
    auto delegate = std::make_shared<RecordingStoreButtonDelegate>();
    button->setButtonDelegate(delegate);
    app_->tap(button);
    ASSERT_EQ(delegate->fired.size(), 1u);
    EXPECT_EQ(delegate->fired[0], button);

    // A disabled button takes no tap.
    button->setButtonData(DKStoreButtonData::dataWithLabel("SEARCHING", false));
    app_->tap(button);
    EXPECT_EQ(delegate->fired.size(), 1u);

    // The delegate is held weakly: once it is gone a tap does nothing.
    button->setButtonData(DKStoreButtonData::dataWithLabel("UPDATE", true));
    std::weak_ptr<RecordingStoreButtonDelegate> gone = delegate;
    delegate.reset();
    EXPECT_TRUE(gone.expired());
    app_->tap(button);
    EXPECT_FALSE(button->buttonDelegate());
}

TEST_F(DKStoreButtonTest, BothLooksEnabledAndDisabledMatchTheirGolden) {
    auto board = UIView::make(CGRectMake(0, 20, 200, 140));
    board->setBackgroundColor(UIColor::whiteColor());
    app_->window()->addSubview(board);
    const struct {
        DKStoreButtonStyle style;
        const char* label;
        bool enabled;
    } buttons[] = {{DKStoreButtonStyleDefault, "UPDATE", true},
                   {DKStoreButtonStyleDefault, "SEARCHING", false},
                   {DKStoreButtonStyleOS7, "UPDATE", true},
                   {DKStoreButtonStyleOS7, "SEARCHING", false}};
    CGFloat y = 5;
    for (const auto& b : buttons) {
        auto holder = UIView::make(CGRectMake(0, y, 200, 35));
        board->addSubview(holder);
        auto button = DKStoreButton::initWithPadding({10, 5}, b.style);
        holder->addSubview(button);
        button->setButtonData(DKStoreButtonData::dataWithLabel(b.label, b.enabled));
        y += 35;
    }
    app_->advance(0.05);  // laid out and drawn at the next display tick
    auto picture = render(board);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(wayminder::testing::matchesGolden(picture->CGImage(), wayminder::testing::goldenPath("store-buttons")));
}

}  // namespace kit_widgets_tests
