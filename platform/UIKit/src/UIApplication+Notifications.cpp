// Local and remote notifications of the application: the pending list kept in
// the app's Library (written once per run-loop pass that changed it), the timer for the earliest fire date, delivery to
// the delegate while active and deferral until active otherwise, and the push device token.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "UIApplicationState.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UILocalNotification.h"
#include "UIKitMainThread.h"

namespace {

constexpr const char* kPendingFile = "UILocalNotifications.archive";
constexpr const char* kTokenFile = "UIRemoteNotificationDeviceToken";
constexpr std::size_t kTokenLength = 32;
// A notification fires when its date is this close: the manual clock moves in
// decimal steps that may stop a hair short of a date.
constexpr NSTimeInterval kFireTolerance = 1e-3;

std::string libraryPath(const char* name) {
    const auto folders = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
    const auto folder = std::dynamic_pointer_cast<NSString>(folders->objectAtIndex(0));
    return NSPathSupport::appendingComponent(folder->text(), name);
}

// The notifications in the order they fire; those with the same date in the
// order they were scheduled.
std::vector<std::shared_ptr<UILocalNotification>> inFireOrder(
    std::vector<std::shared_ptr<UILocalNotification>> notifications) {
    std::vector<std::pair<NSTimeInterval, std::shared_ptr<UILocalNotification>>> timed;
    timed.reserve(notifications.size());
    for (auto& notification : notifications) timed.emplace_back(notification->effectiveFireTime(), notification);
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<UILocalNotification>> ordered;
    ordered.reserve(timed.size());
    for (auto& [time, notification] : timed) ordered.push_back(std::move(notification));
    return ordered;
}

void registerNotificationClass() {
    static std::once_flag once;
    std::call_once(once, [] { UILocalNotification::registerForUnarchiving(); });
}

// This installation's device token: read from the Library, or made and kept
// there. nil and an error when a new token cannot be kept.
std::shared_ptr<NSData> installationToken(std::shared_ptr<NSError>* error) {
    const std::string path = libraryPath(kTokenFile);
    if (const auto stored = NSData::dataWithContentsOfFile(path); stored && stored->length() == kTokenLength)
        return stored;
    std::random_device device;
    std::vector<uint8_t> bytes(kTokenLength);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(device());
    auto token = std::make_shared<NSData>(std::move(bytes));
    if (!token->writeToFile(path, true, error)) return nullptr;
    return token;
}

}  // namespace

// The pending list.

void UIApplication::loadLocalNotifications() {
    if (state_->notificationsLoaded) return;
    state_->notificationsLoaded = true;
    registerNotificationClass();
    // Looked for without making the home folder: a launch that schedules
    // nothing leaves no trace.
    if (!NSFileManager::defaultManager()->fileExistsAtPath(
            NSPathSupport::appendingComponent(NSPathSupport::homePath(), std::string("Library/") + kPendingFile)))
        return;
    const std::string path = libraryPath(kPendingFile);
    std::shared_ptr<NSError> error;
    const auto list = std::dynamic_pointer_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithFile(path, &error));
    std::vector<std::shared_ptr<UILocalNotification>> loaded;
    bool damaged = !list;
    if (list) {
        for (const auto& object : *list) {
            auto notification = std::dynamic_pointer_cast<UILocalNotification>(object);
            if (!notification) {
                damaged = true;
                break;
            }
            loaded.push_back(std::move(notification));
        }
    }
    if (damaged) {
        // Kept aside rather than overwritten by the next change.
        const std::string aside = path + ".damaged";
        std::remove(aside.c_str());
        std::rename(path.c_str(), aside.c_str());
        NSLog("UIApplication: the pending local notifications could not be read" +
              (error ? ": " + error->localizedDescription()->text() : std::string()) + "; kept as " + aside);
        return;
    }
    // Those whose date passed while the application was not running are gone.
    const NSTimeInterval now = NSDate::timeIntervalSinceReferenceDateNow();
    const auto before = loaded.size();
    std::erase_if(loaded, [now](const auto& notification) { return notification->effectiveFireTime() <= now; });
    state_->pendingNotifications = std::move(loaded);
    if (state_->pendingNotifications.size() != before) localNotificationsChanged();
}

