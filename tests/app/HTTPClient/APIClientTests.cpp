// The API client against the demo backend: what every request carries, the
// envelope and transport rules, the code rules (re-validation, silent re-login,
// log-out after a failed log-in, the blocked user), downloads and paths.
#include <gtest/gtest.h>

#include <locale.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <regex>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/BroadcastRecorder.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBBinaryObject.h"
#include "DataObjects/ORBErrorHelper.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "HTTPClient/ORBAPIClient.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Keychain/VKKeychainUtils.h"
#include "Managers/ORBUserManager.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "NKNetworking/NKNetworkActivityIndicatorManager.h"
#include "Services/ORBConfigService.h"
#include "Services/ORBUserService.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/CommaLocale.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIDeviceAddition/UIDevice+IdentifierAddition.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

// What a call of the client ended in: the success handler with its result, or the failure handler with its error.
struct ClientOutcome {
    int calls = 0;
    bool succeeded = false;
    std::shared_ptr<ORBBaseObject> result;
    std::shared_ptr<NSError> error;
    long code() const { return succeeded ? (result ? result->statusCode() : 0) : (error ? error->code() : 0); }
};

struct ClientCall {
    std::shared_ptr<ClientOutcome> outcome = std::make_shared<ClientOutcome>();
    ORBAPIClient::ResultSuccess success() const {
        return [o = outcome](const std::shared_ptr<NKHTTPRequestOperation>&,
                             const std::shared_ptr<ORBBaseObject>& result) {
            if (o->calls++ == 0) {
                o->succeeded = true;
                o->result = result;
            }
        };
    }
    ORBAPIClient::Failure failure() const {
        return [o = outcome](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& error) {
            if (o->calls++ == 0) o->error = error;
        };
    }
    const ClientOutcome& wait(const std::string& what = "the client's handler") const {
        runMainLoopUntil([o = outcome] { return o->calls > 0; }, what);
        return *outcome;
    }
};

std::shared_ptr<ORBAPIClient> client() { return ORBAPIClient::sharedClient(); }

std::string echoPath(const std::string& text) { return "V1/Config/Echo/" + ORBEscapedPathSegment(NSStr(text)); }

std::string textOf(const id& object) {
    auto text = as<NSString>(object);
    return text ? text->text() : "(nil)";
}

// Records the broadcasts of one name in the order they came.
class APIClientTest : public AppBackendTest {
protected:
    // A stored user with the demo profile's name, and its hash token in the keychain when given.
    void storeUser(const char* name, const char* hashToken, bool loggedIn = true) {
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto user = UserMO::createInContext(context);
            user->setUserName(NSStr(name));
            user->setLoggedInValue(loggedIn);
        });
        if (hashToken) VKKeychainUtils::save(NSStr(name), NSStr(hashToken));
    }
    // Logs the demo device in on the server, as a real log-in would.
    void logInOnServer() {
        ClientCall call;
        auto body = NSMutableDictionary::dictionary();
        body->setObjectForKey(NSStr(kDemoUser), "username");
        body->setObjectForKey(NSStr(kDemoPassword), "password");
        client()->postPath(std::string(kLoginUserPath), body, call.success(), call.failure());
        ASSERT_TRUE(call.wait("the log-in").succeeded);
        backend().clearRequests();
    }
    std::vector<std::string> requestPaths() const {
        std::vector<std::string> paths;
        for (const auto& request : demoBackend().requests()) paths.push_back(request.method + " " + request.path);
        return paths;
    }
};

