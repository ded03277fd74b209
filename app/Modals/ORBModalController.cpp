/*
 * Puts a box over the whole screen, bounces it in, keeps it alive while it is shown and takes it
 * down again. loadView builds a root with a container and a mask inside it, and the content, from
 * a nib or from the caller, goes into the mask. display then sizes and animates the container and
 * enters the dialog in a list held by the shared application, which owns it from there on. remove
 * fades the root and ends in destroy, which leaves fullscreen and drops the list entry. While the
 * keyboard is up, the container is centred in the space left above it.
 */
#include "Modals/ORBModalController.h"

#include <cmath>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Helpers/ORBImages.h"
#include "Misc/VKFullscreenVC.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransform3D.h"
#include "QuartzCore/NSValue+CATransform3D.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

namespace {
// The key of the reference list on the shared application.
const char kReferencesKey = 0;
}  // namespace

ORBModalController::~ORBModalController() {
    // The keyboard observers capture a bare this, so none may outlive the dialog.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // A dialog that goes without being closed (its application went first)
    // lets its fullscreen controller go too: that controller holds itself
    // until it zooms back, and would otherwise keep the dialog's views and the
    // window they lie over alive for ever. The views are left as they are (the
    // application may be going as the process ends); they go with the window.
    if (fullscreenController_) fullscreenController_->releaseSelfReference();
}

bool ORBModalController::initAndShowNibName(const std::shared_ptr<NSString>& nibName, const id& owner,
                                            const std::shared_ptr<NSString>& messageTitle,
                                            const std::shared_ptr<NSString>& message, int32_t retriveType) {
    // A missing interface file raises the nib loader's exception (the dialogs'
    // files are our own resources, so this is a fault of the build); the
    // dialog is torn down before it propagates, so nothing is left over the
    // window. Without a name there is nothing to show.
    if (!nibName) {
        NSLog("[UI] no dialog: no nib name");
        return false;
    }
    auto bundle = NSBundle::mainBundle();
    // The base class gets no nib name because the nib is loaded below with an owner chosen here.
    // Asking for the view first makes loadView run, so the container and mask exist before any
    // content arrives.
    UIViewController::initWithNibName(nullptr, nullptr);
    id nibOwner = owner ? owner : self();
    (void)view();

    std::shared_ptr<NSArray> objects;
    // Set only around the load and cleared on both ways out; left set, it would make setView
    // ignore every later call.
    loadingXIB_ = true;
    try {
        objects = loadNibNamed(*bundle, nibName->text(), nibOwner);
    } catch (...) {
        loadingXIB_ = false;
        destroy();
        throw;
    }
    loadingXIB_ = false;

    // Only the nib's first top-level object becomes the content. A nib without objects gives a
    // dialog with no content, which display sizes as zero.
    setContentView(objects && objects->count() > 0 ? as<UIView>(objects->objectAtIndex(0)) : nullptr);
    messageTitle_ = messageTitle;
    message_ = message;
    retriveType_ = retriveType;
    // Runs after the title and message are stored, since the hook reads them, and before display,
    // which measures the content afresh. A separate owner gets this call instead of the dialog,
    // and its answer is not used.
    if (auto nibHook = std::dynamic_pointer_cast<ORBModalControllerNibOwner>(nibOwner))
        nibHook->viewDidLoadFromModalViewControllerForNibName(nibName);
    display();
    return true;
}

// The same path for a ready-made view: no nib is loaded, so no hook is called and no title or
// message is set.
void ORBModalController::initAndShowView(const std::shared_ptr<UIView>& view) {
    UIViewController::initWithNibName(nullptr, nullptr);
    (void)this->view();
    setContentView(view);
    display();
}

// A nib owned by this dialog may connect a view outlet. Ignoring it during the load keeps the root
// that loadView built, with its container and mask.
void ORBModalController::setView(const std::shared_ptr<UIView>& view) {
    if (loadingXIB_) return;
    UIViewController::setView(view);
}

