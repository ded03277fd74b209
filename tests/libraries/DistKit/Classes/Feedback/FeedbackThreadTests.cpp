// The feedback conversation against the demo distribution service's thread
// store on 127.0.0.1: sending one message per request, a developer's answer at
// the next activation, a relaunch, the conflict and missing-thread answers, and
// answers that are no use, each with the broadcasts it gives.
#include <gtest/gtest.h>

#include "DemoDistributionService/DemoFeedbackThreads.h"
#include "DistKit/DKCrashManager.h"
#include "FeedbackTestSupport.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"

namespace FeedbackThreadTests {

using namespace FeedbackTestSupport;

class FeedbackThreadTest : public FeedbackTest {
protected:
    std::string threadPath() const {
        return std::string("/api/2/apps/") + kAppIdentifier + "/feedback/" + manager_->token().value_or("<none>");
    }
    // A confirmed thread holding one message of the user.
    void openThread(const std::string& text) {
        manager_->submitMessageWithText(text);
        waitForAnswer();
        ASSERT_TRUE(manager_->token());
        ASSERT_EQ(statuses(), std::vector<std::string>{text + ":4"});
    }
};

// A first start without a file sends nothing and still broadcasts; two messages then go one per
// request: a POST opens the thread, and once the first is confirmed the second follows 0.1 s
// later by a PUT to the thread, after the last message id.
TEST_F(FeedbackThreadTest, TwoMessagesGoAsPostThenPut) {
    makeManager()->startManager();
    EXPECT_EQ(broadcasts_, std::vector<std::string>{"finished"});
    EXPECT_EQ(service_->requestCount(), 0u);
    EXPECT_FALSE(manager_->lastCheck());

    broadcasts_.clear();
    manager_->setUserName("Ana");
    manager_->submitMessageWithText("first");
    manager_->submitMessageWithText("second");
    waitForAnswer();
    ASSERT_EQ(service_->requestCount(), 1u);
    const auto post = service_->requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, std::string("/api/2/apps/") + kAppIdentifier +
                               "/feedback?format=json&bundle_version=1&sdk=DistKit&sdk_version=3.5.5");
    EXPECT_EQ(post.header("User-Agent"), "DistKit/iOS");
    EXPECT_EQ(post.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(post.header("Content-Type"), "multipart/form-data; boundary=----FOO");
    ASSERT_TRUE(manager_->token());
    EXPECT_EQ(statuses(), (std::vector<std::string>{"second:0", "first:4"}));
    const int64_t firstID = manager_->messageAtIndex(1)->identifier();
    EXPECT_NE(firstID, 0);
    EXPECT_EQ(manager_->messageAtIndex(1)->name(), "Ana");

    app_->advance(0.1);
    waitForAnswer();
    ASSERT_EQ(service_->requestCount(), 2u);
    const auto put = service_->requests()[1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, threadPath() +
                              "?format=json&bundle_version=1&sdk=DistKit&sdk_version=3.5.5&last_message_id=" +
                              std::to_string(firstID));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"second:4", "first:4"}));
    EXPECT_EQ(broadcasts_, (std::vector<std::string>{"started", "finished", "started", "finished"}));

    const auto thread = service_->feedbackThreads().thread(*manager_->token());
    ASSERT_TRUE(thread);
    ASSERT_EQ(thread->messages.size(), 2u);
    EXPECT_EQ(thread->messages[0].text, "first");
    EXPECT_EQ(thread->messages[0].fields.at("name"), "Ana");
    EXPECT_EQ(thread->messages[0].fields.at("oem"), "Apple");
    EXPECT_EQ(thread->messages[1].token, manager_->messageAtIndex(0)->token());

    // The 2.0 s retry of the second submit finds nothing left to send.
    advanceAndSettle(2.5);
    EXPECT_EQ(service_->requestCount(), 2u);
}