TEST_F(APIClientTest, EveryRequestCarriesTheHeadersTheCredentialAndTheClientCertificate) {
    ClientCall get;
    client()->getPath(echoPath("hello"), nullptr, get.success(), get.failure());
    const auto& outcome = get.wait();
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(textOf(as<NSDictionary>(as<ORBJsonObject>(outcome.result)->json())->objectForKey("InputEchoed")),
              "hello");

    ClientCall post;
    auto body = NSMutableDictionary::dictionary();
    body->setObjectForKey(NSStr("posted"), "input");
    client()->postPath("V1/Config/EchoPost", body, post.success(), post.failure());
    ASSERT_TRUE(post.wait().succeeded);

    auto requests = backend().requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        SCOPED_TRACE(request.method + " " + request.target);
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("X-UDID"), uniqueDeviceIdentifier(*UIDevice::currentDevice())->text());
        EXPECT_TRUE(std::regex_match(request.header("X-UDID"), std::regex("[0-9a-f]{32}")));
        EXPECT_FALSE(request.header("Locale").empty());
        EXPECT_FALSE(request.header("Accept-Language").empty());
        EXPECT_NE(request.header("User-Agent").find("iOS"), std::string::npos);
        // "cargoUi:Toh3ruva" in Base64.
        EXPECT_EQ(request.header("Authorization"), "Basic Y2FyZ29VaTpUb2gzcnV2YQ==");
        // The deprecated certificate until the server rejects one.
        EXPECT_NE(request.clientCertificateSubject.find("Wayminder App Client Deprecated"), std::string::npos);
    }
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/V1/Config/Echo/hello");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("Content-Type").rfind("application/json", 0), 0u);
    EXPECT_EQ(textOf(as<NSDictionary>(objectFromJSONString(*NSStr(requests[1].body)))->objectForKey("input")),
              "posted");
}

TEST_F(APIClientTest, GetRequestsTimeOutAfterSixtySecondsPostRequestsKeepTheBaseTimeout) {
    auto get = client()->requestWithMethod("GET", "V1/Config/Echo/x", nullptr);
    auto post = client()->requestWithMethod("POST", "V1/Config/EchoPost", nullptr);
    auto base = NKHTTPClient::clientWithBaseURL(client()->baseURL())->requestWithMethod("POST", "x", nullptr);
    EXPECT_EQ(get->timeoutInterval(), 60.0);
    EXPECT_EQ(post->timeoutInterval(), base->timeoutInterval());
}

TEST_F(APIClientTest, CallerTextStaysInItsOwnPathSegment) {
    // Unescaped, a blank gives no URL, "/" and "?" rewrite the path and "#" cuts it.
    for (const std::string text : {"van Dyke", "a/b?c=d", "x#y", "Ærøskøbing ü", "100% & more", "~-._"}) {
        SCOPED_TRACE(text);
        ClientCall call;
        client()->getPath(echoPath(text), nullptr, call.success(), call.failure());
        const auto& outcome = call.wait();
        ASSERT_TRUE(outcome.succeeded) << (outcome.error ? outcome.error->description()->text() : "");
        EXPECT_EQ(textOf(as<NSDictionary>(as<ORBJsonObject>(outcome.result)->json())->objectForKey("InputEchoed")),
                  text);
    }
}

TEST(APIClientPaths, CoordinatesAreSixDecimalTextsInTheOrderOfTheirArea) {
    auto southWest = CLLocation::initWithLatitude(-33.918861, -18.4233);
    EXPECT_EQ(ORBLocationPath(southWest, ORBCoordinateOrder::LongitudeFirst), "-18.423300/-33.918861");
    EXPECT_EQ(ORBLocationPath(southWest, ORBCoordinateOrder::LatitudeFirst), "-33.918861/-18.423300");
    EXPECT_EQ(ORBLocationPath(nullptr, ORBCoordinateOrder::LongitudeFirst), "0.000000/0.000000");
    auto body = NSMutableDictionary::dictionary();
    ORBAddLocationParameters(*body, CLLocation::initWithLatitude(59.9139, 10.7522));
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "59.913900");
    EXPECT_EQ(textOf(body->objectForKey("longitude")), "10.752200");
    EXPECT_EQ(ORBEscapedPathSegment(NSStr("a b/c?d#é")), "a%20b%2Fc%3Fd%23%C3%A9");
    EXPECT_EQ(ORBEscapedPathSegment(nullptr), "");
}

enum class LocaleScope { Process, Thread };

