/*
 * Sends the account requests (creation, login, logout, passwords, profile, login status, web
 * login) through the shared API client and keeps the local copy of the user in step with the
 * answers. Creation, login and profile refresh write the user in a background save; its completion
 * reads the row back, puts it into the result and calls back with YES. Logout removes the local
 * data whether the server answered or failed, and calls back after that save. The other calls
 * store no user data and pass the answer straight on, though the web login first copies cookies
 * into the shared cookie storage. Creation and login also write the hash token to the keychain
 * under the user name.
 */
#include "Services/ORBUserService.h"

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Keychain/ORBUniqueUserIdentifier.h"
#include "Keychain/VKKeychainUtils.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "Services/ORBServiceAnswers.h"

namespace {

using Operation = std::shared_ptr<NKHTTPRequestOperation>;

// The failure handler of every call: the callback with NO and the error's code and text.
ORBAPIClient::Failure failureCallingBack(const ORBServiceCallBack& callBack) {
    // The callback is captured by value because this handler runs after the calling method has
    // returned. Nothing stored is changed on this path; logout, which has to clean up first,
    // brings its own handler instead.
    return [callBack](const Operation&, const std::shared_ptr<NSError>& error) {
        ORBAPIClient::callBackOnError(error, callBack);
    };
}

// The answer's JSON as a dictionary (nil for anything else).
std::shared_ptr<NSDictionary> answerOf(const std::shared_ptr<ORBBaseObject>& result) {
    // Two casts can fail here: the result may be no JSON object, or its JSON may be a list or a
    // plain value. Both end as nil, which textOf accepts, so callers need no check in between.
    auto json = as<ORBJsonObject>(result);
    return json ? as<NSDictionary>(json->json()) : nullptr;
}

// Gives the text under a key, or nil when the answer is nil, the key is missing or the value is no
// string. With {"UserName": 42} the result is nil, not "42".
std::shared_ptr<NSString> textOf(const std::shared_ptr<NSDictionary>& answer, const char* key) {
    return answer ? as<NSString>(answer->objectForKey(key)) : nullptr;
}

// After a save: the stored user named by the answer, read in the default context, as the result.
void callBackWithUser(const std::shared_ptr<ORBBaseObject>& result, const std::shared_ptr<NSString>& userName,
                      const ORBServiceCallBack& callBack) {
    // Only the name is carried over from the background save, since a managed object belongs to
    // the context that made it. The row is therefore fetched anew from the default context, which
    // has to happen after the save. Without a name the result is set to nil, and the callback
    // still gets YES.
    if (auto json = as<ORBJsonObject>(result)) json->setResult(userName ? UserMO::findByUsername(userName) : nullptr);
    if (callBack) callBack(true, result);
}

// The whole answer mapped onto the user it names (a new one when it names none or an unknown one).
std::shared_ptr<UserMO> mapUserAnswer(const std::shared_ptr<NSDictionary>& answer,
                                      const std::shared_ptr<NSString>& answeredName,
                                      const std::shared_ptr<NSManagedObjectContext>& context) {
    // The lookup has to use the save's own context, so that the row found can be changed there and
    // is written with that save. A nil name skips the lookup, so no row is matched by accident.
    auto found = answeredName ? UserMO::findByUsername(answeredName, context) : nullptr;
    return as<UserMO>(managedObjectFromJSON(answer, found, UserMO::entityDescriptionInContext(context), context));
}

// Deletes what belongs to the logged-in user: the user row, its non-anonymous
// bookings and the notification list.
void removeLocalUserData(const std::shared_ptr<NSManagedObjectContext>& context, bool loggedOutOnServer) {
    auto user = UserMO::findLoggedInUserInContext(context);
    // The flag chooses the log text only; what is deleted is the same after a successful and a
    // failed logout request.
    if (loggedOutOnServer) {
        NSLogFormat("[%@] Will log out user '%@' (initiated by user) (logged out on server) %s[#%d] ",
                    NSStr("CoreData"), user ? user->userName() : nullptr, __func__, __LINE__);
    } else {
        NSLogFormat("[%@] Will log out user '%@' (initiated by user) (failed to log out on server) %s[#%d] ",
                    NSStr("CoreData"), user ? user->userName() : nullptr, __func__, __LINE__);
    }
    if (user) {
        user->setLoggedInValue(false);
        context->deleteObject(user);
    }
    // This runs outside the check for a user, so bookings and notifications go even when no row is
    // marked as logged in. The argument false keeps bookings added by reference: with profile
    // bookings A and B and an anonymous booking C, A and B are deleted and C stays.
    auto bookings = BookingMO::findAllBookingsIncludeAnonymously(false, context);
    for (const auto& booking : objectsOfArray<BookingMO>(bookings)) context->deleteObject(booking);
    (void)NotificationMO::truncateAllInContext(context);  // a failed fetch leaves nothing to delete
}

}  // namespace

