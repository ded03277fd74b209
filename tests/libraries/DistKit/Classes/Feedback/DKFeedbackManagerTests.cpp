// The feedback manager's own logic: the thread's order, the merge of the
// service's answers, the user data modes, the thread file and the keychain,
// and the request it builds. The network runs only where a case needs it
// (FeedbackThreadTests.cpp drives the conversation against the service).
#include <gtest/gtest.h>

#include <fstream>

#include "DistKit/DKFeedbackComposeScreen.h"
#include "DistKit/DKFeedbackListScreen.h"
#include "FeedbackTestSupport.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNumber.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace DKFeedbackManagerTests {

using namespace FeedbackTestSupport;

std::shared_ptr<DKFeedbackMessage> makeMessage(const std::string& text, int64_t status,
                                               std::optional<double> date = std::nullopt, int64_t identifier = 0,
                                               const std::optional<std::string>& token = std::nullopt) {
    auto message = DKFeedbackMessage::message();
    message->setText(text);
    message->setStatus(status);
    message->setDate(date ? NSDate::dateWithTimeIntervalSinceReferenceDate(*date) : nullptr);
    message->setIdentifier(identifier);
    message->setToken(token);
    return message;
}

std::vector<std::string> textsOf(const std::vector<std::shared_ptr<DKFeedbackMessage>>& list) {
    std::vector<std::string> out;
    for (const auto& message : list) out.push_back(message->text().value_or("<nil>"));
    return out;
}

class FeedbackManagerTest : public FeedbackTest {
protected:
    // A thread file written by hand: the top-level keys a case gives.
    void writeThreadFile(const std::function<void(NSKeyedArchiver&)>& write) {
        NSKeyedArchiver archiver;
        write(archiver);
        ASSERT_TRUE(archiver.encodedData()->writeToFile(dk_settingsDir() + "/DKFeedbackManager.plist", true));
    }
    std::string threadFile() const { return dk_settingsDir() + "/DKFeedbackManager.plist"; }
};

// MARK: - Order

// Unsent first, archived last, otherwise newest first; equal keys keep their order; a message
// without a date follows the dated ones of its group.
TEST(DKFeedbackManagerSortTest, UnsentFirstArchivedLastNewestFirst) {
    std::vector<std::shared_ptr<DKFeedbackMessage>> list{
        makeMessage("read-old", DKFeedbackMessageStatusRead, 100),
        makeMessage("archived-new", DKFeedbackMessageStatusArchived, 900),
        makeMessage("pending-old", DKFeedbackMessageStatusSendPending, 50),
        makeMessage("unread-new", DKFeedbackMessageStatusUnread, 500),
        makeMessage("sending", DKFeedbackMessageStatusSendInProgress, 400),
        makeMessage("conflict-new", DKFeedbackMessageStatusInConflict, 700),
        makeMessage("read-undated", DKFeedbackMessageStatusRead),
        makeMessage("archived-old", DKFeedbackMessageStatusArchived, 10),
        makeMessage("read-same-a", DKFeedbackMessageStatusRead, 300),
        makeMessage("unread-same-b", DKFeedbackMessageStatusUnread, 300),
        makeMessage("pending-undated", DKFeedbackMessageStatusSendPending),
    };
    DKFeedbackManager::sortFeedbackList(list);
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"conflict-new", "pending-old", "pending-undated", "unread-new",
                                                       "sending", "read-same-a", "unread-same-b", "read-old",
                                                       "read-undated", "archived-new", "archived-old"}));
}

// MARK: - The merge

