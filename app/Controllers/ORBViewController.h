// The base of every full screen of the app. It only says which navigation
// title the screen wants: the side-menu container reads TitleType and
// titleString whenever the screen becomes its root or is pushed, or when the
// title must be refreshed, and asks the shared title-view generator for the
// view (app/Misc/ORBTitleViewGenerator.h).
//
// Screens set both in their init step or viewDidLoad: the main screens the
// logo, the text-titled ones the text. Main thread only, as every controller.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIViewController.h"

class NSString;
class UIView;

// The title kinds a screen may ask for; any other value (0 included, which a
// new screen has) leaves the navigation title as it is.
enum : int {
    ORBTitleTypeOfflineStatus = 1,  // the offline status view
    ORBTitleTypeText = 8,           // the text view showing titleString
    ORBTitleTypeLogo = 16,          // the logo view
};

class ORBViewController : public UIViewController {
public:
    // Made with UIViewController::make<T>() or makeWithNib<T>(name, bundle);
    // the init step is the platform controller's own.

    int TitleType() const { return titleType_; }
    void setTitleType(int titleType) { titleType_ = titleType; }
    // The text of a title of type ORBTitleTypeText.
    std::shared_ptr<NSString> titleString() const { return titleString_; }
    void setTitleString(std::shared_ptr<NSString> titleString);
    // A view slot for subclasses; the base neither sets nor reads it.
    std::shared_ptr<UIView> centerView() const { return centerView_; }
    void setCenterView(std::shared_ptr<UIView> centerView);

    std::string className() const override { return "ORBViewController"; }

private:
    int titleType_ = 0;
    std::shared_ptr<NSString> titleString_;
    std::shared_ptr<UIView> centerView_;
};
