// The registration on the account road, from the welcome screen, the values
// typed on the drawn keys. Step 1: a wrong address with a valid pair marks
// only the address; the password rule at its edges; Continue slides to step
// 2, whose toolbar walks its three fields only. Step 2: the names, the gender
// and the prefix checked before anything is sent; the prefix from the long
// sheet of countries; Register sends the whole form, and the new traveller's
// front page and names follow. The same address again: the server's refusal,
// with everything typed kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AccountRoad.h"
#include "AppLaunchSupport/SideMenu.h"
#include "Cells/ORBSubMenuCell.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBRegisterUserViewController.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Foundation/NSString.h"
#include "Managers/ORBUserManager.h"
#include "Modals/ORBMessageModal.h"
#include "TestSupportUI/UserInput.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "nlohmann/json.hpp"

namespace account_launch_tests {

namespace {

constexpr const char* kNewTraveller = "nora.berg@wayminder.test";
constexpr const char* kNewPassword = "Fjord42";
constexpr const char* kPassed = "gfx_checked.png";
constexpr const char* kFailed = "gfx_failed.png";
// The steps' slide.
constexpr double kSlide = 0.4;

std::shared_ptr<UIActionSheet> shownSheet(const UITestApp& app) {
    return app.find<UIActionSheet>([](const UIActionSheet& sheet) { return sheet.isVisible(); });
}

// The sheet's button with that title; nil when it has none.
std::shared_ptr<UIButton> sheetButton(const UITestApp& app, const std::string& title) {
    return app.find<UIButton>([&](const UIButton& button) {
        const auto shown = button.currentTitle();
        if (!shown || shown->text() != title) return false;
        for (auto view = button.superview(); view; view = view->superview())
            if (dynamic_cast<UIActionSheet*>(view.get())) return true;
        return false;
    });
}

// The keyboard toolbar's Done: the keyboard goes, and with it the step's scroll.
void tapDone(UITestApp& app) {
    const auto done = app.findText(localized("COMMON_DONE"));
    ASSERT_TRUE(done) << app.tree();
    app.tap(done);
    app.advance(0.6);
}

std::vector<std::string> sheetTitles(const UIActionSheet& sheet) {
    std::vector<std::string> titles;
    for (long at = 0; at < sheet.numberOfButtons(); ++at) titles.push_back(textOf(sheet.buttonTitleAtIndex(at)));
    return titles;
}

}  // namespace

void AccountRoad::registerATraveller() {
    auto welcome = top<ORBWelcomViewController>();
    ASSERT_TRUE(welcome) << rootClassName();
    tapAndWait(welcome->createUserButton(), 1.0);
    welcome = nullptr;
    auto screen = top<ORBRegisterUserViewController>();
    ASSERT_TRUE(screen);
    await([&] { return !screen->countryCodes().empty(); }, "the country list");

    // Step 1: a wrong address and a valid pair; Return walks the fields and
    // the confirmation's continues, which refuses the address only.
    retype(screen->emailField(), "nora.berg@wayminder");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    ASSERT_TRUE(screen->passwordField()->isFirstResponder());
    EXPECT_EQ(markOf(screen->emailVerifiedImage()), kFailed);
    ASSERT_TRUE(typeOnDrawnKeys(*app_, kNewPassword));
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    ASSERT_TRUE(screen->rePasswordField()->isFirstResponder());
    ASSERT_TRUE(typeOnDrawnKeys(*app_, kNewPassword));
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(1.0);
    EXPECT_EQ(markOf(screen->emailVerifiedImage()) + "," + markOf(screen->passwordVerifiedImage()) + "," +
                  markOf(screen->rePasswordVerifiedImage()),
              std::string(kFailed) + "," + kPassed + "," + kPassed);
    EXPECT_EQ(screen->scrollView(), screen->step1ScrollView());
    EXPECT_FALSE(screen->step2ScrollView()->superview());
    EXPECT_TRUE(screenMatches("register-step-1"));

    // The password rule at its edges, marked as the focus leaves the field.
    const struct {
        const char* password;
        const char* mark;
    } passwords[] = {
        {"Fj4", kFailed},          {"Fjord42Fjord4", kFailed}, {"Fj42", kPassed},
        {"Fjord42Fjord", kPassed}, {"Fjord-42", kFailed},
    };
    for (const auto& entry : passwords) {
        SCOPED_TRACE(entry.password);
        retype(screen->passwordField(), entry.password);
        ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
        app_->advance(0.5);
        EXPECT_EQ(markOf(screen->passwordVerifiedImage()), entry.mark);
    }
    // A confirmation equal to a failing password fails.
    retype(screen->rePasswordField(), "Fjord-42");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(1.0);
    EXPECT_EQ(markOf(screen->rePasswordVerifiedImage()), kFailed);
    EXPECT_EQ(screen->scrollView(), screen->step1ScrollView());

    // The right values on the drawn keys; Continue slides to step 2 in 0.4 s.
    app_->tap(screen->emailField());
    app_->advance(0.5);
    ASSERT_TRUE(app_->selectAll());
    ASSERT_TRUE(typeOnDrawnKeys(*app_, kNewTraveller));
    for (const auto& field : {screen->passwordField(), screen->rePasswordField()}) {
        app_->tap(field);
        app_->advance(0.5);
        ASSERT_TRUE(app_->selectAll());
        ASSERT_TRUE(typeOnDrawnKeys(*app_, kNewPassword));
    }
    EXPECT_EQ(textOf(screen->emailField()->text()), kNewTraveller);
    ASSERT_NO_FATAL_FAILURE(tapDone(*app_));
    app_->tap(screen->nextButton());
    app_->advance(kSlide / 2);
    EXPECT_TRUE(screen->step1ScrollView()->superview()) << "step 1 leaves when the slide ends";
    app_->advance(kSlide / 2 + 0.1);
    EXPECT_FALSE(screen->step1ScrollView()->superview());
    ASSERT_EQ(screen->scrollView(), screen->step2ScrollView());
    EXPECT_EQ(screen->step2ScrollView()->frame().origin.x, 0);
    EXPECT_EQ(textOf(screen->email()), kNewTraveller);
    EXPECT_EQ(textOf(screen->password()), kNewPassword);

    // The toolbar's Previous and Next walk the step's three fields only, both ways round.
    app_->tap(screen->firstNameField());
    app_->advance(0.5);
    ASSERT_TRUE(typeOnDrawnKeys(*app_, "Nora"));
    auto control = screen->nextPreviousControl();
    ASSERT_TRUE(control);
    const auto segment = [&](int index) {
        const CGSize size = control->bounds().size;
        app_->tap(control->convertPointToView(CGPointMake(size.width * (index + 0.5) / 2, size.height / 2), nullptr));
        app_->advance(0.5);
    };
    for (const auto& expected : {screen->lastNameField(), screen->phoneNumberField(), screen->firstNameField()}) {
        segment(1);
        EXPECT_TRUE(expected->isFirstResponder());
    }
    segment(0);
    ASSERT_TRUE(screen->phoneNumberField()->isFirstResponder());
    ASSERT_TRUE(typeOnDrawnKeys(*app_, "41234567"));
    EXPECT_EQ(textOf(screen->firstNameField()->text()), "Nora");
    EXPECT_EQ(textOf(screen->phoneNumberField()->text()), "41234567");

    // Register without a last name and without a gender: both marked, nothing sent.
    ASSERT_NO_FATAL_FAILURE(tapDone(*app_));
    tapAndWait(screen->createUserButton());
    EXPECT_EQ(markOf(screen->lastNameVerifiedImage()), kFailed);
    EXPECT_EQ(markOf(screen->genderVerifiedImage()), kFailed);
    EXPECT_EQ(requests("/V1/Profile/CreateUser"), 0u);
    EXPECT_TRUE(screenMatches("register-step-2"));
    app_->tap(screen->lastNameField());
    app_->advance(0.5);
    ASSERT_TRUE(typeOnDrawnKeys(*app_, "Berg"));
    ASSERT_NO_FATAL_FAILURE(tapDone(*app_));
    tapAndWait(screen->genderFemaleButton());
    EXPECT_EQ(markOf(screen->genderVerifiedImage()), kPassed);
    EXPECT_EQ(markOf(screen->lastNameVerifiedImage()), kPassed);

    // The prefix sheet: every country with a prefix, sorted by a plain
    // comparison, more than the screen holds; Cancel keeps the caption.
    tapAndWait(screen->phonePrefixButton());
    auto sheet = shownSheet(*app_);
    ASSERT_TRUE(sheet);
    const auto titles = sheetTitles(*sheet);
    ASSERT_GT(titles.size(), 200u);
    EXPECT_EQ(titles.back(), "Cancel");
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end() - 1));
    for (const auto& title : titles) {
        EXPECT_EQ(title.find("Antarctica"), std::string::npos);
        EXPECT_EQ(title.find("(null)"), std::string::npos);
    }
    EXPECT_EQ(titles[titles.size() - 2].rfind("Åland Islands", 0), 0u) << "after every plain letter";
    EXPECT_TRUE(screenMatches("prefix-sheet"));
    tapAndWait(sheetButton(*app_, "Cancel"));
    EXPECT_FALSE(shownSheet(*app_));
    EXPECT_EQ(textOf(screen->phonePrefixButton()->titleForState(UIControlStateNormal)), "Prefix");
    EXPECT_EQ(textOf(screen->selectedPrefix()), "");

    // Norway, dragged into view.
    tapAndWait(screen->phonePrefixButton());
    sheet = shownSheet(*app_);
    ASSERT_TRUE(sheet);
    auto list = app_->find<UIScrollView>([&](const UIScrollView& view) { return view.superview() == sheet; });
    ASSERT_TRUE(list) << "a long sheet scrolls";
    auto norway = sheetButton(*app_, "Norway (47)");
    ASSERT_TRUE(norway);
    const auto inView = [&] {
        const CGRect frame = norway->convertRectToView(norway->bounds(), list.get());
        const CGRect shown = list->bounds();
        return frame.origin.y >= shown.origin.y &&
               frame.origin.y + frame.size.height <= shown.origin.y + shown.size.height;
    };
    EXPECT_FALSE(inView()) << "the sheet opens at its top";
    const CGRect listOnScreen = list->convertRectToView(list->bounds(), nullptr);
    const CGFloat x = listOnScreen.origin.x + listOnScreen.size.width / 2;
    // Unhurried drags towards it (100 points a second, so that the list
    // hardly glides on), each allowed to come to rest.
    const CGFloat reach = listOnScreen.size.height - 40;
    for (int drags = 0; drags < 40 && !inView(); ++drags) {
        const CGRect frame = norway->convertRectToView(norway->bounds(), list.get());
        const CGFloat away = frame.origin.y + frame.size.height / 2 - (list->bounds().origin.y + reach / 2 + 20);
        const CGFloat move = std::clamp(away, -reach, reach);
        const CGFloat from =
            move > 0 ? listOnScreen.origin.y + listOnScreen.size.height - 20 : listOnScreen.origin.y + 20;
        app_->drag(CGPointMake(x, from), CGPointMake(x, from - move), std::max(0.5, std::abs(double(move)) / 100), 20);
        app_->advance(3.0);
    }
    ASSERT_TRUE(inView());
    tapAndWait(norway);
    norway = nullptr;
    list = nullptr;
    sheet = nullptr;
    EXPECT_FALSE(shownSheet(*app_));
    EXPECT_EQ(textOf(screen->selectedPrefix()), "47");
    EXPECT_EQ(textOf(screen->phonePrefixButton()->titleForState(UIControlStateNormal)), "47");

    // The newsletter, then Register: the loader and one request with the whole form.
    tapAndWait(screen->checkbox());
    EXPECT_TRUE(screen->isCheckBoxSelected());
    ASSERT_NO_FATAL_FAILURE(tapUnderTheLoader(screen->createUserButton(), "V1/Profile/CreateUser"));
    screen = nullptr;
    await([this] { return rootClassName() == "ORBFrontpageController" && container()->viewControllers().size() == 1; },
          "the new traveller's front page as root");
    const auto created = requestsTo("/V1/Profile/CreateUser");
    ASSERT_EQ(created.size(), 1u);
    const auto body = nlohmann::json::parse(created[0].body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << created[0].body;
    const struct {
        const char* key;
        const char* value;  // nullptr: present, any text
    } expected[] = {
        {"firstname", "Nora"},       {"lastname", "Berg"},
        {"gender", "women"},         {"username", kNewTraveller},
        {"password", kNewPassword},  {"phoneprefix", "47"},
        {"mobilephone", "41234567"}, {"acceptNewsletterEmail", "true"},
        {"latitude", nullptr},       {"longitude", nullptr},
        {"language", nullptr},       {"currency", nullptr},
        {"deviceid", nullptr},
    };
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.key);
        ASSERT_TRUE(body.contains(entry.key) && body[entry.key].is_string()) << created[0].body;
        if (entry.value) {
            EXPECT_EQ(body[entry.key].get<std::string>(), entry.value);
        }
    }
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(messages(), std::vector<std::string>{"Wayminder | Your profile has been created. Welcome aboard!"});
    auto front = top<ORBFrontpageController>();
    ASSERT_TRUE(front);
    ASSERT_EQ(boxes<ORBMessageModal>().size(), 1u);
    EXPECT_EQ(boxes<ORBMessageModal>().front()->delegate(), front);
    front = nullptr;
    closeMessages();

    // The side menu names the new traveller from the server's answer.
    auto menu = container();
    auto subMenu = std::dynamic_pointer_cast<ORBSubMenuViewController>(menu->leftController());
    ASSERT_TRUE(subMenu);
    auto menuButton = barButton(*menu, true);
    ASSERT_TRUE(menuButton) << app_->tree();
    tapAndWait(menuButton);
    ASSERT_TRUE(menu->showingLeftView());
    auto row = subMenuRow(*subMenu, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(textOf(row->mainText()->text()), "Berg Nora");
    // The container's edge, still in view right of the menu, closes it.
    app_->tap(CGPointMake(291, 300));
    app_->advance(0.6);
    EXPECT_FALSE(menu->showingLeftView());
}

