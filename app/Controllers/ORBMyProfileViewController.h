// The logged-in user's profile, which the side menu makes the container's root.
//
// This is the first form of the screen: an empty page on the app's
// background with the logo as title, loaded from its interface file (named
// after the class). Later work grows it in place into the profile screen.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class ORBMyProfileViewController : public ORBViewController {
public:
    // Made with UIViewController::make<ORBMyProfileViewController>(): the logo title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::string className() const override { return "ORBMyProfileViewController"; }
};