// Each answer shape against a thread holding one message being sent (token "own") and one pending:
// what becomes of the list, the thread token and the delegate.
TEST_F(FeedbackManagerTest, MergeOverAnswerShapes) {
    struct Case {
        const char* what;
        std::string answer;
        std::vector<std::string> statuses;  // text:status after the merge, in list order
        std::optional<std::string> token;
        int newFeedbackCalls;
    };
    const std::string own = R"({"id": 7, "token": "own", "created_at": "2014-05-06T07:08:09Z", "text": "mine"})";
    const Case cases[] = {
        {"no feedback: nothing but the sending message back to pending",
         R"({"token": "T"})",
         {"pending:0", "mine:0"},
         std::nullopt,
         0},
        {"token of another type",
         R"({"token": 5, "feedback": {"messages": []}})",
         {"pending:0", "mine:0"},
         std::nullopt,
         0},
        {"own message confirmed",
         R"({"token": "T", "feedback": {"messages": [)" + own + "]}}",
         {"pending:0", "mine:4"},
         "T",
         0},
        {"messages not an array",
         R"({"token": "T", "feedback": {"messages": {"id": 1}}})",
         {"pending:0", "mine:0"},
         "T",
         0},
        {"a developer's answer, entries of every bad shape and a duplicate",
         R"({"token": "T", "feedback": {"messages": [)" + own +
             R"(, "x", [1], {"text": "no id"}, {"id": "8", "text": "id as text"}, {"id": 9},
                 {"id": 10, "clean_text": "clean", "text": "raw", "created_at": "2014-05-07T00:00:00Z"},
                 {"id": 10, "text": "duplicate"},
                 {"id": 11, "text": 5, "clean_text": null, "name": 3}]}})",
         {"pending:0", "clean:3", "mine:4"},
         "T",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetKitState();
        writeThreadFile([](NSKeyedArchiver& archiver) {
            archiver.encodeObject(
                NSArray::arrayWithObjects({makeMessage("pending", DKFeedbackMessageStatusSendPending, 150),
                                           makeMessage("mine", DKFeedbackMessageStatusSendInProgress, 100, 0, "own")}),
                "KitFeedbackMessages");
        });
        makeManager();
        manager_->loadMessages();
        delegate_->newFeedbackCalls = 0;
        manager_->setShowAlertOnIncomingMessages(false);

        manager_->updateMessageListFromResponse(jsonObject(c.answer));
        EXPECT_EQ(statuses(), c.statuses);
        EXPECT_EQ(manager_->token(), c.token);
        EXPECT_EQ(delegate_->newFeedbackCalls, c.newFeedbackCalls);
    }
}

// The user's own e-mail on the newest answer (compared exactly) raises neither the delegate call
// nor the alert; another address raises both, and an unparsable date is taken as now.
TEST_F(FeedbackManagerTest, NewAnswersAreAnnouncedUnlessTheUserWroteThem) {
    const auto answer = [](const std::string& email) {
        return jsonObject(R"({"token": "T", "feedback": {"messages": [{"id": 3, "text": "hello", "email": ")" + email +
                          R"(", "created_at": "yesterday"}]}})");
    };
    makeManager();
    manager_->setUserEmail("ana@example.com");
    manager_->updateMessageListFromResponse(answer("ana@example.com"));
    EXPECT_EQ(delegate_->newFeedbackCalls, 0);
    EXPECT_FALSE(visibleAlert());

    resetKitState();
    makeManager();
    manager_->setUserEmail("ana@example.com");
    manager_->updateMessageListFromResponse(answer("Ana@example.com"));
    EXPECT_EQ(delegate_->newFeedbackCalls, 1);
    const auto alert = visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(manager_->incomingMessagesAlertShowing());
    EXPECT_EQ(alert->title()->text(), DKKitLocalizedString(std::string("KitFeedbackNewMessageTitle")));
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0)->text(), DKKitLocalizedString(std::string("KitFeedbackIgnore")));
    EXPECT_EQ(alert->buttonTitleAtIndex(1)->text(), DKKitLocalizedString(std::string("KitFeedbackShow")));
    ASSERT_EQ(manager_->numberOfMessages(), 1u);
    EXPECT_EQ(manager_->messageAtIndex(0)->date()->timeIntervalSinceReferenceDate(),
              NSDate::date()->timeIntervalSinceReferenceDate());
    EXPECT_EQ(manager_->lastMessageID(), 3);
    alert->dismissWithClickedButtonIndex(0, false);
    app_->advance(0.1);
    EXPECT_FALSE(manager_->incomingMessagesAlertShowing());
}