// Registers an account and stores it as the logged-in user. The names come from what was sent,
// while the hash token and the name used for reading the row back come from the answer. Without a
// form, only the position and the device id are sent.
void ORBUserService::createUser(const std::shared_ptr<ORBUserForm>& form, const std::shared_ptr<CLLocation>& location,
                                const ORBServiceCallBack& callBack) {
    auto parameters = ORBLocationParameters(location);
    if (form) {
        ORBPutParameter(*parameters, "firstname", form->firstname);
        ORBPutParameter(*parameters, "lastname", form->lastname);
        ORBPutParameter(*parameters, "gender", form->gender);
        ORBPutParameter(*parameters, "username", form->username);
        ORBPutParameter(*parameters, "password", form->password);
        ORBPutParameter(*parameters, "phoneprefix", form->phonePrefix);
        ORBPutParameter(*parameters, "mobilephone", form->mobilephone);
        ORBPutParameter(*parameters, "language", form->language);
        ORBPutParameter(*parameters, "currency", form->currency);
        ORBPutParameter(*parameters, "acceptNewsletterEmail", form->acceptNewsletter);
    }
    ORBPutParameter(*parameters, "deviceid", ORBUniqueUserIdentifier::identifier());
    // The save runs long after this method has returned, so it works from a copy that later
    // changes to the mutable parameters cannot reach.
    std::shared_ptr<NSDictionary> sent = parameters->copy();
    ORBAPIClient::sharedClient()->postPath(
        "V1/Profile/CreateUser", parameters,
        [sent, callBack](const Operation&, const std::shared_ptr<ORBBaseObject>& result) {
            auto answer = answerOf(result);
            auto hashToken = textOf(answer, "HashToken");
            CDKCoreDataAction::saveDataInBackgroundWithBlock(
                [sent, hashToken](const std::shared_ptr<NSManagedObjectContext>& context) {
                    // The first stored row is reused whatever its name, and a new one is made only
                    // when there is none. Creating an account therefore overwrites an existing
                    // local user instead of adding a second row beside it.
                    auto user = UserMO::findFirstInContext(context);
                    if (!user) user = UserMO::createInContext(context);
                    if (!user) return;
                    user->setFirstName(as<NSString>(sent->objectForKey("firstname")));
                    user->setLastName(as<NSString>(sent->objectForKey("lastname")));
                    user->setUserName(as<NSString>(sent->objectForKey("username")));
                    user->setLoggedInValue(true);
                    NSLogFormat("[%@] Will log in user '%@' (create user) %s[#%d] ", NSStr("CoreData"),
                                user->userName(), __func__, __LINE__);
                    NSLogFormat("[%@] Will save hash '%@' for user '%@' (after create) %s[#%d] ", NSStr("KeyChain"),
                                hashToken, user->userName(), __func__, __LINE__);
                    VKKeychainUtils::save(user->userName(), hashToken);
                },
                [result, answer, callBack] { callBackWithUser(result, textOf(answer, "UserName"), callBack); });
        },
        failureCallingBack(callBack));
}