void ORBModalController::loadView() {
    // Provisional sizes: the container sits centred, as 250 + 500 + 250 = 1000, until
    // placeContentView gives it the content's size.
    auto root = UIView::make(CGRectMake(0, 0, 1000, 1000));
    setView(root);
    containerAndShadowView_ = UIView::make(CGRectMake(250, 250, 500, 500));
    maskView_ = UIView::make(containerAndShadowView_->bounds());
    root->addSubview(containerAndShadowView_);
    containerAndShadowView_->addSubview(maskView_);

    fullscreenController_ = VKFullscreenVC::fullscreenControllerOnView(root, 1);
    fullscreenController_->goFullscreen(false);

    // With autoresizing off, the sizes of the container and the content change only where this
    // class sets them.
    containerAndShadowView_->setAutoresizingMask(UIViewAutoresizingNone);
    maskView_->setAutoresizesSubviews(false);
    // Two views are needed because a layer that clips its contents also cuts off its own shadow:
    // the container casts the shadow and the mask inside it clips the content. Both use radius 8
    // so that their corners coincide.
    if (addRoundedCorderAndShadow_) {
        const auto& container = containerAndShadowView_->layer();
        container->setCornerRadius(8);
        container->setBorderWidth(0);
        container->setBorderColor(UIColor::clearColor()->CGColor());
        container->setShadowRadius(8);
        container->setShadowColor(UIColor::colorWithWhite(0, 0.5)->CGColor());
        container->setShadowOpacity(1.0f);
        const auto& mask = maskView_->layer();
        mask->setCornerRadius(8);
        mask->setBorderWidth(0);
        mask->setBorderColor(UIColor::blackColor()->CGColor());
        maskView_->setClipsToBounds(true);
    } else {
        maskView_->setBackgroundColor(UIColor::clearColor());
        containerAndShadowView_->setBackgroundColor(UIColor::clearColor());
    }
    // Stays invisible until display animates the alpha to 1.
    containerAndShadowView_->setAlpha(0);
}

// The old content leaves the mask before the new one enters. Setting the same view again does
// nothing, and null just empties the box.
void ORBModalController::setContentView(const std::shared_ptr<UIView>& view) {
    if (view == contentView_) return;
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = view;
    placeContentView();
}

void ORBModalController::placeContentView() {
    if (!contentView_ || !maskView_) return;
    if (contentView_->superview() != maskView_) maskView_->addSubview(contentView_);
    const CGRect root = view()->bounds();
    const CGRect content = contentView_->bounds();
    // Centres the container in the root: content of 280 x 200 in a root of 320 x 480 lands at (20,
    // 140). CGRectIntegral widens to whole points, so a width of 281 starting at 19.5 becomes 282
    // starting at 19.
    containerAndShadowView_->setFrame(CGRectIntegral(CGRectMake((root.size.width - content.size.width) * 0.5,
                                                                (root.size.height - content.size.height) * 0.5,
                                                                content.size.width, content.size.height)));
    maskView_->setFrame(content);
}

void ORBModalController::display() {
    auto root = view();
    auto container = containerAndShadowView_;
    container->layer()->setTransform(CATransform3DMakeScale(1, 1, 1));
    UIView::animateWithDuration(
        0.5, 0, 0,
        [root, container] {
            auto backdrop = UIImageView::initWithImage(ORBImageNamed("bg_gradient.png"));
            backdrop->setFrame(root->frame());
            backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            root->insertSubviewAtIndex(backdrop, 0);
            container->setAlpha(1.0);
        },
        [](bool) {});

    // The bounce. Its key path is the transform, the key it goes under, so
    // that the layer's transform is what it animates.
    auto bounce = CAKeyframeAnimation::animationWithKeyPath("transform");
    bounce->setDuration(0.5);
    // Four scales make three legs, hence three timing functions below; with no key times given,
    // each leg takes a third of the 0.5 seconds. The last scale equals the transform set at the
    // top, so nothing jumps when the bounce ends.
    bounce->setValues(NSArray::arrayWithObjects({valueWithCATransform3D(CATransform3DMakeScale(0.5, 0.5, 1)),
                                                 valueWithCATransform3D(CATransform3DMakeScale(1.25, 1.25, 1)),
                                                 valueWithCATransform3D(CATransform3DMakeScale(0.9, 0.9, 1)),
                                                 valueWithCATransform3D(CATransform3DMakeScale(1, 1, 1))}));
    bounce->setTimingFunctions(
        NSArray::arrayWithObjects({CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn),
                                   CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut),
                                   CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut)}));
    bounce->setRemovedOnCompletion(false);
    container->layer()->addAnimation(bounce, "transform");

    // Read again here because the nib hook may have resized the content since it was placed.
    const CGRect content = contentView_ ? contentView_->bounds() : CGRectZero;
    setBoundsOfContainer(CGRectMake(0, 0, content.size.width, content.size.height));
    addTapToCloseButton();
    saveReference();
}

