/*
 * Gives the kit's managers a shared base: server address, bar styling, app identifier, date
 * parsing, keychain access, device and build identification, and the display of screens. init must
 * run before dates are parsed or screens shown, because it creates the formatter and sets the
 * styles they use. showView joins the display methods: it finds a parent controller through the
 * delegate or findVisibleWindow, wraps the screen in a navigation controller and presents it. The
 * keychain methods pass DKKeychainUtils the kit's service name and ask for no error, so a failure
 * shows only as false or an empty value.
 */
#include "DistKit/DKKitBaseManager.h"

#include <link.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CrashReporter/CRKCrashText.h"
#include "CrashReporter/CRKElfImage.h"
#include "CrashReporter/CRKMachOHeaderWalk.h"
#include "CrashReporter/CRKSystemInfo.h"
#include "DistKit/DKKeychainUtils.h"
#include "DistKit/DKKitBaseViewController.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFoundationVersionNumber.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Security/SecItem.h"
#include "ServiceAddress/ServiceAddress.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

DKKitBaseManager::~DKKitBaseManager() = default;

void DKKitBaseManager::init() {
    serverURL_ = defaultServerURL();
    if (isPreiOS7Environment()) {
        barStyle_ = UIBarStyleBlack;
        navigationBarTintColor_ = DKKitBaseViewController::kitDarkTintColor();
    } else {
        barStyle_ = UIBarStyleDefault;
        // An empty tint makes customNavigationControllerWithRootViewController fall back to the
        // system blue.
        navigationBarTintColor_ = nullptr;
    }
    modalPresentationStyle_ = UIModalPresentationStyle::FormSheet;
    rfc3339Formatter_ = std::make_shared<NSDateFormatter>();
    // The fixed POSIX locale keeps the user's region and clock settings from changing how the
    // pattern is read.
    rfc3339Formatter_->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    rfc3339Formatter_->setDateFormat("yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'");
    // The quoted Z in the pattern is a plain letter and sets no zone, so GMT has to be set here;
    // otherwise the text would be read as local time.
    rfc3339Formatter_->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
}

void DKKitBaseManager::keepAppIdentifier(const std::optional<std::string>& appIdentifier, bool isAppStoreEnvironment) {
    appIdentifier_ = appIdentifier;
    isAppStoreEnvironment_ = isAppStoreEnvironment;
}

void DKKitBaseManager::startManager() {}

std::string DKKitBaseManager::defaultServerURL() { return serviceBaseURLString(WayminderService::Distribution); }

void DKKitBaseManager::reportError(const std::shared_ptr<NSError>& error) const {
    DKKitLog("ERROR", "%@", error ? error->localizedDescription() : nullptr);
}

std::string DKKitBaseManager::encodedAppIdentifier() const { return dk_encodeAppIdentifier(appIdentifier_); }

bool DKKitBaseManager::isPreiOS7Environment() const {
    // Worked out once, on the first call. Dropping the fraction puts the whole of 993.x on the
    // older side: 993.9 gives true, 994.0 gives false.
    static const bool preiOS7 = [] {
        double version = NSFoundationVersionNumber;
        return std::floor(version) <= 993.0;
    }();
    return preiOS7;
}

std::string DKKitBaseManager::getDevicePlatform() const {
    // The crash reporter's system-control table answers "hw.machine" from uname's machine field
    // (its size first, then the text); the empty string when it cannot be read.
    char* machine = crk_sysctl_string("hw.machine");
    if (!machine) return {};
    // The text is copied before the buffer is released, because the caller of crk_sysctl_string
    // has to free what it returns.
    std::string platform(machine);
    std::free(machine);
    return platform;
}

// The first image with file type 2 decides, and images without a header are passed over. The empty
// string means that no such image is loaded, which executableUUID takes as the sign to use the
// build id instead.
std::string DKKitBaseManager::executableUUIDOfImages(const CRKLoadedImages& images) {
    for (size_t i = 0; i < images.imageCount(); ++i) {
        const void* header = images.imageHeader(i);
        if (header && crk_nasync_macho_header_filetype(header) == 2) return crk_nasync_macho_header_uuid(header);
    }
    return {};
}

