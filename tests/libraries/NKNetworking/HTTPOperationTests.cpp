// HTTP request operations and their response types against a real server on
// 127.0.0.1: which answers are accepted, the errors of the others, parsing of
// JSON, property lists and images with completions on the main queue,
// callback queues, cancellation, byte ranges and the choice of class for a request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSIndexSet.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSThread.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "Loading.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "NKNetworking/NKImageRequestOperation.h"
#include "NKNetworking/NKJSONRequestOperation.h"
#include "NKNetworking/NKPropertyListRequestOperation.h"
#include "NKNetworking/NKXMLRequestOperation.h"
#include "TestServer/TestServer.h"

namespace {

// What a completion reported, and on which thread.
struct Outcome {
    int successes = 0;
    int failures = 0;
    id object;
    std::shared_ptr<NSError> error;
    bool onMainThread = true;
    std::shared_ptr<NSThread> thread;
};

// Installs blocks that record into outcome.
void record(const std::shared_ptr<NKHTTPRequestOperation>& operation, Outcome& outcome) {
    operation->setCompletionBlockWithSuccess(
        [&outcome](const auto&, const id& object) {
            ++outcome.successes;
            outcome.object = object;
            outcome.onMainThread &= NSThread::isMainThread();
            outcome.thread = NSThread::currentThread();
        },
        [&outcome](const auto&, const std::shared_ptr<NSError>& error) {
            ++outcome.failures;
            outcome.error = error;
            outcome.onMainThread &= NSThread::isMainThread();
            outcome.thread = NSThread::currentThread();
        });
}

void runUntilReported(const std::shared_ptr<NKHTTPRequestOperation>& operation, const Outcome& outcome) {
    runUntilFinished(operation);
    runCurrentLoopUntil([&] { return outcome.successes + outcome.failures > 0; }, "the completion");
}

class HTTPOperation : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
    TestServer server;
    std::shared_ptr<NSOperationQueue> queue = std::make_shared<NSOperationQueue>();
};

TEST_F(HTTPOperation, AnswersAreJudgedByStatusAndContentType) {
    struct Case {
        const char* name;
        bool json;  // a JSON operation, else a plain HTTP operation
        int status;
        const char* contentType;
        std::string body;
        const char* errorDomain;  // nullptr: success
        long errorCode;
        const char* description;
    };
    const Case cases[] = {
        {"json object", true, 200, "application/json", R"({"a":[1,2]})", nullptr, 0, nullptr},
        {"json with charset", true, 200, "text/json; charset=utf-8", "[true]", nullptr, 0, nullptr},
        {"no content", true, 204, "text/html", "", nullptr, 0, nullptr},
        {"not found", true, 404, "application/json", R"({"error":"gone"})", "NKNetworkingErrorDomain", -1011,
         "Expected status code in (200-299), got 404"},
        {"html for json", true, 200, "text/html", "<html></html>", "NKNetworkingErrorDomain", -1016, nullptr},
        {"invalid json", true, 200, "application/json", "{\"a\":", "JCErrorDomain", 0, nullptr},
        {"plain server error", false, 500, "text/plain", "boom", "NKNetworkingErrorDomain", -1011,
         "Expected status code in (200-299), got 500"},
        {"plain any type", false, 200, "text/html", "<p>hi</p>", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/judge",
                      TestAnswer().withStatus(c.status).withHeader("Content-Type", c.contentType).withBody(c.body));
        auto request = requestFor(server.url("/judge"));
        std::shared_ptr<NKHTTPRequestOperation> operation = c.json ? std::make_shared<NKJSONRequestOperation>(request)
                                                                   : std::make_shared<NKHTTPRequestOperation>(request);
        Outcome outcome;
        record(operation, outcome);
        queue->addOperation(operation);
        runUntilReported(operation, outcome);
        EXPECT_TRUE(outcome.onMainThread);
        if (!c.errorDomain) {
            EXPECT_EQ(outcome.successes, 1);
            EXPECT_EQ(outcome.failures, 0);
            EXPECT_FALSE(operation->error());
            continue;
        }
        EXPECT_EQ(outcome.successes, 0);
        ASSERT_EQ(outcome.failures, 1);
        ASSERT_TRUE(outcome.error);
        if (std::string(c.errorDomain) == "JCErrorDomain") {
            // The decoder's own error, whatever its domain: not the HTTP layer's.
            EXPECT_NE(outcome.error->domain(), NKNetworkingErrorDomain);
            EXPECT_EQ(outcome.error, std::static_pointer_cast<NKJSONRequestOperation>(operation)->JSONError());
            continue;
        }
        EXPECT_EQ(outcome.error->domain(), c.errorDomain);
        EXPECT_EQ(outcome.error->code(), c.errorCode);
        auto info = outcome.error->userInfo();
        if (c.description) {
            EXPECT_EQ(outcome.error->localizedDescription()->text(), c.description);
        }
        EXPECT_EQ(as<NSString>(info->objectForKey(NSLocalizedRecoverySuggestionErrorKey))->text(), c.body);
        EXPECT_EQ(as<NSURL>(info->objectForKey(NSURLErrorFailingURLErrorKey))->absoluteString()->text(),
                  server.url("/judge"));
        EXPECT_TRUE(info->objectForKey(NKNetworkingOperationFailingURLRequestErrorKey)->isEqual(request));
        EXPECT_EQ(info->objectForKey(NKNetworkingOperationFailingURLResponseErrorKey), operation->response());
    }
}

