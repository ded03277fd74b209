/*
 * Shows a front page whose banner picture comes from the stored configuration and is kept as one
 * PNG in the caches folder. On load the page displays the cached picture or a bundled placeholder,
 * and downloads when no cached file exists; each configuration update then starts another
 * download. A finished download fades in, and its bytes go to the cache file and the remote logger
 * on a background queue. Taps and button presses are passed to a weakly held delegate. A second,
 * independent part runs a toolbar above the keyboard, where one "should hide" flag, shared by the
 * editing callbacks and the keyboard notifications, decides whether a hiding keyboard takes the
 * toolbar with it.
 */
#include "Controllers/ORBFrontPageBannerController.h"

#include <algorithm>
#include <cstdint>

#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Misc/CustomPageControl.h"
#include "Misc/ORBKeyboardToolbar.h"
#include "NKNetworking/UIImageView+NKNetworking.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransition.h"
#include "RemoteLogger/LoggerClient.h"
#include "UIExtentions/UIViewController+Screenshot.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIViewAnimationOptions.h"

namespace {

constexpr NSTimeInterval kBannerTimeout = 30.0;
constexpr CFTimeInterval kBannerFadeDuration = 1.0;
// The y at which a new toolbar is placed, whatever the height of the page; slideOntoKeyboard moves
// it from there.
constexpr CGFloat kToolbarParkedY = 480.0;
constexpr const char* kPlaceholderName = "banner_placeholder.png";

// Makes the image's PNG, writes it to the cache file when asked (a failed
// write is ignored), and hands the same bytes to the remote debug logger.
void storeAndLogBanner(const std::shared_ptr<UIImage>& image, CGRect bounds, bool writeCache) {
    // The size is read here, on the caller's thread, because the block below runs in the
    // background, where views must not be touched. The casts drop fractions: a width of 320.5 is
    // logged as 320.
    const auto width = static_cast<int32_t>(bounds.size.width);
    const auto height = static_cast<int32_t>(bounds.size.height);
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT), [image, width, height, writeCache] {
        auto png = UIImagePNGRepresentation(image);
        // An image that cannot be turned into PNG is neither written nor logged, so an existing
        // cache file stays.
        if (!png) return;
        // The write is atomic: currentBanner may read the same path on another thread and must not
        // meet a half-written file.
        if (writeCache) (void)png->writeToFile(ORBFrontPageBannerController::imagePath(), true);
        LogImageData("graphics", 0, width, height, png);
    });
}

}  // namespace

// Creation and the page.

std::shared_ptr<ORBFrontPageBannerController> ORBFrontPageBannerController::selfPage() {
    return std::static_pointer_cast<ORBFrontPageBannerController>(shared_from_this());
}

// The button flag is taken from the configuration before the base class sets up, so it has its
// value before viewDidLoad reads it. A later configuration update reloads the banner but does not
// read this flag again.
void ORBFrontPageBannerController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                   const std::shared_ptr<NSBundle>& bundle) {
    reservationButtonEnabled_ = reservationButtonFromConfigurationStatus();
    UIViewController::initWithNibName(nibName, bundle);
}

// Passes no callback, so it judges just what the manager returns at this moment. No configuration,
// no value, or any text other than exactly "true" (for example "TRUE" or "1") gives false.
bool ORBFrontPageBannerController::reservationButtonFromConfigurationStatus() {
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    if (!configuration) return false;
    auto enabled = configuration->startreservationfrontpagebuttonenabled();
    return enabled && enabled->text() == "true";
}

// Registers for configuration updates before it looks at the configuration, so an update posted
// later still reaches updateBanner when there is no configuration yet.
void ORBFrontPageBannerController::viewDidLoad() {
    UIViewController::viewDidLoad();
    std::weak_ptr<ORBFrontPageBannerController> weakSelf = selfPage();
    // The centre holds the observer weakly: the observation ends with the page.
    NSNotificationCenter::defaultCenter()->addObserver(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weakSelf.lock()) self->updateBanner(notification);
        },
        ORBConfigurationUpdatedNotification, nullptr);

    // The recogniser covers the whole view, not just the picture. Its action gets the page back as
    // a plain object and casts it, so a target of another type is ignored.
    tap_ = std::make_shared<UITapGestureRecognizer>(shared_from_this(),
                                                    "handleTap:", [](const id& target, const id& sender, const id&) {
                                                        if (auto self = as<ORBFrontPageBannerController>(target))
                                                            self->handleTap(sender);
                                                    });
    view()->addGestureRecognizer(tap_);

    if (bannerImageView_) bannerImageView_->setImage(currentBanner());
    // With a cached file the page starts no request here; that picture stays until the next
    // configuration update. This is why the 404 branch in loadBannerWithURL deletes the file and
    // must not write the placeholder in its place.
    if (!NSFileManager::defaultManager()->fileExistsAtPath(imagePath())) {
        if (auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr))
            if (auto banner = configuration->banner1()) loadBannerWithURL(banner);
    }

    if (myTripsButton_) myTripsButton_->setTitle(ORBLocalizedText("C_8_MY_RESERVATIONS"), UIControlStateNormal);
    if (addTrippButton_) addTrippButton_->setTitle(ORBLocalizedText("C_8_ADD_RESERVATION"), UIControlStateNormal);
    if (auto reservation = reservationButton()) {
        if (reservationButtonEnabled_)
            reservation->setTitle(ORBLocalizedText("C_8_ORDER_RESERVATION"), UIControlStateNormal);
        else
            reservation->setHidden(true);
    }
}

