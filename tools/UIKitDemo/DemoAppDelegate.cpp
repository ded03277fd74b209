#include "DemoAppDelegate.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

std::shared_ptr<UILabel> makeLabel(CGRect frame, const char* text, CGFloat size) {
    auto label = UIView::make<UILabel>(frame);
    label->setText(NSStr(text));
    label->setFont(UIFont::boldSystemFontOfSize(size));
    label->setTextColor(UIColor::whiteColor());
    return label;
}

}  // namespace

void DemoAppDelegate::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "DemoAppDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<DemoAppDelegate>();
                         }});
    });
}

bool DemoAppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                               const std::shared_ptr<NSDictionary>&) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    window_ = UIView::make<UIWindow>(screen);
    window_->setBackgroundColor(UIColor::colorWithRed(0.05, 0.15, 0.35, 1));

    auto title = makeLabel(CGRectMake(20, 40, 280, 30), "Departures", 24);
    window_->addSubview(title);

    card_ = UIView::make(CGRectMake(20, 100, 280, 160));
    card_->setBackgroundColor(UIColor::colorWithRed(0.95, 0.55, 0.1, 1));
    card_->addSubview(makeLabel(CGRectMake(16, 16, 248, 28), "WM 417 to Lisbon", 20));
    card_->addSubview(makeLabel(CGRectMake(16, 56, 248, 22), "Gate 7, boarding 10:40", 16));
    auto stripe = UIView::make(CGRectMake(16, 120, 248, 8));
    stripe->setBackgroundColor(UIColor::whiteColor());
    card_->addSubview(stripe);
    window_->addSubview(card_);

    status_ = makeLabel(CGRectMake(20, 280, 280, 22), "Ready to board", 16);
    window_->addSubview(status_);

    button_ = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button_->setFrame(CGRectMake(20, screen.size.height - 84, 280, 44));
    button_->setBackgroundColor(UIColor::whiteColor());
    button_->setTitle("Board", UIControlStateNormal);
    const std::weak_ptr<DemoAppDelegate> weakSelf = std::static_pointer_cast<DemoAppDelegate>(self());
    button_->addTarget(button_, "board:", UIControlEventTouchUpInside, [weakSelf](const id&, const id&, const id&) {
        if (auto demo = weakSelf.lock()) demo->board();
    });
    window_->addSubview(button_);

    window_->makeKeyAndVisible();
    return true;
}

void DemoAppDelegate::board() {
    status_->setText(NSStr("Boarding..."));
    button_->setEnabled(false);
    const auto card = card_;
    const auto status = status_;
    UIView::animateWithDuration(
        0.5, 0, UIViewAnimationOptionCurveEaseIn,
        [card] {
            card->setCenter(CGPointMake(card->center().x + 320, card->center().y));
            card->setAlpha(0.3);
        },
        [status](bool) { status->setText(NSStr("Boarded")); });
}