// Logs in with the given name, password and hash token, then maps the whole answer onto the stored
// user. From there on the name in the answer counts, not the one passed in: it selects the row,
// names the keychain entry and finds the user for the result.
void ORBUserService::loginUser(const std::shared_ptr<NSString>& userName, const std::shared_ptr<NSString>& password,
                               const std::shared_ptr<NSString>& hashToken, const std::shared_ptr<CLLocation>& location,
                               const ORBServiceCallBack& callBack) {
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, "username", userName);
    ORBPutParameter(*parameters, "hashtoken", hashToken);
    ORBPutParameter(*parameters, "deviceid", ORBUniqueUserIdentifier::identifier());
    NSLogFormat("[%@] Parameters before LoginUser: %@, password hided %s[#%d] ", NSStr("UserService"), parameters,
                __func__, __LINE__);
    // Added only after the parameters have been logged, since the log line prints the whole
    // dictionary. Moving this above the log would write the password into it.
    ORBPutParameter(*parameters, "password", password);
    ORBAPIClient::sharedClient()->postPath(
        std::string(kLoginUserPath), parameters,
        [callBack](const Operation&, const std::shared_ptr<ORBBaseObject>& result) {
            auto json = as<ORBJsonObject>(result);
            NSLogFormat("[%@] (LoginUser result) Error %@, Json %@, Result %@, Message %@, StatusCode %i %s[#%d] ",
                        NSStr("UserService"), result->error(), json ? json->json() : nullptr,
                        json ? json->result() : nullptr, result->message(), result->statusCode(), __func__, __LINE__);
            auto answer = answerOf(result);
            auto answeredName = textOf(answer, "UserName");
            CDKCoreDataAction::saveDataInBackgroundWithBlock(
                [answer, answeredName](const std::shared_ptr<NSManagedObjectContext>& context) {
                    auto user = mapUserAnswer(answer, answeredName, context);
                    // Nothing to log in without a mapped user (an answer that is no dictionary).
                    if (!user) return;
                    NSLogFormat("[%@] Will save hash '%@' for user '%@' (after login) %s[#%d] ", NSStr("KeyChain"),
                                user->hashToken(), user->userName(), __func__, __LINE__);
                    // The hash token is read from the mapped user, so the mapping has to come
                    // first. It is stored under the name the row now carries, which is also the
                    // name marked as logged in below.
                    VKKeychainUtils::save(user->userName(), user->hashToken());
                    NSLogFormat("[%@] Will log in user '%@' (login method in service) %s[#%d] ", NSStr("CoreData"),
                                user->userName(), __func__, __LINE__);
                    // Marking happens in the same background save as the mapping, so the
                    // completion, which runs after the save, finds the new values and the login
                    // mark together.
                    UserMO::markUserLoggedIn(user->userName(), context);
                    user->touchObject();
                },
                [result, answeredName, callBack] { callBackWithUser(result, answeredName, callBack); });
        },
        failureCallingBack(callBack));
}

// Ends the session on the server and clears the local user in either case, so a user without a
// connection can still log out. After a failed request the callback gets the error although the
// local data has already been removed; callers must not read that NO as "still logged in".
void ORBUserService::logoutUserOnLocation(const std::shared_ptr<CLLocation>& location,
                                          const ORBServiceCallBack& callBack) {
    // The position is written into the path longitude first, the reverse of the travel calls,
    // which put latitude first. The order must match what this address expects, as the path
    // carries no names for the two numbers.
    ORBAPIClient::sharedClient()->getPath(
        "V1/Profile/LogoutProfile/" + ORBLocationPath(location, ORBCoordinateOrder::LongitudeFirst), nullptr,
        [callBack](const Operation&, const std::shared_ptr<ORBBaseObject>& result) {
            CDKCoreDataAction::saveDataInBackgroundWithBlock(
                [](const std::shared_ptr<NSManagedObjectContext>& context) { removeLocalUserData(context, true); },
                [result, callBack] {
                    if (callBack) callBack(true, result);
                });
        },
        [callBack](const Operation&, const std::shared_ptr<NSError>& error) {
            CDKCoreDataAction::saveDataInBackgroundWithBlock(
                [](const std::shared_ptr<NSManagedObjectContext>& context) { removeLocalUserData(context, false); },
                [error, callBack] { ORBAPIClient::callBackOnError(error, callBack); });
        });
}

