// The small app's window of ColdStartScreen.h, built with UIKit's views from the
// image files in `imageFolder`: what the cold-start app's delegate shows, and
// what other start-up benchmarks' apps show beside their own work. Exits the
// process with status 1 when an image cannot be read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ColdStartScreen.h"
#include "Foundation/NSData.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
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

}  // namespace cold_start