// Resizes about a fixed centre, so a size change by an odd number would put the edges on half
// points. From a width of 280 centred at 160, a width of 281 would start at 19.5; it is raised to
// 282 and starts at 19. The mask and content take the adjusted size too, so the content may end up
// a point larger than asked in either direction.
void ORBModalController::setBoundsOfContainer(CGRect rect) {
    const CGSize current = containerAndShadowView_->bounds().size;
    auto parity = [](CGFloat value) { return static_cast<long long>(std::trunc(value)) % 2; };
    if (parity(current.width) != parity(rect.size.width)) rect.size.width += 1;
    if (parity(current.height) != parity(rect.size.height)) rect.size.height += 1;
    containerAndShadowView_->setBounds(rect);
    maskView_->setFrame(rect);
    if (contentView_) contentView_->setFrame(rect);
}

void ORBModalController::addTapToCloseButton() {
    auto root = view();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(root->frame());
    button->addTarget(self(), "closeMessageModal:", UIControlEventTouchUpInside,
                      [](const id& target, const id& sender, const id&) {
                          if (auto modal = as<ORBModalController>(target)) modal->closeMessageModal(sender);
                      });
    // Below the container but above the backdrop, so a tap beside the box closes it while a tap on
    // the box does not reach this button.
    root->insertSubviewBelow(button, containerAndShadowView_.get());
}

// Closes without telling a delegate. A subclass whose delegate must hear of the tap overrides
// this, as ORBMessageWithConfirmModal does.
void ORBModalController::closeMessageModal(const id&) { remove(); }

// The completion block holds a strong reference, so the dialog lives through the fade. It stays in
// the list of displayed modals until destroy runs at the end.
void ORBModalController::remove() {
    auto root = view();
    auto self = std::static_pointer_cast<ORBModalController>(selfController());
    UIView::animateWithDuration(
        0.5, [root] { root->setAlpha(0); }, [self](bool) { self->destroy(); });
}

// Clearing the fullscreen controller makes a second call, and the destructor, skip it.
// releaseReference stays last because the list may hold the last strong reference, after which no
// member may be touched.
void ORBModalController::destroy() {
    if (fullscreenController_) fullscreenController_->goBack(false);
    fullscreenController_ = nullptr;
    releaseReference();
}

// The list is created on first use and hangs on the application object under the address of
// kReferencesKey; the value stored there plays no part. Without an application there is no list,
// and whoever shows the dialog must keep it alive.
std::shared_ptr<NSMutableArray> ORBModalController::references() {
    auto application = UIApplication::sharedApplication();
    if (!application) return nullptr;
    auto list = as<NSMutableArray>(application->associatedObject(&kReferencesKey));
    if (!list) {
        list = NSMutableArray::array();
        application->setAssociatedObject(&kReferencesKey, list);
    }
    return list;
}

void ORBModalController::saveReference() {
    auto list = references();
    // A dialog displayed twice is entered once, so a single removal is enough to let it go.
    if (list && !list->containsObject(self())) list->addObject(self());
}

void ORBModalController::releaseReference() {
    if (auto list = references()) list->removeObjectIdenticalTo(self());
}

// Both blocks use this without owning it, which is why viewWillDisappear takes the observers off
// again.
void ORBModalController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        self(), [this](const std::shared_ptr<NSNotification>& n) { keyboardWillHide(n); },
        UIKeyboardWillHideNotification, nullptr);
    center->addObserver(
        self(), [this](const std::shared_ptr<NSNotification>& n) { keyboardWillShow(n); },
        UIKeyboardWillShowNotification, nullptr);
}

void ORBModalController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(this, UIKeyboardWillHideNotification, nullptr);
    center->removeObserver(this, UIKeyboardWillShowNotification, nullptr);
}

void ORBModalController::didReceiveMemoryWarning() { UIViewController::didReceiveMemoryWarning(); }