// A developer's answer arrives at the next activation by a GET after the last message id, merged
// unread, with the delegate told and the alert shown; a relaunch restores the thread from the
// file and the keychain and asks again without announcing anything.
TEST_F(FeedbackThreadTest, DeveloperAnswerArrivesAtNextActivationAndSurvivesRelaunch) {
    makeManager()->startManager();
    service_->feedbackThreads().setCreatedAt("2014-05-06T07:08:09Z");
    openThread("hello");
    const int64_t ownID = manager_->messageAtIndex(0)->identifier();
    service_->feedbackThreads().setCreatedAt("2014-05-06T07:30:00Z");
    const auto answerID = service_->feedbackThreads().addDeveloperAnswer(*manager_->token(), "Thanks!", "Dev");
    ASSERT_TRUE(answerID);

    app_->background();
    app_->foreground();
    waitForAnswer();
    const auto get = service_->requests().back();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.target, threadPath() +
                              "?format=json&bundle_version=1&sdk=DistKit&sdk_version=3.5.5&last_message_id=" +
                              std::to_string(ownID));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Thanks!:3", "hello:4"}));
    EXPECT_EQ(manager_->messageAtIndex(0)->name(), "Dev");
    EXPECT_EQ(manager_->lastMessageID(), *answerID);
    EXPECT_EQ(delegate_->newFeedbackCalls, 1);
    EXPECT_TRUE(visibleAlert());
    visibleAlert()->dismissWithClickedButtonIndex(0, false);
    app_->advance(0.1);

    // An activation without a background period does nothing.
    const size_t before = service_->requestCount();
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_FALSE(manager_->networkRequestInProgress());

    const std::string token = *manager_->token();
    makeManager()->startManager();
    waitForAnswer();
    EXPECT_EQ(manager_->token(), token);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Thanks!:3", "hello:4"}));
    ASSERT_EQ(service_->requestCount(), before + 1);
    EXPECT_EQ(service_->requests().back().target,
              threadPath() + "?format=json&bundle_version=1&sdk=DistKit&sdk_version=3.5.5&last_message_id=" +
                  std::to_string(*answerID));
    EXPECT_EQ(delegate_->newFeedbackCalls, 1);
}

// A disabled manager neither loads nor sends, at its start or at an activation; started when
// enabled, it sends the stored pending message once.
TEST_F(FeedbackThreadTest, DisabledManagerDoesNothingAndEnabledSendsStoredMessageOnce) {
    makeManager();
    service_->setAnswer(DemoFeedbackThreads::kOpenEndpoint, TestAnswer().withStatus(503).withBody("later"));
    manager_->submitMessageWithText("waiting");
    waitForAnswer();
    service_->clearAnswer(DemoFeedbackThreads::kOpenEndpoint);
    const size_t before = service_->requestCount();

    makeManager()->setDisableFeedbackManager(true);
    broadcasts_.clear();
    manager_->startManager();
    app_->background();
    app_->foreground();
    EXPECT_EQ(manager_->numberOfMessages(), 0u);
    EXPECT_TRUE(broadcasts_.empty());

    manager_->setDisableFeedbackManager(false);
    manager_->startManager();
    waitForAnswer();
    advanceAndSettle(2.5);
    EXPECT_EQ(service_->requestCount(), before + 1);
    EXPECT_EQ(statuses(), std::vector<std::string>{"waiting:4"});
}

// A crash component that stays idle: the kit's other components run as they are.
class IdleCrashManager : public DKCrashManager {
public:
    void startManager() override {}
};

