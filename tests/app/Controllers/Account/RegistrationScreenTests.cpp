// The registration screen against the demo apps API: its texts, tags and
// layout, the password rule, the field rules and the step buttons' marks,
// Return on both steps, the slides between the steps, gender and newsletter,
// the prefix sheet and its retry box, and sending.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AccountTest.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBRegisterUserViewController.h"
#include "DataObjects/CountryCodeDO.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIToolbar.h"

namespace account_tests {
namespace {

// Calls the static rule directly, so no screen or backend is needed. The rows fix both ends of the
// range: 3 characters fail, 4 pass, 12 pass, 13 fail. Length counts characters and not bytes:
// "Ελληνικά" is 8 letters but 16 bytes in UTF-8 and must pass. An underscore is a word character;
// a hyphen, a space and a line break are not, wherever they stand.
TEST(PasswordRule, TakesFourToTwelveWordCharactersOfAnyScript) {
    const struct {
        const char* password;
        bool valid;
    } cases[] = {
        {"abc", false},     {"abcd", true},      {"abcdefghijkl", true},   {"abcdefghijklm", false},
        {"Fjord_42", true}, {"Fjord-42", false}, {"fjord 42", false},      {" abcd", false},
        {"abcd\n", false},  {"", false},         {"Åsa1", true},           {"Ærø9", true},
        {"Ελληνικά", true}, {"абвг", true},      {"Fjord-Demo-42", false}, {"12345678", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.password);
        EXPECT_EQ(ORBRegisterUserViewController::validatePassword(NSStr(entry.password)), entry.valid);
    }
    // A null string is an ordinary refusal, so callers need no check of their own before asking.
    EXPECT_FALSE(ORBRegisterUserViewController::validatePassword(nullptr));
}

// Fixture for the tests that need the screen. It keeps the screen by a weak pointer, and the fill
// and step helpers reach it through that pointer, so showRegistration(), or a test's own push that
// sets screen_, has to come before them.
class Registration : public AccountTest {
protected:
    // Pushes a fresh screen and returns once its country list is there. The wait uses EXPECT
    // because gtest's ASSERT macros cannot leave a function that returns a value. A test that
    // makes the country request fail has to push the screen itself, since this wait would fail.
    std::shared_ptr<ORBRegisterUserViewController> showRegistration() {
        auto screen = UIViewController::make<ORBRegisterUserViewController>();
        push(screen);
        screen_ = screen;
        // The country list the screen fetched at load.
        EXPECT_TRUE(app_->waitFor([screen] { return !screen->countryCodes().empty(); }, 20));
        app_->advance(0.5);
        return screen;
    }
    // Gives null once the screen has been destroyed; the helpers below use the result unchecked,
    // so they belong to the time the screen is up.
    std::shared_ptr<ORBRegisterUserViewController> screen() const { return screen_.lock(); }
    // Sets the texts directly instead of typing them. No field gains or loses focus on the way, so
    // a mark seen after a tap on Continue comes from that button's own check.
    void fillStep1(const std::string& email, const std::string& password, const std::string& confirmation) {
        screen()->emailField()->setText(NSStr(email));
        screen()->passwordField()->setText(NSStr(password));
        screen()->rePasswordField()->setText(NSStr(confirmation));
    }
    // Needs a screen still on step 1. The values pass the step's rules ("Fjord42" is 7 word
    // characters, given twice), and the final check makes sure the slide happened before a test
    // touches the second step's fields.
    void toStep2() {
        fillStep1("nora.berg@wayminder.test", "Fjord42", "Fjord42");
        tapAndWait(screen()->nextButton());
        ASSERT_EQ(screen()->scrollView(), screen()->step2ScrollView());
    }
    // Weak so that the fixture does not keep a screen alive that the app has already let go.
    std::weak_ptr<ORBRegisterUserViewController> screen_;
};

TEST_F(Registration, FillsItsTextsTraitsAndTagsAndPlacesTheStepsOnTheTallScreen) {
    auto screen = showRegistration();
    EXPECT_EQ(screen->TitleType(), ORBTitleTypeLogo);
    EXPECT_EQ(textOf(screen->registerUserTitle()->text()), "Create a profile");
    EXPECT_EQ(textOf(screen->registerUserTitleP2()->text()), "Create a profile");
    EXPECT_EQ(textOf(screen->emailLabel()->text()), "E-mail address");
    EXPECT_EQ(textOf(screen->rePasswordLabel()->text()), "Password");
    EXPECT_EQ(textOf(screen->nextButton()->titleForState(UIControlStateNormal)), "Continue");
    EXPECT_EQ(textOf(screen->rePasswordField()->placeholder()), "Type the password again");
    EXPECT_EQ(textOf(screen->createUserButton()->titleForState(UIControlStateNormal)), "Register");
    EXPECT_EQ(textOf(screen->genderFemaleButton()->titleForState(UIControlStateNormal)), "Female");
    EXPECT_EQ(textOf(screen->phonePrefixButton()->titleForState(UIControlStateNormal)), "Prefix");
    EXPECT_EQ(textOf(screen->selectedPrefix()), "") << "nothing chosen yet";
    EXPECT_EQ(screen->step1ScrollView()->tag(), 1);
    EXPECT_EQ(screen->step2ScrollView()->tag(), 2);
    // Listed in tag order across both steps: index 0 is the e-mail field with tag 1, index 5 the
    // phone number with tag 6. Reordering this list breaks the tag check below.
    const std::vector<std::shared_ptr<UITextField>> fields = {screen->emailField(),      screen->passwordField(),
                                                              screen->rePasswordField(), screen->firstNameField(),
                                                              screen->lastNameField(),   screen->phoneNumberField()};
    for (std::size_t at = 0; at < fields.size(); ++at) {
        EXPECT_EQ(fields[at]->tag(), static_cast<long>(at + 1));
        EXPECT_EQ(fields[at]->delegate(), screen);
    }
    EXPECT_EQ(screen->emailField()->keyboardType(), UIKeyboardType::EmailAddress);
    EXPECT_EQ(screen->emailField()->autocapitalizationType(), UITextAutocapitalizationType::None);
    EXPECT_TRUE(screen->passwordField()->isSecureTextEntry());
    EXPECT_TRUE(screen->rePasswordField()->isSecureTextEntry());
    EXPECT_EQ(screen->firstNameField()->autocapitalizationType(), UITextAutocapitalizationType::Words);
    EXPECT_EQ(screen->phoneNumberField()->keyboardType(), UIKeyboardType::PhonePad);

    // scrollView() names the current step, and it has to agree with what is really in the view:
    // step 1 attached, step 2 built but without a superview.
    EXPECT_EQ(screen->scrollView(), screen->step1ScrollView());
    EXPECT_EQ(screen->step1ScrollView()->superview(), screen->view());
    EXPECT_FALSE(screen->step2ScrollView()->superview()) << "only the visible step is in the view";
    EXPECT_EQ(screen->step1ScrollView()->frame().size.height, screen->view()->frame().size.height);
    // These positions belong to the tall screen's layout. Step 2 is already laid out here although
    // it is not in the view yet.
    EXPECT_EQ(screen->registerUserTitle()->frame().origin.y, 53);
    EXPECT_EQ(screen->registerUserDescription()->frame().origin.y, 124);
    EXPECT_EQ(screen->infoView()->frame().origin.y, 232);
    EXPECT_EQ(screen->nextButton()->frame().origin.y, 425);
    EXPECT_EQ(screen->infoViewP2()->frame().origin.y, 33);
    EXPECT_EQ(screen->createUserButton()->frame().origin.y, 425);
    EXPECT_TRUE(screen->isHasBeenActivated());
    ASSERT_TRUE(screen->keyboardToolbar());
    // Of the six fields only the current step's three are listed; sliding to the other step swaps
    // them.
    EXPECT_EQ(screen->inputFields().size(), 3u);
}

// Reports the end of editing to the screen by hand, so a single field's rule runs without moving
// the focus. Each field gets a failing text first and a passing one second, which also shows that
// a later result replaces the earlier mark.
TEST_F(Registration, MarksEachFieldWhenItLosesFocus) {
    auto screen = showRegistration();
    // The order of the rows matters. The password row that passes leaves "abcdefghijkl" in its
    // field, and the confirmation rows after it are compared with that text. The two e-mail rows
    // differ only in the capital N, which is enough to fail.
    const struct {
        std::shared_ptr<UITextField> field;
        std::shared_ptr<UIImageView> mark;
        const char* text;
        const char* shown;
    } cases[] = {
        {screen->emailField(), screen->emailVerifiedImage(), "Nora@wayminder.test", "gfx_failed.png"},
        {screen->emailField(), screen->emailVerifiedImage(), "nora@wayminder.test", "gfx_checked.png"},
        {screen->passwordField(), screen->passwordVerifiedImage(), "abc", "gfx_failed.png"},
        {screen->passwordField(), screen->passwordVerifiedImage(), "abcdefghijkl", "gfx_checked.png"},
        // The confirmation equals the password, and the password passes.
        {screen->rePasswordField(), screen->rePasswordVerifiedImage(), "abcdefghijk", "gfx_failed.png"},
        {screen->rePasswordField(), screen->rePasswordVerifiedImage(), "abcdefghijkl", "gfx_checked.png"},
        {screen->firstNameField(), screen->firstNameVerifiedImage(), "", "gfx_failed.png"},
        {screen->firstNameField(), screen->firstNameVerifiedImage(), "Nora", "gfx_checked.png"},
        {screen->phoneNumberField(), screen->phoneVerifiedImage(), "", "gfx_failed.png"},
        {screen->phoneNumberField(), screen->phoneVerifiedImage(), "41234567", "gfx_checked.png"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.text) + " -> " + entry.shown);
        entry.field->setText(NSStr(entry.text));
        screen->textFieldDidEndEditing(*entry.field);
        EXPECT_EQ(markOf(entry.mark), entry.shown);
    }
    // A confirmation equal to a failing password fails.
    screen->passwordField()->setText(NSStr("Fjord-42"));
    screen->rePasswordField()->setText(NSStr("Fjord-42"));
    // Only the confirmation's end of editing is reported. Its check has to read the password's
    // present text again, because the password field was last judged while it held a passing one.
    // "Fjord-42" has a good length but fails for its hyphen.
    screen->textFieldDidEndEditing(*screen->rePasswordField());
    EXPECT_EQ(markOf(screen->rePasswordVerifiedImage()), "gfx_failed.png");
}

// The expected marks are three image names joined by commas, where an empty place means no mark.
// "Fj4" has 3 characters and "Fjord42Fjord4" has 13, just outside the range on either side; there
// the confirmation fails too although it equals the password. In the last row the password passes
// and only the confirmation differs.
TEST_F(Registration, ContinueMarksOnlyTheFailingFieldsAndStays) {
    const struct {
        const char* email;
        const char* password;
        const char* confirmation;
        const char* marks;  // e-mail, password, confirmation
    } cases[] = {
        {"nora@wayminder", "Fjord42", "Fjord42", "gfx_failed.png,,"},
        {"nora@wayminder.test", "Fj4", "Fj4", ",gfx_failed.png,gfx_failed.png"},
        {"nora@wayminder.test", "Fjord42Fjord4", "Fjord42Fjord4", ",gfx_failed.png,gfx_failed.png"},
        {"nora@wayminder.test", "Fjord42", "Fjord43", ",,gfx_failed.png"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.marks);
        // A new screen for each row, because marks stay on a screen and would run over into the
        // next row. The call also points screen_ at the new screen, which is the one fillStep1
        // fills.
        auto screen = showRegistration();
        fillStep1(entry.email, entry.password, entry.confirmation);
        tapAndWait(screen->nextButton());
        EXPECT_EQ(markOf(screen->emailVerifiedImage()) + "," + markOf(screen->passwordVerifiedImage()) + "," +
                      markOf(screen->rePasswordVerifiedImage()),
                  entry.marks);
        EXPECT_EQ(screen->scrollView(), screen->step1ScrollView());
        EXPECT_FALSE(screen->step2ScrollView()->superview());
        // email() is the value the screen takes over when step 1 passes, not the text in the
        // field, so a refused Continue leaves it null.
        EXPECT_EQ(screen->email(), nullptr);
    }
}

// Text goes to whichever field has the focus, so after the first field the test types without
// choosing one: a Return that failed to move the focus would put the text in the wrong place.
TEST_F(Registration, ReturnWalksEachStepAndTheLastFieldOfStepOneContinues) {
    auto screen = showRegistration();
    typeInto(screen->emailField(), "nora.berg@wayminder.test");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(screen->passwordField()->isFirstResponder());
    ASSERT_TRUE(app_->type("Fjord42"));
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(screen->rePasswordField()->isFirstResponder());
    ASSERT_TRUE(app_->type("Fjord42"));
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    // Longer than the waits before it, since this Return also runs the step's checks and the
    // slide.
    app_->advance(1.0);
    EXPECT_EQ(screen->scrollView(), screen->step2ScrollView()) << "the confirmation's Return continues";
    EXPECT_EQ(textOf(screen->email()), "nora.berg@wayminder.test");
    EXPECT_EQ(textOf(screen->password()), "Fjord42");

    typeInto(screen->firstNameField(), "Nora");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(screen->lastNameField()->isFirstResponder());
    // The last name is still empty here: Return moves on without asking whether the field is
    // valid.
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(screen->phoneNumberField()->isFirstResponder());
    ASSERT_TRUE(app_->type("41234567"));
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_FALSE(screen->phoneNumberField()->isFirstResponder()) << "the last field only closes the keyboard";
    // Unlike the confirmation's Return on step 1, the phone number's Return does not press the
    // step's button, so no profile is requested.
    EXPECT_TRUE(requestsTo("/V1/Profile/CreateUser").empty());
}

TEST_F(Registration, TheStepsSlideBothWaysKeepingWhatWasTyped) {
    auto screen = showRegistration();
    toStep2();
    EXPECT_EQ(screen->step2ScrollView()->frame().origin.x, 0);
    EXPECT_FALSE(screen->step1ScrollView()->superview());
    EXPECT_EQ(screen->step2ScrollView()->superview(), screen->view());
    auto toolbar = screen->keyboardToolbar();
    const auto& siblings = screen->view()->subviews();
    ASSERT_EQ(siblings.back(), toolbar) << "the step goes in below the toolbar";
    ASSERT_EQ(screen->inputFields().size(), 3u);
    EXPECT_EQ(screen->inputFields()[0], screen->firstNameField());
    EXPECT_EQ(screen->inputFields()[2], screen->phoneNumberField());
    // Fetched while step 2 is showing, because the bar gets another button on the way back. The
    // tag tells the two apart: 2 on this step, 0 on the first.
    auto back = screen->navigationItem()->leftBarButtonItem()->customView();
    EXPECT_EQ(back->tag(), 2);

    // Previous and Next cycle through the step's three fields only.
    typeInto(screen->firstNameField(), "Nora");
    // Segment 1 means next and segment 0 previous. The index is set and the handler called
    // directly, as a tap on the control would do.
    auto control = screen->nextPreviousControl();
    // Starting from the first name, three steps forward end on the first name again, so the walk
    // wraps at the phone number. The single step back afterwards wraps the other way, from the
    // first name to the phone number.
    for (const auto& expected : {screen->lastNameField(), screen->phoneNumberField(), screen->firstNameField()}) {
        control->setSelectedSegmentIndex(1);
        screen->nextPrevious(*control);
        app_->advance(0.5);
        EXPECT_TRUE(expected->isFirstResponder());
    }
    control->setSelectedSegmentIndex(0);
    screen->nextPrevious(*control);
    app_->advance(0.5);
    EXPECT_TRUE(screen->phoneNumberField()->isFirstResponder());

    // Back: step 1 with its values, the screen's own back button again.
    tapAndWait(back);
    EXPECT_EQ(screen->scrollView(), screen->step1ScrollView());
    EXPECT_EQ(screen->step1ScrollView()->frame().origin.x, 0);
    EXPECT_FALSE(screen->step2ScrollView()->superview());
    EXPECT_EQ(textOf(screen->emailField()->text()), "nora.berg@wayminder.test");
    EXPECT_EQ(textOf(screen->firstNameField()->text()), "Nora");
    EXPECT_EQ(screen->inputFields()[0], screen->emailField());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView()->tag(), 0);
    // Going forward a second time has to bring back the same step 2 with its text, not an emptied
    // one.
    tapAndWait(screen->nextButton());
    EXPECT_EQ(textOf(screen->firstNameField()->text()), "Nora");
}