namespace {

// The build id of the main program (the first object the dynamic loader lists), as the crash
// reporter reads it for its image list: its first 16 bytes in lower-case hex.
std::string mainProgramBuildUUID() {
    crk_vm_address_t header = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The ELF header lies at the start of the file, so the loaded segment with file offset
            // 0 holds it. Its address in memory is the load base plus the segment's own address:
            // base 0x7000 and p_vaddr 0x1000 give 0x8000.
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_offset == 0) {
                    *static_cast<crk_vm_address_t*>(data) = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    break;
                }
            // A result other than zero ends the iteration, so only the first object is looked at.
            // If it has no fitting segment, header stays 0 and the id is empty.
            return 1;
        },
        &header);
    if (header == 0) return {};
    crk_async_elf image{};
    if (crk_nasync_elf_init(&image, crk_task_self(), "", header) != CRK_ESUCCESS) return {};
    std::string uuid;
    if (image.has_uuid) {
        // Sixteen bytes make 32 digits, plus the closing zero. Each step writes two digits and a
        // zero that the next step overwrites; the last one starts at index 30 and puts its zero at
        // index 32.
        char hex[33];
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", image.uuid[i]);
        uuid = hex;
    }
    // Pairs with the successful init above, so it must run whether or not a build id was found.
    crk_nasync_elf_free(&image);
    return uuid;
}

}  // namespace

std::string DKKitBaseManager::executableUUID() const {
    // The loaded images are walked for a Mach-O executable first; this system loads ELF images
    // only, so the answer is the main program's build id.
    std::string uuid = executableUUIDOfImages(CRKProcessLoadedImages());
    if (!uuid.empty()) return uuid;
    // The main program does not change while the process runs, so its id is read once and kept,
    // even when it is empty.
    static const std::string buildUUID = mainProgramBuildUUID();
    return buildUUID;
}

// Accepts just the pattern set in init, with a literal Z at the end; text ending in an offset such
// as +02:00 does not match. Missing or unreadable text gives a null date and a log line, so
// callers must check the result.
std::shared_ptr<NSDate> DKKitBaseManager::parseRFC3339Date(const std::optional<std::string>& string) const {
    std::shared_ptr<NSDate> date;
    if (string) date = rfc3339Formatter_->dateFromString(NSStr(*string));
    if (!date) {
        // The formatter tells no reason; the error is the platform's one for text that does not
        // match the pattern.
        const auto error = NSError::errorWithDescription(
            "NSCocoaErrorDomain", 2048, "The value \u201c" + string.value_or("(null)") + "\u201d is invalid.");
        DKKitLog("INFO", "Invalid date '%@' string: %@", string ? NSStr(*string) : nullptr, error);
    }
    return date;
}

// Replaces a value already stored under the key. The key serves as the account name within the
// kit's service.
bool DKKitBaseManager::addStringValueToKeychain(const std::optional<std::string>& value,
                                                const std::optional<std::string>& key) {
    if (!value || !key) return false;
    return DKKeychainUtils::storeUsername(*key, *value, dk_keychainDistKitServiceName(), true,
                                          kSecAttrAccessibleWhenUnlocked, nullptr);
}

// Differs from addStringValueToKeychain in the accessibility alone: an item of this class does not
// move to another device, for instance through a backup.
bool DKKitBaseManager::addStringValueToKeychainForThisDeviceOnly(const std::optional<std::string>& value,
                                                                 const std::optional<std::string>& key) {
    if (!value || !key) return false;
    return DKKeychainUtils::storeUsername(*key, *value, dk_keychainDistKitServiceName(), true,
                                          kSecAttrAccessibleWhenUnlockedThisDeviceOnly, nullptr);
}

// An empty result can mean a missing key, a missing item or a failed read; with no error requested
// they look the same.
std::optional<std::string> DKKitBaseManager::stringValueFromKeychainForKey(const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    return DKKeychainUtils::getPasswordForUsername(*key, dk_keychainDistKitServiceName(), nullptr);
}

bool DKKitBaseManager::removeKeyFromKeychain(const std::optional<std::string>& key) {
    if (!key) return false;
    return DKKeychainUtils::deleteItemForUsername(*key, dk_keychainDistKitServiceName(), nullptr);
}

// Prefers the key window when it is visible, then the first visible window that has a root
// controller. If neither exists, the hidden key window or null is returned, so callers must expect
// both.
std::shared_ptr<UIWindow> DKKitBaseManager::findVisibleWindow() const {
    const auto application = UIApplication::sharedApplication();
    std::shared_ptr<UIWindow> visibleWindow = application->keyWindow();
    if (!visibleWindow || visibleWindow->isHidden()) {
        for (const auto& window : application->windows()) {
            if (!window->isHidden() && window->rootViewController()) {
                DKKitLog("INFO", "UIWindow with rootViewController found: %@", window);
                return window;
            }
        }
    }
    return visibleWindow;
}