// MARK: - The screens

// The list and compose screens as the kit's screens make them, reduced to what the manager sees:
// registered under the screens' class names, constructed by the registry, initialised by the
// manager, and the manager's current screens while they are on screen (the list from appearing,
// the compose screen from being about to appear, both until about to disappear).
class TestListScreen : public UIViewController, public DKFeedbackListScreen {
public:
    static inline std::weak_ptr<DKFeedbackManager> manager;
    std::string className() const override { return "DKFeedbackListViewController"; }
    void initFeedbackListScreen(UITableViewStyle style, bool modal) override {
        style_ = style;
        modal_ = modal;
        ++inits_;
    }
    void viewDidAppear(bool animated) override {
        UIViewController::viewDidAppear(animated);
        if (const auto feedback = manager.lock())
            feedback->setCurrentFeedbackListViewController(as<UIViewController>(self()));
    }
    void viewWillDisappear(bool animated) override {
        UIViewController::viewWillDisappear(animated);
        if (const auto feedback = manager.lock()) feedback->setCurrentFeedbackListViewController(nullptr);
    }
    UITableViewStyle style_ = UITableViewStylePlain;
    bool modal_ = false;
    int inits_ = 0;
};

class TestComposeScreen : public UIViewController, public DKFeedbackComposeScreen {
public:
    static inline std::weak_ptr<DKFeedbackManager> manager;
    std::string className() const override { return "DKFeedbackComposeViewController"; }
    void initFeedbackComposeScreen() override { ++inits_; }
    std::shared_ptr<DKFeedbackComposeViewControllerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKFeedbackComposeViewControllerDelegate>& delegate) override {
        delegate_ = delegate;
    }
    void viewWillAppear(bool animated) override {
        UIViewController::viewWillAppear(animated);
        if (const auto feedback = manager.lock())
            feedback->setCurrentFeedbackComposeViewController(as<UIViewController>(self()));
    }
    void viewWillDisappear(bool animated) override {
        UIViewController::viewWillDisappear(animated);
        if (const auto feedback = manager.lock()) feedback->setCurrentFeedbackComposeViewController(nullptr);
    }
    int inits_ = 0;

private:
    std::weak_ptr<DKFeedbackComposeViewControllerDelegate> delegate_;
};