// Once bannerImageView_ is cleared, a download still running ends without effect on the screen:
// showLoadedBanner returns at its first check.
void ORBFrontPageBannerController::viewDidUnload() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    buttonView_ = nullptr;
    bannerImageView_ = nullptr;
    UIViewController::viewDidUnload();
}

// The delegate is locked for the length of the call; if it is already gone, the tap does nothing.
void ORBFrontPageBannerController::handleTap(const id& /*sender*/) {
    if (auto delegate = delegate_.lock()) delegate->userDidSelect(*this);
}

// The sender goes along so that the delegate can tell which button was pressed.
void ORBFrontPageBannerController::handleButton(const id& sender) {
    if (auto delegate = delegate_.lock()) delegate->userDidPressInBannerController(sender, *this);
}

// The banner.

std::string ORBFrontPageBannerController::imagePath() {
    auto folders = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    auto first = folders && folders->count() > 0 ? as<NSString>(folders->objectAtIndex(0)) : nullptr;
    return (first ? first->text() : std::string()) + "/banner.png";
}

// Reads the file anew on each call; when it is missing or no readable image, the bundled
// placeholder is returned.
std::shared_ptr<UIImage> ORBFrontPageBannerController::currentBanner() {
    if (auto cached = UIImage::imageWithContentsOfFile(imagePath())) return cached;
    return UIImage::imageNamed(kPlaceholderName);
}

// Does not compare the address with the one loaded before, so an unchanged banner is requested
// again. A missing address is passed on as null and rejected by loadBannerWithURL.
void ORBFrontPageBannerController::updateBanner(const std::shared_ptr<NSNotification>& /*notification*/) {
    if (auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr))
        loadBannerWithURL(configuration->banner1());
}

void ORBFrontPageBannerController::loadBannerWithURL(const std::shared_ptr<NSString>& address) {
    if (!address || address->length() == 0 || !bannerImageView_) return;
    auto url = NSURL::URLWithString(address);
    if (!url) return;
    auto request = NSURLRequest::requestWithURL(url, NSURLRequestUseProtocolCachePolicy, kBannerTimeout);
    std::weak_ptr<ORBFrontPageBannerController> weakSelf = selfPage();
    // The current banner serves as the picture during the load, so a refresh does not blank the
    // view. Both callbacks hold the page weakly, so a slow request does not keep it alive.
    setImageWithURLRequest(
        *bannerImageView_, request, currentBanner(),
        [weakSelf](const auto&, const auto&, const std::shared_ptr<UIImage>& image) {
            auto self = weakSelf.lock();
            // An answer that is no image leaves the shown banner and the cache as they were.
            if (!self || !image) return;
            // showLoadedBanner takes the picture from the view, not from this callback's argument,
            // so the view must already hold the new image here; otherwise the old one would be
            // written to the cache.
            self->showLoadedBanner(true);
        },
        [weakSelf](const auto&, const std::shared_ptr<NSHTTPURLResponse>& response, const auto&) {
            auto self = weakSelf.lock();
            // Only a 404 says the banner is gone. A timeout, a lost connection or another status
            // such as 500 leaves the cached file and the shown picture alone.
            if (!self || !response || response->statusCode() != 404) return;
            // The block captures nothing, so the file is deleted even if the page goes away first.
            dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW),
                           [] { (void)NSFileManager::defaultManager()->removeItemAtPath(imagePath(), nullptr); });
            if (self->bannerImageView_) self->bannerImageView_->setImage(UIImage::imageNamed(kPlaceholderName));
            // False keeps the placeholder out of the cache file; it is still faded in and logged.
            self->showLoadedBanner(false);
        });
}

