/*
 * Logs the traveller in and out and keeps the stored user, the keychain token and the pending
 * reminders in step. A log-in goes to the user service when there is a connection and is otherwise
 * decided from the keychain and written to the store. Both ways of logging out end with the same
 * sequence: reschedule the reminders, delete the token, post the logged-out notification. The
 * remaining account calls pass their arguments on to the user service with the current position.
 */
#include "Managers/ORBUserManager.h"

#include <mutex>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBErrorHelper.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Keychain/VKKeychainUtils.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Services/ORBUserService.h"

namespace {

// Read anew for each request, so a position is never kept from one call to the next.
std::shared_ptr<CLLocation> currentLocation() {
    return ORBLocationManager::sharedORBLocationManager()->currentLocation();
}

// Called on the main queue once a log-out has deleted the traveller's
// bookings and notification rows. Their reminders are still pending in the
// platform's scheduler, which would fire them after the log-out: each one,
// received, would be stored again and come down as a banner over the welcome
// or the next log-in screen, its tap opening the list on a booking that is
// gone. Rescheduling cancels every pending reminder at once and, after its
// clean-up, schedules again those of the bookings that stay (the ones added
// by reference); the received-key list is kept.
void rescheduleRemindersAfterLogOut() { ORBLocalNotificationManager::scheduleLocalNotifications(); }

}  // namespace

std::shared_ptr<ORBUserManager> ORBUserManager::sharedORBUserManager() {
    static std::once_flag once;
    static std::shared_ptr<ORBUserManager> shared;
    std::call_once(once, [] { shared = std::make_shared<ORBUserManager>(Private{}); });
    return shared;
}

// The connection decides the path. Online, the service judges the credentials and the device is
// registered before the caller hears of success. Offline, the stored token is compared and the
// user's logged-in flag is saved to match.
void ORBUserManager::logInUser(const std::shared_ptr<NSString>& userName, const std::shared_ptr<NSString>& password,
                               const std::shared_ptr<NSString>& hashToken, const ORBServiceCallBack& callBack) {
    bool online = ORBSettingsManager::hasInternetConnection();
    auto user = userName ? UserMO::findByUsername(userName) : nullptr;
    auto storedHash = user ? as<NSString>(VKKeychainUtils::load(user->userName())) : nullptr;
    // All three conditions must hold, so an unknown user, a missing token or a null password gives
    // false. The hashToken argument plays no part: a log-in by token alone, as the log-in renewal
    // makes it, cannot be confirmed offline.
    bool passwordMatches = password && storedHash && password->isEqualToString(storedHash);

    if (online) {
        // Read before the request is sent, so the registration after the log-in uses the device
        // token known at this point.
        auto deviceToken = NSUserDefaults::standardUserDefaults()->stringForKey(kORBDeviceTokenDefault);
        ORBUserService::loginUser(
            userName, password, hashToken, currentLocation(),
            [callBack, deviceToken](bool success, const std::shared_ptr<ORBBaseObject>& result) {
                // A refused log-in ends here with the service's own result, and no device is
                // registered.
                if (!success) {
                    NSLogFormat("[%@] Failed to login %s[#%d] ", NSStr("ORBUserManager"), __func__, __LINE__);
                    if (callBack) callBack(false, result);
                    return;
                }
                NSLogFormat("[%@] Successfully logged in %s[#%d] ", NSStr("ORBUserManager"), __func__, __LINE__);
                // The log-in stands whatever the registration answers.
                ORBNotificationManager::registerDeviceToken(
                    deviceToken, [callBack, result](bool, const std::shared_ptr<ORBBaseObject>& registration) {
                        NSLogFormat("[%@] Did register device: %@ %s[#%d] ", NSStr("ORBUserManager"),
                                    registration ? registration->message() : nullptr, __func__, __LINE__);
                        // The caller is told only after the registration has answered, and
                        // receives the log-in's result rather than the registration's.
                        if (callBack) callBack(true, result);
                    });
            });
        return;
    }

    // Offline: only a password equal to the stored hash token confirms the log-in.
    auto result = std::make_shared<ORBJsonObject>();
    // The name is carried into the save instead of the user object, because a managed object
    // belongs to its own context. Both blocks below look the user up again by this name.
    auto storedName = user ? user->userName() : nullptr;
    // An unknown user arrives here too, since no token could be loaded for it. Message, status
    // code and error are filled in before the save, so they are ready when its completion hands
    // the result over.
    if (!passwordMatches) {
        auto message = NSBundle::mainBundle()->localizedStringForKey("DIALOG_NO_NETWORK", "", "");
        result->setMessage(message);
        result->setStatusCode(kORBStatusRenewLogIn);
        result->setError(ORBErrorHelper::errorWithDescriptionForErrorCode(
            kORBStatusRenewLogIn, NSArray::arrayWithObjects({message}), nullptr));
    }
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [passwordMatches, storedName](const std::shared_ptr<NSManagedObjectContext>& context) {
            // With no stored user there is nothing to change, yet the completion still runs and
            // answers false.
            if (!storedName) return;
            if (passwordMatches) {
                NSLogFormat("[%@] Will log in user '%@' (login method in manager in offline mode) %s[#%d] ",
                            NSStr("CoreData"), storedName, __func__, __LINE__);
                UserMO::markUserLoggedIn(storedName, context);
            } else if (auto stored = UserMO::findByUsername(storedName, context)) {
                // A mismatch does more than refuse: a stored user who was marked as logged in
                // loses that mark.
                stored->setLoggedInValue(false);
            }
        },
        [result, storedName, callBack] {
            // The user is read again after the save, and the answer follows its flag rather than
            // the earlier comparison. If the row has disappeared in the meantime, the answer is
            // false even for a matching password.
            auto stored = storedName ? UserMO::findByUsername(storedName) : nullptr;
            result->setResult(stored);
            bool loggedIn = stored && stored->loggedInValue();
            if (callBack) callBack(loggedIn, result);
        });
}