// Without the kit's screens nothing is made or shown and each request prints one kit line. With
// them the new-message alert's Show opens the list (modal, grouped in this look); while the list or
// the compose screen is current an answer raises the delegate call but no alert, and a second
// request opens no second screen; once they are gone the alert returns.
TEST_F(FeedbackManagerTest, ScreensOpenAndSilenceTheNewMessageAlert) {
    const auto window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    const auto root = UIViewController::make();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    makeManager();
    TestListScreen::manager = manager_;
    TestComposeScreen::manager = manager_;
    long nextID = 1;
    const auto answer = [&] {
        manager_->updateMessageListFromResponse(jsonObject(R"({"token": "T", "feedback": {"messages": [{"id": )" +
                                                           std::to_string(nextID++) + R"(, "text": "hello"}]}})"));
        app_->advance(0.1);
    };
    const auto presented = [&]() -> std::shared_ptr<UIViewController> {
        const auto container = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
        return container ? container->topViewController() : nullptr;
    };
    const auto close = [&] {
        root->dismissViewControllerAnimated(false, nullptr);
        app_->advance(1);
    };

    // No screens.
    ASSERT_FALSE(NSClassFromString("DKFeedbackListViewController"));
    ASSERT_FALSE(NSClassFromString("DKFeedbackComposeViewController"));
    answer();
    ASSERT_TRUE(visibleAlert());
    testing::internal::CaptureStderr();
    visibleAlert()->dismissWithClickedButtonIndex(1, false);
    app_->advance(1);
    manager_->showFeedbackComposeView();
    EXPECT_FALSE(manager_->feedbackComposeViewController());
    const std::string log = testing::internal::GetCapturedStderr();
    const auto count = [&](const std::string& line) {
        int found = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count("[DistKit] WARNING: DKFeedbackListViewController is not available"), 1) << log;
    EXPECT_EQ(count("[DistKit] WARNING: DKFeedbackComposeViewController is not available"), 2) << log;
    EXPECT_FALSE(root->presentedViewController());

    NSRegisterClass({.name = "DKFeedbackListViewController", .superclassName = "UIViewController", .factory = [] {
                         return std::make_shared<TestListScreen>();
                     }});
    NSRegisterClass({.name = "DKFeedbackComposeViewController", .superclassName = "UIViewController", .factory = [] {
                         return std::make_shared<TestComposeScreen>();
                     }});

    // The alert's Show opens the list.
    answer();
    ASSERT_TRUE(visibleAlert());
    visibleAlert()->dismissWithClickedButtonIndex(1, false);
    app_->advance(1);
    const auto list = std::dynamic_pointer_cast<TestListScreen>(presented());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->inits_, 1);
    EXPECT_TRUE(list->modal_);
    EXPECT_EQ(list->style_, UITableViewStyleGrouped);
    EXPECT_EQ(manager_->currentFeedbackListViewController(), list);
    const int callsBefore = delegate_->newFeedbackCalls;
    answer();
    EXPECT_EQ(delegate_->newFeedbackCalls, callsBefore + 1);
    EXPECT_FALSE(visibleAlert());
    manager_->showFeedbackListView();
    app_->advance(1);
    EXPECT_EQ(presented(), list);
    EXPECT_FALSE(list->presentedViewController());
    close();
    EXPECT_FALSE(manager_->currentFeedbackListViewController());

    // The compose screen, with the manager's delegate as its own.
    manager_->showFeedbackComposeView();
    app_->advance(1);
    const auto compose = std::dynamic_pointer_cast<TestComposeScreen>(presented());
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->inits_, 1);
    EXPECT_EQ(compose->delegate(), delegate_);
    EXPECT_EQ(manager_->currentFeedbackComposeViewController(), compose);
    answer();
    EXPECT_FALSE(visibleAlert());
    manager_->showFeedbackComposeView();
    app_->advance(1);
    EXPECT_EQ(presented(), compose);
    close();
    EXPECT_FALSE(manager_->currentFeedbackComposeViewController());

    // Nothing current: the alert again.
    answer();
    ASSERT_TRUE(visibleAlert());
    visibleAlert()->dismissWithClickedButtonIndex(0, false);
    app_->advance(0.5);
    EXPECT_FALSE(root->presentedViewController());
    TestListScreen::manager.reset();
    TestComposeScreen::manager.reset();
}

// MARK: - The user's data