void UIApplication::saveLocalNotifications() {
    std::vector<id> objects(state_->pendingNotifications.begin(), state_->pendingNotifications.end());
    std::shared_ptr<NSError> error;
    if (!NSKeyedArchiver::archiveRootObject(NSArray::arrayWithObjects(std::move(objects)), libraryPath(kPendingFile),
                                            &error))
        NSLog("UIApplication: the pending local notifications could not be saved" +
              (error ? ": " + error->localizedDescription()->text() : std::string()));
}

void UIApplication::localNotificationsChanged() {
    state_->notificationsDirty = true;
    if (state_->notificationWriteQueued) return;
    state_->notificationWriteQueued = true;
    // One write for all the changes of this pass: a rescheduling of hundreds
    // of reminders archives the list once, not once per reminder.
    const std::weak_ptr<UIApplication> weakSelf = selfApplication();
    NSRunLoop::mainRunLoop()->performBlock([weakSelf] {
        if (const auto application = weakSelf.lock()) {
            application->state_->notificationWriteQueued = false;
            application->writeLocalNotificationsIfChanged();
        }
    });
}

void UIApplication::writeLocalNotificationsIfChanged() {
    if (!state_->notificationsDirty) return;
    state_->notificationsDirty = false;
    saveLocalNotifications();
}

void UIApplication::armNotificationTimer() {
    if (state_->notificationTimer) {
        state_->notificationTimer->invalidate();
        state_->notificationTimer = nullptr;
    }
    if (!state_->launched || state_->terminated || state_->pendingNotifications.empty()) return;
    NSTimeInterval earliest = state_->pendingNotifications.front()->effectiveFireTime();
    for (const auto& notification : state_->pendingNotifications)
        earliest = std::min(earliest, notification->effectiveFireTime());
    state_->armedFireTime = earliest;
    const auto date = NSDate::dateWithTimeIntervalSinceReferenceDate(earliest);
    const NSTimeInterval fireTime = std::max(NSRunLoopClock::timeForDate(date.get()), NSRunLoopClock::now());
    const std::weak_ptr<UIApplication> weakSelf = selfApplication();
    state_->notificationTimer =
        NSTimer::timerWithFireTime(fireTime, 0, false, [weakSelf](const std::shared_ptr<NSTimer>&) {
            if (auto application = weakSelf.lock()) application->fireLocalNotifications();
        });
    NSRunLoop::mainRunLoop()->addTimer(state_->notificationTimer, NSRunLoopCommonModes);
}

void UIApplication::fireLocalNotifications() {
    state_->notificationTimer = nullptr;
    const NSTimeInterval now = NSDate::timeIntervalSinceReferenceDateNow();
    std::vector<std::shared_ptr<UILocalNotification>> due;
    std::vector<std::shared_ptr<UILocalNotification>> waiting;
    for (auto& notification : state_->pendingNotifications)
        (notification->effectiveFireTime() <= now + kFireTolerance ? due : waiting).push_back(notification);
    state_->pendingNotifications = std::move(waiting);
    if (!due.empty()) localNotificationsChanged();
    armNotificationTimer();
    for (auto& notification : inFireOrder(std::move(due))) {
        deliverWhenActive([this, notification] {
            if (const auto delegate = state_->delegate)
                delegate->applicationDidReceiveLocalNotification(selfApplication(), notification);
        });
    }
}

void UIApplication::deliverWhenActive(std::function<void()> delivery) {
    if (state_->launched && !state_->terminated && state_->applicationState == UIApplicationState::Active) {
        delivery();
        return;
    }
    state_->deferredDeliveries.push_back(std::move(delivery));
}

void UIApplication::deliverDeferred() {
    // Deliveries that arrive meanwhile wait for their own turn: the list is taken first.
    auto deliveries = std::exchange(state_->deferredDeliveries, {});
    for (auto& delivery : deliveries) delivery();
}

void UIApplication::stopNotificationServices() {
    if (state_->notificationTimer) state_->notificationTimer->invalidate();
    state_->notificationTimer = nullptr;
    state_->deferredDeliveries.clear();
}