// The comma locale in force while this lives, for the process or for the
// calling thread only; the C locale afterwards. The client formats with the C
// library (no C++ stream), so the C library's locale is the one that matters.
// The thread's copy is taken from the process locale, as newlocale would leak
// its LOCPATH list in glibc.
class ScopedLocale {
public:
    ScopedLocale(LocaleScope scope, const char* name) {
        made_ = std::setlocale(LC_ALL, name) != nullptr;
        if (made_ && scope == LocaleScope::Thread) {
            thread_ = duplocale(LC_GLOBAL_LOCALE);
            std::setlocale(LC_ALL, "C");
            made_ = thread_ != nullptr && uselocale(thread_) != nullptr;
        }
    }
    ~ScopedLocale() {
        std::setlocale(LC_ALL, "C");
        if (thread_) {
            uselocale(LC_GLOBAL_LOCALE);
            freelocale(thread_);
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool made() const { return made_; }

private:
    bool made_ = false;
    locale_t thread_ = nullptr;
};

std::string formatted(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

TEST_F(APIClientTest, CoordinatesKeepTheirPointUnderACommaLocale) {
    CommaLocale comma;
    ASSERT_EQ(comma.failure(), "") << "could not make " << CommaLocale::kName << " (package \"locales\")";
    auto southWest = CLLocation::initWithLatitude(-33.918861, -70.543);
    const struct {
        const char* name;
        LocaleScope scope;
    } cases[] = {{"process locale", LocaleScope::Process}, {"thread locale", LocaleScope::Thread}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend().clearRequests();
        {
            ScopedLocale locale(c.scope, CommaLocale::kName);
            ASSERT_TRUE(locale.made());
            // The C library writes a comma now: what the client writes must not follow it.
            ASSERT_EQ(formatted(0.5), "0,500000");
            EXPECT_EQ(ORBLocationPath(southWest, ORBCoordinateOrder::LongitudeFirst), "-70.543000/-33.918861");
            EXPECT_EQ(ORBLocationPath(southWest, ORBCoordinateOrder::LatitudeFirst), "-33.918861/-70.543000");
            auto body = NSMutableDictionary::dictionary();
            ORBAddLocationParameters(*body, southWest);
            EXPECT_EQ(textOf(body->objectForKey("latitude")), "-33.918861");
            EXPECT_EQ(textOf(body->objectForKey("longitude")), "-70.543000");

            // The paths and the body the services send.
            AwaitCallBack configuration, user, echo;
            ORBConfigService::getConfigurationWithLocation(southWest, configuration.callBack());
            configuration.wait("the configuration");
            ORBUserService::getUserFromLocation(southWest, user.callBack());
            user.wait("the profile");
            ORBConfigService::echoPost(NSStr("x"), southWest, echo.callBack());
            echo.wait("the echo");
        }
        auto requests = backend().requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].target, "/V1/Config/GetConfiguration/-70.543000/-33.918861");
        EXPECT_EQ(requests[1].target, "/V1/Profile/GetUser/-70.543000/-33.918861");
        auto posted = as<NSDictionary>(objectFromJSONString(*NSStr(requests[2].body)));
        ASSERT_NE(posted, nullptr);
        EXPECT_EQ(textOf(posted->objectForKey("latitude")), "-33.918861");
        EXPECT_EQ(textOf(posted->objectForKey("longitude")), "-70.543000");
    }
    EXPECT_EQ(formatted(0.5), "0.500000");
}

// The envelope of every JSON answer, whatever shape the answer has.
TEST(APIClientEnvelope, StatusCodeAndMessageOfEveryShape) {
    struct Case {
        const char* json;
        int32_t code;
        const char* message;  // nullptr: none; "DIALOG_ERROR": the localised text
    };
    const Case cases[] = {
        {R"({"Result": {"Code": 0, "Description": "fine"}})", 0, "fine"},
        {R"({"Result": {"Code": -12, "Description": "again"}})", -12, "again"},
        {R"({"Result": {"Code": "-100"}})", -100, nullptr},
        {R"({"Result": {"Code": "soon"}})", 0, nullptr},
        {R"({"Result": {"Description": "no code"}})", 0, "no code"},
        {R"({"Result": {}})", 0, nullptr},
        {R"({"Result": {"Code": 3, "Description": 7}})", 3, nullptr},
        {R"({})", kORBStatusMissingEnvelope, "DIALOG_ERROR"},
        {R"({"Result": null})", kORBStatusMissingEnvelope, "DIALOG_ERROR"},
        {R"({"Result": "ok"})", kORBStatusMissingEnvelope, "DIALOG_ERROR"},
        {R"({"Result": [0]})", kORBStatusMissingEnvelope, "DIALOG_ERROR"},
        {R"([{"Result": {"Code": 0}}])", kORBStatusMissingEnvelope, "DIALOG_ERROR"},
        {R"("Result")", kORBStatusMissingEnvelope, "DIALOG_ERROR"},
        {R"(null)", kORBStatusMissingEnvelope, "DIALOG_ERROR"},
    };
    auto dialogError = NSBundle::mainBundle()->localizedStringForKey("DIALOG_ERROR", "", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto json = objectFromJSONString(*NSStr(c.json));
        auto result = ORBAPIClient::parseJsonObject(json);
        EXPECT_EQ(result->statusCode(), c.code);
        EXPECT_EQ(result->json(), json);
        if (!c.message) {
            EXPECT_EQ(result->message(), nullptr);
        } else if (std::string(c.message) == "DIALOG_ERROR") {
            EXPECT_EQ(textOf(result->message()), dialogError->text());
        } else {
            EXPECT_EQ(textOf(result->message()), c.message);
        }
    }
    auto missing = ORBAPIClient::parseJsonObject(nullptr);
    EXPECT_EQ(missing->statusCode(), kORBStatusMissingEnvelope);
}

TEST(APIClientEnvelope, DownloadsWithoutBytesAreMissingEnvelopes) {
    auto empty = ORBAPIClient::parseBinaryObject(NSData::data());
    EXPECT_EQ(empty->statusCode(), kORBStatusMissingEnvelope);
    EXPECT_EQ(ORBAPIClient::parseBinaryObject(nullptr)->statusCode(), kORBStatusMissingEnvelope);
    auto bytes = ORBAPIClient::parseBinaryObject(NSData::dataWithBytes("%PDF", 4));
    EXPECT_EQ(bytes->statusCode(), 0);
    EXPECT_EQ(as<ORBBinaryObject>(bytes)->data()->length(), 4u);
}

TEST(APIClientEnvelope, CallBackOnErrorCarriesTheErrorsCodeAndDescription) {
    auto error =
        ORBErrorHelper::errorWithDescriptionForErrorCode(-7, NSArray::arrayWithObjects({NSStr("bad")}), nullptr);
    bool called = false;
    ORBAPIClient::callBackOnError(error, [&](bool success, const std::shared_ptr<ORBBaseObject>& result) {
        called = true;
        EXPECT_FALSE(success);
        EXPECT_EQ(result->statusCode(), -7);
        EXPECT_EQ(textOf(result->message()), "bad\n");
        EXPECT_EQ(result->error(), error);
    });
    EXPECT_TRUE(called);
}

// Answers that are broken on the way or in their shape end in the failure
// handler with the error's code; nothing is stored.
TEST_F(APIClientTest, BrokenAnswersEndInTheFailureHandlerWithTheirCode) {
    struct Case {
        const char* name;
        DemoAnswer answer;
        std::string domain;
        long code;  // 0: any code of the domain
    };
    const Case cases[] = {
        {"HTTP 500", DemoAnswer::status(500, "broken"), "NKNetworkingErrorDomain", -1011},
        {"HTTP 401", DemoAnswer::status(401), "NKNetworkingErrorDomain", -1011},
        {"HTML for JSON", DemoAnswer::raw(TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>hi</p>")),
         "NKNetworkingErrorDomain", -1016},
        {"invalid JSON", DemoAnswer::invalidJSON(), "", 0},
        {"truncated JSON", DemoAnswer::json(R"({"Result": {"Code": 0)"), "", 0},
        {"reset mid-body", DemoAnswer::resetConnection(5), std::string(NSURLErrorDomain), 0},
        {"no envelope", DemoAnswer::json(R"({"InputEchoed": "x"})"), std::string(ORBErrorDomain),
         kORBStatusMissingEnvelope},
        {"array root", DemoAnswer::json("[1, 2]"), std::string(ORBErrorDomain), kORBStatusMissingEnvelope},
        {"negative code", DemoAnswer::envelope(-5, "nope"), std::string(ORBErrorDomain), -5},
        {"-12 without a stored user", DemoAnswer::envelope(-12, "revalidate"), std::string(ORBErrorDomain), -12},
        {"-100 without a stored user", DemoAnswer::envelope(-100, "log in"), std::string(ORBErrorDomain), -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend().script("V1/Config/Echo", c.answer);
        ClientCall call;
        client()->getPath(echoPath("x"), nullptr, call.success(), call.failure());
        const auto& outcome = call.wait();
        ASSERT_FALSE(outcome.succeeded);
        ASSERT_NE(outcome.error, nullptr);
        if (!c.domain.empty()) {
            EXPECT_EQ(outcome.error->domain(), c.domain);
        }
        if (c.code != 0) {
            EXPECT_EQ(outcome.error->code(), c.code);
        }
        EXPECT_NE(outcome.error->code(), 0);
        EXPECT_EQ(outcome.calls, 1);
    }
    EXPECT_EQ(UserMO::findFirst(), nullptr);
    EXPECT_EQ(client()->retryLoginCount(), 0);
}

TEST_F(APIClientTest, RevalidationCancelsTheQueueAndBroadcastsInsteadOfCallingBack) {
    storeUser(kDemoUser, kDemoHashToken);
    ASSERT_TRUE(ORBUserManager::canTryToLogIn());
    BroadcastRecorder revalidate{std::string(ORBErrorRevalidateUser)};
    // Another screen's request is in flight when the -12 comes.
    backend().script("V1/Config/EchoPost", DemoAnswer::endpoint().held());
    ClientCall other;
    auto body = NSMutableDictionary::dictionary();
    body->setObjectForKey(NSStr("x"), "input");
    client()->postPath("V1/Config/EchoPost", body, other.success(), other.failure());
    ASSERT_TRUE(backend().waitUntilHeld("V1/Config/EchoPost"));

    backend().script("V1/Config/Echo", DemoAnswer::envelope(-12, "please revalidate"));
    ClientCall call;
    client()->getPath(echoPath("x"), nullptr, call.success(), call.failure());
    runMainLoopUntil([&] { return !revalidate.objects().empty(); }, "the revalidation broadcast");
    auto result = as<ORBJsonObject>(revalidate.objects().front());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->statusCode(), -12);
    backend().release("V1/Config/EchoPost");
    drainMainRunLoop();
    EXPECT_EQ(call.outcome->calls, 0);
    // The cancelled operation calls neither handler.
    EXPECT_EQ(other.outcome->calls, 0);
}

TEST_F(APIClientTest, TheSharedClientShowsTheNetworkIndicatorWhileARequestRuns) {
    NSManualClock clock;
    auto app = UIApplication::sharedApplication();
    auto manager = NKNetworkActivityIndicatorManager::sharedManager();
    client();
    EXPECT_TRUE(manager->isEnabled());
    // From zero: an operation of an earlier test in this process that started
    // before the manager existed may have counted its finish alone.
    drainMainRunLoop();
    manager->setActivityCount(0);
    clock.advance(0.17);
    ASSERT_FALSE(app->isNetworkActivityIndicatorVisible());

    backend().script("V1/Config/Echo", DemoAnswer::endpoint().held());
    ClientCall call;
    client()->getPath(echoPath("x"), nullptr, call.success(), call.failure());
    ASSERT_TRUE(backend().waitUntilHeld("V1/Config/Echo"));
    runMainLoopUntil([&] { return app->isNetworkActivityIndicatorVisible(); }, "the indicator shown");
    backend().release("V1/Config/Echo");
    ASSERT_TRUE(call.wait().succeeded);
    runMainLoopUntil([&] { return manager->activityCount() == 0; }, "the request counted out");
    clock.advance(0.16);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    clock.advance(0.01);
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
}

TEST_F(APIClientTest, ExpiredLogInIsRenewedSilentlyWithTheStoredHashTokenAndTheRequestRepeated) {
    logInOnServer();
    storeUser(kDemoUser, kDemoHashToken);
    backend().expireLogins();
    int32_t before = client()->retryLoginCount();
    ClientCall call;
    client()->getPath("V1/Profile/GetUser/0.000000/0.000000", nullptr, call.success(), call.failure());
    const auto& outcome = call.wait();
    ASSERT_TRUE(outcome.succeeded) << (outcome.error ? outcome.error->description()->text() : "");
    EXPECT_EQ(client()->retryLoginCount(), before + 1);
    // The log-in registers the push token before the request goes again.
    EXPECT_EQ(requestPaths(),
              (std::vector<std::string>{"GET /V1/Profile/GetUser/0.000000/0.000000", "POST /V1/Profile/LoginUser",
                                        "POST /V1/Notification/RegisterDevice",
                                        "GET /V1/Profile/GetUser/0.000000/0.000000"}));
    // The silent log-in sends the stored hash token and no password.
    auto login = as<NSDictionary>(objectFromJSONString(*NSStr(backend().requests()[1].body)));
    EXPECT_EQ(textOf(login->objectForKey("hashtoken")), kDemoHashToken);
    EXPECT_EQ(login->objectForKey("password"), nullptr);
    EXPECT_EQ(textOf(login->objectForKey("username")), kDemoUser);
}

TEST_F(APIClientTest, AFailedSilentLogInLogsOutAndFailsTheRequestWithItsOwnError) {
    storeUser(kDemoUser, "a-stale-hash-token");
    BroadcastRecorder loggedOut{std::string(ORBNotificationUserLoggedOut)};
    ClientCall call;
    client()->getPath("V1/Profile/GetUser/0.000000/0.000000", nullptr, call.success(), call.failure());
    const auto& outcome = call.wait();
    ASSERT_FALSE(outcome.succeeded);
    // The -100 of the profile call, not the log-in's refusal.
    EXPECT_EQ(outcome.error->code(), -100);
    EXPECT_EQ(loggedOut.objects().size(), 1u);
    EXPECT_EQ(UserMO::findFirst(), nullptr);
    EXPECT_EQ(VKKeychainUtils::load(NSStr(kDemoUser)), nullptr);
    EXPECT_EQ(client()->retryLoginCount(), 0);
}

TEST_F(APIClientTest, AFailedLogInLogsTheUserOutLocallyAndABlockedOneIsBroadcastFirst) {
    storeUser(kDemoUser, kDemoHashToken);
    BroadcastRecorder blocked{std::string(ORBNotificationUserIsBlocked)};
    BroadcastRecorder loggedOut{std::string(ORBNotificationUserLoggedOut)};

    ClientCall wrong;
    auto body = NSMutableDictionary::dictionary();
    body->setObjectForKey(NSStr(kDemoUser), "username");
    body->setObjectForKey(NSStr("not the password"), "password");
    client()->postPath(std::string(kLoginUserPath), body, wrong.success(), wrong.failure());
    const auto& refused = wrong.wait();
    ASSERT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.error->domain(), ORBErrorDomain);
    EXPECT_LT(refused.error->code(), 0);
    EXPECT_EQ(loggedOut.objects().size(), 1u);
    EXPECT_TRUE(blocked.objects().empty());
    EXPECT_EQ(UserMO::findFirst(), nullptr);
    EXPECT_EQ(VKKeychainUtils::load(NSStr(kDemoUser)), nullptr);

    ClientCall blockedCall;
    auto blockedBody = NSMutableDictionary::dictionary();
    blockedBody->setObjectForKey(NSStr(kBlockedUser), "username");
    blockedBody->setObjectForKey(NSStr(kBlockedPassword), "password");
    size_t broadcastsBefore = 0;
    client()->postPath(std::string(kLoginUserPath), blockedBody, blockedCall.success(),
                       [&, failure = blockedCall.failure()](const auto& operation, const auto& error) {
                           broadcastsBefore = blocked.objects().size();
                           failure(operation, error);
                       });
    const auto& blockedOutcome = blockedCall.wait();
    EXPECT_EQ(blockedOutcome.error->code(), -13);
    EXPECT_EQ(broadcastsBefore, 1u);
    ASSERT_EQ(blocked.objects().size(), 1u);
    EXPECT_EQ(as<ORBJsonObject>(blocked.objects()[0])->statusCode(), -13);
}

TEST_F(APIClientTest, RedirectedRequestsCarryTheBasicCredentialBesideTheirOwn) {
    backend().script("V1/Config/Echo", DemoAnswer::raw(TestAnswer().withRedirect("/V1/Config/Echo/moved")));
    ClientCall call;
    client()->getPath(echoPath("here"), nullptr, call.success(), call.failure());
    const auto& outcome = call.wait();
    ASSERT_TRUE(outcome.succeeded) << (outcome.error ? outcome.error->description()->text() : "");
    auto requests = backend().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/V1/Config/Echo/moved");
    EXPECT_EQ(requests[1].header("Authorization"), "Basic Y2FyZ29VaTpUb2gzcnV2YQ==,Basic Y2FyZ29VaTpUb2gzcnV2YQ==");
}

// A 1x1 PNG.
const unsigned char kPNG[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                              0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST_F(APIClientTest, DownloadsOfPagesPassesAndImages) {
    backend().script(
        "V1/Travel/Page",
        DemoAnswer::raw(TestAnswer().withHeader("Content-Type", "text/html").withBody("<html>boarding</html>")));
    ClientCall html;
    // An absolute address stays absolute.
    client()->downloadHtmlDataAtPath(backend().baseURL() + "V1/Travel/Page", html.success(), html.failure());
    const auto& page = html.wait();
    ASSERT_TRUE(page.succeeded);
    auto bytes = as<ORBBinaryObject>(page.result)->data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()), "<html>boarding</html>");
    EXPECT_EQ(backend().requests().back().header("Accept"),
              "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");