TEST_F(HTTPOperation, BrokenAnswersEndInTheFailureBlockWithTheTransportError) {
    const std::string body = R"({"items":[)" + std::string(8000, ' ') + "]}";
    server.answer("/reset",
                  TestAnswer().withHeader("Content-Type", "application/json").withBody(body).withResetAfter(20));
    server.answer("/stall",
                  TestAnswer().withHeader("Content-Type", "application/json").withBody(body).withStallAfter(20));
    struct Case {
        const char* path;
        double timeout;
        long code;
    };
    for (const Case& c :
         {Case{"/reset", 30, NSURLErrorNetworkConnectionLost}, Case{"/stall", 0.5, NSURLErrorTimedOut}}) {
        SCOPED_TRACE(c.path);
        auto request = requestFor(server.url(c.path));
        request->setTimeoutInterval(c.timeout);
        auto operation = std::make_shared<NKJSONRequestOperation>(request);
        Outcome outcome;
        record(operation, outcome);
        auto started = std::chrono::steady_clock::now();
        queue->addOperation(operation);
        runUntilReported(operation, outcome);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(outcome.successes, 0);
        ASSERT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_FALSE(operation->responseJSON());
        if (c.code == NSURLErrorTimedOut) {
            EXPECT_LT(elapsed, c.timeout + 2.0);  // ends within its limit, with slack
        }
    }
}