TEST_F(FeedbackManagerTest, UserDataModes) {
    struct Case {
        const char* what;
        int64_t nameMode, emailMode;
        std::optional<std::string> name, email;
        bool ask, missing, available;
    };
    const Case cases[] = {
        {"both hidden", 0, 0, std::nullopt, std::nullopt, false, false, false},
        {"optional, nothing given", 1, 1, std::nullopt, std::nullopt, true, false, false},
        {"name required and missing", 2, 1, std::nullopt, "a@b.c", true, true, true},
        {"e-mail required and given", 0, 2, std::nullopt, "a@b.c", true, false, true},
        {"hidden name does not count as given", 0, 1, "Ana", std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeManager();
        manager_->setRequireUserName(c.nameMode);
        manager_->setRequireUserEmail(c.emailMode);
        manager_->setUserName(c.name);
        manager_->setUserEmail(c.email);
        EXPECT_EQ(manager_->askManualUserDataAvailable(), c.ask);
        EXPECT_EQ(manager_->requireManualUserDataMissing(), c.missing);
        EXPECT_EQ(manager_->isManualUserDataAvailable(), c.available);
    }
}

// The app-defined identity: the keychain's values, replaced by the kit delegate's answers (nil
// included); a name or e-mail found stops the screen asking for it, and both found clear the
// asked flag.
TEST_F(FeedbackManagerTest, AppDefinedUserDataComesFromKeychainAndKitDelegate) {
    makeManager();
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("kc-id"), std::string("DKKitMetaUserID")));
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("Kc Name"), std::string("DKKitMetaUserName")));
    manager_->setDidAskUserData(true);
    EXPECT_TRUE(manager_->askManualUserDataAvailable());  // the e-mail is still asked for
    EXPECT_EQ(manager_->userID(), "kc-id");
    EXPECT_EQ(manager_->userName(), "Kc Name");
    EXPECT_EQ(manager_->requireUserName(), 0);
    EXPECT_EQ(manager_->requireUserEmail(), 1);
    EXPECT_TRUE(manager_->didAskUserData());

    const auto kitDelegate = std::make_shared<KitDelegate>();
    kitDelegate->userID = std::optional<std::string>();  // answers nil: the keychain's id is not taken
    kitDelegate->userEmail = "app@example.com";
    DKKitManager::sharedKitManager()->setDelegate(kitDelegate);
    makeManager();
    EXPECT_FALSE(manager_->askManualUserDataAvailable());
    EXPECT_FALSE(manager_->userID());
    EXPECT_EQ(manager_->userName(), "Kc Name");
    EXPECT_EQ(manager_->userEmail(), "app@example.com");
    EXPECT_FALSE(manager_->didAskUserData());
}

// MARK: - The file

// A saved thread comes back in a new manager (a relaunch): messages, token, identity, the asked
// flag, the last check and the last message id; the thread's broadcast follows the load.
TEST_F(FeedbackManagerTest, SavedThreadLoadsInANewManager) {
    makeManager();
    manager_->setToken("thread-1");
    manager_->setUserID("u-1");
    manager_->setUserName("Ana");
    manager_->setUserEmail("ana@example.com");
    manager_->setLastCheck(NSDate::dateWithTimeIntervalSinceReferenceDate(399999000));
    manager_->setLastMessageID(12);
    manager_->updateMessageListFromResponse(jsonObject(
        R"({"token": "thread-1", "feedback": {"messages": [{"id": 12, "text": "b", "created_at": "2014-01-02T00:00:00Z"},
            {"id": 11, "text": "a", "created_at": "2014-01-01T00:00:00Z"}]}})"));
    manager_->updateDidAskUserData();
    const double lastCheck = manager_->lastCheck()->timeIntervalSinceReferenceDate();

    makeManager();
    EXPECT_EQ(manager_->numberOfMessages(), 0u);  // init loads nothing
    broadcasts_.clear();
    manager_->loadMessages();
    EXPECT_EQ(broadcasts_, std::vector<std::string>{"finished"});
    EXPECT_EQ(textsOf(manager_->feedbackList()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(manager_->token(), "thread-1");
    EXPECT_EQ(manager_->userID(), "u-1");
    EXPECT_EQ(manager_->userName(), "Ana");
    EXPECT_EQ(manager_->userEmail(), "ana@example.com");
    EXPECT_TRUE(manager_->didAskUserData());
    EXPECT_EQ(manager_->lastCheck()->timeIntervalSinceReferenceDate(), lastCheck);
    EXPECT_EQ(manager_->lastMessageID(), 12);
    EXPECT_EQ(manager_->messageWithID(11)->text(), "a");
    EXPECT_FALSE(manager_->messageWithID(99));
    EXPECT_EQ(manager_->lastMessageHavingID()->identifier(), 12);
    EXPECT_EQ(manager_->messagesWithStatus(DKFeedbackMessageStatusUnread).size(), 2u);
    EXPECT_FALSE(manager_->messageAtIndex(2));
    EXPECT_FALSE(manager_->deleteMessageAtIndex(2));
    EXPECT_TRUE(manager_->deleteMessageAtIndex(0));

    makeManager();
    manager_->loadMessages();
    EXPECT_EQ(textsOf(manager_->feedbackList()), std::vector<std::string>{"a"});
}

// A thread written for another app identifier keeps its messages and loses its token, in the
// keychain too, so that a later load does not take it back.
TEST_F(FeedbackManagerTest, ThreadOfAnotherAppKeepsMessagesAndDropsToken) {
    makeManager("another-app");
    manager_->setToken("their-thread");
    manager_->updateMessageListFromResponse(
        jsonObject(R"({"token": "their-thread", "feedback": {"messages": [{"id": 1, "text": "kept"}]}})"));

    makeManager();
    manager_->loadMessages();
    EXPECT_EQ(textsOf(manager_->feedbackList()), std::vector<std::string>{"kept"});
    EXPECT_FALSE(manager_->token());
    manager_->saveMessages();

    makeManager();
    manager_->loadMessages();
    EXPECT_FALSE(manager_->token());
}

// An older archive's identity and token move to the keychain once; an app-defined value is not
// replaced by the archive's.
TEST_F(FeedbackManagerTest, OlderArchiveKeysMoveToTheKeychain) {
    writeThreadFile([](NSKeyedArchiver& archiver) {
        archiver.encodeObject(NSString::stringWithText(kAppIdentifier), "KitFeedbackAppID");
        archiver.encodeObject(NSString::stringWithText("old-token"), "KitFeedbackToken");
        archiver.encodeObject(NSString::stringWithText("old-id"), "KitFeedbackuserID");
        archiver.encodeObject(NSString::stringWithText("Old Name"), "KitFeedbackName");
        archiver.encodeObject(NSString::stringWithText("old@example.com"), "KitFeedbackEmail");
        archiver.encodeObject(NSArray::array(), "KitFeedbackMessages");
    });
    makeManager();
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("App Name"), std::string("DKKitMetaUserName")));
    manager_->loadMessages();
    EXPECT_EQ(manager_->token(), "old-token");
    EXPECT_EQ(manager_->userID(), "old-id");
    EXPECT_EQ(manager_->userName(), "App Name");
    EXPECT_EQ(manager_->userEmail(), "old@example.com");
    EXPECT_EQ(manager_->stringValueFromKeychainForKey(std::string("KitFeedbackToken")), "old-token");
    EXPECT_EQ(manager_->stringValueFromKeychainForKey(std::string("KitFeedbackEmail")), "old@example.com");
    EXPECT_FALSE(manager_->stringValueFromKeychainForKey(std::string("KitFeedbackName")));
}