// Each step has its own offset, 195 for the first and 135 for the second, and closing the keyboard
// returns the first step to 0. The texts are then set directly, which replaces the "x" with values
// that let Continue pass.
TEST_F(Registration, TheKeyboardScrollsEachStepToItsFixedOffset) {
    auto screen = showRegistration();
    typeInto(screen->passwordField(), "x");
    app_->advance(0.5);
    EXPECT_EQ(screen->step1ScrollView()->contentOffset().y, 195);
    screen->dismissKeyboard(nullptr);
    app_->advance(0.6);
    EXPECT_EQ(screen->step1ScrollView()->contentOffset().y, 0);
    screen->passwordField()->setText(NSStr("Fjord42"));
    screen->emailField()->setText(NSStr("nora@wayminder.test"));
    screen->rePasswordField()->setText(NSStr("Fjord42"));
    tapAndWait(screen->nextButton());
    typeInto(screen->lastNameField(), "B");
    app_->advance(0.5);
    EXPECT_EQ(screen->step2ScrollView()->contentOffset().y, 135);
}

// Starts with two gaps, the last name and the gender, and closes only the gender. The second tap
// on the create button therefore shows that one remaining gap is enough to hold the request back.
TEST_F(Registration, CreateChecksTheNamesAndTheGenderAndSendsNothingUntilAllPass) {
    auto screen = showRegistration();
    toStep2();
    screen->firstNameField()->setText(NSStr("Nora"));
    screen->phoneNumberField()->setText(NSStr("41234567"));
    tapAndWait(screen->createUserButton());
    EXPECT_EQ(markOf(screen->genderVerifiedImage()), "gfx_failed.png");
    EXPECT_EQ(markOf(screen->lastNameVerifiedImage()), "gfx_failed.png");
    EXPECT_EQ(markOf(screen->firstNameVerifiedImage()), "") << "passes are not marked here";

    tapAndWait(screen->genderFemaleButton());
    EXPECT_EQ(markOf(screen->genderVerifiedImage()), "gfx_checked.png");
    // The stored value is the one sent to the server, and it differs from the button's caption:
    // "Female" gives "women".
    EXPECT_EQ(textOf(screen->gender()), "women");
    // The chosen button is disabled and the other enabled, which keeps the choice to one gender
    // and lets the traveller change it but not clear it.
    EXPECT_FALSE(screen->genderFemaleButton()->isEnabled());
    EXPECT_TRUE(screen->genderMaleButton()->isEnabled());
    tapAndWait(screen->genderFemaleButton());  // disabled: nothing
    EXPECT_EQ(textOf(screen->gender()), "women");
    tapAndWait(screen->createUserButton());
    EXPECT_EQ(markOf(screen->lastNameVerifiedImage()), "gfx_failed.png");

    tapAndWait(screen->genderMaleButton());
    EXPECT_EQ(textOf(screen->gender()), "male");
    EXPECT_TRUE(screen->genderFemaleButton()->isEnabled());
    EXPECT_FALSE(screen->genderMaleButton()->isEnabled());

    EXPECT_FALSE(screen->isCheckBoxSelected());
    tapAndWait(screen->checkbox());
    EXPECT_TRUE(screen->isCheckBoxSelected());
    EXPECT_TRUE(screen->checkbox()->isSelected());
    tapAndWait(screen->checkbox());
    EXPECT_FALSE(screen->checkbox()->isSelected());
    // Checked at the end so that it covers both taps on the create button.
    EXPECT_TRUE(requestsTo("/V1/Profile/CreateUser").empty());
    EXPECT_FALSE(loaderShown());
}