    backend().script(
        "V1/Travel/Pass",
        DemoAnswer::raw(
            TestAnswer().withHeader("Content-Type", "application/vnd.apple.pkpass").withBody("PK\x03\x04pass")));
    ClientCall pass;
    client()->downloadPKPassDataAtPath("V1/Travel/Pass", pass.success(), pass.failure());
    ASSERT_TRUE(pass.wait().succeeded);
    EXPECT_EQ(backend().requests().back().header("Accept"), "application/vnd.apple.pkpass");

    backend().script("V1/Travel/Pass", DemoAnswer::raw(TestAnswer().withHeader("Content-Type", "application/x")));
    ClientCall empty;
    client()->downloadPKPassDataAtPath("V1/Travel/Pass", empty.success(), empty.failure());
    const auto& emptyOutcome = empty.wait();
    ASSERT_FALSE(emptyOutcome.succeeded);
    EXPECT_EQ(emptyOutcome.error->code(), kORBStatusMissingEnvelope);

    std::string png(reinterpret_cast<const char*>(kPNG), sizeof kPNG);
    for (int status : {200, 203}) {
        SCOPED_TRACE(status);
        backend().script(
            "V1/Travel/Image",
            DemoAnswer::raw(TestAnswer().withStatus(status).withHeader("Content-Type", "image/png").withBody(png)));
        std::shared_ptr<NSData> image;
        std::shared_ptr<NSError> error;
        bool done = false;
        client()->downloadImageAtPath(
            "V1/Travel/Image",
            [&](const std::shared_ptr<NSData>& data) {
                image = data;
                done = true;
            },
            [&](const std::shared_ptr<NSError>& e) {
                error = e;
                done = true;
            });
        runMainLoopUntil([&] { return done; }, "the image download");
        if (status == 200) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->bytes()), 8), png.substr(0, 8));
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain(), ORBErrorDomain);
            EXPECT_EQ(error->code(), 203);
        }
    }
}

