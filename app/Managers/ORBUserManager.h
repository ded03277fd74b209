// Between the screens and the user service: adds the phone's position to
// every profile call, chooses between an online and an offline log-in,
// registers the push token after a log-in, runs the two log-outs (asked for
// by the user, or forced by an invalid token), tells whether a silent
// re-login is possible, and prepares the hand-over of the log-in to the web
// portal.
//
// Logged in means: a User row with loggedIn set and the user's hash token in
// the keychain under the user name. Every callback, completion and broadcast
// runs on the main queue; the store writes are background saves.
#pragma once

#include <functional>
#include <memory>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class ORBUserForm;
class UserMO;

// Posted on the main thread, without object, after either log-out.
inline constexpr NSStringConstant ORBNotificationUserLoggedOut{"ORBNotificationUserLoggedOut"};

class ORBUserManager : public NSObject {
    struct Private {};

public:
    static std::shared_ptr<ORBUserManager> sharedORBUserManager();
    explicit ORBUserManager(Private) {}

    // Online: the service's log-in, then the push token's registration (its
    // outcome does not matter). Offline: the password is compared with the
    // hash token stored for the user; equal logs the stored user in, else NO
    // with -100 and the localised "DIALOG_NO_NETWORK".
    void logInUser(const std::shared_ptr<NSString>& userName, const std::shared_ptr<NSString>& password,
                   const std::shared_ptr<NSString>& hashToken, const ORBServiceCallBack& callBack);
    void createNewUser(const std::shared_ptr<ORBUserForm>& form, const ORBServiceCallBack& callBack);
    // The portal hand-over for the logged-in user; NO at once when nobody is logged in.
    void saveCookiesToInternetPortalWithUrl(const std::shared_ptr<NSURL>& url, const ORBServiceCallBack& callBack);

    static std::shared_ptr<UserMO> getLoggedInUser();
    static void updateProfileCallBack(const ORBServiceCallBack& callBack);
    static void changePasswordFromOldPassword(const std::shared_ptr<NSString>& oldPassword,
                                              const std::shared_ptr<NSString>& newPassword,
                                              const ORBServiceCallBack& callBack);
    static void resetPasswordByEmail(const std::shared_ptr<NSString>& email, const ORBServiceCallBack& callBack);
    static void resetPasswordByUserName(const std::shared_ptr<NSString>& userName, const ORBServiceCallBack& callBack);
    // A User row exists and the keychain holds a value under its user name.
    static bool canTryToLogIn();
    // The log-out asked for by the user: the server is told, the local data
    // goes whatever it answers, then the reminders are rescheduled (so none
    // of the deleted bookings' stays pending), then the keychain item and the
    // broadcast.
    static void logOut();
    // The local log-out without a server call, with the same steps after the
    // local data has gone; the completion runs last.
    static void logOutWithInvalidTokenCompletion(const std::function<void()>& completion);

    std::string className() const override { return "ORBUserManager"; }
};
