// The registration screen, which the welcome screen pushes.
//
// This is the first form of the screen: an empty page on the app's
// background with the logo as title, loaded from its interface file (named
// after the class). Later work grows it in place into the registration form.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class ORBRegisterUserViewController : public ORBViewController {
public:
    // Made with UIViewController::make<ORBRegisterUserViewController>(): the logo title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::string className() const override { return "ORBRegisterUserViewController"; }
};