// An image's bytes without their decode: the body exactly as it came, when
// the status is 200 and the type an image's; whether the bytes are an image
// is the caller's to find.
TEST_F(APIClientTest, ImageDataDownloadsGiveTheBodyAsItCameOrFail) {
    const std::string png(reinterpret_cast<const char*>(kPNG), sizeof kPNG);
    struct Case {
        const char* what;
        int status;
        const char* type;
        std::string body;
        bool succeeds;
        int code;  // of an ORBErrorDomain failure; 0 for another failure or a success
    } cases[] = {
        {"a PNG", 200, "image/png", png, true, 0},
        {"a damaged PNG, not decoded here", 200, "image/png", png.substr(0, 20), true, 0},
        {"203", 203, "image/png", png, false, 203},
        {"an empty body", 200, "image/png", "", false, 200},
        {"404", 404, "image/png", png, false, 0},
        {"HTML", 200, "text/html", "<html>busy</html>", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend().script(
            "V1/Travel/Image",
            DemoAnswer::raw(TestAnswer().withStatus(c.status).withHeader("Content-Type", c.type).withBody(c.body)));
        std::shared_ptr<NSData> bytes;
        std::shared_ptr<NSError> error;
        bool done = false;
        client()->downloadImageDataAtPath(
            "V1/Travel/Image",
            [&](const std::shared_ptr<NSData>& data) {
                bytes = data;
                done = true;
            },
            [&](const std::shared_ptr<NSError>& e) {
                error = e;
                done = true;
            });
        runMainLoopUntil([&] { return done; }, "the image download");
        if (c.succeeds) {
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()), c.body);
            continue;
        }
        EXPECT_EQ(bytes, nullptr);
        ASSERT_NE(error, nullptr);
        if (c.code != 0) {
            EXPECT_EQ(error->domain(), ORBErrorDomain);
            EXPECT_EQ(error->code(), c.code);
        }
    }
}