// Fades to the picture the view now holds and passes it on for logging, and for caching when
// writeCache is true. Callers set the image first.
void ORBFrontPageBannerController::showLoadedBanner(bool writeCache) {
    if (!bannerImageView_) return;
    auto transition = CATransition::animation();
    transition->setDuration(kBannerFadeDuration);
    bannerImageView_->layer()->addAnimation(transition, "transition");
    if (auto image = bannerImageView_->image()) storeAndLogBanner(image, bannerImageView_->bounds(), writeCache);
}

// The keyboard toolbar.

void ORBFrontPageBannerController::activateKeyboardToolbarAndRegisterListening() {
    // The toolbar is built only when activate reports true, so a call that it turns down adds
    // nothing.
    if (keyboard_.activate(selfPage())) (void)createAndAddToViewKeyboardToolbar();
}

void ORBFrontPageBannerController::deactivateKeyboardToolbarAndRegisterListening() { (void)keyboard_.deactivate(this); }

// Returns the existing toolbar if there is one, which lets both the activation and
// keyboardWillShow call it without adding a second. The list of fields in use also decides whether
// the Previous/Next control is made: an empty list gives none.
std::shared_ptr<UIToolbar> ORBFrontPageBannerController::createAndAddToViewKeyboardToolbar() {
    if (auto toolbar = keyboard_.toolbar()) return toolbar;
    const auto& fields = keyboard_.inputFields([this] { return createInputFieldsArray(); });
    auto self = selfPage();
    ORBKeyboardToolbar::adoptFields(fields, self, self);

    auto page = view();
    auto parts = ORBKeyboardToolbar::make(
        page->frame().size.width, !fields.empty(), shared_from_this(),
        [](const id& target, const id& sender, const id&) {
            auto page = as<ORBFrontPageBannerController>(target);
            auto segments = as<UISegmentedControl>(sender);
            if (page && segments) page->nextPrevious(*segments);
        },
        [](const id& target, const id& sender, const id&) {
            if (auto page = as<ORBFrontPageBannerController>(target)) page->dismissKeyboard(sender);
        });
    // Copied out before parts is moved into keyboard_, since the toolbar is still needed below.
    auto toolbar = parts.toolbar;
    auto frame = toolbar->frame();
    frame.origin = CGPointMake(page->frame().origin.x, kToolbarParkedY);
    toolbar->setFrame(frame);
    keyboard_.setParts(std::move(parts));
    page->addSubview(toolbar);
    return toolbar;
}

// The index is raised to 0 when no field is being edited. With three fields and none edited, Next
// therefore goes to index 1 and Previous wraps to index 2.
void ORBFrontPageBannerController::nextPrevious(UISegmentedControl& control) {
    const auto& fields = keyboard_.inputFields();
    if (fields.empty()) return;
    // A page without a field being edited walks from its first field.
    const int32_t index = std::max(ORBKeyboardToolbar::indexOfFirstResponder(fields), 0);
    // Set before the focus moves: becomeFirstResponder leads to the should-begin callbacks, which
    // set the flag to false again, and setting it afterwards would undo that.
    keyboard_.setShouldHide(true);
    const int32_t target =
        ORBKeyboardToolbar::targetIndex(index, static_cast<int32_t>(fields.size()), control.selectedSegmentIndex());
    // A copy of the pointer, so the field outlives the two calls below even if they change the
    // list.
    const auto field = fields[static_cast<std::size_t>(target)];
    scrollToElement(field);
    field->becomeFirstResponder();
}

std::shared_ptr<UIView> ORBFrontPageBannerController::findFirstResponder() {
    return ORBKeyboardToolbar::findFirstResponder(keyboard_.inputFields(), view());
}

// The target is the view's y in its own superview less 8: a field at 120 asks for 112, one at 0
// asks for -8, with no clamping here. Null is accepted because findFirstResponder may find
// nothing.
void ORBFrontPageBannerController::scrollToElement(const std::shared_ptr<UIView>& view) {
    if (!view || !respondsToScrollToYPosition()) return;
    scrollToYPosition(NSNumber::numberWithFloat(static_cast<float>(view->frame().origin.y - 8)));
}

// The forced form ends editing without regard to the fields' should-end answers. The toolbar is
// not touched here; keyboardWillHide moves it.
void ORBFrontPageBannerController::dismissKeyboard(const id& /*sender*/) { (void)view()->endEditing(true); }

