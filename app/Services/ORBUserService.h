// The calls of the apps API under "V1/Profile/": registration, log-in,
// log-out, password change and reset, profile refresh, and the hand-over of
// the log-in to the web portal. Each call sends its request through the API
// client and, on success, writes what the answer means in one background
// save before it calls back on the main queue; failures reach the callback
// through ORBAPIClient::callBackOnError. Positions travel as "%f" texts in
// bodies and longitude first in paths.
#pragma once

#include <memory>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class CLLocation;
class NSHTTPURLResponse;

// The registration form. latitude and longitude are not sent (the position comes from the location).
class ORBUserForm : public NSObject {
public:
    std::shared_ptr<NSString> firstname, lastname, gender, username, password, phonePrefix, mobilephone, language,
        currency, latitude, longitude, acceptNewsletter;
    std::string className() const override { return "ORBUserForm"; }
};

class ORBUserService : public NSObject {
public:
    static void createUser(const std::shared_ptr<ORBUserForm>& form, const std::shared_ptr<CLLocation>& location,
                           const ORBServiceCallBack& callBack);
    // A nil password or hash token leaves its key out of the body.
    static void loginUser(const std::shared_ptr<NSString>& userName, const std::shared_ptr<NSString>& password,
                          const std::shared_ptr<NSString>& hashToken, const std::shared_ptr<CLLocation>& location,
                          const ORBServiceCallBack& callBack);
    // The local user data goes whether the server answered or not.
    static void logoutUserOnLocation(const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    static void changePasswordFromOldPassword(const std::shared_ptr<NSString>& oldPassword,
                                              const std::shared_ptr<NSString>& newPassword,
                                              const std::shared_ptr<CLLocation>& location,
                                              const ORBServiceCallBack& callBack);
    static void resetPasswordByEmail(const std::shared_ptr<NSString>& email,
                                     const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    static void resetPasswordByUsername(const std::shared_ptr<NSString>& userName,
                                        const std::shared_ptr<CLLocation>& location,
                                        const ORBServiceCallBack& callBack);
    static void getUserFromLocation(const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    static void getLoginStatusWithCallBack(const ORBServiceCallBack& callBack);
    static void retryLoginWithCallBack(const ORBServiceCallBack& callBack);
    // "V1/Profile/LoginView", then the answer's cookies stored for the portal URL.
    static void saveCookiesToInternetPortalWithUrl(const std::shared_ptr<NSURL>& url,
                                                   const std::shared_ptr<NSString>& userName,
                                                   const std::shared_ptr<NSString>& hashToken,
                                                   const std::shared_ptr<NSString>& deviceToken,
                                                   const std::shared_ptr<CLLocation>& location,
                                                   const ORBServiceCallBack& callBack);
    // Stores the cookies the response sets for the portal URL in the shared
    // cookie storage; "xASP.NET_SessionId" is stored as "ASP.NET_SessionId".
    static void saveCookiesToInternetPortalWithUrl(const std::shared_ptr<NSURL>& url,
                                                   const std::shared_ptr<NSHTTPURLResponse>& response);

    std::string className() const override { return "ORBUserService"; }
};