// Started by the kit (a store build here: no ping, no update component), the feedback manager
// starts 1.0 s after the kit with the kit's delegate and address: without a thread it sends
// nothing; with a stored pending message it sends that message once.
TEST_F(FeedbackThreadTest, KitStartsTheManagerWhichSendsAStoredMessageOnce) {
    auto components = DKKitManagerComponents::standard();
    components.crashManager = [](const std::string& identifier, bool store) {
        return DKKitBaseManager::create<IdleCrashManager>(identifier, store);
    };
    const auto kitDelegate = std::make_shared<KitDelegate>();
    const auto launch = [&] {
        auto kit = DKKitManager::makeWithComponents(components);
        kit->configureWithIdentifier(std::string(kAppIdentifier), kitDelegate);
        kit->setServerURL(service_->baseURL());
        kit->startManager();
        manager_ = kit->feedbackManager();
        EXPECT_EQ(manager_->delegate(), kitDelegate);
        app_->advance(0.9);
        EXPECT_EQ(manager_->numberOfMessages(), 0u);
        advanceAndSettle(1.0);
        advanceAndSettle(2.5);
        return kit;
    };
    auto kit = launch();
    EXPECT_EQ(service_->requestCount(), 0u);
    EXPECT_EQ(broadcasts_, std::vector<std::string>{"finished"});

    // A message that could not go out is stored pending.
    service_->setAnswer(DemoFeedbackThreads::kOpenEndpoint, TestAnswer().withStatus(503).withBody("later"));
    manager_->submitMessageWithText("stored");
    waitForAnswer();
    service_->clearAnswer(DemoFeedbackThreads::kOpenEndpoint);
    cancelPreviousPerformRequests(manager_);
    kit.reset();
    manager_.reset();
    service_->clearRequests();

    kit = launch();
    ASSERT_EQ(service_->requestCount(), 1u);
    EXPECT_EQ(service_->requests()[0].method, "POST");
    EXPECT_EQ(statuses(), std::vector<std::string>{"stored:4"});
    cancelPreviousPerformRequests(kit);
}

// A 409 without a known thread adopts the sent message's token, leaves the message in conflict
// and fetches again 0.2 s later.
TEST_F(FeedbackThreadTest, ConflictAdoptsTheMessageTokenAndFetchesAgain) {
    makeManager();
    service_->setAnswer(DemoFeedbackThreads::kOpenEndpoint, TestAnswer().withStatus(409));
    manager_->submitMessageWithText("twice");
    waitForAnswer();
    const auto messageToken = manager_->messageAtIndex(0)->token();
    EXPECT_EQ(manager_->token(), messageToken);
    EXPECT_EQ(statuses(), std::vector<std::string>{"twice:1"});
    EXPECT_EQ(broadcasts_, (std::vector<std::string>{"started", "finished"}));

    app_->advance(0.19);
    EXPECT_FALSE(manager_->networkRequestInProgress());
    EXPECT_EQ(service_->requestCount(), 1u);
    app_->advance(0.02);
    waitForAnswer();
    ASSERT_EQ(service_->requestCount(), 2u);
    EXPECT_EQ(service_->requests()[1].method, "GET");
    EXPECT_EQ(service_->requests()[1].path,
              std::string("/api/2/apps/") + kAppIdentifier + "/feedback/" + *messageToken);
}

// A 404 (the thread is gone) archives everything but the pending messages and forgets the token,
// also in the keychain, so a relaunch opens a new thread.
TEST_F(FeedbackThreadTest, MissingThreadArchivesAllButPending) {
    makeManager()->startManager();
    openThread("old");
    service_->setAnswer(DemoFeedbackThreads::kAppendEndpoint, TestAnswer().withStatus(404).withBody("gone"));
    manager_->submitMessageWithText("new");
    waitForAnswer();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"new:0", "old:5"}));
    EXPECT_FALSE(manager_->token());

    service_->clearAnswer(DemoFeedbackThreads::kAppendEndpoint);
    makeManager();
    manager_->loadMessages();
    EXPECT_FALSE(manager_->token());
    manager_->updateMessagesList();
    waitForAnswer();
    EXPECT_EQ(service_->requests().back().method, "POST");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"new:4", "old:5"}));
}