// Builds the toolbar if needed and scrolls to the edited field before the slide starts. The flag
// turns true only when the slide has finished, so a hide notice arriving earlier, while focus
// passes between fields, leaves the toolbar in place.
void ORBFrontPageBannerController::keyboardWillShow(const std::shared_ptr<NSNotification>& notification) {
    const auto info = notification->userInfo();
    const CGSize keyboard = ORBKeyboardToolbar::sizeOfRect(info, UIKeyboardFrameBeginUserInfoKey);
    const CGPoint centre = ORBKeyboardToolbar::point(info, UIKeyboardCenterEndUserInfoKey);
    auto toolbar = createAndAddToViewKeyboardToolbar();
    scrollToElement(findFirstResponder());

    std::weak_ptr<ORBFrontPageBannerController> weakSelf = selfPage();
    ORBKeyboardToolbar::slideOntoKeyboard(toolbar, view(), scrollView_, keyboard, centre, [weakSelf](bool) {
        if (auto self = weakSelf.lock()) self->keyboard_.setShouldHide(true);
    });
}

void ORBFrontPageBannerController::keyboardWillHide(const std::shared_ptr<NSNotification>& notification) {
    auto toolbar = keyboard_.toolbar();
    // A false flag means a field has just begun editing, so this hide is taken as part of a change
    // of field and the scroll view keeps its shortened height.
    if (!toolbar || !keyboard_.shouldHide()) return;
    const auto info = notification->userInfo();
    const CGSize keyboard = ORBKeyboardToolbar::sizeOfRect(info, UIKeyboardFrameBeginUserInfoKey);
    const CGPoint centre = ORBKeyboardToolbar::point(info, UIKeyboardCenterEndUserInfoKey);
    ORBKeyboardToolbar::restoreScrollView(scrollView_, view());
    if (respondsToScrollToYPosition()) scrollToYPosition(NSNumber::numberWithFloat(0));
    ORBKeyboardToolbar::slideAwayWithKeyboard(toolbar, keyboard, centre, [](bool) {});
}

// With no fields the toolbar has no Previous/Next control and nextPrevious returns at once; a
// subclass that supplies fields gives them in the order of the walk.
std::vector<std::shared_ptr<UIView>> ORBFrontPageBannerController::createInputFieldsArray() { return {}; }

// Marks that a field is taking over, so keyboardWillHide ignores a hide notice until the flag is
// set again.
bool ORBFrontPageBannerController::textFieldShouldBeginEditing(UITextField& /*textField*/) {
    keyboard_.setShouldHide(false);
    return true;
}

bool ORBFrontPageBannerController::textFieldShouldEndEditing(UITextField& /*textField*/) { return true; }

bool ORBFrontPageBannerController::textFieldShouldReturn(UITextField& /*textField*/) {
    // Selecting Next from code sends no value-changed event, so Return moves
    // no focus: it only keeps the line break out of the field.
    ORBKeyboardToolbar::selectNextAndNone(keyboard_.nextPreviousControl());
    return false;
}

bool ORBFrontPageBannerController::textViewShouldBeginEditing(UITextView& /*textView*/) {
    keyboard_.setShouldHide(false);
    return true;
}

bool ORBFrontPageBannerController::textViewShouldEndEditing(UITextView& /*textView*/) { return true; }

CGFloat ORBFrontPageBannerController::viewsPaddingTopComparedToWindow() {
    return ORBKeyboardToolbar::paddingTopComparedToWindow();
}

CGFloat ORBFrontPageBannerController::viewsPaddingBottomComparedToWindow() {
    return ORBKeyboardToolbar::paddingBottomComparedToWindow();
}

CGFloat ORBFrontPageBannerController::viewsPaddingComparedToWindow() {
    return viewsPaddingTopComparedToWindow() + viewsPaddingBottomComparedToWindow();
}

// One factor serves both width and height, so the proportions are kept.
std::shared_ptr<UIImage> ORBFrontPageBannerController::screenshotWithScale(CGFloat scale) {
    return makeScreenShotWidthScale(*this, static_cast<float>(scale), static_cast<float>(scale));
}

// The keys must match the outlet names letter for letter, "addTrippButton" included. A value of
// another type is stored as null, which the checks in viewDidLoad and the banner methods allow
// for; unknown keys go to the base class.
void ORBFrontPageBannerController::setValueForKey(const id& value, const std::string& key) {
    if (key == "buttonView")
        buttonView_ = as<UIView>(value);
    else if (key == "myTripsButton")
        myTripsButton_ = as<UIButton>(value);
    else if (key == "addTrippButton")
        addTrippButton_ = as<UIButton>(value);
    else if (key == "reservationButton")
        reservationButton_ = as<UIButton>(value);
    else if (key == "bannerImageView")
        bannerImageView_ = as<UIImageView>(value);
    else if (key == "pageController")
        pageController_ = as<CustomPageControl>(value);
    else if (key == "scrollView")
        scrollView_ = as<UIScrollView>(value);
    else
        UIViewController::setValueForKey(value, key);
}
