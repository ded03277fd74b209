// One row of the notification list: a small screen loaded from
// "ORBNotificationCell" that shows one stored notification as a header (title
// and age) which opens to show the message and an action button.
//
// The list makes the cell, sets notificationMO before the view loads, places
// the cell's view, asks it for its closed and open heights, opens and closes
// it (the arrow turns; the cell never changes its own height) and wires its
// two buttons to its own handlers.
//
// Layout (adjustViews), vertical only, in this order: the header label fitted
// to its text; the header as high as the label's bottom + 15; the arrow button
// over the header from 8 points above it; the message fitted to its text 10
// points under the header; the button (when shown) 10 points under the
// message; the background as high as the content's bottom + 30. The 10-point
// gap above the button is not counted in the content's bottom, so 20 points
// remain under a shown button and 30 under a message without one.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSForward.h"
#include "UIKit/UIViewController.h"

class NotificationMO;
class UIButton;
class UILabel;
class UIView;

class ORBNotificationCell : public UIViewController {
public:
    std::string className() const override { return "ORBNotificationCell"; }

    // The notification shown; set before the view loads.
    std::shared_ptr<NotificationMO> notificationMO() const { return notificationMO_; }
    void setNotificationMO(const std::shared_ptr<NotificationMO>& notification) { notificationMO_ = notification; }

    // The view from the interface file, read once for the process.
    void loadView() override;
    // The button's title and images, notificationView behind everything else
    // in messageView, then the texts.
    void viewDidLoad() override;
    void viewDidUnload() override;

    // The texts (age, header, message), the button shown or hidden, then adjustViews.
    void propagate();
    void adjustViews();
    // The label's height becomes that of its text in its font and line-break
    // mode at its width (at most 10,000 points); an empty label gets 0.
    static void expandLabel(UILabel& label);

    float getCollapsedHeight() const;
    float getExpandedHeight() const;

    // The arrow: flipped upside down when open, upright when closed.
    void setAsOpened();
    void setAsClosed();

    // The button's title and its normal and highlighted images, by the
    // notification's button text, booking reference and type.
    void setButtonTitle();
    void setButtonTitleTo(const std::shared_ptr<NSString>& title, const std::string& normalBackground,
                          const std::string& activeBackground);
    // The image names for a button text given by the notification; the
    // argument is not read, the cell's own notification decides.
    std::string normalBackgroundByMessageType(const std::shared_ptr<NSString>& buttonText) const;
    std::string activeBackgroundByMessageType(const std::shared_ptr<NSString>& buttonText) const;

    // Kept for the interface file's owner; they do nothing.
    void markAsRead() {}
    void touchedButton(const id& /*sender*/) {}

    std::shared_ptr<UIView> headerView() const { return headerView_; }
    std::shared_ptr<UILabel> headerLabel() const { return headerLabel_; }
    std::shared_ptr<UILabel> timeLabel() const { return timeLabel_; }
    std::shared_ptr<UIButton> openCloseButton() const { return openCloseButton_; }
    std::shared_ptr<UIView> messageView() const { return messageView_; }
    std::shared_ptr<UIView> notificationView() const { return notificationView_; }
    std::shared_ptr<UILabel> mainTextLabel() const { return mainTextLabel_; }
    std::shared_ptr<UIButton> changeFlightButton() const { return changeFlightButton_; }
    // Held weakly: it lives in the view tree.
    std::shared_ptr<UILabel> changeButtonTitleLabel() const { return changeButtonTitleLabel_.lock(); }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    // A server message about a booking: it has a reference and is none of the local kinds.
    bool isBookingMessage() const;

    std::shared_ptr<NotificationMO> notificationMO_;
    std::shared_ptr<UIView> headerView_;
    std::shared_ptr<UILabel> headerLabel_;
    std::shared_ptr<UILabel> timeLabel_;
    std::shared_ptr<UIButton> openCloseButton_;
    std::shared_ptr<UIView> messageView_;
    std::shared_ptr<UIView> notificationView_;
    std::shared_ptr<UILabel> mainTextLabel_;
    std::shared_ptr<UIButton> changeFlightButton_;
    std::weak_ptr<UILabel> changeButtonTitleLabel_;
};