// Damaged thread files give an empty thread (and whatever decodes correctly), never a crash.
TEST_F(FeedbackManagerTest, DamagedThreadFiles) {
    const auto good = makeMessage("good", DKFeedbackMessageStatusRead, 5, 4);
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"random bytes", [&] { std::ofstream(threadFile(), std::ios::binary) << "\x01\x02not a plist\xff"; }, {}},
        {"truncated",
         [&] {
             writeThreadFile(
                 [&](NSKeyedArchiver& a) { a.encodeObject(NSArray::arrayWithObjects({good}), "KitFeedbackMessages"); });
             std::filesystem::resize_file(threadFile(), std::filesystem::file_size(threadFile()) / 2);
         },
         {}},
        {"messages a dictionary",
         [&] {
             writeThreadFile(
                 [](NSKeyedArchiver& a) { a.encodeObject(NSDictionary::dictionary(), "KitFeedbackMessages"); });
         },
         {}},
        {"elements that are not messages, fields of other types",
         [&] {
             writeThreadFile([&](NSKeyedArchiver& a) {
                 a.encodeObject(NSArray::arrayWithObjects({NSString::stringWithText("x"), good}),
                                "KitFeedbackMessages");
                 a.encodeObject(NSString::stringWithText("soon"), "KitFeedbackDateOfLastCheck");
                 a.encodeObject(NSString::stringWithText("4"), "KitFeedbackLastMessageID");
                 a.encodeObject(NSNumber::numberWithInt(3), "KitFeedbackToken");
             });
         },
         {"good"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetKitState();
        c.write();
        makeManager();
        manager_->loadMessages();
        EXPECT_EQ(textsOf(manager_->feedbackList()), c.texts);
        EXPECT_FALSE(manager_->token());
        EXPECT_FALSE(manager_->lastMessageID());
    }
}