TEST_F(Registration, ThePrefixSheetListsTheCountriesByNameWithoutThoseWithoutAPrefix) {
    auto screen = showRegistration();
    toStep2();
    tapAndWait(screen->phonePrefixButton());
    auto sheet = app_->find<UIActionSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(textOf(sheet->title()), "Choose the country of your number");
    std::vector<std::string> titles;
    for (long at = 0; at < sheet->numberOfButtons(); ++at) titles.push_back(textOf(sheet->buttonTitleAtIndex(at)));
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles.back(), "Cancel");
    EXPECT_EQ(sheet->cancelButtonIndex(), sheet->numberOfButtons() - 1);
    // The last two entries are treated apart: with 5 titles the loop compares 0-1, 1-2 and 2-3 and
    // leaves out the cancel button at 4. Writing the bound as an addition keeps the unsigned size
    // from wrapping.
    for (std::size_t at = 0; at + 2 < titles.size(); ++at)
        EXPECT_LE(titles[at], titles[at + 1]) << "sorted by a plain comparison";
    // "(null)" is what a missing name or prefix would turn into when formatted into a title.
    for (const auto& title : titles) {
        EXPECT_EQ(title.find("Antarctica"), std::string::npos);
        EXPECT_EQ(title.find("(null)"), std::string::npos);
    }
    const auto norway = std::find(titles.begin(), titles.end(), "Norway (47)");
    ASSERT_NE(norway, titles.end());

    // Cancel keeps the caption and the empty prefix.
    screen->actionSheetClickedButtonAtIndex(*sheet, sheet->cancelButtonIndex());
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    app_->advance(0.6);
    EXPECT_EQ(textOf(screen->phonePrefixButton()->titleForState(UIControlStateNormal)), "Prefix");
    EXPECT_EQ(textOf(screen->selectedPrefix()), "");

    tapAndWait(screen->phonePrefixButton());
    // Searched by visibility so that the sheet just cancelled, which this variable still holds, is
    // not taken for the new one.
    sheet = app_->find<UIActionSheet>([](const UIActionSheet& found) { return found.isVisible(); });
    ASSERT_NE(sheet, nullptr);
    // The countries' buttons start at 0, so the position found in the first sheet's titles serves
    // as the button index in the second; both are built from the same list.
    screen->actionSheetClickedButtonAtIndex(*sheet, norway - titles.begin());
    sheet->dismissWithClickedButtonIndex(norway - titles.begin(), false);
    app_->advance(0.6);
    EXPECT_EQ(textOf(screen->selectedPrefix()), "47");
    EXPECT_EQ(textOf(screen->phonePrefixButton()->titleForState(UIControlStateNormal)), "47");
}