void ORBUserManager::createNewUser(const std::shared_ptr<ORBUserForm>& form, const ORBServiceCallBack& callBack) {
    ORBUserService::createUser(form, currentLocation(), callBack);
}

void ORBUserManager::saveCookiesToInternetPortalWithUrl(const std::shared_ptr<NSURL>& url,
                                                        const ORBServiceCallBack& callBack) {
    auto user = getLoggedInUser();
    // Without a logged-in user there is neither a name nor a token to send, so the callback gets
    // false and a null result within this call.
    if (!user) {
        if (callBack) callBack(false, nullptr);
        return;
    }
    ORBUserService::saveCookiesToInternetPortalWithUrl(
        url, user->userName(), as<NSString>(VKKeychainUtils::load(user->userName())),
        ORBSettingsManager::getUniqueUserIdentifier(), currentLocation(),
        [callBack](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            // The wrapper lets the caller leave the callback empty.
            if (callBack) callBack(success, result);
        });
}

std::shared_ptr<UserMO> ORBUserManager::getLoggedInUser() { return UserMO::findLoggedInUser(); }

void ORBUserManager::updateProfileCallBack(const ORBServiceCallBack& callBack) {
    ORBUserService::getUserFromLocation(currentLocation(), callBack);
}

void ORBUserManager::changePasswordFromOldPassword(const std::shared_ptr<NSString>& oldPassword,
                                                   const std::shared_ptr<NSString>& newPassword,
                                                   const ORBServiceCallBack& callBack) {
    ORBUserService::changePasswordFromOldPassword(oldPassword, newPassword, currentLocation(), callBack);
}

void ORBUserManager::resetPasswordByEmail(const std::shared_ptr<NSString>& email, const ORBServiceCallBack& callBack) {
    ORBUserService::resetPasswordByEmail(email, currentLocation(), callBack);
}

void ORBUserManager::resetPasswordByUserName(const std::shared_ptr<NSString>& userName,
                                             const ORBServiceCallBack& callBack) {
    ORBUserService::resetPasswordByUsername(userName, currentLocation(), callBack);
}

// Looks at the first stored user, not the logged-in one: a cleared flag does not prevent a new
// attempt as long as a token lies in the keychain under that name. The log-in renewal repeats
// these lookups when it logs in, so the two must agree.
bool ORBUserManager::canTryToLogIn() {
    auto user = UserMO::findFirst();
    return user && VKKeychainUtils::load(user->userName()) != nullptr;
}

void ORBUserManager::logOut() {
    auto user = getLoggedInUser();
    // Taken before the request, because the user may no longer be stored when the answer arrives
    // and the token is filed under this name.
    auto userName = user ? user->userName() : nullptr;
    // The success flag is not read: the steps below run whatever the service answers.
    ORBUserService::logoutUserOnLocation(currentLocation(), [userName](bool, const std::shared_ptr<ORBBaseObject>&) {
        rescheduleRemindersAfterLogOut();
        VKKeychainUtils::deleteItem(userName);
        // Posted last, so observers run after the token's deletion has been requested.
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUserLoggedOut, nullptr);
    });
}

// Logs out locally, without a request to the service. The rows are deleted on the save queue;
// reminders, token and notification follow on the main queue once the save is done.
void ORBUserManager::logOutWithInvalidTokenCompletion(const std::function<void()>& completion) {
    // Written on the save queue, read on the main queue after the save.
    auto userName = std::make_shared<std::shared_ptr<NSString>>();
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [userName](const std::shared_ptr<NSManagedObjectContext>& context) {
            // Fetched in the save's own context, since the changes and the deletion below have to
            // be made there.
            auto user = UserMO::findLoggedInUserInContext(context);
            NSLogFormat("[%@] Will log out user '%@' (invalid token) %s[#%d] ", NSStr("CoreData"),
                        user ? user->userName() : nullptr, __func__, __LINE__);
            // The name is copied out before the row is deleted, as the completion needs it for the
            // keychain. Without a logged-in user it stays null, and the notifications and bookings
            // below are deleted all the same.
            if (user) {
                *userName = user->userName();
                user->setLoggedInValue(false);
                context->deleteObject(user);
            }
            (void)NotificationMO::truncateAllInContext(context);  // a failed fetch leaves nothing to delete
            // The false leaves out the bookings added by reference; they do not belong to the user
            // and survive the log-out.
            auto bookings = BookingMO::findAllBookingsIncludeAnonymously(false, context);
            for (const auto& booking : objectsOfArray<BookingMO>(bookings)) context->deleteObject(booking);
        },
        [userName, completion] {
            // This must wait for the save: the reminders are rebuilt from the stored bookings, and
            // before it the deleted ones would still be found.
            rescheduleRemindersAfterLogOut();
            VKKeychainUtils::deleteItem(*userName);
            NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUserLoggedOut, nullptr);
            // Called after the notification has been posted, so whatever the caller does next
            // starts from the logged-out state.
            if (completion) completion();
        });
}