std::shared_ptr<UINavigationController> DKKitBaseManager::customNavigationControllerWithRootViewController(
    const std::shared_ptr<UIViewController>& viewController, UIModalPresentationStyle) {
    auto navController = UINavigationController::makeWithRootViewController(viewController);
    navController->navigationBar()->setBarStyle(barStyle_);
    // A tint set on the manager wins over the blue default below.
    if (navigationBarTintColor_) {
        navController->navigationBar()->setTintColor(navigationBarTintColor_);
    } else if (!isPreiOS7Environment()) {
        // Windows carry a tint colour from the version 7 interface on, which this platform
        // emulates; the system blue is that interface's default.
        navController->navigationBar()->setTintColor(UIColor::colorWithRed(0, 122.0 / 255, 1, 1));
    }
    navController->setModalPresentationStyle(modalPresentationStyle_);
    return navController;
}

// Shows the screen on the topmost controller, or directly in a window when there is no controller
// to present it. It may put the work off and call itself again.
void DKKitBaseManager::showView(const std::shared_ptr<UIViewController>& viewController) {
    std::shared_ptr<UIViewController> parentViewController;
    const auto kitManager = DKKitManager::sharedKitManager();
    if (const auto delegate = kitManager->delegate()) {
        const auto answer =
            delegate->viewControllerForKitManager(kitManager, std::static_pointer_cast<DKKitBaseManager>(self()));
        if (answer) parentViewController = *answer;
    }
    // Reached when the delegate is absent, gives no answer or answers with a null controller.
    if (!parentViewController) {
        if (const auto window = findVisibleWindow()) parentViewController = window->rootViewController();
    }
    // UIKit lets a controller present only one other at a time, so the new screen has to go on the
    // last controller of the chain. For A presenting B presenting C, the parent becomes C.
    while (parentViewController && parentViewController->presentedViewController())
        parentViewController = parentViewController->presentedViewController();

    if (parentViewController && parentViewController->isBeingPresented()) {
        DKKitLog("WARNING",
                 "There is already a view controller being presented onto the parentViewController. Delaying "
                 "presenting the new view controller by 0.5s.");
        // The retry starts from the beginning and searches for the parent again, since the chain
        // may have changed by then. It repeats for as long as a presentation is still under way.
        performAfterDelay(self(),
                          NSSelector{"showView:",
                                     [](const id& target, const id& argument) {
                                         as<DKKitBaseManager>(target)->showView(as<UIViewController>(argument));
                                     }},
                          viewController, 0.5);
        return;
    }

    // A navigator framework's shared navigator, found by its class name, would give the parent
    // here. No class "TTNavigator" is registered in this system: the lookup answers nil and the
    // parent stays as found.
    [[maybe_unused]] const NSClass* navigatorClass = NSClassFromString("TTNavigator");

    navController_.reset();
    navController_ = customNavigationControllerWithRootViewController(viewController, modalPresentationStyle_);
    const auto kitScreen = std::dynamic_pointer_cast<DKKitBaseViewController>(viewController);

    if (!parentViewController) {
        // With no window at all this logs "(null)" and shows nothing.
        const auto window = findVisibleWindow();
        DKKitLog("INFO", "No rootViewController found, using UIWindow-approach: %@", window);
        // Nothing is presented in this case, so the screen must not try to dismiss itself later;
        // with the flag off, onDismissModal takes the view out of the window instead.
        if (kitScreen) kitScreen->setModalAnimated(false);
        if (window) window->addSubview(navController_->view());
        return;
    }
    navController_->setModalTransitionStyle(UIModalTransitionStyle::CoverVertical);
    // On the iPad the form sheet replaces whatever style the manager has set.
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad)
        navController_->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    if (kitScreen) kitScreen->setModalAnimated(true);
    parentViewController->presentViewController(navController_, true, nullptr);
}

// Looks the screen up by name at run time, so this code needs no direct reference to its class.
// The result is null when the name is not registered or the object is not a view controller.
std::shared_ptr<UIViewController> DKKitBaseManager::instantiateViewController(const std::string& className) {
    const NSClass* screenClass = NSClassFromString(className);
    return screenClass ? as<UIViewController>(screenClass->instantiate()) : nullptr;
}

void DKKitBaseManager::logMissingKitScreen(const std::string& className) {
    NSLogFormat("[DistKit] WARNING: %@ is not available, make sure the kit's screens (DistKitScreens) are linked!",
                className);
}