TEST_F(HTTPOperation, TheContentTypeErrorNamesTheAcceptedTypesAndTheTypeGot) {
    server.answer("/html", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>"));
    auto operation = std::make_shared<NKPropertyListRequestOperation>(requestFor(server.url("/html")));
    operation->start();
    runUntilFinished(operation);
    ASSERT_TRUE(operation->error());
    auto text = operation->error()->localizedDescription()->text();
    EXPECT_EQ(text.rfind("Expected content type ", 0), 0u) << text;
    EXPECT_NE(text.find("application/x-plist"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(")}, got text/html")) << text;
}

TEST_F(HTTPOperation, ParsedResultsReachTheSuccessBlock) {
    server.answer("/object.json",
                  TestAnswer().withHeader("Content-Type", "application/json").withBody(R"({"name":"Ada","n":[1,2]})"));
    auto JSONOperation = NKJSONRequestOperation::JSONRequestOperationWithRequest(requestFor(server.url("/object.json")),
                                                                                 nullptr, nullptr);
    Outcome jsonOutcome;
    record(JSONOperation, jsonOutcome);
    queue->addOperation(JSONOperation);
    runUntilReported(JSONOperation, jsonOutcome);
    auto object = as<NSDictionary>(jsonOutcome.object);
    ASSERT_TRUE(object);
    EXPECT_EQ(as<NSString>(object->objectForKey("name"))->text(), "Ada");
    EXPECT_EQ(as<NSArray>(object->objectForKey("n"))->count(), 2u);

    auto list = NSDictionary::dictionaryWithPairs({{NSStr("flight"), NSStr("WM 101")}});
    auto plist = NSPropertyListSerialization::dataWithPropertyList(list, NSPropertyListXMLFormat_v1_0, 0);
    server.answer("/list", TestAnswer()
                               .withHeader("Content-Type", "application/x-plist")
                               .withBody(std::string(reinterpret_cast<const char*>(plist->bytes()), plist->length())));
    std::atomic<int> calls{0};
    id received;
    auto listOperation = NKPropertyListRequestOperation::propertyListRequestOperationWithRequest(
        requestFor(server.url("/list")),
        [&](const auto& request, const auto& response, const id& propertyList) {
            ++calls;
            received = propertyList;
            EXPECT_EQ(request->URL()->path()->text(), "/list");
            EXPECT_EQ(response->statusCode(), 200);
        },
        [&](const auto&, const auto&, const auto&, const id&) { calls += 100; });
    queue->addOperation(listOperation);
    runUntilFinished(listOperation);
    runCurrentLoopUntil([&] { return calls.load() > 0; }, "the property list");
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(list->isEqual(received));
    EXPECT_EQ(listOperation->propertyListFormat(), NSPropertyListXMLFormat_v1_0);
}

// Collects the names of the elements a parser reports.
class ElementNames : public NSXMLParserDelegate {
public:
    void parserDidStartElement(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSString>& name,
                               const std::shared_ptr<NSDictionary>&) override {
        names.push_back(name->text());
    }
    std::vector<std::string> names;
};

TEST_F(HTTPOperation, AnXMLAnswerGivesAParserReadyToRun) {
    server.answer("/feed", TestAnswer().withHeader("Content-Type", "text/xml").withBody("<feed><item/><item/></feed>"));
    server.answer("/gone", TestAnswer().withStatus(410).withHeader("Content-Type", "text/xml").withBody("<gone/>"));
    std::shared_ptr<NSXMLParser> parser;
    auto operation = NKXMLRequestOperation::XMLParserRequestOperationWithRequest(
        requestFor(server.url("/feed")),
        [&](const auto&, const auto& response, const std::shared_ptr<NSXMLParser>& XMLParser) {
            EXPECT_TRUE(NSThread::isMainThread());
            EXPECT_EQ(response->statusCode(), 200);
            parser = XMLParser;
        },
        [](const auto&, const auto&, const auto&, const auto&) { ADD_FAILURE(); });
    operation->start();
    runUntilFinished(operation);
    runCurrentLoopUntil([&] { return parser != nullptr; }, "the parser");
    auto names = std::make_shared<ElementNames>();
    parser->setDelegate(names);
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(names->names, (std::vector<std::string>{"feed", "item", "item"}));

    std::shared_ptr<NSError> error;
    std::shared_ptr<NSXMLParser> failedParser;
    auto failing = NKXMLRequestOperation::XMLParserRequestOperationWithRequest(
        requestFor(server.url("/gone")), [](const auto&, const auto&, const auto&) { ADD_FAILURE(); },
        [&](const auto&, const auto&, const std::shared_ptr<NSError>& failure, const auto& XMLParser) {
            error = failure;
            failedParser = XMLParser;
        });
    failing->start();
    runUntilFinished(failing);
    runCurrentLoopUntil([&] { return error != nullptr; }, "the failure");
    EXPECT_EQ(error->code(), NSURLErrorBadServerResponse);
    EXPECT_TRUE(failedParser);
    EXPECT_FALSE(failing->XMLError());
}

TEST_F(HTTPOperation, AFailedParseReportsTheBodyToo) {
    server.answer("/broken.plist", TestAnswer().withHeader("Content-Type", "application/x-plist").withBody("<plist"));
    std::shared_ptr<NSError> error;
    auto operation = NKPropertyListRequestOperation::propertyListRequestOperationWithRequest(
        requestFor(server.url("/broken.plist")), [](const auto&, const auto&, const id&) { ADD_FAILURE(); },
        [&](const auto&, const auto& response, const std::shared_ptr<NSError>& failure, const id& list) {
            error = failure;
            EXPECT_EQ(response->statusCode(), 200);
            EXPECT_FALSE(list);
        });
    operation->start();
    runUntilFinished(operation);
    runCurrentLoopUntil([&] { return error != nullptr; }, "the failure");
    EXPECT_EQ(error, operation->propertyListError());
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
}

TEST_F(HTTPOperation, ImagesAreDecodedAtTheScreensScaleAndCanBeProcessed) {
    std::vector<uint32_t> pixels(4 * 6, 0xFF336699u);
    auto png = UIImagePNGRepresentation(std::make_shared<UIImage>(4, 6, pixels));
    server.answer("/picture", TestAnswer()
                                  .withHeader("Content-Type", "image/png")
                                  .withBody(std::string(reinterpret_cast<const char*>(png->bytes()), png->length())));
    std::shared_ptr<UIImage> image;
    auto simple =
        NKImageRequestOperation::imageRequestOperationWithRequest(requestFor(server.url("/picture")), [&](auto i) {
            EXPECT_TRUE(NSThread::isMainThread());
            image = i;
        });
    simple->start();
    runUntilFinished(simple);
    runCurrentLoopUntil([&] { return image != nullptr; }, "the image");
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->size().width, 2.0);
    EXPECT_EQ(image->pixelAt(0, 0), 0xFF336699u);

    std::shared_ptr<UIImage> processed;
    std::shared_ptr<NSThread> processingThread;
    auto full = NKImageRequestOperation::imageRequestOperationWithRequest(
        requestFor(server.url("/picture")),
        [&](const std::shared_ptr<UIImage>& original) {
            processingThread = NSThread::currentThread();
            return std::make_shared<UIImage>(1, 1, std::vector<uint32_t>{original->pixelAt(0, 0)});
        },
        [&](const auto&, const auto&, const std::shared_ptr<UIImage>& result) {
            EXPECT_TRUE(NSThread::isMainThread());
            processed = result;
        },
        [](const auto&, const auto&, const auto&) { ADD_FAILURE(); });
    full->setImageScale(1.0);
    full->start();
    runUntilFinished(full);
    runCurrentLoopUntil([&] { return processed != nullptr; }, "the processed image");
    EXPECT_EQ(processed->pixelWidth(), 1u);
    EXPECT_FALSE(processingThread->isMain());
    EXPECT_EQ(full->responseImage()->scale(), 1.0);
}

TEST_F(HTTPOperation, ACancelledOperationCallsNeitherBlock) {
    server.answer("/held", TestAnswer().withHold().withHeader("Content-Type", "application/json").withBody("{}"));
    auto operation = std::make_shared<NKJSONRequestOperation>(requestFor(server.url("/held")));
    Outcome outcome;
    record(operation, outcome);
    queue->addOperation(operation);
    ASSERT_TRUE(server.waitForRequest(1));
    operation->cancel();
    runUntilFinished(operation);
    server.release("/held");
    operation->waitUntilFinished();
    drainMainRunLoop();
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
    EXPECT_EQ(operation->error()->code(), NSURLErrorCancelled);
}

TEST_F(HTTPOperation, CallbackQueuesReplaceTheMainQueue) {
    server.answer("/ok", TestAnswer().withBody("ok"));
    server.answer("/bad", TestAnswer().withStatus(400).withBody("bad"));
    auto callbacks = dispatch_queue_create("nk.tests.callbacks", DISPATCH_QUEUE_SERIAL);
    for (const char* path : {"/ok", "/bad"}) {
        SCOPED_TRACE(path);
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(server.url(path)));
        std::atomic<bool> done{false};
        std::atomic<bool> offMain{false};
        auto onCallbackQueue = [&] {
            offMain = !NSThread::isMainThread();
            done = true;
        };
        operation->setCompletionBlockWithSuccess([&](const auto&, const id&) { onCallbackQueue(); },
                                                 [&](const auto&, const auto&) { onCallbackQueue(); });
        operation->setSuccessCallbackQueue(callbacks);
        operation->setFailureCallbackQueue(callbacks);
        // The queue is kept busy: a block that ran anywhere else would be seen before the gate opens.
        auto gate = dispatch_semaphore_create(0);
        dispatch_async(callbacks, [gate] { dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });
        operation->start();
        runUntilFinished(operation);
        operation->waitUntilFinished();
        drainMainRunLoop();
        EXPECT_FALSE(done.load());
        dispatch_semaphore_signal(gate);
        dispatch_sync(callbacks, [] {});
        EXPECT_TRUE(done.load());
        EXPECT_TRUE(offMain.load());
    }
}

