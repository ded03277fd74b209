// Users against the demo backend: log-in online and offline, registration,
// profile refresh, both log-outs, password reset, and the portal hand-over
// with its renamed cookie.
#include <gtest/gtest.h>

#include "AppTestSupport/AppBackendTest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Keychain/VKKeychainUtils.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "Services/ORBUserService.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/Watchdog.h"

// Runs the user manager against a demo backend and checks what it leaves behind: the callback's
// outcome, the stored user record, the keychain item under the user's name and the requests the
// backend recorded. Results arrive through the main loop, so the tests start a call and then wait
// for its callback, a broadcast or a flag before they look. The position and the network status
// live in shared managers: the fixture sets the position before a test and puts the network back
// after it. Log-ins go through one fixture helper, while users and keychain items can also be
// planted directly to reach a state without a request.
WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

// Null stands as "(nil)" in the comparison, so a missing value fails with readable text instead of
// being dereferenced.
std::string textOf(const id& object) {
    auto text = as<NSString>(object);
    return text ? text->text() : "(nil)";
}

// Callers use the result unchecked, so this is for requests whose body is known to be a JSON
// object.
std::shared_ptr<NSDictionary> bodyOf(const TestRequest& request) {
    return as<NSDictionary>(objectFromJSONString(*NSStr(request.body)));
}

// The item is keyed by the user name alone. Null means that no hash token is stored, which is how
// the log-out test uses it.
std::shared_ptr<NSString> storedHash(const char* userName) {
    return as<NSString>(VKKeychainUtils::load(NSStr(userName)));
}

class UserTest : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        // A fixed position makes the coordinates in requests predictable: "0.000000" in bodies,
        // "/0.000000/0.000000" at the end of profile paths.
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(CLLocation::initWithLatitude(0, 0));
    }
    void TearDown() override {
        // GoogleTest runs this even when an ASSERT has ended the test early, so a test that goes
        // offline need not go back online itself.
        setOffline(false);
        AppBackendTest::TearDown();
    }
    static void setOffline(bool offline) {
        // Called for its side effect: the shared manager exists before the reachability changes,
        // and its view of the network is what the wait below reads.
        ORBSettingsManager::sharedORBSettingsManager();
        SCNetworkSetOfflineForTesting(offline);
        // The switch is not taken as immediate. With offline true the wait ends once
        // hasInternetConnection() is false, so a log-in that follows already sees the new state.
        runMainLoopUntil([offline] { return ORBSettingsManager::hasInternetConnection() != offline; },
                         "the settings manager's network status");
    }
    ServiceOutcome logIn(const char* user, const char* password) {
        AwaitCallBack call;
        // The null argument is the hash token. The call object is local, so the wait below has to
        // finish before it goes out of scope.
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(user), NSStr(password), nullptr, call.callBack());
        return call.wait("the log-in");
    }
    static void storeUser(const char* name, bool loggedIn) {
        // The block captures the parameters by reference, so it has to run before storeUser
        // returns. The record gets no keychain item; a test that needs a hash token saves one
        // separately.
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto user = UserMO::createInContext(context);
            user->setUserName(NSStr(name));
            user->setLoggedInValue(loggedIn);
        });
    }
    std::vector<TestRequest> requestsTo(const std::string& prefix) const {
        std::vector<TestRequest> found;
        // rfind from position 0 can match at the start only, so this is a prefix test:
        // "/V1/Profile/GetUser/" also finds a path with coordinates behind it. The order of
        // arrival is kept.
        for (const auto& request : demoBackend().requests())
            if (request.path.rfind(prefix, 0) == 0) found.push_back(request);
        return found;
    }
};

