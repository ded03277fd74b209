// The front page's last page, where a traveller adds a booking to the device
// by its reservation reference and the last name of a traveller on it.
//
// Made with plain init (its interface file is named after the class) and
// appended by the front page, which sets anonymousDelegate and the page
// indicator. Save (and Return in the reference field) prepares the two
// values: the last name trimmed, upper-cased with Unicode case mapping and
// "Å", "Æ", "Ø" spelled "AA", "AE", "OE"; the reference without its spaces.
// An empty value flashes its mark and nothing is sent. Otherwise the travel
// manager asks the backend; on success the front page is told, both fields
// are emptied, the reminders are scheduled again and the destinations
// refreshed; on failure, or an answer that holds no booking, a message box
// shows the server's text and the fields stay. The request keeps the page
// until its answer. While the keyboard is up the page and the indicator move
// up. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBFrontPageBannerController.h"
#include "Modals/ORBMessageModalDelegate.h"

class ORBAddAnonymousTravelViewControllerDelegate;
class ORBBaseObject;
class UILabel;
class UITextField;

// How far the page moves up while the keyboard is up, where the indicator
// goes then and where it rests, and the move's duration.
inline constexpr CGFloat kORBAddBookingPageLift = 95;
inline constexpr CGFloat kORBAddBookingIndicatorRaisedY = -100;
inline constexpr CGFloat kORBAddBookingIndicatorRestingY = -4;
inline constexpr double kORBAddBookingMoveSeconds = 0.3;
// A mark's flash: fade in, stay, fade out.
inline constexpr double kORBAddBookingMarkFadeSeconds = 0.3;
inline constexpr double kORBAddBookingMarkStaySeconds = 2.0;

class ORBAddAnonymousTravelViewController : public ORBFrontPageBannerController, public ORBMessageModalDelegate {
public:
    std::string className() const override { return "ORBAddAnonymousTravelViewController"; }

    // The last name as it is sent and stored: trimmed, upper-cased, the three
    // Nordic letters spelled out; nil gives an empty text. Not escaped.
    static std::shared_ptr<NSString> preparedLastName(const std::shared_ptr<NSString>& text);
    // The reference without its spaces (U+0020 only); nil gives an empty text.
    static std::shared_ptr<NSString> preparedReference(const std::shared_ptr<NSString>& text);

    // The base's set-up, then the texts.
    void viewDidLoad() override;
    void viewDidUnload() override;
    // Observe the pager's stop, the side panels and the keyboard's will-hide
    // while the page is shown.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Held weakly: the front page owns this page through its pager.
    std::shared_ptr<ORBAddAnonymousTravelViewControllerDelegate> anonymousDelegate() const {
        return anonymousDelegate_.lock();
    }
    void setAnonymousDelegate(const std::shared_ptr<ORBAddAnonymousTravelViewControllerDelegate>& delegate) {
        anonymousDelegate_ = delegate;
    }
    // The front page's page indicator, which the page moves while the
    // keyboard is up.
    void setPageController(const std::shared_ptr<CustomPageControl>& pageControl);

    std::shared_ptr<UILabel> addBookingLabel() const { return addBookingLabel_; }
    std::shared_ptr<UILabel> addBookingDescription() const { return addBookingDescription_; }
    std::shared_ptr<UILabel> lastNameLabel() const { return lastNameLabel_; }
    std::shared_ptr<UILabel> pnrLabel() const { return pnrLabel_; }
    std::shared_ptr<UILabel> pnrDescription() const { return pnrDescription_; }
    std::shared_ptr<UIButton> addBookingButton() const { return addBookingButton_; }
    std::shared_ptr<UIButton> backButton() const { return backButton_; }
    std::shared_ptr<UITextField> lastNameField() const { return lastNameField_; }
    std::shared_ptr<UITextField> pnrField() const { return pnrField_; }
    std::shared_ptr<UIImageView> lastNameVerifiedImage() const { return lastNameVerifiedImage_; }
    std::shared_ptr<UIImageView> pnrVerifiedImage() const { return pnrVerifiedImage_; }
    // Whether a request of the page is waiting for its answer.
    bool isAdding() const { return adding_; }

    // Save: prepares and checks the two values and asks for the booking.
    void addTravel(const id& sender);
    // The back button's action: the side-menu container's top screen, when it
    // is a front page, goes to its first page (with this page as sender).
    void back(const id& sender);
    // Ends any editing on the page and moves it down when it is up; the
    // notification may be nil (a tap on the page, Return). Hides the base's
    // handler of the keyboard notice for callers that hold this page.
    void keyboardWillHide(const std::shared_ptr<NSNotification>& notification);
    // Fades the mark in after the delay, then out 2 s later.
    void showVerificationWithImageView(const std::shared_ptr<UIImageView>& imageView, float delay);
    // Up by the lift (the indicator raised), or down again.
    void setViewMovedUp(bool up);

    bool textFieldShouldBeginEditing(UITextField& textField) override;
    void textFieldDidBeginEditing(UITextField& textField) override;
    // The last name (tag 1) hands over to the reference; the reference
    // hides the keyboard and saves.
    bool textFieldShouldReturn(UITextField& textField) override;

    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    void added(bool success, const std::shared_ptr<ORBBaseObject>& result);

    std::weak_ptr<ORBAddAnonymousTravelViewControllerDelegate> anonymousDelegate_;
    std::shared_ptr<UILabel> addBookingLabel_;
    std::shared_ptr<UILabel> addBookingDescription_;
    std::shared_ptr<UILabel> lastNameLabel_;
    std::shared_ptr<UILabel> pnrLabel_;
    std::shared_ptr<UILabel> pnrDescription_;
    std::shared_ptr<UIButton> addBookingButton_;
    std::shared_ptr<UIButton> backButton_;
    std::shared_ptr<UITextField> lastNameField_;
    std::shared_ptr<UITextField> pnrField_;
    std::shared_ptr<UIImageView> lastNameVerifiedImage_;
    std::shared_ptr<UIImageView> pnrVerifiedImage_;
    bool adding_ = false;
};