// A message written before the first activation joins the stored thread instead of replacing it
// at the next save.
TEST_F(FeedbackManagerTest, SubmitBeforeFirstActivationKeepsTheStoredThread) {
    makeManager();
    manager_->updateMessageListFromResponse(
        jsonObject(R"({"token": "T", "feedback": {"messages": [{"id": 1, "text": "stored"}]}})"));

    makeManager();
    service_->setAnswer(DemoFeedbackThreads::kAppendEndpoint, TestAnswer().withStatus(500).withBody("busy"));
    manager_->submitMessageWithText("new");
    waitForAnswer();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"new:0", "stored:3"}));
    makeManager();
    manager_->loadMessages();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"new:0", "stored:3"}));
}

// MARK: - Requests

// Without a thread, a fetch sends nothing and still broadcasts its end; a check is due only
// after more than 30 s.
TEST_F(FeedbackManagerTest, FetchNeedsAThreadAndIsDueAfterThirtySeconds) {
    makeManager();
    manager_->fetchMessageUpdates();
    EXPECT_EQ(broadcasts_, std::vector<std::string>{"finished"});
    EXPECT_EQ(service_->requestCount(), 0u);

    manager_->setToken("T");
    manager_->setLastCheck(NSDate::date());
    app_->advance(30.0);
    manager_->updateMessagesListIfRequired();
    EXPECT_FALSE(manager_->networkRequestInProgress());
    app_->advance(1.0);
    manager_->updateMessagesListIfRequired();
    EXPECT_TRUE(manager_->networkRequestInProgress());
    waitForAnswer();
    ASSERT_EQ(service_->requestCount(), 1u);
    EXPECT_EQ(service_->requests()[0].method, "GET");
}

// The address: escaped identifier and bundle version, the thread token, the last message id.
TEST_F(FeedbackManagerTest, RequestAddress) {
    makeManager("app id/1");
    const std::string base = service_->baseURL() + "/api/2/apps/app%20id%2F1/feedback";
    EXPECT_EQ(manager_->requestURLString(), base + "?format=json&bundle_version=1&sdk=DistKit&sdk_version=3.5.5");
    manager_->setToken("abc");
    manager_->updateMessageListFromResponse(
        jsonObject(R"({"token": "abc", "feedback": {"messages": [{"id": 42, "text": "x"}]}})"));
    EXPECT_EQ(manager_->requestURLString(),
              base + "/abc?format=json&bundle_version=1&sdk=DistKit&sdk_version=3.5.5&last_message_id=42");
}

// The multipart body, byte for byte: the fields in their order, optional ones only when set.
TEST_F(FeedbackManagerTest, MultipartBodyGolden) {
    makeManager();
    const auto part = [](const std::string& name, const std::string& value) {
        return "------FOO\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\nContent-Type: text\r\n\r\n" +
               value + "\r\n";
    };
    const auto message = makeMessage("Hi \xC3\xA9", 0, 1, 0, "tok");
    const std::string head = part("oem", "Apple") +
                             part("os_version", UIDevice::currentDevice()->systemVersion()->text()) +
                             part("model", manager_->getDevicePlatform()) + part("lang", "en") +
                             part("bundle_version", "1") + part("text", "Hi \xC3\xA9") + part("message_token", "tok") +
                             part("install_string", dk_appAnonID().value_or("?"));
    EXPECT_EQ(manager_->postBodyForMessage(*message)->view(), head + "------FOO--\r\n");
    manager_->setUserID("u");
    manager_->setUserEmail("e@x.y");
    EXPECT_EQ(manager_->postBodyForMessage(*message)->view(),
              head + part("user_string", "u") + part("email", "e@x.y") + "------FOO--\r\n");
}

}  // namespace DKFeedbackManagerTests