TEST_F(UserTest, OnlineLogInStoresTheUserItsHashTokenAndMarksItLoggedIn) {
    EXPECT_FALSE(ORBUserManager::canTryToLogIn());
    auto outcome = logIn(kDemoUser, kDemoPassword);
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    // The callback hands over a JSON object: result() is the user mapped from the answer, json()
    // the answer itself.
    auto user = as<UserMO>(as<ORBJsonObject>(outcome.result)->result());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(textOf(user->userName()), kDemoUser);
    EXPECT_EQ(textOf(user->firstName()), "Ada");
    EXPECT_TRUE(user->loggedInValue());
    // Compares pointers: the logged-in user has to be the very object the callback received, not
    // another one of the same name.
    EXPECT_EQ(ORBUserManager::getLoggedInUser(), user);
    EXPECT_EQ(textOf(storedHash(kDemoUser)), kDemoHashToken);
    EXPECT_TRUE(ORBUserManager::canTryToLogIn());

    auto login = requestsTo("/V1/Profile/LoginUser");
    ASSERT_EQ(login.size(), 1u);
    auto body = bodyOf(login[0]);
    EXPECT_EQ(textOf(body->objectForKey("username")), kDemoUser);
    EXPECT_EQ(textOf(body->objectForKey("password")), kDemoPassword);
    // No hash token was given: its key is left out.
    EXPECT_EQ(body->objectForKey("hashtoken"), nullptr);
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "0.000000");
    EXPECT_EQ(textOf(body->objectForKey("deviceid")), ORBSettingsManager::getUniqueUserIdentifier()->text());
    // The push token is registered before the callback (without one on Linux, the request still goes out).
    EXPECT_EQ(demoBackend().deviceRegistrations().size(), 1u);
    EXPECT_EQ(requestsTo("/V1/Notification/RegisterDevice").size(), 1u);

    // A failed registration does not undo the log-in.
    demoBackend().script("V1/Notification/RegisterDevice", DemoAnswer::status(500));
    EXPECT_TRUE(logIn(kDemoUser, kDemoPassword).success);
}

TEST_F(UserTest, OfflineLogInComparesThePasswordWithTheStoredHashToken) {
    // Stored as not logged in, so the flag found true further down can come from the accepted
    // log-in alone.
    storeUser(kDemoUser, false);
    VKKeychainUtils::save(NSStr(kDemoUser), NSStr(kDemoHashToken));
    setOffline(true);
    // Looked up by key, so the comparison holds in whatever language the bundle picks.
    auto noNetwork = NSBundle::mainBundle()->localizedStringForKey("DIALOG_NO_NETWORK", "", "");

    // The real password is no hash token: refused.
    auto refused = logIn(kDemoUser, kDemoPassword);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.statusCode(), -100);
    EXPECT_EQ(textOf(refused.result->message()), noNetwork->text());
    ASSERT_NE(refused.result->error(), nullptr);
    EXPECT_EQ(refused.result->error()->code(), -100);

    // An unknown user: refused, nothing changes.
    auto unknown = logIn("nobody@wayminder.test", kDemoHashToken);
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.statusCode(), -100);
    // A refused log-in must not create a record for the unknown name.
    EXPECT_EQ(UserMO::findAll()->count(), 1u);

    // The stored hash token as password logs the stored user in.
    auto accepted = logIn(kDemoUser, kDemoHashToken);
    EXPECT_TRUE(accepted.success);
    EXPECT_EQ(accepted.statusCode(), 0);
    EXPECT_TRUE(UserMO::findByUsername(NSStr(kDemoUser))->loggedInValue());

    // Without a stored hash token even that fails, and the user is no longer logged in.
    VKKeychainUtils::deleteItem(NSStr(kDemoUser));
    auto withoutHash = logIn(kDemoUser, kDemoHashToken);
    EXPECT_FALSE(withoutHash.success);
    EXPECT_EQ(withoutHash.statusCode(), -100);
    // The accepted log-in had set this flag, so it is the failed attempt that clears it.
    EXPECT_FALSE(UserMO::findByUsername(NSStr(kDemoUser))->loggedInValue());
    // Four log-ins and no request: offline, the keychain and the store decide alone.
    EXPECT_TRUE(demoBackend().requests().empty());
}