// Sends both passwords with the position and passes the answer on. Neither the stored user nor the
// keychain entry is changed here.
void ORBUserService::changePasswordFromOldPassword(const std::shared_ptr<NSString>& oldPassword,
                                                   const std::shared_ptr<NSString>& newPassword,
                                                   const std::shared_ptr<CLLocation>& location,
                                                   const ORBServiceCallBack& callBack) {
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, "oldpassword", oldPassword);
    ORBPutParameter(*parameters, "newpassword", newPassword);
    ORBAPIClient::sharedClient()->postPath(
        "V1/Profile/ChangePassword", parameters,
        [callBack](const Operation&, const std::shared_ptr<ORBBaseObject>& result) {
            auto json = as<ORBJsonObject>(result);
            NSLogFormat("success: %@", json ? json->json() : nullptr);
            if (callBack) callBack(true, result);
        },
        failureCallingBack(callBack));
}

namespace {

// A call whose answer is only handed on: the callback with YES and the result.
void sendAndCallBack(const std::string& method, const std::string& path,
                     const std::shared_ptr<NSDictionary>& parameters, const ORBServiceCallBack& callBack) {
    // One client both builds the request and queues it, with parseJsonObject turning the response
    // into the result. GET callers pass nil parameters because their path already says everything.
    auto client = ORBAPIClient::sharedClient();
    client->enqueueRequest(
        client->requestWithMethod(method, path, parameters), &ORBAPIClient::parseJsonObject,
        [callBack](const Operation&, const std::shared_ptr<ORBBaseObject>& result) {
            if (callBack) callBack(true, result);
        },
        failureCallingBack(callBack));
}

// A password reset: the address or user name and the position.
void resetPassword(const std::string& path, const char* key, const std::shared_ptr<NSString>& value,
                   const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack) {
    // Both resets differ only in path and key: "email" for the one, "username" for the other. The
    // body holds that one value next to the position.
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, key, value);
    sendAndCallBack("POST", path, parameters, callBack);
}

}  // namespace

void ORBUserService::resetPasswordByEmail(const std::shared_ptr<NSString>& email,
                                          const std::shared_ptr<CLLocation>& location,
                                          const ORBServiceCallBack& callBack) {
    resetPassword("V1/Profile/ResetPasswordByEmail", "email", email, location, callBack);
}

void ORBUserService::resetPasswordByUsername(const std::shared_ptr<NSString>& userName,
                                             const std::shared_ptr<CLLocation>& location,
                                             const ORBServiceCallBack& callBack) {
    resetPassword("V1/Profile/ResetPasswordByUsername", "username", userName, location, callBack);
}

// Refreshes the stored profile from the server. It maps the answer the way login does, but neither
// marks the user as logged in nor writes the keychain, so it leaves the session state to the login
// call.
void ORBUserService::getUserFromLocation(const std::shared_ptr<CLLocation>& location,
                                         const ORBServiceCallBack& callBack) {
    ORBAPIClient::sharedClient()->getPath(
        "V1/Profile/GetUser/" + ORBLocationPath(location, ORBCoordinateOrder::LongitudeFirst), nullptr,
        [callBack](const Operation&, const std::shared_ptr<ORBBaseObject>& result) {
            auto answer = answerOf(result);
            auto answeredName = textOf(answer, "UserName");
            CDKCoreDataAction::saveDataInBackgroundWithBlock(
                [answer, answeredName](const std::shared_ptr<NSManagedObjectContext>& context) {
                    auto user = mapUserAnswer(answer, answeredName, context);
                    if (user) user->touchObject();
                },
                [result, answeredName, callBack] { callBackWithUser(result, answeredName, callBack); });
        },
        failureCallingBack(callBack));
}