void UIApplication::scheduleLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
    UIKitCheckMainThread("UIApplication scheduleLocalNotification");
    if (!notification)
        NSException::raise(NSInvalidArgumentException, "scheduleLocalNotification: the notification is nil");
    registerNotificationClass();
    auto copied = notification->copy();
    // Encoded to find what cannot be archived (a user-info value that does
    // not adopt NSCoding); the list itself is written at the end of the pass,
    // so the encoded graph is not turned into property-list bytes here.
    NSKeyedArchiver check;
    check.encodeObject(copied, "root");
    if (const auto& error = check.error())
        NSException::raise(
            NSInvalidArgumentException,
            "scheduleLocalNotification: the notification cannot be archived: " + error->localizedDescription()->text());
    loadLocalNotifications();
    const NSTimeInterval fireTime = copied->effectiveFireTime();
    state_->pendingNotifications.push_back(std::move(copied));
    localNotificationsChanged();
    // The armed timer stands for the earliest date pending: one that fires no
    // earlier leaves it as it is, so that scheduling n reminders does not
    // look through the list n times.
    if (state_->notificationTimer && fireTime >= state_->armedFireTime) return;
    armNotificationTimer();
}

void UIApplication::presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification) {
    UIKitCheckMainThread("UIApplication presentLocalNotificationNow");
    if (!notification)
        NSException::raise(NSInvalidArgumentException, "presentLocalNotificationNow: the notification is nil");
    auto copied = notification->copy();
    deliverWhenActive([this, copied] {
        if (const auto delegate = state_->delegate)
            delegate->applicationDidReceiveLocalNotification(selfApplication(), copied);
    });
}

std::vector<std::shared_ptr<UILocalNotification>> UIApplication::scheduledLocalNotifications() {
    UIKitCheckMainThread("UIApplication scheduledLocalNotifications");
    loadLocalNotifications();
    std::vector<std::shared_ptr<UILocalNotification>> copies;
    for (const auto& notification : inFireOrder(state_->pendingNotifications)) copies.push_back(notification->copy());
    return copies;
}

void UIApplication::cancelLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
    UIKitCheckMainThread("UIApplication cancelLocalNotification");
    if (!notification) return;
    loadLocalNotifications();
    const auto removed = std::erase_if(state_->pendingNotifications,
                                       [&](const auto& pending) { return pending->isEqual(notification); });
    if (removed == 0) return;
    localNotificationsChanged();
    armNotificationTimer();
}

void UIApplication::cancelAllLocalNotifications() {
    UIKitCheckMainThread("UIApplication cancelAllLocalNotifications");
    loadLocalNotifications();
    if (state_->pendingNotifications.empty()) return;
    state_->pendingNotifications.clear();
    localNotificationsChanged();
    armNotificationTimer();
}

long UIApplication::applicationIconBadgeNumber() const {
    UIKitCheckMainThread("UIApplication applicationIconBadgeNumber");
    return state_->badgeNumber;
}

void UIApplication::setApplicationIconBadgeNumber(long number) {
    UIKitCheckMainThread("UIApplication setApplicationIconBadgeNumber");
    state_->badgeNumber = number;
}

// Remote notifications.

void UIApplication::registerForRemoteNotificationTypes(UIRemoteNotificationType types) {
    UIKitCheckMainThread("UIApplication registerForRemoteNotificationTypes");
    state_->remoteTypes = types;
    const auto registration = ++state_->registration;
    const std::weak_ptr<UIApplication> weakSelf = selfApplication();
    NSRunLoop::mainRunLoop()->performBlock([weakSelf, registration] {
        const auto application = weakSelf.lock();
        if (!application || application->state_->registration != registration || application->state_->terminated)
            return;
        std::shared_ptr<NSError> error;
        const auto token = installationToken(&error);
        const auto delegate = application->state_->delegate;
        if (!delegate) return;
        if (token)
            delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, token);
        else
            delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(application, error);
    });
}

UIRemoteNotificationType UIApplication::enabledRemoteNotificationTypes() const {
    UIKitCheckMainThread("UIApplication enabledRemoteNotificationTypes");
    return state_->remoteTypes;
}

void UIApplication::unregisterForRemoteNotifications() {
    UIKitCheckMainThread("UIApplication unregisterForRemoteNotifications");
    state_->remoteTypes = UIRemoteNotificationTypeNone;
    ++state_->registration;
}

void UIApplication::receiveRemoteNotification(const std::shared_ptr<NSDictionary>& userInfo) {
    UIKitCheckMainThread("UIApplication receiveRemoteNotification");
    const auto payload = userInfo ? userInfo->copy() : NSDictionary::dictionary();
    deliverWhenActive([this, payload] {
        if (const auto delegate = state_->delegate)
            delegate->applicationDidReceiveRemoteNotification(selfApplication(), payload);
    });
}