TEST_F(UserTest, LogOutAskedForByTheUserRemovesTheLocalDataWhetherOrNotTheServerAnswers) {
    for (bool serverAnswers : {true, false}) {
        SCOPED_TRACE(serverAnswers ? "server answers" : "server fails");
        // The log-out of the first pass removes the user and its hash token, so each pass logs in
        // afresh.
        ASSERT_TRUE(logIn(kDemoUser, kDemoPassword).success);
        // A record other than the user, to show that the log-out clears more than the user itself.
        CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
            NotificationMO::createInContext(context)->setMessageTitle(NSStr("gate change"));
        });
        // The log-in has sent requests of its own; dropping them lets the count of one below stand
        // for the log-out.
        demoBackend().clearRequests();
        if (!serverAnswers) demoBackend().script("V1/Profile/LogoutProfile", DemoAnswer::status(500));
        // Two different values make the order in the path visible, which 0 and 0 could not:
        // 10.7522 becomes "10.752200" and comes first.
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(
            CLLocation::initWithLatitude(59.9139, 10.7522));

        int broadcasts = 0;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            ORBNotificationUserLoggedOut, nullptr, nullptr,
            [&](const std::shared_ptr<NSNotification>&) { ++broadcasts; });
        ORBUserManager::logOut();
        runMainLoopUntil([&] { return broadcasts > 0; }, "the log-out broadcast");
        // The observer's block refers to this pass's counter, so it has to go before the counter
        // does.
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());

        auto requests = demoBackend().requests();
        ASSERT_EQ(requests.size(), 1u);
        // Longitude first in profile paths.
        EXPECT_EQ(requests[0].target, "/V1/Profile/LogoutProfile/10.752200/59.913900");
        // Checked as soon as the wait for the broadcast ends, so the local data has to be gone by
        // then, also when the server answered 500.
        EXPECT_EQ(UserMO::findFirst(), nullptr);
        EXPECT_EQ(NotificationMO::findAll()->count(), 0u);
        EXPECT_EQ(storedHash(kDemoUser), nullptr);
        EXPECT_FALSE(ORBUserManager::canTryToLogIn());
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(CLLocation::initWithLatitude(0, 0));
    }
}

TEST_F(UserTest, InvalidTokenLogOutWithNobodyLoggedInKeepsTheKeychainAndStillBroadcasts) {
    // An item with no user record behind it: it would vanish if this log-out emptied the keychain
    // wholesale.
    VKKeychainUtils::save(NSStr("someone"), NSStr("hash"));
    int broadcasts = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationUserLoggedOut, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>&) { ++broadcasts; });
    bool completed = false;
    // The order is checked inside the completion, because after the wait both have happened and it
    // could no longer be seen.
    ORBUserManager::logOutWithInvalidTokenCompletion([&] {
        EXPECT_EQ(broadcasts, 1);  // the broadcast comes before the completion
        completed = true;
    });
    runMainLoopUntil([&] { return completed; }, "the completion");
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(textOf(storedHash("someone")), "hash");
    EXPECT_TRUE(demoBackend().requests().empty());
}

TEST_F(UserTest, RegistrationReusesTheStoredUserAndKeepsTheNewHashToken) {
    // A record under another name. Registration has to take it over: the count stays 1 and the
    // name becomes the new one.
    storeUser("old@wayminder.test", false);
    auto form = std::make_shared<ORBUserForm>();
    form->firstname = NSStr("Kari");
    form->lastname = NSStr("Nordmann");
    form->username = NSStr("kari@wayminder.test");
    form->password = NSStr("Secret-1");
    form->gender = NSStr("F");
    form->latitude = NSStr("99");  // the form's position is never sent
    AwaitCallBack call;
    ORBUserManager::sharedORBUserManager()->createNewUser(form, call.callBack());
    auto outcome = call.wait();
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto users = UserMO::findAll();
    ASSERT_EQ(users->count(), 1u);
    auto user = as<UserMO>(as<ORBJsonObject>(outcome.result)->result());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(textOf(user->userName()), "kari@wayminder.test");
    EXPECT_EQ(textOf(user->lastName()), "Nordmann");
    EXPECT_TRUE(user->loggedInValue());
    auto answer = as<NSDictionary>(as<ORBJsonObject>(outcome.result)->json());
    // The expected token is read from the answer itself, not from a constant as for the demo user.
    EXPECT_EQ(textOf(storedHash("kari@wayminder.test")), textOf(answer->objectForKey("HashToken")));

    // at(0) throws when no such request was recorded, where an index would read past the end.
    auto body = bodyOf(requestsTo("/V1/Profile/CreateUser").at(0));
    EXPECT_EQ(textOf(body->objectForKey("firstname")), "Kari");
    // The form said "99"; the value sent is the location manager's 0 from SetUp.
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "0.000000");
    // The form's phone number was never set, and an unset field is left out rather than sent
    // empty.
    EXPECT_EQ(body->objectForKey("mobilephone"), nullptr);
}