TEST_F(HTTPOperation, APartialAnswerSetsTheOffsetAndTheTotalLength) {
    struct Case {
        const char* contentRange;
        long long offset;
        long long total;
    };
    for (const Case& c : {Case{"bytes 100-199/1000", 100, 1000}, Case{"bytes 100-199/*", 100, -1}}) {
        SCOPED_TRACE(c.contentRange);
        server.answer(
            "/part",
            TestAnswer().withStatus(206).withHeader("Content-Range", c.contentRange).withBody(std::string(100, 'p')));
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(server.url("/part")));
        operation->start();
        runUntilFinished(operation);
        EXPECT_FALSE(operation->error());
        EXPECT_EQ(operation->offsetContentLength(), c.offset);
        EXPECT_EQ(operation->totalContentLength(), c.total);
    }
}

TEST_F(HTTPOperation, PauseAsksForTheRestAndResumeCompletesTheBody) {
    server.answer("/file", TestAnswer()
                               .withHeader("ETag", "\"v1\"")
                               .withHeader("Content-Length", "10")
                               .withBody("0123456789")
                               .withStallAfter(4));
    auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(server.url("/file")));
    operation->setDownloadProgressBlock([](long long, long long, long long) {});  // wakes the main run loop
    operation->start();
    runCurrentLoopUntil([&] { return operation->totalBytesRead() == 4; }, "the first bytes");
    server.route("/file", [](const TestRequest&) {
        return TestAnswer().withStatus(206).withHeader("Content-Range", "bytes 4-9/10").withBody("456789");
    });
    operation->pause();
    EXPECT_EQ(operation->request()->valueForHTTPHeaderField("Range")->text(), "bytes=4-");
    EXPECT_EQ(operation->request()->valueForHTTPHeaderField("If-Range")->text(), "\"v1\"");
    operation->resume();
    runUntilFinished(operation);
    EXPECT_FALSE(operation->error());
    auto second = server.waitForRequest(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->header("Range"), "bytes=4-");
    EXPECT_EQ(second->header("If-Range"), "\"v1\"");
    auto data = operation->responseData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), "0123456789");
    EXPECT_EQ(operation->offsetContentLength(), 4);
    EXPECT_EQ(operation->totalContentLength(), 10);
}