TEST_F(Registration, SortsByAPlainComparisonAndLeavesOutCountriesWithoutNameOrPrefix) {
    auto screen = showRegistration();
    auto country = [](const char* name, const char* prefix) {
        auto entry = std::make_shared<CountryCodeDO>();
        entry->setCountryName(name ? NSStr(name) : nullptr);
        entry->setPhonePrefix(prefix ? NSStr(prefix) : nullptr);
        return entry;
    };
    // Three of the seven are left out: a null prefix, an empty prefix and a null name.
    screen->setCountryCodes({country("eSwatini", "268"), country("Zimbabwe", "263"), country("Åland Islands", "358"),
                             country("Antarctica", nullptr), country("Nowhere", ""), country(nullptr, "99"),
                             country("Albania", "355")});
    std::vector<std::string> names;
    for (const auto& entry : screen->sortCountryCodes()) names.push_back(textOf(entry->countryName()));
    // Plain comparison goes by character code: "Z" (0x5A) comes before "e" (0x65), and "Å"
    // (U+00C5) after both. An alphabetical sort that ignores case would put eSwatini before
    // Zimbabwe.
    EXPECT_EQ(names, (std::vector<std::string>{"Albania", "Zimbabwe", "eSwatini", "Åland Islands"}));
}

TEST_F(Registration, AMissingCountryListOffersARetryUntilTheListArrives) {
    // Three failures are used up in order: the fetch at load, the one started by the first tap on
    // the prefix button, and the one started by Retry. The next tap gets the real list.
    demoBackend().script("V1/Config/GetCountries", DemoAnswer::status(500), 3);
    auto screen = UIViewController::make<ORBRegisterUserViewController>();
    push(screen);
    screen_ = screen;
    // The request arriving at the server does not mean its answer has been handled, so the clock
    // runs on before the list is checked.
    ASSERT_TRUE(app_->waitFor([this] { return !requestsTo("/V1/Config/GetCountries").empty(); }, 20));
    app_->advance(1.0);
    EXPECT_TRUE(screen->countryCodes().empty());
    toStep2();

    tapAndWait(screen->phonePrefixButton());
    await([] { return !boxes<ORBMessageWithConfirmModal>().empty(); }, "the retry box");
    auto retry = boxes<ORBMessageWithConfirmModal>().back();
    EXPECT_EQ(textOf(retry->titleLabel()->text()), "No network connection. Please try again when you are online.");
    EXPECT_EQ(textOf(retry->okButton()->titleForState(UIControlStateNormal)), "Retry");
    // Retry fails again: a new box; Cancel only closes it.
    std::weak_ptr<ORBMessageWithConfirmModal> first = retry;
    app_->tap(retry->okButton());
    // Dropping this reference leaves the weak pointer as the test's only hold on the box, so it
    // can show whether the app has let go of it.
    retry = nullptr;
    await([this] { return requestsTo("/V1/Config/GetCountries").size() >= 3; }, "the retry's request");
    EXPECT_TRUE(first.expired()) << "OK removed the box";
    await([] { return !boxes<ORBMessageWithConfirmModal>().empty(); }, "the second retry box");
    ASSERT_EQ(boxes<ORBMessageWithConfirmModal>().size(), 1u);
    tapAndWait(boxes<ORBMessageWithConfirmModal>().back()->cancelButton());
    EXPECT_TRUE(boxes<ORBMessageWithConfirmModal>().empty());
    EXPECT_EQ(app_->find<UIActionSheet>([](const UIActionSheet& found) { return found.isVisible(); }), nullptr);

    // The list comes on the next try: the sheet.
    tapAndWait(screen->phonePrefixButton());
    // The sheet opens by itself once the list arrives; the tap that started the fetch is not
    // repeated.
    await(
        [this] {
            return app_->find<UIActionSheet>([](const UIActionSheet& found) { return found.isVisible(); }) != nullptr;
        },
        "the sheet");
    EXPECT_FALSE(screen->countryCodes().empty());
}

