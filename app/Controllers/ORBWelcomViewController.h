// The first screen of a new traveller and the one shown after a log-out: the
// logo, a greeting, a short text and three ways on: log in, create an
// account, or continue without a profile. Until the traveller has continued
// without a profile, every load pushes the tutorial over it.
//
// Runs as the root of the side-menu container, whose menu and notification
// buttons it hides. Made with init (its interface file is named after the
// class). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class UIButton;
class UIImageView;
class UILabel;

// The user default that says the traveller has gone on without a profile.
inline constexpr const char* ORBReturningUserDefault = "returningUser";

class ORBWelcomViewController : public ORBViewController {
public:
    std::string className() const override { return "ORBWelcomViewController"; }

    std::shared_ptr<UILabel> loginLabel() const { return loginLabel_; }
    std::shared_ptr<UILabel> loginDescription() const { return loginDescription_; }
    std::shared_ptr<UIButton> loginButton() const { return loginButton_; }
    std::shared_ptr<UIButton> createUserButton() const { return createUserButton_; }
    std::shared_ptr<UIButton> withoutProfileButton() const { return withoutProfileButton_; }
    std::shared_ptr<UIImageView> logoImageView() const { return logoImageView_.lock(); }

    // Pushes the tutorial (first starts), fills the texts, asks for the logo
    // title, and moves the outlets on the 4-inch screen.
    void viewDidLoad() override;
    // The outlets' y on the 4-inch screen.
    void setupForLargeScreen();
    // The logo title, no bar buttons and no back button.
    void viewWillAppear(bool animated) override;
    // The log-in and registration screens, pushed onto the container.
    void loginUser(const id& sender);
    void createUser(const id& sender);
    // Remembers that the traveller goes on without a profile and crossfades
    // the container to the front page.
    void continueWithoutProfile(const id& sender);
    void showInfo(const id& sender);
    void viewDidUnload() override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> loginLabel_, loginDescription_;
    std::shared_ptr<UIButton> loginButton_, createUserButton_, withoutProfileButton_;
    std::weak_ptr<UIImageView> logoImageView_;
};