// Answers that are no use: the message being sent goes back to pending, no thread is adopted,
// the file keeps the whole list, and the request still ends with its broadcast.
TEST_F(FeedbackThreadTest, UselessAnswersLeaveTheMessagePending) {
    struct Case {
        const char* what;
        TestAnswer answer;
    };
    const Case cases[] = {
        {"not JSON", TestAnswer().withBody("nope")},
        {"not an object", TestAnswer().withBody("[1, 2]")},
        {"an empty object", TestAnswer().withBody("{}")},
        {"status other than success",
         TestAnswer().withBody(R"({"status": "fail", "token": "T", "feedback": {"messages": []}})")},
        {"no feedback", TestAnswer().withBody(R"({"status": "success", "token": "T"})")},
        {"feedback of another type", TestAnswer().withBody(R"({"token": "T", "feedback": []})")},
        {"an empty body", TestAnswer().withBody("")},
        {"invalid UTF-8", TestAnswer().withBody("{\"token\": \"\xff\xfe\"}")},
        {"500 with HTML", TestAnswer().withStatus(500).withBody("<html>busy</html>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetKitState();
        broadcasts_.clear();
        service_->setAnswer(DemoFeedbackThreads::kOpenEndpoint, c.answer);
        makeManager();
        manager_->submitMessageWithText("keep me");
        waitForAnswer();
        EXPECT_EQ(statuses(), std::vector<std::string>{"keep me:0"});
        EXPECT_FALSE(manager_->token());
        EXPECT_EQ(broadcasts_, (std::vector<std::string>{"started", "finished"}));
        makeManager();
        manager_->loadMessages();
        EXPECT_EQ(statuses(), std::vector<std::string>{"keep me:0"});
    }

    SCOPED_TRACE("a closed port");
    resetKitState();
    makeManager();
    service_->stop();
    manager_->submitMessageWithText("keep me");
    waitForAnswer();
    EXPECT_EQ(statuses(), std::vector<std::string>{"keep me:0"});
    makeManager();
    manager_->loadMessages();
    EXPECT_EQ(statuses(), std::vector<std::string>{"keep me:0"});
}

// The service's own rules: an unknown thread gives 404, a message token seen before 409.
TEST_F(FeedbackThreadTest, ServiceRefusesUnknownThreadsAndRepeatedMessages) {
    makeManager();
    openThread("once");
    const auto body = manager_->postBodyForMessage(*manager_->messageAtIndex(0));
    const auto statusOf = [&](const std::string& method, const std::string& path, const std::shared_ptr<NSData>& data) {
        const auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(service_->url(path)));
        request->setHTTPMethod(method);
        if (data) {
            request->setHTTPBody(data);
            request->setValueForHTTPHeaderField(NSString::stringWithText("multipart/form-data; boundary=----FOO"),
                                                "Content-Type");
        }
        std::shared_ptr<NSURLResponse> response;
        std::shared_ptr<NSError> error;
        (void)NSURLConnection::sendSynchronousRequest(request, &response, &error);
        const auto http = as<NSHTTPURLResponse>(response);
        return http ? http->statusCode() : -1;
    };
    const std::string threads = std::string("/api/2/apps/") + kAppIdentifier + "/feedback/";
    EXPECT_EQ(statusOf("PUT", threads + *manager_->token(), body), 409);
    EXPECT_EQ(statusOf("PUT", threads + "unknown", body), 404);
    EXPECT_EQ(statusOf("PUT", threads + *manager_->token(), NSData::dataWithString("no form")), 400);
    EXPECT_EQ(statusOf("GET", "/api/2/apps/other/feedback/" + *manager_->token(), nullptr), 404);
    EXPECT_FALSE(service_->feedbackThreads().addDeveloperAnswer("unknown", "x"));
}

TEST(DemoFeedbackThreadsTest, MultipartForms) {
    const auto fields = DemoFeedbackThreads::parseMultipart(
        "multipart/form-data; boundary=----FOO",
        "------FOO\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: text\r\n\r\nx\r\ny\r\n"
        "------FOO\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n\r\n------FOO--\r\n");
    ASSERT_TRUE(fields);
    EXPECT_EQ(*fields, (std::map<std::string, std::string>{{"a", "x\r\ny"}, {"b", ""}}));
    for (const auto& [type, body] : std::vector<std::pair<std::string, std::string>>{
             {"text/plain", "------FOO--\r\n"},
             {"multipart/form-data; boundary=----FOO", "junk"},
             {"multipart/form-data; boundary=----FOO", "------FOO\r\nContent-Disposition: form-data\r\n\r\nx"},
             {"multipart/form-data; boundary=----FOO", "------FOO\r\nno end of headers"},
         }) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(DemoFeedbackThreads::parseMultipart(type, body));
    }
}

}  // namespace FeedbackThreadTests