// The page downloader fetches a saved page's style sheets, scripts and images
// through the page download: each must arrive as its exact bytes, whatever its
// type, and neither a missing file nor an empty answer may pass as one.
TEST_F(APIClientTest, PageDownloadsGiveEveryFileTypeAsRawBytesAndFailMissingOrEmptyFiles) {
    const std::string png(reinterpret_cast<const char*>(kPNG), sizeof kPNG);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"text/css", ".a { background: url(\"../img/a.png\") }"},
        {"application/javascript", "document.body.dataset.ran = \"yes\";"},
        {"text/javascript; charset=utf-8", "{\"looks\": \"like json\"}"},
        {"application/json", "{\"Result\": {\"Code\": -1}}"},
        {"image/png", png},
        {"image/jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
    };
    for (const auto& [type, body] : files) {
        SCOPED_TRACE(type);
        backend().script("V1/Travel/Asset",
                         DemoAnswer::raw(TestAnswer().withHeader("Content-Type", type).withBody(body)));
        ClientCall call;
        client()->downloadHtmlDataAtPath(backend().baseURL() + "V1/Travel/Asset", call.success(), call.failure());
        const auto& outcome = call.wait();
        ASSERT_TRUE(outcome.succeeded) << (outcome.error ? outcome.error->description()->text() : "");
        auto bytes = as<ORBBinaryObject>(outcome.result)->data();
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()), body);
    }

    backend().script(
        "V1/Travel/Asset",
        DemoAnswer::raw(
            TestAnswer().withStatus(404).withHeader("Content-Type", "text/html").withBody("<html>not found</html>")));
    ClientCall missing;
    client()->downloadHtmlDataAtPath(backend().baseURL() + "V1/Travel/Asset", missing.success(), missing.failure());
    EXPECT_FALSE(missing.wait().succeeded);
    EXPECT_NE(missing.wait().error, nullptr);

    backend().script("V1/Travel/Asset", DemoAnswer::raw(TestAnswer().withHeader("Content-Type", "text/html")));
    ClientCall empty;
    client()->downloadHtmlDataAtPath(backend().baseURL() + "V1/Travel/Asset", empty.success(), empty.failure());
    const auto& emptyOutcome = empty.wait();
    ASSERT_FALSE(emptyOutcome.succeeded);
    EXPECT_EQ(emptyOutcome.error->code(), kORBStatusMissingEnvelope);
    EXPECT_EQ(kORBStatusMissingEnvelope, -333444);
}

}  // namespace
