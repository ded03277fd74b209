// The HTTP client base: the base URL, request building (query strings and the
// three parameter encodings), default headers and authorization, the choice of
// operation class, the shorthands and batches against a real server on
// 127.0.0.1, cancellation by path, reachability and copies.
#include <gtest/gtest.h>

#include <atomic>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary+PropertyList.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSThread.h"
#include "FoundationNetworking/NSURLError.h"
#include "Loading.h"
#include "NKNetworking/NKHTTPClient.h"
#include "NKNetworking/NKImageRequestOperation.h"
#include "NKNetworking/NKJSONRequestOperation.h"
#include "NKNetworking/NKPropertyListRequestOperation.h"
#include "NKNetworking/NKQueryStringPair.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"

namespace {

std::string bodyOf(const std::shared_ptr<NSURLRequest>& request) {
    auto body = request->HTTPBody();
    return body ? std::string(reinterpret_cast<const char*>(body->bytes()), body->length()) : std::string();
}

std::string header(const std::shared_ptr<NSURLRequest>& request, const std::string& name) {
    auto value = request->valueForHTTPHeaderField(name);
    return value ? value->text() : "<none>";
}

std::shared_ptr<NKHTTPClient> clientFor(const std::string& base) {
    return NKHTTPClient::clientWithBaseURL(NSURL::URLWithString(base));
}

class Client : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
    TestServer server;
};

TEST(ClientRequests, ABaseURLWithAPathEndsInASlash) {
    struct Case {
        const char* given;
        const char* stored;
        const char* resolvedItems;
    };
    for (const Case& c : {Case{"http://api.test/v1", "http://api.test/v1/", "http://api.test/v1/items"},
                          Case{"http://api.test/v1/", "http://api.test/v1/", "http://api.test/v1/items"},
                          Case{"http://api.test", "http://api.test", "http://api.test/items"}}) {
        SCOPED_TRACE(c.given);
        auto client = clientFor(c.given);
        EXPECT_EQ(client->baseURL()->absoluteString()->text(), c.stored);
        EXPECT_EQ(client->requestWithMethod("GET", "items", nullptr)->URL()->absoluteString()->text(), c.resolvedItems);
    }
}