void ORBModalController::keyboardWillShow(const std::shared_ptr<NSNotification>& notification) {
    // The notification can come again while the keyboard is up; only the first one moves the box.
    if (keyboardVisible_) return;
    keyboardVisible_ = true;
    auto root = view();
    auto info = notification ? notification->userInfo() : nullptr;
    auto value = info ? as<NSValue>(info->objectForKey(UIKeyboardFrameEndUserInfoKey)) : nullptr;
    const CGRect end = value ? CGRectValue(*value) : CGRectNull;
    // The keyboard's frame is converted from the window to the root's coordinates, and only the
    // part overlapping the root counts. No overlap gives height 0 and leaves the box in the
    // middle. With a root 480 high and 216 covered, the centre goes to (480 - 216) / 2 = 132.
    const CGRect keyboard = root->convertRectFromView(end, root->window().get());
    const CGRect covered = CGRectIntersection(keyboard, root->frame());
    const CGFloat height = CGRectIsNull(covered) ? 0 : covered.size.height;
    const CGFloat y = std::trunc((root->bounds().size.height - height) * 0.5);
    auto container = containerAndShadowView_;
    UIView::animateWithDuration(0.3, [container, y] { container->setCenter(CGPointMake(container->center().x, y)); });
}

// Moves the box back to the middle, 240 for a root 480 high, but only after a show was handled.
void ORBModalController::keyboardWillHide(const std::shared_ptr<NSNotification>&) {
    if (!keyboardVisible_) return;
    keyboardVisible_ = false;
    auto root = view();
    const CGFloat y = std::trunc(root->bounds().size.height * 0.5);
    auto container = containerAndShadowView_;
    UIView::animateWithDuration(0.3, [container, y] { container->setCenter(CGPointMake(container->center().x, y)); });
}

void ORBModalController::adjustViewToText() {
    auto box = messageBoxView();
    if (!box) return;
    auto label = messageText();
    const CGRect boxFrame = box->frame();
    const CGFloat oldHeight = boxFrame.size.height;
    const CGRect labelFrame = label ? label->frame() : CGRectZero;
    // The part of the box that is not text, kept constant while the text part changes. For a box
    // of 200 with a label of 60 it is 140, so text 120 high gives a box of 260.
    const CGFloat chrome = oldHeight - labelFrame.size.height;
    CGFloat textHeight = 0;
    if (label && label->text()) {
        auto font = label->font() ? label->font() : UIFont::systemFontOfSize(17);
        // The width is fixed and the height of 9999 is in effect no limit, so the text wraps and
        // its full height comes back.
        textHeight =
            sizeWithFont(*label->text(), font, CGSizeMake(labelFrame.size.width, 9999), NSLineBreakByWordWrapping)
                .height;
    }
    // Short or absent text still gets 55 points: with 140 around it, the box is never lower than
    // 195.
    const CGFloat newHeight = chrome + std::max<CGFloat>(textHeight, 55);
    // The new y comes from the old height only: it keeps the centre of a box
    // placed at the top of its superview.
    box->setFrame(CGRectMake(boxFrame.origin.x, std::round(oldHeight * 0.5 - newHeight * 0.5), boxFrame.size.width,
                             std::round(newHeight)));
}

void ORBModalController::showTitleAndMessageOnPattern(const char* patternImageName) {
    if (auto label = titleLabel()) label->setText(messageTitle());
    if (auto label = messageText()) label->setText(message());
    if (auto view = messageView()) {
        // If the image cannot be had, the background from the nib stays.
        if (auto pattern = ORBImageNamed(patternImageName))
            view->setBackgroundColor(UIColor::colorWithPatternImage(pattern));
    }
}

// For a subclass's viewDidUnload, which resets its own outlets as well and then calls the base
// class.
void ORBModalController::releaseBoxOutlets() {
    messageView_.reset();
    buttonView_.reset();
    titleLabel_.reset();
    messageText_.reset();
}

// Subclasses try their own keys first and pass the rest here; what is unknown here too goes to
// UIViewController. A new nib outlet therefore needs a branch at one of these levels.
void ORBModalController::setValueForKey(const id& value, const std::string& key) {
    if (key == "messageBoxView")
        messageBoxView_ = as<UIView>(value);
    else if (key == "buttonView")
        buttonView_ = as<UIView>(value);
    else if (key == "messageView")
        messageView_ = as<UIView>(value);
    else if (key == "messageText")
        messageText_ = as<UILabel>(value);
    else if (key == "titleLabel")
        titleLabel_ = as<UILabel>(value);
    else
        UIViewController::setValueForKey(value, key);
}