TEST_F(HTTPOperation, AWholeAnswerAfterAPauseStartsTheBodyOver) {
    server.answer("/file", TestAnswer().withHeader("Content-Length", "10").withBody("0123456789").withStallAfter(4));
    auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(server.url("/file")));
    operation->setDownloadProgressBlock([](long long, long long, long long) {});
    operation->start();
    runCurrentLoopUntil([&] { return operation->totalBytesRead() == 4; }, "the first bytes");
    server.answer("/file", TestAnswer().withBody("abcdefghij"));  // the server ignores the range
    operation->pause();
    operation->resume();
    runUntilFinished(operation);
    auto data = operation->responseData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), "abcdefghij");
    EXPECT_EQ(operation->offsetContentLength(), 0);
}

TEST(HTTPOperationClasses, EachClassTakesTheRequestsForItsExtensionsAndAcceptedTypes) {
    struct Case {
        const char* url;
        const char* accept;  // nullptr: no Accept header
        bool json, plist, image, xml;
    };
    const Case cases[] = {
        {"http://h/a", "application/json", true, false, false, false},
        {"http://h/a", "text/html, application/json;q=0.9", true, false, false, false},
        {"http://h/a.json", "text/html", true, false, false, false},
        {"http://h/a", "text/html", false, false, false, false},
        {"http://h/pass", "application/vnd.apple.pkpass", false, false, false, false},
        {"http://h/a.plist", nullptr, false, true, false, false},
        {"http://h/logo.PNG", nullptr, false, false, false, false},
        {"http://h/logo.png?size=2", nullptr, false, false, true, false},
        {"http://h/icon.cur", nullptr, false, false, true, false},
        {"http://h/a", "image/*, image/jpeg", false, false, true, false},
        {"http://h/feed.xml", nullptr, false, false, false, true},
        {"http://h/a", "text/xml", false, false, false, true},
        {"http://h/a", nullptr, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + (c.accept ? c.accept : "-"));
        auto request = requestFor(c.url);
        if (c.accept) request->setValueForHTTPHeaderField(NSStr(c.accept), "Accept");
        EXPECT_TRUE(NKHTTPRequestOperation::canProcessRequest(request));
        EXPECT_EQ(NKJSONRequestOperation::canProcessRequest(request), c.json);
        EXPECT_EQ(NKPropertyListRequestOperation::canProcessRequest(request), c.plist);
        EXPECT_EQ(NKImageRequestOperation::canProcessRequest(request), c.image);
        EXPECT_EQ(NKXMLRequestOperation::canProcessRequest(request), c.xml);
    }
}