TEST_F(Registration, RegisterSendsTheWholeFormAndMakesTheFrontPageTheRoot) {
    auto screen = showRegistration();
    toStep2();
    screen->firstNameField()->setText(NSStr("Nora"));
    screen->lastNameField()->setText(NSStr("Berg"));
    screen->phoneNumberField()->setText(NSStr("41234567"));
    tapAndWait(screen->genderFemaleButton());
    tapAndWait(screen->checkbox());
    tapAndWait(screen->phonePrefixButton());
    auto sheet = app_->find<UIActionSheet>([](const UIActionSheet& found) { return found.isVisible(); });
    ASSERT_NE(sheet, nullptr);
    // Looks the button up by title, so the test does not depend on how many countries the backend
    // lists or where Norway stands among them.
    for (long at = 0; at < sheet->numberOfButtons(); ++at) {
        if (textOf(sheet->buttonTitleAtIndex(at)) != "Norway (47)") continue;
        screen->actionSheetClickedButtonAtIndex(*sheet, at);
        sheet->dismissWithClickedButtonIndex(at, false);
    }
    app_->advance(0.6);
    // Lets go of the screen before sending, so the test does not keep it alive while the front
    // page takes its place. From here on it is reached through screen_.
    screen = nullptr;

    tapAndWait(screen_.lock()->createUserButton());
    await([this] { return as<ORBFrontpageController>(menu_->viewControllers()[0]) != nullptr; },
          "the front page as root");
    auto create = requestsTo("/V1/Profile/CreateUser");
    ASSERT_EQ(create.size(), 1u);
    auto body = bodyOf(create[0]);
    ASSERT_TRUE(body);
    // Values are compared as text. The user name is the e-mail address from step 1, the newsletter
    // flag comes from the checkbox, and the coordinates are written with six decimals.
    const struct {
        const char* key;
        const char* value;  // nullptr: present, any value
    } expected[] = {
        {"firstname", "Nora"},       {"lastname", "Berg"},
        {"gender", "women"},         {"username", "nora.berg@wayminder.test"},
        {"password", "Fjord42"},     {"phoneprefix", "47"},
        {"mobilephone", "41234567"}, {"acceptNewsletterEmail", "true"},
        {"latitude", "0.000000"},    {"longitude", "0.000000"},
        {"language", nullptr},       {"currency", nullptr},
        {"deviceid", nullptr},
    };
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.key);
        ASSERT_NE(body->objectForKey(entry.key), nullptr);
        if (entry.value) {
            EXPECT_EQ(textOf(body->objectForKey(entry.key)), entry.value);
        }
    }
    EXPECT_EQ(messages(), std::vector<std::string>{"Wayminder | Your profile has been created. Welcome aboard!"});
    auto front = as<ORBFrontpageController>(menu_->viewControllers()[0]);
    // The welcome box answers to the front page and not to the registration screen, which has just
    // been replaced.
    EXPECT_EQ(boxes<ORBMessageModal>().front()->delegate(), front);
    EXPECT_FALSE(loaderShown());
}

