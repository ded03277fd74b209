// The settings screen, which the side menu opens. It is made with its
// interface file named:
//
//     UIViewController::makeWithNib<ORBSettingsViewController>(NSStr("ORBSettingsViewController"), nullptr)
//
// This is the first form of the screen: an empty page on the app's
// background with its localised name as a text title. Later work grows it in
// place with the way to the profile, the tutorial and the crash-report switch.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class ORBSettingsViewController : public ORBViewController {
public:
    // The text title: the localised "D_21_SETTINGS".
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::string className() const override { return "ORBSettingsViewController"; }
};
