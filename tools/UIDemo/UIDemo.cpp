// The UI demo: a header bar with a title, a card with the next flight, a plane
// (an orange square) on a track, a status line and a "Fly" button. Each tap on
// the button flies the plane to the other end of the track in 0.5 s; when it
// lands the status line counts the flights.
//
//     wayminder-ui-demo --headless --script demo.txt
//
// runs it without a display, following the script's steps (see
// UIKit/UIApplication.h); the headless runner writes the screenshots it asks for.
#include <memory>
#include <string>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIWindow.h"
#include "UIKitHost/UIHostRunner.h"

namespace {

std::shared_ptr<UIColor> rgb(int red, int green, int blue) {
    return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1);
}

std::shared_ptr<UILabel> label(CGRect frame, const char* text, const std::shared_ptr<UIFont>& font) {
    auto view = UIView::make<UILabel>(frame);
    view->setText(text);
    view->setFont(font);
    return view;
}

class UIDemoAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::string className() const override { return "UIDemoAppDelegate"; }
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());

        // The header runs up under the status bar: its dark blue shows there, under light glyphs.
        UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle::LightContent);
        auto header = UIView::make(CGRectMake(0, 0, 320, 64));
        header->setBackgroundColor(rgb(0x1F, 0x4E, 0x8C));
        auto title = label(CGRectMake(0, 20, 320, 44), "Wayminder", UIFont::boldSystemFontOfSize(17));
        title->setTextColor(UIColor::whiteColor());
        title->setTextAlignment(NSTextAlignmentCenter);
        header->addSubview(title);
        window_->addSubview(header);

        auto card = UIView::make(CGRectMake(20, 84, 280, 100));
        card->setBackgroundColor(rgb(0xEE, 0xF1, 0xF5));
        card->addSubview(label(CGRectMake(12, 12, 256, 18), "Next flight", UIFont::systemFontOfSize(13)));
        card->addSubview(label(CGRectMake(12, 36, 256, 24), "SK 1415 to Copenhagen", UIFont::boldSystemFontOfSize(19)));
        card->addSubview(label(CGRectMake(12, 66, 256, 20), "Boarding 07:45, gate B12", UIFont::systemFontOfSize(15)));
        window_->addSubview(card);

        auto track = UIView::make(CGRectMake(20, 238, 280, 4));
        track->setBackgroundColor(rgb(0xC8, 0xCE, 0xD6));
        window_->addSubview(track);
        plane_ = UIView::make(CGRectMake(20, 220, 40, 40));
        plane_->setBackgroundColor(rgb(0xF2, 0x8C, 0x28));
        window_->addSubview(plane_);

        status_ = label(CGRectMake(20, 290, 280, 21), "Tap Fly to take off", UIFont::systemFontOfSize(15));
        status_->setTextAlignment(NSTextAlignmentCenter);
        window_->addSubview(status_);

        auto button = UIView::make<UIButton>(CGRectMake(110, 340, 100, 44));
        button->setBackgroundColor(rgb(0x1F, 0x4E, 0x8C));
        button->setTitle("Fly", UIControlStateNormal);
        button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        button->addTarget(button, "fly:", UIControlEventTouchUpInside,
                          [this](const id&, const id&, const id&) { fly(); });
        window_->addSubview(button);

        window_->makeKeyAndVisible();
        return true;
    }

private:
    void fly() {
        const bool outbound = plane_->center().x < 160;
        status_->setText(outbound ? "Flying east" : "Flying west");
        const CGPoint to = CGPointMake(outbound ? 280 : 40, plane_->center().y);
        UIView::animateWithDuration(
            0.5, 0, UIViewAnimationOptionCurveEaseInOut, [this, to] { plane_->setCenter(to); },
            [this](bool finished) {
                if (!finished) return;
                ++flights_;
                status_->setText("Landed: " + std::to_string(flights_) + (flights_ == 1 ? " flight" : " flights"));
            });
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> plane_;
    std::shared_ptr<UILabel> status_;
    int flights_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    NSRegisterClass({.name = "UIDemoAppDelegate", .superclassName = "UIResponder", .factory = [] {
                         return std::make_shared<UIDemoAppDelegate>();
                     }});
    UIHostInstallRunner();  // a desktop window when there is a display and no --headless
    return UIApplicationMain(argc, argv, nullptr, NSStr("UIDemoAppDelegate"));
}
