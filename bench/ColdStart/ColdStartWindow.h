// The small app of the start-up benchmarks: its window of ColdStartScreen.h,
// built with UIKit's views from the image files in `imageFolder` (the process
// ends with status 1 when an image cannot be read), its launch the way
// UIApplicationMain launches, and the check of its first composed frame. The
// cold-start app shows just this; other start-up benchmarks' apps do their own
// work beside it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ColdStartScreen.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "UIApplicationLaunch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIWindow.h"

namespace cold_start {

inline CGRect rect(const Box& box) { return CGRectMake(box.x, box.y, box.width, box.height); }

inline std::shared_ptr<UIImageView> imageView(const std::string& imageFolder, const ImageItem& item) {
    auto image = UIImage::imageWithData(NSData::dataWithContentsOfFile(imageFolder + "/" + item.file), 2);
    if (!image) {
        std::fprintf(stderr, "cannot read %s\n", item.file.c_str());
        std::exit(1);
    }
    auto view = UIView::make<UIImageView>(rect(item.box));
    view->setImage(image);
    return view;
}

// The screen-sized window with the bar, the icons, the labels and the buttons, made key and visible.
inline std::shared_ptr<UIWindow> makeWindow(const std::string& imageFolder) {
    auto window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->addSubview(imageView(imageFolder, kBar));
    for (const auto& icon : icons()) window->addSubview(imageView(imageFolder, icon));
    for (const auto& item : labels()) {
        auto label = UIView::make<UILabel>(rect(item.box));
        label->setFont(item.bold ? UIFont::boldSystemFontOfSize(item.size) : UIFont::systemFontOfSize(item.size));
        label->setText(item.text);
        window->addSubview(label);
    }
    for (const auto& item : kButtons) {
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setFrame(rect(item.box));
        button->setTitle(item.title, UIControlStateNormal);
        window->addSubview(button);
    }
    window->makeKeyAndVisible();
    return window;
}

// The folder of the image files, given to the app as its only argument.
inline std::string& imageFolder() {
    static std::string folder;
    return folder;
}

// Takes the image folder from main's arguments; false after a usage line when they are not just that.
inline bool takeImageFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE-FOLDER\n", argv[0]);
        return false;
    }
    imageFolder() = argv[1];
    return true;
}

// The app's delegate: launching builds the window from the image folder, after what `launching`
// does first in apps that do more at launch.
class AppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        launching();
        window_ = makeWindow(imageFolder());
        return true;
    }

protected:
    virtual void launching() {}

private:
    std::shared_ptr<UIWindow> window_;
};

// Launches the app: `Delegate` registered under `name` and made by the class registry, launching
// finished and the application active.
template <typename Delegate>
void launch(const char* name) {
    NSRegisterClass(
        {.name = name, .superclassName = "UIResponder", .factory = [] { return std::make_shared<Delegate>(); }});
    UIApplicationFinishLaunching(UIApplicationMake(nullptr, NSStr(name)));
}

// One pass of the main run loop lays out and draws the views; true when the screen's first composed
// frame has the screen's size and shows the bar.
inline bool firstFrameShowsBar() {
    NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
    const auto frame = UIScreenComposeFrame();
    return frame && frame->width() == 640 && frame->height() == 1136 && frame->pixelAt(kProbeX, kProbeY) == kBarColor;
}

}  // namespace cold_start
