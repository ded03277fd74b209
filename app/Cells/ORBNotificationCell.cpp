#include "Cells/ORBNotificationCell.h"

#include <cstring>
#include <map>
#include <unordered_map>

#include "CoreGraphics/CGAffineTransform.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UIView.h"

namespace notification_cell {

// The tallest text a label is fitted to.
constexpr CGFloat kLabelHeightLimit = 10000;
// The header's height below its label, and the part of the background shown
// under the header when closed.
constexpr CGFloat kHeaderBottomPadding = 15;
constexpr CGFloat kClosedBottomPadding = 7;
// The arrow button reaches this far above the header.
constexpr CGFloat kArrowButtonOverhang = 8;
// The gap above the message and above the button, and the background's margin under the content.
constexpr CGFloat kGap = 10;
constexpr CGFloat kOpenBottomPadding = 30;

bool typeIs(const std::shared_ptr<NSString>& type, const NSStringConstant& name) {
    return type && type->text() == name.view();
}

// The height of a text in a font and line-break mode at a width, at most
// kLabelHeightLimit. The list makes its cells again at every appearance and
// every update, nearly always for rows it showed before: each text is laid out
// for its height once, not at each rebuild (the label still lays it out to draw
// it). Keyed by every input of the measure; main thread only, like the cell.
CGFloat measuredTextHeight(const NSString& text, const UIFontRef& font, CGFloat width, NSLineBreakMode mode) {
    if (!font) return 0;
    static auto* heights = new std::unordered_map<std::string, CGFloat>();
    constexpr std::size_t kMaxKept = 2048;
    std::string key = font->fontName();
    const double numbers[] = {static_cast<double>(font->pointSize()), static_cast<double>(width),
                              static_cast<double>(mode)};
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key.append(text.text());
    if (auto found = heights->find(key); found != heights->end()) return found->second;
    const CGFloat height = sizeWithFont(text, font, CGSizeMake(width, kLabelHeightLimit), mode).height;
    if (heights->size() >= kMaxKept) heights->clear();
    heights->emplace(std::move(key), height);
    return height;
}

// The cell's interface file, read once per bundle and name for the process
// (the list makes a cell per row at every rebuild): no look-up of the file by
// name per cell. A file changed on disk while the app runs is not read again.
const std::shared_ptr<UINib>& keptCellNib(const std::shared_ptr<NSBundle>& bundle, const std::string& name) {
    static auto* nibs = new std::map<std::string, std::shared_ptr<UINib>>();
    auto& nib = (*nibs)[bundle->bundlePath() + '\0' + name];
    if (!nib) nib = UINib::nibWithNibName(name, bundle);
    return nib;
}

void setHeight(UIView& view, CGFloat height) {
    CGRect frame = view.frame();
    frame.size.height = height;
    view.setFrame(frame);
}

void setY(UIView& view, CGFloat y) {
    CGRect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

}  // namespace notification_cell

using namespace notification_cell;

void ORBNotificationCell::loadView() {
    auto name = nibName();
    auto bundle = nibBundle() ? nibBundle() : NSBundle::mainBundle();
    if (!name || !bundle) {
        UIViewController::loadView();
        return;
    }
    (void)keptCellNib(bundle, name->text())->instantiateWithOwner(selfController(), nullptr);
    // A file without the view outlet: the platform's load raises as it does for any screen.
    if (!isViewLoaded()) UIViewController::loadView();
}

void ORBNotificationCell::viewDidLoad() {
    UIViewController::viewDidLoad();
    setButtonTitle();
    if (messageView_ && notificationView_) messageView_->insertSubviewAtIndex(notificationView_, 0);
    propagate();
}

void ORBNotificationCell::viewDidUnload() {
    headerView_ = nullptr;
    headerLabel_ = nullptr;
    timeLabel_ = nullptr;
    openCloseButton_ = nullptr;
    messageView_ = nullptr;
    notificationView_ = nullptr;
    mainTextLabel_ = nullptr;
    changeFlightButton_ = nullptr;
    UIViewController::viewDidUnload();
}

void ORBNotificationCell::propagate() {
    auto row = notificationMO_;
    if (timeLabel_)
        timeLabel_->setText(row ? ORBFormatAndStringHelper::formattedTimeSince(row->messageDate()) : nullptr);
    if (headerLabel_) {
        const bool checkin = row && typeIs(row->messageType(), NotificationType_Checkin);
        headerLabel_->setText(checkin ? ORBLocalizedText("E_28_CHECKIN_READY") : (row ? row->messageTitle() : nullptr));
    }
    if (mainTextLabel_) mainTextLabel_->setText(row ? row->messageText() : nullptr);
    if (changeFlightButton_) changeFlightButton_->setHidden(!row || row->mustHideButton());
    adjustViews();
}

void ORBNotificationCell::expandLabel(UILabel& label) {
    auto text = label.text();
    CGFloat height = 0;
    if (text && text->length() > 0)
        height = measuredTextHeight(*text, label.font(), label.frame().size.width, label.lineBreakMode());
    setHeight(label, height);
}

void ORBNotificationCell::adjustViews() {
    if (!headerView_ || !headerLabel_ || !mainTextLabel_ || !notificationView_) return;
    expandLabel(*headerLabel_);
    setHeight(*headerView_, CGRectGetMaxY(headerLabel_->frame()) + kHeaderBottomPadding);
    const CGRect header = headerView_->frame();
    if (openCloseButton_) {
        // Set through the identity: a frame given under the flip would land elsewhere.
        const CGAffineTransform turned = openCloseButton_->transform();
        openCloseButton_->setTransform(CGAffineTransformIdentity);
        openCloseButton_->setFrame(CGRectMake(openCloseButton_->frame().origin.x, -kArrowButtonOverhang,
                                              header.size.width, header.size.height + kArrowButtonOverhang));
        openCloseButton_->setTransform(turned);
    }
    expandLabel(*mainTextLabel_);
    setY(*mainTextLabel_, header.size.height + header.origin.y + kGap);
    const CGFloat textBottom = CGRectGetMaxY(mainTextLabel_->frame());
    CGFloat contentBottom = textBottom;
    auto titleLabel = changeButtonTitleLabel();
    if (changeFlightButton_ && !changeFlightButton_->isHidden()) {
        const CGFloat buttonHeight = changeFlightButton_->frame().size.height;
        setY(*changeFlightButton_, textBottom + kGap);
        if (titleLabel) {
            titleLabel->setHidden(false);
            CGRect frame = titleLabel->frame();
            frame.origin.y = textBottom + kGap;
            frame.size.height = buttonHeight;
            titleLabel->setFrame(frame);
        }
        // The gap above the button is not counted: 20 points remain under it.
        contentBottom = textBottom + buttonHeight;
    } else if (titleLabel) {
        titleLabel->setHidden(true);
    }
    setHeight(*notificationView_, contentBottom + kOpenBottomPadding);
}

float ORBNotificationCell::getCollapsedHeight() const {
    if (!headerView_) return 0;
    const CGRect header = headerView_->frame();
    return static_cast<float>(header.origin.y + header.size.height + kClosedBottomPadding);
}

float ORBNotificationCell::getExpandedHeight() const {
    return notificationView_ ? static_cast<float>(notificationView_->frame().size.height) : 0;
}

void ORBNotificationCell::setAsOpened() {
    if (!openCloseButton_) return;
    openCloseButton_->setTransform(CGAffineTransformIdentity);
    openCloseButton_->setTransform(CGAffineTransformMakeScale(1, -1));
}

void ORBNotificationCell::setAsClosed() {
    if (!openCloseButton_) return;
    openCloseButton_->setTransform(CGAffineTransformIdentity);
    openCloseButton_->setTransform(CGAffineTransformMakeScale(1, 1));
}

bool ORBNotificationCell::isBookingMessage() const {
    return notificationMO_ && notificationMO_->pnr() && !notificationMO_->isCreatedFromLocalNotification();
}

void ORBNotificationCell::setButtonTitle() {
    auto row = notificationMO_;
    auto buttonText = row ? row->messageButton() : nullptr;
    if (buttonText && buttonText->length() > 0) {
        setButtonTitleTo(buttonText, normalBackgroundByMessageType(buttonText),
                         activeBackgroundByMessageType(buttonText));
        return;
    }
    auto type = row ? row->messageType() : nullptr;
    if (isBookingMessage()) {
        setButtonTitleTo(ORBLocalizedText("E_28_SHOW_BOOKING"), "button_show_travel", "button_show_travel_s");
    } else if (typeIs(type, NotificationType_UpdateApplication)) {
        setButtonTitleTo(ORBLocalizedText("E_28_UPDATE"), "button_show_update_i.png", "button_show_update_p.png");
    } else if (typeIs(type, NotificationType_Checkin)) {
        setButtonTitleTo(ORBLocalizedText("E_28_CHECKIN"), "button_show_chekin.png", "button_show_checkin_s.png");
    } else {
        setButtonTitleTo(NSStr(""), "button_show_travel", "button_show_travel_s");
    }
}

void ORBNotificationCell::setButtonTitleTo(const std::shared_ptr<NSString>& title, const std::string& normalBackground,
                                           const std::string& activeBackground) {
    if (auto label = changeButtonTitleLabel()) label->setText(title);
    if (!changeFlightButton_) return;
    changeFlightButton_->setBackgroundImage(ORBImageNamed(normalBackground), UIControlStateNormal);
    changeFlightButton_->setBackgroundImage(ORBImageNamed(activeBackground), UIControlStateHighlighted);
}

std::string ORBNotificationCell::normalBackgroundByMessageType(const std::shared_ptr<NSString>& /*buttonText*/) const {
    if (isBookingMessage()) return "button_show_travel.png";
    auto type = notificationMO_ ? notificationMO_->messageType() : nullptr;
    if (typeIs(type, NotificationType_UpdateApplication)) return "button_show_update_i.png";
    if (typeIs(type, NotificationType_Checkin)) return "button_show_chekin.png";
    return "button_show_travel.png";
}

std::string ORBNotificationCell::activeBackgroundByMessageType(const std::shared_ptr<NSString>& /*buttonText*/) const {
    if (isBookingMessage()) return "button_show_travel_s.png";
    auto type = notificationMO_ ? notificationMO_->messageType() : nullptr;
    if (typeIs(type, NotificationType_UpdateApplication)) return "button_show_update_p.png";
    if (typeIs(type, NotificationType_Checkin)) return "button_show_checkin_s.png";
    return "button_show_travel_s.png";
}

void ORBNotificationCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "headerView") {
        headerView_ = as<UIView>(value);
    } else if (key == "headerLabel") {
        headerLabel_ = as<UILabel>(value);
    } else if (key == "timeLabel") {
        timeLabel_ = as<UILabel>(value);
    } else if (key == "openCloseButton") {
        openCloseButton_ = as<UIButton>(value);
    } else if (key == "messageView") {
        messageView_ = as<UIView>(value);
    } else if (key == "notificationView") {
        notificationView_ = as<UIView>(value);
    } else if (key == "mainTextLabel") {
        mainTextLabel_ = as<UILabel>(value);
    } else if (key == "changeFlightButton") {
        changeFlightButton_ = as<UIButton>(value);
    } else if (key == "changeButtonTitleLabel") {
        changeButtonTitleLabel_ = as<UILabel>(value);
    } else {
        UIViewController::setValueForKey(value, key);
    }
}