TEST_F(UserTest, ProfileRefreshMapsTheAnswerAndOddAnswersLoseNothing) {
    ASSERT_TRUE(logIn(kDemoUser, kDemoPassword).success);
    AwaitCallBack refresh;
    ORBUserManager::updateProfileCallBack(refresh.callBack());
    auto outcome = refresh.wait();
    ASSERT_TRUE(outcome.success);
    auto user = as<UserMO>(as<ORBJsonObject>(outcome.result)->result());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(textOf(user->mobilePhone()), "+4740000001");
    EXPECT_EQ(requestsTo("/V1/Profile/GetUser/").at(0).target, "/V1/Profile/GetUser/0.000000/0.000000");

    // An answer without "UserName": the callback gets no user, the stored one stays.
    demoBackend().script("V1/Profile/GetUser", DemoAnswer::envelope(0, "", R"({"FirstName": "Nameless"})"));
    AwaitCallBack nameless;
    ORBUserManager::updateProfileCallBack(nameless.callBack());
    auto namelessOutcome = nameless.wait();
    // Success follows the envelope's code 0, not the mapping, so a caller can get success together
    // with a null result and has to check both.
    EXPECT_TRUE(namelessOutcome.success);
    EXPECT_EQ(as<ORBJsonObject>(namelessOutcome.result)->result(), nullptr);
    // Still "Ada", not "Nameless": an answer that names no user is not merged into the one logged
    // in.
    EXPECT_EQ(textOf(UserMO::findByUsername(NSStr(kDemoUser))->firstName()), "Ada");

    // A log-in answer without "UserName" and "HashToken" stores no hash token under a missing name.
    demoBackend().script("V1/Profile/LoginUser", DemoAnswer::envelope(0, "", "{}"));
    auto empty = logIn(kDemoUser, kDemoPassword);
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(as<ORBJsonObject>(empty.result)->result(), nullptr);
}

TEST_F(UserTest, PasswordResetByASharedAddressIsRefusedWithItsCode) {
    AwaitCallBack shared;
    ORBUserManager::resetPasswordByEmail(NSStr("demo@wayminder.test"), shared.callBack());
    auto outcome = shared.wait();
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.statusCode(), -52);
    EXPECT_NE(outcome.result->message(), nullptr);

    AwaitCallBack byName;
    ORBUserManager::resetPasswordByUserName(NSStr(kDemoUser), byName.callBack());
    EXPECT_TRUE(byName.wait().success);
    EXPECT_EQ(textOf(bodyOf(requestsTo("/V1/Profile/ResetPasswordByUsername").at(0))->objectForKey("username")),
              kDemoUser);
}

TEST_F(UserTest, PortalHandOverStoresTheSessionCookieUnderItsPortalName) {
    AwaitCallBack nobody;
    auto portal = NSURL::URLWithString("https://portal.wayminder.test/account");
    ORBUserManager::sharedORBUserManager()->saveCookiesToInternetPortalWithUrl(portal, nobody.callBack());
    // Nobody logged in: NO at once.
    ASSERT_TRUE(nobody.arrived());
    EXPECT_FALSE(nobody.wait().success);

    ASSERT_TRUE(logIn(kDemoUser, kDemoPassword).success);
    AwaitCallBack handOver;
    ORBUserManager::sharedORBUserManager()->saveCookiesToInternetPortalWithUrl(portal, handOver.callBack());
    ASSERT_TRUE(handOver.wait().success);
    auto body = bodyOf(requestsTo("/V1/Profile/LoginView").at(0));
    // This body spells the key "userName", the log-in's "username"; JSON keys are case-sensitive,
    // so the two are not interchangeable.
    EXPECT_EQ(textOf(body->objectForKey("userName")), kDemoUser);
    EXPECT_EQ(textOf(body->objectForKey("hashtoken")), kDemoHashToken);

    std::shared_ptr<NSHTTPCookie> session;
    bool original = false;
    // Asking by the portal's URL returns the cookies that would be sent there, so a cookie stored
    // for another host would not be found.
    auto cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(portal);
    // The null check is part of the loop condition: without cookies the loop is skipped and the
    // assertion on session below fails cleanly.
    for (std::size_t i = 0; cookies && i < cookies->count(); ++i) {
        auto cookie = as<NSHTTPCookie>(cookies->objectAtIndex(i));
        if (cookie->name()->text() == "ASP.NET_SessionId") session = cookie;
        if (cookie->name()->text() == "xASP.NET_SessionId") original = true;
    }
    ASSERT_NE(session, nullptr);
    // The new name is the old one without its leading "x"; the cookie must not be left under both
    // names for this URL.
    EXPECT_FALSE(original);
    EXPECT_EQ(textOf(session->domain()), "portal.wayminder.test");
    EXPECT_EQ(textOf(session->path()), "/");
    EXPECT_FALSE(textOf(session->value()).empty());
}

}  // namespace
