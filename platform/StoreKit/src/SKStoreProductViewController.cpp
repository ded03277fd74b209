/*
 * Builds a product sheet from the app's own bundle data and answers a product load with an error.
 * loadProductWithParameters stores the item identifier and loadView creates the views; both finish
 * with showItemIdentifier, so they may run in either order. A tap on Done travels from the bar
 * button through a weak reference to done(), which hands over to the delegate or, without one, has
 * the presenter dismiss the sheet.
 */
#include "StoreKit/SKStoreProductViewController.h"

#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "StoreKit/SKError.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

namespace {

std::shared_ptr<NSString> infoText(const NSBundle& bundle, std::string_view key) {
    return as<NSString>(bundle.objectForInfoDictionaryKey(key));
}

// The first icon file the bundle names: CFBundleIcons' primary icon, CFBundleIconFiles or
// CFBundleIconFile.
std::shared_ptr<UIImage> bundleIcon(const NSBundle& bundle) {
    // The list inside CFBundleIcons wins; the top-level list is read only when that one is absent,
    // so an empty inner list still hides it. Names that aren't strings or don't load are skipped:
    // if the first of two names gives no image, the second is tried. CFBundleIconFile comes last,
    // when no list gave an image.
    std::shared_ptr<NSArray> files;
    if (auto icons = as<NSDictionary>(bundle.objectForInfoDictionaryKey("CFBundleIcons")))
        if (auto primary = as<NSDictionary>(icons->objectForKey("CFBundlePrimaryIcon")))
            files = as<NSArray>(primary->objectForKey("CFBundleIconFiles"));
    if (!files) files = as<NSArray>(bundle.objectForInfoDictionaryKey("CFBundleIconFiles"));
    if (files)
        for (std::size_t i = 0; i < files->count(); ++i)
            if (auto name = as<NSString>(files->objectAtIndex(i)))
                if (auto image = UIImage::imageNamed(name->text())) return image;
    if (auto file = infoText(bundle, "CFBundleIconFile")) return UIImage::imageNamed(file->text());
    return nullptr;
}

std::shared_ptr<UILabel> label(CGRect frame, const std::shared_ptr<UIFont>& font, const std::shared_ptr<UIColor>& color,
                               const std::shared_ptr<NSString>& text) {
    auto label = UIView::make<UILabel>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setText(text);
    return label;
}

}  // namespace

void SKStoreProductViewController::loadProductWithParameters(const std::shared_ptr<NSDictionary>& parameters,
                                                             LoadCompletion completion) {
    // Cleared first, so that a load without an identifier doesn't leave the previous item on the
    // sheet.
    itemIdentifier_ = nullptr;
    if (parameters)
        if (auto identifier = parameters->objectForKey(SKStoreProductParameterITunesItemIdentifier.view()))
            itemIdentifier_ = isKind<NSString>(identifier) ? as<NSString>(identifier) : identifier->description();
    showItemIdentifier();
    if (!completion) return;
    auto error = NSError::errorWithDescription(std::string(SKErrorDomain), SKErrorStoreProductNotAvailable,
                                               "No store is available to load the product from.");
    // Queued even though the answer is already known, so the completion doesn't run inside this
    // call. The block owns the completion and the error and doesn't capture the controller, so it
    // works after the sheet is gone.
    dispatch_async(dispatch_get_main_queue(),
                   [completion = std::move(completion), error] { completion(false, error); });
}

void SKStoreProductViewController::loadView() {
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    const CGFloat width = frame.size.width;
    auto view = UIView::make(frame);
    view->setBackgroundColor(UIColor::whiteColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto bar = UIView::make<UINavigationBar>(CGRectMake(0, 0, width, 44));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto item = UINavigationItem::initWithTitle("Store");
    // The controller holds its view, and through it the bar and this button's action. A strong
    // capture here would close that circle and keep the controller alive; with the weak one, a tap
    // after its end does nothing.
    std::weak_ptr<SKStoreProductViewController> weak = std::static_pointer_cast<SKStoreProductViewController>(self());
    item->setRightBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemDone, self(), "done",
                                                                             [weak](const id&, const id&, const id&) {
                                                                                 if (auto sheet = weak.lock())
                                                                                     sheet->done();
                                                                             }));
    bar->pushNavigationItem(item, false);
    view->addSubview(bar);

    // The app as its bundle describes it.
    auto bundle = NSBundle::mainBundle();
    auto iconView = UIView::make<UIImageView>(CGRectMake(20, 64, 57, 57));
    iconView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    iconView->setImage(bundleIcon(*bundle));
    iconView->layer()->setCornerRadius(10);
    iconView->layer()->setMasksToBounds(true);
    view->addSubview(iconView);
    auto name = infoText(*bundle, "CFBundleDisplayName");
    // An empty display name counts as missing, so the label falls back to CFBundleName.
    if (!name || name->length() == 0) name = infoText(*bundle, "CFBundleName");
    // The text column starts 15 points right of the icon (20 + 57 + 15 = 92) and keeps a 20-point
    // right margin: on a width of 320 the label is 208 wide and ends at 300.
    view->addSubview(
        label(CGRectMake(92, 64, width - 112, 22), UIFont::boldSystemFontOfSize(17), UIColor::blackColor(), name));
    auto version = infoText(*bundle, "CFBundleShortVersionString");
    view->addSubview(label(CGRectMake(92, 88, width - 112, 18), UIFont::systemFontOfSize(14), UIColor::darkGrayColor(),
                           version ? NSStr("Version " + version->text()) : nullptr));
    // Kept in a member and created without text, because the identifier can change after the view
    // is built; the showItemIdentifier call at the end fills it in.
    itemLabel_ =
        label(CGRectMake(92, 106, width - 112, 18), UIFont::systemFontOfSize(14), UIColor::darkGrayColor(), nullptr);
    view->addSubview(itemLabel_);
    auto note = label(CGRectMake(20, 141, width - 40, 40), UIFont::systemFontOfSize(14), UIColor::grayColor(),
                      NSStr("No store is available on this device."));
    note->setNumberOfLines(2);
    view->addSubview(note);
    setView(view);
    showItemIdentifier();
}

// Does nothing until loadView has made the label. Identifier "123" shows as "Item 123", and a nil
// identifier clears the text left by an earlier load.
void SKStoreProductViewController::showItemIdentifier() {
    if (itemLabel_) itemLabel_->setText(itemIdentifier_ ? NSStr("Item " + itemIdentifier_->text()) : nullptr);
}

void SKStoreProductViewController::done() {
    // The locked pointer keeps the delegate alive during the call. Returning afterwards leaves the
    // dismissal to the delegate, so the sheet isn't dismissed a second time here.
    if (auto delegate = delegate_.lock()) {
        delegate->productViewControllerDidFinish(*this);
        return;
    }
    if (auto presenter = presentingViewController()) presenter->dismissViewControllerAnimated(true, nullptr);
}
