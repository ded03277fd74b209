// The settings screen, which the side menu opens. It is made with its
// interface file named:
//
//     UIViewController::makeWithNib<ORBSettingsViewController>(NSStr("ORBSettingsViewController"), nullptr)
//
// It leads to the user's profile (or, without a logged-in user, to the
// welcome screen) and to the tutorial, and holds the switch by which the user
// consents to automatic crash reports: the user default
// "useAutomaticCrashReporting", which the crash-reporting set-up reads when
// the app starts, so a change takes effect at the next start. Portrait only;
// main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class UIButton;
class UICustomSwitch;
class UILabel;
class UIScrollView;

// The consent's user default.
inline constexpr const char* kORBUseAutomaticCrashReportingDefault = "useAutomaticCrashReporting";

class ORBSettingsViewController : public ORBViewController {
public:
    // The text title, the localised "D_21_SETTINGS"; the system back button hidden for good.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBSettingsViewController"; }

    // The switch from the stored consent (off when none is stored), the
    // texts, the scroll view one point taller than the view.
    void viewDidLoad() override;
    // The text title view.
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    void setupLabels();
    // The switch's state written to the consent and saved at once.
    void valueChanged(const id& sender);
    // The profile (a user logged in) or the welcome screen as the container's root, animated.
    void showProfile(const id& sender);
    // Pushes the tutorial, animated.
    void showInformation(const id& sender);

    std::shared_ptr<UIButton> myProfileButton() const { return myProfileButton_.lock(); }
    std::shared_ptr<UIButton> informationButton() const { return informationButton_.lock(); }
    std::shared_ptr<UILabel> infoTextHeaderLabel() const { return infoTextHeaderLabel_.lock(); }
    std::shared_ptr<UILabel> infoTextLabel() const { return infoTextLabel_.lock(); }
    std::shared_ptr<UILabel> automaticCrashReportTitleLabel() const { return automaticCrashReportTitleLabel_.lock(); }
    std::shared_ptr<UICustomSwitch> crashReportSwitch() const { return crashReportSwitch_; }
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_; }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<UIButton> myProfileButton_, informationButton_;
    std::weak_ptr<UILabel> infoTextHeaderLabel_, infoTextLabel_, automaticCrashReportTitleLabel_;
    std::shared_ptr<UICustomSwitch> crashReportSwitch_;
    std::shared_ptr<UIScrollView> scrollView_;
};