// The address belongs to an existing profile, so the form passes the screen's own checks and only
// the server refuses it.
TEST_F(Registration, WithoutAChosenPrefixAnEmptyOneIsSentAndARefusalKeepsEverything) {
    auto screen = showRegistration();
    fillStep1(kDemoUser, "Fjord42", "Fjord42");  // taken: -20
    tapAndWait(screen->nextButton());
    screen->firstNameField()->setText(NSStr("Nora"));
    screen->lastNameField()->setText(NSStr("Berg"));
    screen->phoneNumberField()->setText(NSStr("41234567"));
    tapAndWait(screen->genderMaleButton());
    tapAndWait(screen->createUserButton());
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the refusal");
    EXPECT_EQ(messages(), std::vector<std::string>{"Something went wrong | This user name is already taken."});
    auto body = bodyOf(requestsTo("/V1/Profile/CreateUser").at(0));
    // The button reads "Prefix" at this point; the value has to come from selectedPrefix(), which
    // is still empty.
    EXPECT_EQ(textOf(body->objectForKey("phoneprefix")), "") << "not the button's caption";
    EXPECT_EQ(textOf(body->objectForKey("gender")), "male");
    EXPECT_EQ(textOf(body->objectForKey("acceptNewsletterEmail")), "false");
    // After a refusal the screen stays on top, on step 2, with both steps' texts in place, so the
    // traveller can correct the form and send it again.
    EXPECT_EQ(menu_->viewControllers().back(), screen);
    EXPECT_EQ(screen->scrollView(), screen->step2ScrollView());
    EXPECT_EQ(textOf(screen->lastNameField()->text()), "Berg");
    EXPECT_EQ(textOf(screen->emailField()->text()), kDemoUser);
    tapAndWait(boxes<ORBMessageModal>().front()->okButton());
    EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace account_tests