// YES means only that the request succeeded. Whether the user is logged in has to be read from the
// result, and the stored login mark is not adjusted to it.
void ORBUserService::getLoginStatusWithCallBack(const ORBServiceCallBack& callBack) {
    sendAndCallBack("GET", "V1/Profile/LoggedInStatus", nullptr, callBack);
}

void ORBUserService::retryLoginWithCallBack(const ORBServiceCallBack& callBack) {
    sendAndCallBack("GET", "V1/Profile/RetryLogin", nullptr, callBack);
}

// Logs in for the web pages and moves the session cookies of the response into the shared storage.
// Unlike creation and login, the device id is the caller's value, and the name goes under
// "userName" with a capital N.
void ORBUserService::saveCookiesToInternetPortalWithUrl(const std::shared_ptr<NSURL>& url,
                                                        const std::shared_ptr<NSString>& userName,
                                                        const std::shared_ptr<NSString>& hashToken,
                                                        const std::shared_ptr<NSString>& deviceToken,
                                                        const std::shared_ptr<CLLocation>& location,
                                                        const ORBServiceCallBack& callBack) {
    auto parameters = ORBLocationParameters(location);
    ORBPutParameter(*parameters, "userName", userName);
    ORBPutParameter(*parameters, "hashtoken", hashToken);
    ORBPutParameter(*parameters, "deviceid", deviceToken);
    ORBAPIClient::sharedClient()->postPath(
        "V1/Profile/LoginView", parameters,
        [url, callBack](const Operation& operation, const std::shared_ptr<ORBBaseObject>& result) {
            // The cookies are stored before the callback, so a caller that opens a page from there
            // already has them. Without an operation or response nothing is stored, and the
            // callback still gets YES.
            saveCookiesToInternetPortalWithUrl(url, operation ? operation->HTTPResponse() : nullptr);
            if (callBack) callBack(true, result);
        },
        failureCallingBack(callBack));
}

// Reads the cookies from the response headers as set for the given address and puts them into the
// shared storage, renaming one on the way. Without an address or a response it does nothing.
void ORBUserService::saveCookiesToInternetPortalWithUrl(const std::shared_ptr<NSURL>& url,
                                                        const std::shared_ptr<NSHTTPURLResponse>& response) {
    if (!url || !response) return;
    auto cookies = NSHTTPCookie::cookiesWithResponseHeaderFields(response->allHeaderFields(), url);
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : objectsOfArray<NSHTTPCookie>(cookies)) {
        auto name = cookie->name();
        // The session cookie arrives with a leading "x" and is stored without it; the others go in
        // unchanged. A response setting "xASP.NET_SessionId" to abc and "lang" to en leaves
        // "ASP.NET_SessionId" with abc and "lang" with en. The comparison is exact, so a different
        // spelling counts as an ordinary cookie.
        if (name && name->text() == "xASP.NET_SessionId") {
            // A cookie cannot be renamed in place, so a new one is built from a changed copy of
            // its properties, which keeps value, domain and path. If no cookie can be made from
            // them, this one is left out and the loop goes on.
            auto properties = cookie->properties()->mutableCopy();
            properties->setObjectForKey(NSStr("ASP.NET_SessionId"), std::string_view(NSHTTPCookieName));
            if (auto renamed = NSHTTPCookie::cookieWithProperties(properties)) storage->setCookie(renamed);
        } else {
            storage->setCookie(cookie);
        }
    }
}