TEST(HTTPOperationClasses, AcceptHeadersGiveTheirMediaTypes) {
    EXPECT_FALSE(NKContentTypesFromHTTPHeader(nullptr));
    struct Case {
        const char* header;
        std::vector<const char*> types;
    };
    for (const Case& c : {Case{"", {}}, Case{"text/html", {"text/html"}},
                          Case{" text/html ;q=0.5,, application/json ,*/*", {"text/html", "application/json", "*/*"}},
                          Case{";charset=x, ,", {}}}) {
        SCOPED_TRACE(c.header);
        auto types = NKContentTypesFromHTTPHeader(NSStr(c.header));
        ASSERT_TRUE(types);
        EXPECT_EQ(types->count(), c.types.size());
        for (const char* type : c.types) EXPECT_TRUE(types->containsObject(NSStr(type))) << type;
    }
}

TEST(HTTPOperationClasses, AddedContentTypesJoinTheClassesOwn) {
    NKPropertyListRequestOperation::addAcceptableContentTypes(NSSet::setWithArray(*NSArr({NSStr("text/x-plist")})));
    auto types = NKPropertyListRequestOperation::acceptableContentTypes();
    EXPECT_EQ(types->count(), 2u);
    EXPECT_TRUE(types->containsObject(NSStr("application/x-plist")));
    EXPECT_TRUE(types->containsObject(NSStr("text/x-plist")));
    EXPECT_EQ(NKJSONRequestOperation::acceptableContentTypes()->count(), 3u);
    EXPECT_FALSE(NKHTTPRequestOperation::acceptableContentTypes());
    auto codes = NKHTTPRequestOperation::acceptableStatusCodes();
    EXPECT_EQ(codes->count(), 100u);
    EXPECT_TRUE(codes->containsIndex(200));
    EXPECT_TRUE(codes->containsIndex(299));
    EXPECT_FALSE(codes->containsIndex(300));
}

}  // namespace
