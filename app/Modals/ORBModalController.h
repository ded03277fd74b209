// The base of every dialog of the app. A dialog is never presented through
// the platform's presentation: the modal builds its own root view, hands it to
// a VKFullscreenVC that lays it over the key window below the status bar,
// loads the dialog's content view from a nib (its first object), zooms it in
// with a bounce over a gradient backdrop, closes when the backdrop is tapped,
// moves up when the keyboard comes and keeps itself alive in an
// application-wide list until it is removed.
//
// Making one: only the class factories create modals. Each is a template on
// the class, so a dialog's own factory gets an instance of itself, already
// displayed:
//
//     auto modal = ORBModalController::showNibName<MyDialog>(NSStr("MyDialogView"), nullptr, title, message);
//
// A nil owner makes the modal the owner of its nib.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSString.h"
#include "UIKit/UIViewController.h"

class NSMutableArray;
class NSNotification;
class UILabel;
class UIView;
class VKFullscreenVC;

// What the owner of a dialog's nib may implement: told, with the nib's name,
// after the nib is loaded and the content, title, message and tag are stored,
// before the dialog is displayed. Optional: the default answers false.
class ORBModalControllerNibOwner {
public:
    virtual ~ORBModalControllerNibOwner() = default;
    virtual bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>&) { return false; }
};

class ORBModalController : public UIViewController, public ORBModalControllerNibOwner {
public:
    template <class T = ORBModalController>
    static std::shared_ptr<T> showNibName(const std::shared_ptr<NSString>& nibName, const id& owner,
                                          const std::shared_ptr<NSString>& messageTitle,
                                          const std::shared_ptr<NSString>& message, int32_t retriveType) {
        auto modal = makeModal<T>();
        if (!modal->initAndShowNibName(nibName, owner, messageTitle, message, retriveType)) return nullptr;
        return modal;
    }
    template <class T = ORBModalController>
    static std::shared_ptr<T> showNibName(const std::shared_ptr<NSString>& nibName, const id& owner,
                                          const std::shared_ptr<NSString>& messageTitle,
                                          const std::shared_ptr<NSString>& message) {
        return showNibName<T>(nibName, owner, messageTitle, message, 0);
    }
    template <class T = ORBModalController>
    static std::shared_ptr<T> showNibName(const std::shared_ptr<NSString>& nibName, const id& owner) {
        return showNibName<T>(nibName, owner, nullptr, nullptr, 0);
    }
    // Sets addRoundedCorderAndShadow from the flag before the view is built.
    template <class T = ORBModalController>
    static std::shared_ptr<T> showNibNameWithRoundedCornersAndShadow(const std::shared_ptr<NSString>& nibName,
                                                                     const id& owner, bool roundedCornersAndShadow) {
        auto modal = makeModal<T>();
        modal->setAddRoundedCorderAndShadow(roundedCornersAndShadow);
        if (!modal->initAndShowNibName(nibName, owner, nullptr, nullptr, 0)) return nullptr;
        return modal;
    }
    // The content view given directly, no nib.
    template <class T = ORBModalController>
    static std::shared_ptr<T> showView(const std::shared_ptr<UIView>& view) {
        auto modal = makeModal<T>();
        modal->initAndShowView(view);
        return modal;
    }
    // An instance that is not displayed: what the class registry makes by
    // name, so that a dialog's interface file can be checked against an owner
    // of its class. Nothing shows until its view is asked for.
    template <class T = ORBModalController>
    static std::shared_ptr<T> makeUndisplayed() {
        auto modal = makeModal<T>();
        modal->UIViewController::initWithNibName(nullptr, nullptr);
        return modal;
    }

    ~ORBModalController() override;

    std::string className() const override { return "ORBModalController"; }