TEST(ClientRequests, QueryMethodsCarryTheParametersInTheURL) {
    auto client = clientFor("http://api.test/v1/");
    auto parameters = NSDictionary::dictionaryWithPairs(
        {{NSStr("name"), NSStr("a b")}, {NSStr("list"), NSArr({NSStr("x"), NSStr("y")})}});
    for (const char* method : {"GET", "HEAD", "DELETE"}) {
        SCOPED_TRACE(method);
        auto request = client->requestWithMethod(method, "find", parameters);
        auto url = request->URL()->absoluteString()->text();
        ASSERT_EQ(url.rfind("http://api.test/v1/find?", 0), 0u) << url;
        auto query = url.substr(url.find('?') + 1);
        // Dictionary order is not fixed: look at the pairs.
        std::vector<std::string> pairs;
        for (std::size_t start = 0;;) {
            auto end = query.find('&', start);
            pairs.push_back(query.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        std::sort(pairs.begin(), pairs.end());
        EXPECT_EQ(pairs, (std::vector<std::string>{"list%5B%5D=x", "list%5B%5D=y", "name=a%20b"}));
        EXPECT_FALSE(request->HTTPBody());
        EXPECT_EQ(request->HTTPShouldUsePipelining(), std::string(method) != "DELETE");
    }
    auto withQuery =
        client->requestWithMethod("GET", "find?page=2", NSDictionary::dictionaryWithPairs({{NSStr("q"), NSStr("z")}}));
    EXPECT_EQ(withQuery->URL()->absoluteString()->text(), "http://api.test/v1/find?page=2&q=z");
    // A value with "%" or "#" still makes a URL, and its query holds every pair.
    auto percent =
        client->requestWithMethod("GET", "find", NSDictionary::dictionaryWithPairs({{NSStr("q"), NSStr("100% #1")}}));
    ASSERT_TRUE(percent->URL());
    EXPECT_EQ(percent->URL()->query()->text(), "q=100%25%20%231");
}

TEST(ClientRequests, QueryStringsNestAndEscape) {
    struct Case {
        const char* name;
        std::shared_ptr<NSDictionary> parameters;
        const char* query;
    };
    const Case cases[] = {
        {"nested dictionary",
         NSDictionary::dictionaryWithPairs(
             {{NSStr("user"), NSDictionary::dictionaryWithPairs({{NSStr("name"), NSStr("Ada")}})}}),
         "user%5Bname%5D=Ada"},
        {"reserved characters", NSDictionary::dictionaryWithPairs({{NSStr("q"), NSStr("a/b?c=d&e;f+g:h")}}),
         "q=a%2Fb%3Fc%3Dd%26e%3Bf%2Bg%3Ah"},
        {"more reserved", NSDictionary::dictionaryWithPairs({{NSStr("k.x"), NSStr("!@$()~")}}),
         "k%2Ex=%21%40%24%28%29%7E"},
        // Left bare, "%" would break the URL or arrive as another character, and "#" would end the query.
        {"percent and number sign", NSDictionary::dictionaryWithPairs({{NSStr("q#"), NSStr("100% %41 #x")}}),
         "q%23=100%25%20%2541%20%23x"},
        {"number and unicode", NSDictionary::dictionaryWithPairs({{NSStr("caf\xC3\xA9"), NSNumber::numberWithInt(7)}}),
         "caf%C3%A9=7"},
        {"list of lists", NSDictionary::dictionaryWithPairs({{NSStr("m"), NSArr({NSArr({NSStr("1")})})}}),
         "m%5B%5D%5B%5D=1"},
        {"empty", NSDictionary::dictionary(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NKQueryStringFromParametersWithEncoding(c.parameters, NSUTF8StringEncoding)->text(), c.query);
    }
}

TEST(ClientRequests, BodyMethodsCarryTheParametersByTheirEncoding) {
    auto client = clientFor("http://api.test/");
    auto parameters = NSDictionary::dictionaryWithPairs({{NSStr("seat"), NSStr("12A")}});
    auto plist = NSPropertyListSerialization::dataWithPropertyList(parameters, NSPropertyListXMLFormat_v1_0, 0);
    struct Case {
        NKParameterEncoding encoding;
        const char* contentType;
        std::string body;
    };
    const Case cases[] = {
        {NKParameterEncodingFormURL, "application/x-www-form-urlencoded; charset=utf-8", "seat=12A"},
        {NKParameterEncodingJSON, "application/json; charset=utf-8", R"({"seat":"12A"})"},
        {NKParameterEncodingPropertyList, "application/x-plist; charset=utf-8",
         std::string(reinterpret_cast<const char*>(plist->bytes()), plist->length())},
        {7, "<none>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        client->setParameterEncoding(c.encoding);
        for (const char* method : {"POST", "PUT", "PATCH"}) {
            auto request = client->requestWithMethod(method, "seats", parameters);
            EXPECT_EQ(request->HTTPMethod()->text(), method);
            EXPECT_EQ(request->URL()->absoluteString()->text(), "http://api.test/seats");
            EXPECT_EQ(header(request, "Content-Type"), c.contentType);
            EXPECT_EQ(bodyOf(request), c.body);
            EXPECT_FALSE(request->HTTPShouldUsePipelining());
        }
    }
    // A tree the JSON codec refuses: no body, no error for anyone.
    client->setParameterEncoding(NKParameterEncodingJSON);
    auto refused = NSDictionary::dictionaryWithPairs({{NSStr("when"), std::make_shared<NSObject>()}});
    auto request = client->requestWithMethod("POST", "x", refused);
    EXPECT_FALSE(request->HTTPBody());
}

TEST(ClientRequests, DefaultHeadersNameTheDeviceAndGoIntoEveryRequest) {
    TemporaryFolder bundle;
    auto info = NSDictionary::dictionaryWithPairs(
        {{NSStr("CFBundleExecutable"), NSStr("Wayminder")}, {NSStr("CFBundleVersion"), NSStr("3.4")}});
    ASSERT_TRUE(writeToFile(*info, bundle.path() + "/Info.plist", true));
    NSBundle::setMainBundlePath(bundle.path());
    auto client = clientFor("http://api.test/");
    NSBundle::setMainBundlePath("");
    EXPECT_EQ(client->defaultValueForHeader("User-Agent")->text(), "Wayminder/3.4 (iPhone; iOS 7.1; Scale/2.00)");
    EXPECT_TRUE(client->defaultValueForHeader("Accept-Language")->text().ends_with(", en-us;q=0.8"));

    client->setDefaultHeader("X-Custom", NSStr("1"));
    client->setAuthorizationHeaderWithUsername("Aladdin", "open sesame");
    auto request = client->requestWithMethod("GET", "a", nullptr);
    EXPECT_EQ(header(request, "X-Custom"), "1");
    EXPECT_EQ(header(request, "Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(header(request, "User-Agent"), "Wayminder/3.4 (iPhone; iOS 7.1; Scale/2.00)");
    client->setAuthorizationHeaderWithToken("abc");
    EXPECT_EQ(header(client->requestWithMethod("GET", "a", nullptr), "Authorization"), "Token token=\"abc\"");
    client->clearAuthorizationHeader();
    client->setDefaultHeader("X-Custom", nullptr);
    request = client->requestWithMethod("GET", "a", nullptr);
    EXPECT_EQ(header(request, "Authorization"), "<none>");
    EXPECT_EQ(header(request, "X-Custom"), "<none>");
}

TEST(ClientRequests, Base64PadsAsRFC4648Says) {
    auto client = clientFor("http://api.test/");
    struct Case {
        const char* user;
        const char* password;
        const char* header;
    };
    for (const Case& c : {Case{"a", "", "Basic YTo="}, Case{"ab", "", "Basic YWI6"}, Case{"abc", "", "Basic YWJjOg=="},
                          Case{"\xC3\xA9", "?>", "Basic w6k6Pz4="}}) {
        client->setAuthorizationHeaderWithUsername(c.user, c.password);
        EXPECT_EQ(client->defaultValueForHeader("Authorization")->text(), c.header) << c.user;
    }
}

TEST(ClientRequests, TheEarliestRegisteredClassThatTakesTheRequestMakesTheOperation) {
    auto client = clientFor("http://api.test/");
    EXPECT_FALSE(client->registerHTTPOperationClass("NSObject"));
    EXPECT_TRUE(client->registerHTTPOperationClass<NKImageRequestOperation>());
    EXPECT_TRUE(client->registerHTTPOperationClass<NKJSONRequestOperation>());
    EXPECT_EQ(client->registeredHTTPOperationClassNames(),
              (std::vector<std::string>{"NKJSONRequestOperation", "NKImageRequestOperation"}));
    auto requestAccepting = [&](const char* accept) {
        auto request = client->requestWithMethod("GET", "a", nullptr);
        request->setValueForHTTPHeaderField(NSStr(accept), "Accept");
        return request;
    };
    auto classOf = [&](const std::shared_ptr<NSURLRequest>& request) {
        return client->HTTPRequestOperationWithRequest(request, nullptr, nullptr)->className();
    };
    EXPECT_EQ(classOf(requestAccepting("application/json")), "NKJSONRequestOperation");
    EXPECT_EQ(classOf(requestAccepting("text/html")), "NKHTTPRequestOperation");
    EXPECT_EQ(classOf(requestAccepting("application/json, image/png")), "NKImageRequestOperation");
    client->registerHTTPOperationClass<NKImageRequestOperation>();  // moves it behind JSON
    EXPECT_EQ(classOf(requestAccepting("application/json, image/png")), "NKJSONRequestOperation");
    client->unregisterHTTPOperationClass<NKJSONRequestOperation>();
    EXPECT_EQ(classOf(requestAccepting("application/json")), "NKHTTPRequestOperation");
}

TEST_F(Client, ShorthandsSendTheRequestAndDeliverTheParsedAnswerOnTheMainThread) {
    server.answer("/v1/profile",
                  TestAnswer().withHeader("Content-Type", "application/json").withBody(R"({"ok":true})"));
    auto client = clientFor(server.url("/v1"));
    client->registerHTTPOperationClass<NKJSONRequestOperation>();
    client->setDefaultHeader("Accept", NSStr("application/json"));
    client->setParameterEncoding(NKParameterEncodingJSON);
    client->setAuthorizationHeaderWithUsername("app", "secret");
    id answer;
    bool onMain = false;
    client->postPath(
        "profile", NSDictionary::dictionaryWithPairs({{NSStr("name"), NSStr("Ada")}}),
        [&](const std::shared_ptr<NKHTTPRequestOperation>& operation, const id& object) {
            onMain = NSThread::isMainThread();
            EXPECT_EQ(operation->className(), "NKJSONRequestOperation");
            answer = object;
        },
        [](const auto&, const auto& error) { ADD_FAILURE() << error->description()->text(); });
    runCurrentLoopUntil([&] { return answer != nullptr; }, "the answer");
    EXPECT_TRUE(onMain);
    EXPECT_EQ(as<NSDictionary>(answer)->objectForKey("ok"), NSNumber::numberWithBool(true));
    auto seen = server.waitForRequest(1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->body, R"({"name":"Ada"})");
    EXPECT_EQ(seen->header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(seen->header("Authorization"), "Basic YXBwOnNlY3JldA==");

    std::shared_ptr<NSError> error;
    client->getPath(
        "missing", NSDictionary::dictionaryWithPairs({{NSStr("id"), NSStr("7")}}),
        [](const auto&, const id&) { ADD_FAILURE(); },
        [&](const auto&, const std::shared_ptr<NSError>& failure) { error = failure; });
    runCurrentLoopUntil([&] { return error != nullptr; }, "the failure");
    EXPECT_EQ(error->code(), NSURLErrorBadServerResponse);
    EXPECT_EQ(server.waitForRequest(2)->target, "/v1/missing?id=7");
}

TEST_F(Client, ABatchReportsProgressAndThenTheWholeList) {
    server.answer("/a", TestAnswer().withBody("a"));
    server.answer("/b", TestAnswer().withBody("b"));
    server.answer("/c", TestAnswer().withStatus(500).withBody("c"));
    auto client = clientFor(server.url("/"));
    std::vector<std::shared_ptr<NSURLRequest>> requests;
    for (const char* path : {"a", "b", "c"}) requests.push_back(client->requestWithMethod("GET", path, nullptr));
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    std::vector<std::shared_ptr<NKHTTPRequestOperation>> finished;
    bool completed = false;
    client->enqueueBatchOfHTTPRequestOperationsWithRequests(
        requests,
        [&](std::size_t done, std::size_t total) {
            EXPECT_TRUE(NSThread::isMainThread());
            progress.emplace_back(done, total);
        },
        [&](const std::vector<std::shared_ptr<NKHTTPRequestOperation>>& operations) {
            EXPECT_TRUE(NSThread::isMainThread());
            finished = operations;
            completed = true;
        });
    runCurrentLoopUntil([&] { return completed; }, "the batch");
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{3, 3}));
    for (const auto& [done, total] : progress) EXPECT_EQ(total, 3u);
    ASSERT_EQ(finished.size(), 3u);
    for (const auto& operation : finished) EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(finished[2]->error()->code(), NSURLErrorBadServerResponse);
}

TEST_F(Client, CancellingByPathStopsOnlyTheMatchingOperations) {
    server.answer("/held", TestAnswer().withHold().withBody("late"));
    auto client = clientFor(server.url("/"));
    auto get =
        client->HTTPRequestOperationWithRequest(client->requestWithMethod("GET", "held", nullptr), nullptr, nullptr);
    auto post =
        client->HTTPRequestOperationWithRequest(client->requestWithMethod("POST", "held", nullptr), nullptr, nullptr);
    client->enqueueHTTPRequestOperation(get);
    client->enqueueHTTPRequestOperation(post);
    ASSERT_TRUE(server.waitForRequest(2));
    client->cancelAllHTTPOperationsWithMethod("GET", "/elsewhere");
    client->cancelAllHTTPOperationsWithMethod("PUT", "/held");
    EXPECT_FALSE(get->isCancelled());
    EXPECT_FALSE(post->isCancelled());
    client->cancelAllHTTPOperationsWithMethod("GET", "/held");
    EXPECT_TRUE(get->isCancelled());
    EXPECT_FALSE(post->isCancelled());
    client->cancelAllHTTPOperationsWithMethod("", "/held");
    EXPECT_TRUE(post->isCancelled());
    runUntilFinished(get);
    runUntilFinished(post);
    server.release("/held");
}

TEST_F(Client, ReachabilityOfANumericHostIsReadAtOnceAndFollowsTheNetworkSwitch) {
    std::vector<NKReachabilityStatus> statuses;
    std::vector<int> notified;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NKNetworkingReachabilityDidChangeNotification, nullptr, nullptr, [&](const auto& notification) {
            notified.push_back(
                as<NSNumber>(notification->userInfo()->objectForKey(NKNetworkingReachabilityNotificationStatusItem))
                    ->intValue());
        });
    {
        auto client = clientFor(server.url("/"));
        EXPECT_EQ(client->networkReachabilityStatus(), NKReachabilityStatusUnknown);
        client->setReachabilityStatusChangeBlock([&](NKReachabilityStatus status) {
            EXPECT_TRUE(NSThread::isMainThread());
            statuses.push_back(status);
        });
        runCurrentLoopUntil([&] { return !statuses.empty(); }, "the first status");
        EXPECT_EQ(client->networkReachabilityStatus(), NKReachabilityStatusViaWiFi);
        EXPECT_TRUE(notified.empty());  // the first answer is not announced

        SCNetworkSetOfflineForTesting(true);
        runCurrentLoopUntil([&] { return statuses.size() == 2; }, "the offline status");
        SCNetworkSetOfflineForTesting(false);
        runCurrentLoopUntil([&] { return statuses.size() == 3; }, "the online status");
        EXPECT_EQ(statuses, (std::vector<NKReachabilityStatus>{2, 0, 2}));
        EXPECT_EQ(notified, (std::vector<int>{0, 2}));
        client->stopMonitoringNetworkReachability();
        client->stopMonitoringNetworkReachability();
        SCNetworkSetOfflineForTesting(true);
        SCNetworkSetOfflineForTesting(false);
        drainMainRunLoop();
        EXPECT_EQ(statuses.size(), 3u);
        client->startMonitoringNetworkReachability();
    }
    // The client is gone: a switch reaches nobody.
    SCNetworkSetOfflineForTesting(true);
    SCNetworkSetOfflineForTesting(false);
    drainMainRunLoop();
    EXPECT_EQ(statuses.size(), 3u);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST(ClientReachability, FlagsGiveTheirStatus) {
    struct Case {
        SCNetworkReachabilityFlags flags;
        NKReachabilityStatus status;
    };
    for (const Case& c :
         {Case{0, NKReachabilityStatusNotReachable},
          Case{kSCNetworkReachabilityFlagsReachable, NKReachabilityStatusViaWiFi},
          Case{kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN, NKReachabilityStatusViaWWAN},
          Case{kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsConnectionRequired,
               NKReachabilityStatusNotReachable},
          Case{kSCNetworkReachabilityFlagsIsWWAN, NKReachabilityStatusNotReachable}}) {
        EXPECT_EQ(NKReachabilityStatusForFlags(c.flags), c.status) << c.flags;
    }
}

TEST(ClientCopies, ACopyHasTheSameSettingsAndItsOwnHeaders) {
    auto client = clientFor("http://api.test/v2");
    client->setParameterEncoding(NKParameterEncodingPropertyList);
    client->setStringEncoding(NSISOLatin1StringEncoding);
    client->registerHTTPOperationClass<NKPropertyListRequestOperation>();
    client->setDefaultHeader("X-A", NSStr("1"));
    auto copy = client->copy();
    EXPECT_NE(copy, client);
    EXPECT_TRUE(copy->baseURL()->isEqual(client->baseURL()));
    EXPECT_EQ(copy->parameterEncoding(), NKParameterEncodingPropertyList);
    EXPECT_EQ(copy->stringEncoding(), NSISOLatin1StringEncoding);
    EXPECT_EQ(copy->registeredHTTPOperationClassNames(), client->registeredHTTPOperationClassNames());
    copy->setDefaultHeader("X-A", NSStr("2"));
    EXPECT_EQ(client->defaultValueForHeader("X-A")->text(), "1");
    EXPECT_NE(copy->operationQueue(), client->operationQueue());
}

}  // namespace