void AccountRoad::registerTheSameAddressAgain() {
    ORBUserManager::logOut();
    await([this] { return rootClassName() == "ORBWelcomViewController"; }, "the welcome screen");
    auto welcome = top<ORBWelcomViewController>();
    ASSERT_TRUE(welcome);
    tapAndWait(welcome->createUserButton(), 1.0);
    welcome = nullptr;
    auto screen = top<ORBRegisterUserViewController>();
    ASSERT_TRUE(screen);
    await([&] { return !screen->countryCodes().empty(); }, "the country list");
    retype(screen->emailField(), kNewTraveller);
    retype(screen->passwordField(), kNewPassword);
    retype(screen->rePasswordField(), kNewPassword);
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(1.0);
    ASSERT_EQ(screen->scrollView(), screen->step2ScrollView());
    retype(screen->firstNameField(), "Nora");
    retype(screen->lastNameField(), "Berg");
    retype(screen->phoneNumberField(), "41234567");
    ASSERT_NO_FATAL_FAILURE(tapDone(*app_));
    tapAndWait(screen->genderMaleButton());
    tapAndWait(screen->createUserButton(), 0.1);
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the refusal");
    EXPECT_EQ(messages(), std::vector<std::string>{"Something went wrong | This user name is already taken."});
    EXPECT_EQ(requests("/V1/Profile/CreateUser"), 2u);
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(top<ORBRegisterUserViewController>(), screen);
    EXPECT_EQ(screen->scrollView(), screen->step2ScrollView());
    const struct {
        std::shared_ptr<UITextField> field;
        const char* text;
    } kept[] = {
        {screen->emailField(), kNewTraveller},     {screen->passwordField(), kNewPassword},
        {screen->rePasswordField(), kNewPassword}, {screen->firstNameField(), "Nora"},
        {screen->lastNameField(), "Berg"},         {screen->phoneNumberField(), "41234567"},
    };
    for (const auto& entry : kept) EXPECT_EQ(textOf(entry.field->text()), entry.text);
    EXPECT_EQ(textOf(screen->gender()), "male");
    closeMessages();
    EXPECT_TRUE(messages().empty());
}

}  // namespace account_launch_tests
