/*
 * Connects the picture, heading and text of a tutorial page by key name and holds them weakly,
 * since the view hierarchy owns them; once the view has loaded, a tall phone screen gets fixed y
 * positions in place of the interface file's.
 */
#include "Controllers/ORBTutorialPageViewController.h"

#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UIView+frameExtra.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

void ORBTutorialPageViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall) setupForLargeScreen();
}

// The y values are absolute, not offsets, so a repeated call moves nothing further. An outlet that
// is not connected is skipped.
void ORBTutorialPageViewController::setupForLargeScreen() {
    if (auto view = imageView()) setFrameY(*view, 33);
    if (auto label = headerLabel()) setFrameY(*label, 332);
    if (auto label = textLabel()) setFrameY(*label, 355);
}

void ORBTutorialPageViewController::viewDidUnload() {
    imageView_.reset();
    headerLabel_.reset();
    textLabel_.reset();
    UIViewController::viewDidUnload();
}

bool ORBTutorialPageViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

void ORBTutorialPageViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "imageView")
        imageView_ = as<UIImageView>(value);
    else if (key == "headerLabel")
        headerLabel_ = as<UILabel>(value);
    else if (key == "textLabel")
        textLabel_ = as<UILabel>(value);
    else
        UIViewController::setValueForKey(value, key);
}
