// The shared client's state over the life of the process: the certificate it
// offers (deprecated until a rejection, then the new one for good) and the
// number of silent re-logins between two failures.
#include <gtest/gtest.h>

#include "AppTestSupport/AppBackendTest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "FoundationNetworking/NSURLError.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Keychain/VKKeychainUtils.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "TestSupport/Watchdog.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

struct Outcome {
    int calls = 0;
    bool succeeded = false;
    std::shared_ptr<NSError> error;
};

// Sends a GET through the shared client and waits for its handler.
Outcome get(const std::string& path) {
    auto outcome = std::make_shared<Outcome>();
    ORBAPIClient::sharedClient()->getPath(
        path, nullptr,
        [outcome](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>&) {
            ++outcome->calls;
            outcome->succeeded = true;
        },
        [outcome](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& error) {
            ++outcome->calls;
            outcome->error = error;
        });
    runMainLoopUntil([outcome] { return outcome->calls > 0; }, "the client's handler");
    drainMainRunLoop();
    return *outcome;
}

bool sentWithNewCertificate(const TestRequest& request) {
    return request.clientCertificateSubject.find("Wayminder App Client") != std::string::npos &&
           request.clientCertificateSubject.find("Deprecated") == std::string::npos;
}

using APIClientCertificateTest = AppBackendTest;

// First in the program: the policy is judged at the handshake, and a run of the
// whole program reuses the connections of earlier tests.
TEST_F(APIClientCertificateTest, ARequestRejectedTwiceFailsWithTheRejection) {
    backend().setClientCertificates(DemoClientCertificates::None);
    auto outcome = get("V1/Config/Echo/refused");
    ASSERT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
    EXPECT_EQ(outcome.error->code(), NSURLErrorClientCertificateRejected);
    EXPECT_TRUE(ORBAPIClient::sharedClient()->useNewCertificate());
    // It stays in the list until an answer or another failure comes for it.
    EXPECT_EQ(ORBAPIClient::sharedClient()->repeatedRequests().size(), 1u);
    backend().setClientCertificates(DemoClientCertificates::Both);
    EXPECT_TRUE(get("V1/Config/Echo/refused").succeeded);
    EXPECT_TRUE(ORBAPIClient::sharedClient()->repeatedRequests().empty());
}

TEST_F(APIClientCertificateTest, ARejectedCertificateSwitchesToTheNewOneForGoodAndTheRequestIsSentAgain) {
    backend().setClientCertificates(DemoClientCertificates::NewOnly);
    auto outcome = get("V1/Config/Echo/switch");
    ASSERT_TRUE(outcome.succeeded) << (outcome.error ? outcome.error->description()->text() : "");
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(ORBAPIClient::sharedClient()->useNewCertificate());
    // The answered request left the list of repeated requests.
    EXPECT_TRUE(ORBAPIClient::sharedClient()->repeatedRequests().empty());
    auto requests = backend().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(sentWithNewCertificate(requests.back()));

    // Once switched, the client stays with the new certificate, also where both are accepted.
    backend().setClientCertificates(DemoClientCertificates::Both);
    ASSERT_TRUE(get("V1/Config/Echo/later").succeeded);
    EXPECT_TRUE(sentWithNewCertificate(backend().requests().back()));
}

using APIClientReloginBudgetTest = AppBackendTest;

TEST_F(APIClientReloginBudgetTest, AtMostThreeSilentLogInsBetweenTwoFailures) {
    CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto user = UserMO::createInContext(context);
        user->setUserName(NSStr(kDemoUser));
        user->setLoggedInValue(true);
    });
    VKKeychainUtils::save(NSStr(kDemoUser), NSStr(kDemoHashToken));
    ASSERT_EQ(ORBAPIClient::sharedClient()->retryLoginCount(), 0);
    backend().script("V1/Profile/GetUser", DemoAnswer::envelope(-100, "log in again"), 4);

    auto outcome = get("V1/Profile/GetUser/0.000000/0.000000");
    ASSERT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.error->code(), -100);
    std::vector<std::string> paths;
    // (The push token's registration after each log-in is left out.)
    for (const auto& request : backend().requests())
        if (request.path != "/V1/Notification/RegisterDevice") paths.push_back(request.path);
    const std::string getUser = "/V1/Profile/GetUser/0.000000/0.000000", login = "/V1/Profile/LoginUser";
    EXPECT_EQ(paths, (std::vector<std::string>{getUser, login, getUser, login, getUser, login, getUser}));
    // The failure ends the run of re-logins: the next -100 may log in again.
    EXPECT_EQ(ORBAPIClient::sharedClient()->retryLoginCount(), 0);
    backend().clearRequests();
    backend().script("V1/Profile/GetUser", DemoAnswer::envelope(-100, "log in again"), 1);
    EXPECT_TRUE(get("V1/Profile/GetUser/0.000000/0.000000").succeeded);
    EXPECT_EQ(ORBAPIClient::sharedClient()->retryLoginCount(), 1);
}

}  // namespace
