// The registration screen, which the welcome screen pushes: a new profile in
// two steps on one screen. Step 1 asks for the e-mail address (the user name),
// a password and its confirmation; step 2 for the names, the phone prefix and
// number, the gender and the newsletter consent. Every field carries a
// validation mark that turns when the field loses focus and is forced to
// failed when a step button finds it wrong. The steps are two scroll views
// that slide sideways in 0.4 s; typed values stay in both. A created profile
// makes a new front page the container's root, with a welcome box.
//
// The phone prefix is chosen in an action sheet of the countries sorted by
// name (a plain, case-sensitive comparison, so "eSwatini" and "Åland
// Islands" come after "Zimbabwe"); countries without a prefix or a name are
// left out. Until one is chosen the prefix sent is empty; the button shows
// the "COMMON_PREFIX" caption meanwhile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBFormViewController.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "Modals/ORBMessageWithConfirmModalDelegate.h"
#include "UIKit/UIActionSheetDelegate.h"

class CountryCodeDO;
class NSString;
class UIButton;
class UIImageView;
class UILabel;
class UIPageControl;
class UIScrollView;
class UITextField;

// The screen is a scroll view delegate through the form base's text view delegate.
class ORBRegisterUserViewController : public ORBFormViewController,
                                      public UIActionSheetDelegate,
                                      public ORBMessageModalDelegate,
                                      public ORBMessageWithConfirmModalDelegate {
public:
    // Made with UIViewController::make<ORBRegisterUserViewController>(): the
    // logo title and the interface file of the class's name.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::string className() const override { return "ORBRegisterUserViewController"; }

    // The password rule: 4 to 12 word characters (letters and digits of any
    // script, underscore), nothing trimmed.
    static bool validatePassword(const std::shared_ptr<NSString>& password);

    // Step 1.
    std::shared_ptr<UIScrollView> step1ScrollView() const { return step1ScrollView_; }
    std::shared_ptr<UILabel> registerUserTitle() const { return registerUserTitle_; }
    std::shared_ptr<UILabel> registerUserDescription() const { return registerUserDescription_; }
    std::shared_ptr<UIPageControl> pageIndicator() const { return pageIndicator_.lock(); }
    std::shared_ptr<UIView> infoView() const { return infoView_.lock(); }
    std::shared_ptr<UILabel> emailLabel() const { return emailLabel_; }
    std::shared_ptr<UILabel> passwordLabel() const { return passwordLabel_; }
    std::shared_ptr<UILabel> rePasswordLabel() const { return rePasswordLabel_; }
    std::shared_ptr<UITextField> emailField() const { return emailField_; }
    std::shared_ptr<UITextField> passwordField() const { return passwordField_; }
    std::shared_ptr<UITextField> rePasswordField() const { return rePasswordField_; }
    std::shared_ptr<UIImageView> emailVerifiedImage() const { return emailVerifiedImage_; }
    std::shared_ptr<UIImageView> passwordVerifiedImage() const { return passwordVerifiedImage_; }
    std::shared_ptr<UIImageView> rePasswordVerifiedImage() const { return rePasswordVerifiedImage_; }
    std::shared_ptr<UIButton> nextButton() const { return nextButton_; }
    // Step 2.
    std::shared_ptr<UIScrollView> step2ScrollView() const { return step2ScrollView_; }
    std::shared_ptr<UILabel> registerUserTitleP2() const { return registerUserTitleP2_; }
    std::shared_ptr<UILabel> registerUserDescriptionP2() const { return registerUserDescriptionP2_; }
    std::shared_ptr<UIView> infoViewP2() const { return infoViewP2_.lock(); }
    std::shared_ptr<UILabel> firstNameLabel() const { return firstNameLabel_; }
    std::shared_ptr<UILabel> lastNameLabel() const { return lastNameLabel_; }
    std::shared_ptr<UILabel> phoneLabel() const { return phoneLabel_; }
    std::shared_ptr<UILabel> genderLabel() const { return genderLabel_; }
    std::shared_ptr<UILabel> sendMeAdsLabel() const { return sendMeAdsLabel_; }
    std::shared_ptr<UITextField> firstNameField() const { return firstNameField_; }
    std::shared_ptr<UITextField> lastNameField() const { return lastNameField_; }
    std::shared_ptr<UITextField> phoneNumberField() const { return phoneNumberField_; }
    std::shared_ptr<UIButton> phonePrefixButton() const { return phonePrefixButton_; }
    std::shared_ptr<UIButton> genderMaleButton() const { return genderMaleButton_; }
    std::shared_ptr<UIButton> genderFemaleButton() const { return genderFemaleButton_; }
    std::shared_ptr<UIButton> checkbox() const { return checkbox_; }
    std::shared_ptr<UIImageView> firstNameVerifiedImage() const { return firstNameVerifiedImage_; }
    std::shared_ptr<UIImageView> lastNameVerifiedImage() const { return lastNameVerifiedImage_; }
    std::shared_ptr<UIImageView> phoneVerifiedImage() const { return phoneVerifiedImage_; }
    std::shared_ptr<UIImageView> genderVerifiedImage() const { return genderVerifiedImage_; }
    std::shared_ptr<UIButton> createUserButton() const { return createUserButton_; }

    // The values: step 1's when it is accepted, step 2's when the form is sent.
    std::shared_ptr<NSString> email() const { return email_; }
    std::shared_ptr<NSString> password() const { return password_; }
    std::shared_ptr<NSString> firstName() const { return firstName_; }
    std::shared_ptr<NSString> lastName() const { return lastName_; }
    std::shared_ptr<NSString> phoneNumber() const { return phoneNumber_; }
    // "male" or "women"; nil until a gender button is tapped.
    std::shared_ptr<NSString> gender() const { return gender_; }
    // The chosen prefix; empty until one is chosen.
    std::shared_ptr<NSString> selectedPrefix() const { return selectedPrefix_; }
    const std::vector<std::shared_ptr<CountryCodeDO>>& countryCodes() const { return countryCodes_; }
    void setCountryCodes(std::vector<std::shared_ptr<CountryCodeDO>> countries);
    bool isCheckBoxSelected() const { return checkBoxSelected_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    void setupForLargeScreen();
    void setTranslation();
    void setCustomBackButton();
    void back();

    std::vector<std::shared_ptr<UIView>> createInputFieldsArray() override;
    bool respondsToScrollToYPosition() const override { return true; }
    // 195 on step 1 and 135 on step 2 for a value of 1 or more, else 0.
    void scrollToYPosition(const std::shared_ptr<NSNumber>& y) override;
    bool textFieldShouldBeginEditing(UITextField& textField) override;
    void textFieldDidEndEditing(UITextField& textField) override;
    bool textFieldShouldReturn(UITextField& textField) override;

    void goToNextStep();
    void goToPreviousStep();
    void segmentSwitch(const id& sender);
    void checkboxSelected(const id& sender);
    void sendRegistration();

    void fetchCountryCodes();
    void selectPhonePrefix(const id& sender);
    void retryFetchCountryCodes();
    void showErrorMessage();
    void showActionSheet();
    // The countries by name, as the sheet lists them.
    std::vector<std::shared_ptr<CountryCodeDO>> sortCountryCodes() const;
    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) override;

    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;
    void userTappedCancelInORBMessageWithConfirmModal(
        const std::shared_ptr<ORBMessageWithConfirmModal>& modal) override;
    void userTappedOKInORBMessageWithConfirm(const std::shared_ptr<ORBMessageWithConfirmModal>& modal) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBRegisterUserViewController> selfRegister();
    // Whether the field of the tag (1 to 6) passes its rule; false for other tags.
    bool fieldPasses(long tag) const;
    std::shared_ptr<UIImageView> markOfTag(long tag) const;
    void slideToStep(int step);

    std::shared_ptr<UIScrollView> step1ScrollView_, step2ScrollView_;
    std::shared_ptr<UILabel> registerUserTitle_, registerUserDescription_, emailLabel_, passwordLabel_,
        rePasswordLabel_;
    std::weak_ptr<UIPageControl> pageIndicator_;
    std::weak_ptr<UIView> infoView_, infoViewP2_;
    std::shared_ptr<UITextField> emailField_, passwordField_, rePasswordField_;
    std::shared_ptr<UIImageView> emailVerifiedImage_, passwordVerifiedImage_, rePasswordVerifiedImage_;
    std::shared_ptr<UIButton> nextButton_;
    std::shared_ptr<UILabel> registerUserTitleP2_, registerUserDescriptionP2_, firstNameLabel_, lastNameLabel_,
        phoneLabel_, genderLabel_, sendMeAdsLabel_;
    std::shared_ptr<UITextField> firstNameField_, lastNameField_, phoneNumberField_;
    std::shared_ptr<UIButton> phonePrefixButton_, genderMaleButton_, genderFemaleButton_, checkbox_;
    std::shared_ptr<UIImageView> firstNameVerifiedImage_, lastNameVerifiedImage_, phoneVerifiedImage_,
        genderVerifiedImage_;
    std::shared_ptr<UIButton> createUserButton_;

    std::shared_ptr<NSString> email_, password_, firstName_, lastName_, phoneNumber_, gender_, selectedPrefix_;
    std::vector<std::shared_ptr<CountryCodeDO>> countryCodes_;
    // The list the shown sheet's indexes refer to.
    std::vector<std::shared_ptr<CountryCodeDO>> sheetCountries_;
    bool checkBoxSelected_ = false;
};