    // Closes with a 0.5 s fade, then destroy. A second remove during the fade
    // changes nothing more.
    void remove();
    // The backdrop's (and buttons') action: remove.
    // A dialog may keep itself open instead.
    virtual void closeMessageModal(const id& sender);
    // Fits messageBoxView to the message label's text (at least 55 points).
    void adjustViewToText();
    // Resizes the dialog, keeping its centre; a side whose whole part differs
    // in parity from the current one grows by one point.
    void setBoundsOfContainer(CGRect rect);

    // Nothing while the content nib loads, so that a nib whose owner's view
    // outlet is connected does not replace the root view.
    void setView(const std::shared_ptr<UIView>& view) override;
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    bool addRoundedCorderAndShadow() const { return addRoundedCorderAndShadow_; }
    void setAddRoundedCorderAndShadow(bool add) { addRoundedCorderAndShadow_ = add; }
    int32_t retriveType() const { return retriveType_; }
    void setRetriveType(int32_t type) { retriveType_ = type; }
    std::shared_ptr<NSString> messageTitle() const { return messageTitle_; }
    void setMessageTitle(const std::shared_ptr<NSString>& title) { messageTitle_ = title; }
    std::shared_ptr<NSString> message() const { return message_; }
    void setMessage(const std::shared_ptr<NSString>& message) { message_ = message; }
    std::shared_ptr<UIView> contentView() const { return contentView_; }
    void setContentView(const std::shared_ptr<UIView>& view);
    std::shared_ptr<UIView> maskView() const { return maskView_; }
    std::shared_ptr<UIView> containerAndShadowView() const { return containerAndShadowView_; }
    std::shared_ptr<VKFullscreenVC> fullscreenController() const { return fullscreenController_; }
    bool keyboardVisible() const { return keyboardVisible_; }

    // Outlets of the dialog's nib (weak).
    std::shared_ptr<UIView> messageBoxView() const { return messageBoxView_.lock(); }
    std::shared_ptr<UIView> buttonView() const { return buttonView_.lock(); }
    std::shared_ptr<UIView> messageView() const { return messageView_.lock(); }
    std::shared_ptr<UILabel> messageText() const { return messageText_.lock(); }
    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_.lock(); }
    void setValueForKey(const id& value, const std::string& key) override;

    // The application-wide list of displayed modals.
    static std::shared_ptr<NSMutableArray> references();
    void saveReference();
    void releaseReference();

    void keyboardWillShow(const std::shared_ptr<NSNotification>& notification);
    void keyboardWillHide(const std::shared_ptr<NSNotification>& notification);

protected:
    ORBModalController() = default;

    bool initAndShowNibName(const std::shared_ptr<NSString>& nibName, const id& owner,
                            const std::shared_ptr<NSString>& messageTitle, const std::shared_ptr<NSString>& message,
                            int32_t retriveType);
    void initAndShowView(const std::shared_ptr<UIView>& view);
    void display();
    void destroy();
    void addTapToCloseButton();
    void placeContentView();
    // What every dialog's nib hook does first: the title and message into
    // their labels, and the box background a pattern of the named image.
    void showTitleAndMessageOnPattern(const char* patternImageName);
    // Lets go of the box outlets of the base (messageView, buttonView,
    // titleLabel, messageText), as a dialog's viewDidUnload does.
    void releaseBoxOutlets();

private:
    // Makes a T, whose constructor is protected.
    template <class T>
    static std::shared_ptr<T> makeModal() {
        struct Made : T {};
        return std::make_shared<Made>();
    }

    std::shared_ptr<VKFullscreenVC> fullscreenController_;
    bool loadingXIB_ = false;
    bool keyboardVisible_ = false;
    bool addRoundedCorderAndShadow_ = false;
    int32_t retriveType_ = 0;
    std::shared_ptr<NSString> messageTitle_;
    std::shared_ptr<NSString> message_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> maskView_;
    std::shared_ptr<UIView> containerAndShadowView_;
    std::weak_ptr<UIView> messageBoxView_;
    std::weak_ptr<UIView> buttonView_;
    std::weak_ptr<UIView> messageView_;
    std::weak_ptr<UILabel> messageText_;
    std::weak_ptr<UILabel> titleLabel_;
};
