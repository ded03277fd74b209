// The notification service and manager against the demo backend: the push
// token registration, the message report with the keys it leaves out, bad
// reports that must change nothing, and the local rows.
#include <gmock/gmock.h>

#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBNotificationManager.h"
#include "ServiceStoreTest.h"
#include "Services/ORBNotificationService.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The keys of a request body.
std::vector<std::string> keysOf(const std::shared_ptr<NSDictionary>& body) {
    // A null body gives an empty list, so a request that was never sent fails the callers' key
    // checks instead of crashing the test.
    std::vector<std::string> keys;
    if (!body) return keys;
    // The list has whatever order the dictionary enumerates in. Callers therefore sort it or
    // compare it with an unordered matcher.
    body->enumerateKeysAndObjects([&](const id& key, const id&, bool&) { keys.push_back(textOf(key)); });
    return keys;
}

// Runs the manager and the service against the demo backend and reads back the rows they leave in
// the in-memory store. The device token lives in the standard user defaults, outside that store,
// so the fixture clears it itself on both sides of a test.
class NotificationService : public ServiceStoreTest {
protected:
    void SetUp() override {
        ServiceStoreTest::SetUp();
        // A token left in the defaults would add a `devicetoken` key to the first report and break
        // the test that expects the position alone.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBDeviceTokenDefault);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(kORBDeviceTokenDefault);
        ServiceStoreTest::TearDown();
    }

    // One report through the manager, waited for until its call-back. Whatever shapes the report
    // (token, logged-in user, scripted answer) has to be in place before this is called.
    ServiceOutcome fetchMessages() {
        AwaitCallBack done;
        ORBNotificationManager::fetchMessagesWithCallBack(done.callBack());
        return done.wait("the message report");
    }
    // Takes the newest matching request, so a test that reports several times need not clear the
    // log in between. With nothing sent it is null, which `keysOf` accepts.
    std::shared_ptr<NSDictionary> lastBodyTo(const std::string& path) {
        auto sent = requestsTo(path);
        return sent.empty() ? nullptr : bodyOf(sent.back());
    }
    // The message that came last in the server's list stands first here, and the tests index the
    // rows by that order: of three reported messages, the first one is at index 2.
    std::vector<std::shared_ptr<NotificationMO>> rows() {
        return objectsOfArray<NotificationMO>(NotificationMO::findAllSortedBy("messageOrder", false, context_));
    }
    std::vector<std::string> titles() {
        std::vector<std::string> list;
        for (const auto& row : rows()) list.push_back(textOf(row->messageTitle()));
        return list;
    }
    // Returns after the call-back, so the row can be looked up on the next line. A failed save is
    // recorded without ending the test.
    void addLocal(const char* title, const char* type, bool read) {
        AwaitCallBack done;
        ORBNotificationManager::addNotificationWithTitle(NSStr(title), NSStr("text"), NSStr("OK"), NSStr(type), read,
                                                         done.callBack());
        EXPECT_TRUE(done.wait("the local row").success);
    }
};

// A null token and an empty one are different cases: null drops the key, while "" is sent as a key
// with an empty value. The expected keys are listed alphabetically because the sent ones are
// sorted before the comparison.
TEST_F(NotificationService, RegistrationLeavesOutAMissingToken) {
    struct Case {
        const char* token;  // nullptr: none
        std::vector<std::string> keys;
    } cases[] = {
        {nullptr, {"devicetype", "latitude", "longitude"}},
        {"", {"devicetoken", "devicetype", "latitude", "longitude"}},
        {"a1b2c3", {"devicetoken", "devicetype", "latitude", "longitude"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token ? c.token : "nil");
        // Without this, `lastBodyTo` could return the preceding case's body if the current
        // registration sent nothing.
        demoBackend().clearRequests();
        AwaitCallBack done;
        ORBNotificationManager::registerDeviceToken(c.token ? NSStr(c.token) : nullptr, done.callBack());
        auto outcome = done.wait("the registration");
        ASSERT_TRUE(outcome.success) << outcome.statusCode();
        auto body = lastBodyTo("V1/Notification/RegisterDevice");
        ASSERT_TRUE(body);
        auto keys = keysOf(body);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(textOf(body->objectForKey("devicetype")), "IOS");
        // Coordinates travel as text with six decimals: -70.543 becomes "-70.543000". Both are
        // negative and differ in size, so a lost sign or a swap would show.
        EXPECT_EQ(textOf(body->objectForKey("latitude")), "-33.918861");
        EXPECT_EQ(textOf(body->objectForKey("longitude")), "-70.543000");
        auto registrations = demoBackend().deviceRegistrations();
        ASSERT_FALSE(registrations.empty());
        // Tells an absent token from an empty one: for "" the server still has a value, for null
        // it has none.
        EXPECT_EQ(registrations.back().deviceToken.has_value(), c.token != nullptr);
    }
    // Registering a device leaves no message rows behind.
    EXPECT_EQ(NotificationMO::countOfEntitiesWithContext(context_), 0u);
}

TEST_F(NotificationService, TheReportSendsTokenAndPhoneOnlyWhenTheyAreThere) {
    // No token stored and nobody logged in: the report still goes out, with the position alone.
    ASSERT_TRUE(fetchMessages().success);
    EXPECT_THAT(keysOf(lastBodyTo("V1/Notification/MessageReport")), UnorderedElementsAre("latitude", "longitude"));

    // Now both values exist but are empty, and the report leaves them out just as if they were
    // missing. Registration differs here, since it does send an empty token.
    NSUserDefaults::standardUserDefaults()->setObjectForKey(NSStr(""), kORBDeviceTokenDefault);
    auto user = UserMO::createInContext(context_);
    user->setUserName(NSStr("demo@wayminder.test"));
    user->setLoggedInValue(true);
    user->setMobilePhone(NSStr(""));
    // Saved before the report goes out, so the log-in flag and the phone number are in the store
    // when the body is built.
    ASSERT_TRUE(CDK_save(context_));
    ASSERT_TRUE(fetchMessages().success);
    EXPECT_THAT(keysOf(lastBodyTo("V1/Notification/MessageReport")), UnorderedElementsAre("latitude", "longitude"));

    // With text in both values the two keys appear, making four in all with the position.
    NSUserDefaults::standardUserDefaults()->setObjectForKey(NSStr("cafe01"), kORBDeviceTokenDefault);
    user->setMobilePhone(NSStr("+4712345678"));
    ASSERT_TRUE(CDK_save(context_));
    ASSERT_TRUE(fetchMessages().success);
    auto body = lastBodyTo("V1/Notification/MessageReport");
    EXPECT_THAT(keysOf(body), UnorderedElementsAre("devicetoken", "phonenumber", "latitude", "longitude"));
    EXPECT_EQ(textOf(body->objectForKey("devicetoken")), "cafe01");
    EXPECT_EQ(textOf(body->objectForKey("phonenumber")), "+4712345678");
}

TEST_F(NotificationService, TheReportReplacesTheServerMessages) {
    // The messages' dates follow the server's reference instant: held still, two reports carry the same dates.
    demoBackend().setNow(demoBackend().now());
    // A local row put in before the first report, to show that replacing the server's messages
    // leaves it alone.
    addLocal("E_28_NEW_VERSION_AVAILABLE", "Update", false);
    auto outcome = fetchMessages();
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    // The read-back: the kept local row first, then the server's messages from the last to the first.
    auto result = as<NSArray>(as<ORBJsonObject>(outcome.result)->result());
    ASSERT_TRUE(result);
    // One local row and the two messages of the demo server.
    EXPECT_EQ(result->count(), 3u);
    EXPECT_THAT(titles(), ElementsAre("E_28_NEW_VERSION_AVAILABLE", "New departure time", "Welcome aboard"));
    auto welcome = rows()[2];
    // The bytes are UTF-8 escapes. The literal is split after \xA5 because the next letter, b, is
    // a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(textOf(welcome->messageText()),
              "Welcome to Wayminder! Ha en fin tur \xE2\x80\x93 bl\xC3\xA5"
              "b\xC3\xA6r and \xC3\x98stlandet await.");
    EXPECT_TRUE(welcome->messageDate());
    EXPECT_EQ(textOf(rows()[1]->pnr()), "WMDM42");

    // Read, then reported again unchanged: still read, and no second copy.
    welcome->setIsReadValue(true);
    ASSERT_TRUE(CDK_save(context_));
    ASSERT_TRUE(fetchMessages().success);
    EXPECT_THAT(titles(), ElementsAre("E_28_NEW_VERSION_AVAILABLE", "New departure time", "Welcome aboard"));
    // Fetched afresh instead of read through `welcome`, so the check is on the row now in the
    // store. The neighbouring row was never read and must stay unread, which shows that the flag
    // is kept per message.
    EXPECT_TRUE(rows()[2]->isReadValue());
    EXPECT_FALSE(rows()[1]->isReadValue());
}

TEST_F(NotificationService, BadReportsChangeNothing) {
    // A good report first: with two rows stored, "nothing changed" means something. On an empty
    // store a failed report would pass without proof.
    ASSERT_TRUE(fetchMessages().success);
    auto before = titles();
    ASSERT_EQ(before.size(), 2u);
    // An answer with code 0 whose `Notifications` is text, an object or null fails with -333444. A
    // negative code of the envelope comes through as it is, so -3 stays -3, and HTTP 401 gives
    // -1011.
    struct Case {
        const char* name;
        DemoAnswer answer;
        std::optional<int32_t> code;  // nullopt: any failure code of the HTTP layer
    } cases[] = {
        {"Notifications text", DemoAnswer::envelope(0, "", R"({"Notifications": "none"})"), -333444},
        {"Notifications object", DemoAnswer::envelope(0, "", R"({"Notifications": {"MessageTitle": "x"}})"), -333444},
        {"Notifications null", DemoAnswer::envelope(0, "", R"({"Notifications": null})"), -333444},
        {"negative code", DemoAnswer::envelope(-3, "No messages today"), -3},
        {"invalid JSON", DemoAnswer::invalidJSON(), std::nullopt},
        {"HTTP 401", DemoAnswer::status(401), -1011},
        {"reset", DemoAnswer::resetConnection(10), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        demoBackend().script("V1/Notification/MessageReport", c.answer);
        auto outcome = fetchMessages();
        EXPECT_FALSE(outcome.success);
        if (c.code) {
            EXPECT_EQ(outcome.statusCode(), *c.code);
        }
        // For the cases without an exact code this is the remaining check on the number: a failure
        // must not carry 0.
        EXPECT_NE(outcome.statusCode(), 0);
        // Work still queued on the main run loop runs before the rows are compared, so a late
        // change to the store would be caught.
        drainMainRunLoop();
        EXPECT_EQ(titles(), before);
    }
}

TEST_F(NotificationService, ReportedMessagesWithOddElementsAndTexts) {
    // Six elements, of which the text, the number and the null are skipped without failing the
    // report. The three dictionaries become three rows.
    demoBackend().script("V1/Notification/MessageReport", DemoAnswer::envelope(0, "", R"({"Notifications": [
        "text", 7, null,
        {"MessageType": "Info", "MessageTitle": "Broken", "MessageText": "50%zz off"},
        {"MessageType": "Info", "MessageTitle": "Number", "MessageText": 12},
        {"MessageType": "Info", "MessageTitle": "Plus", "MessageText": "a+b%20c"}]})"));
    auto outcome = fetchMessages();
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto list = rows();
    ASSERT_EQ(list.size(), 3u);
    // Message texts are percent-decoded. A text with a broken escape such as %zz stays whole, a
    // number becomes its text, and in "a+b%20c" %20 turns into a space while the plus sign stays.
    EXPECT_EQ(textOf(list[2]->messageText()), "50%zz off");
    EXPECT_EQ(textOf(list[1]->messageText()), "12");
    EXPECT_EQ(textOf(list[0]->messageText()), "a+b c");
}

TEST_F(NotificationService, LocalRows) {
    addLocal("Check in", "Checkin", false);
    auto first = NotificationMO::findByMessageTitle(NSStr("Check in"), NSStr("Checkin"), context_);
    ASSERT_TRUE(first);
    // Keeps the date object itself, because the second add gives the same row a new date.
    auto firstDate = first->messageDate();
    EXPECT_FALSE(first->isReadValue());
    // A local row carries the distant future as its synchronization date; a difference of 0 means
    // exactly that instant.
    EXPECT_EQ(as<NSDate>(first->synchronizedCoreData())->timeIntervalSinceDate(*NSDate::distantFuture()), 0);

    // The same title and type: the same row, its date renewed, the read flag as given.
    addLocal("Check in", "Checkin", true);
    EXPECT_EQ(NotificationMO::countOfEntitiesWithContext(context_), 1u);
    // Compares the objects, not their values: the lookup must give back the row already held.
    EXPECT_EQ(NotificationMO::findByMessageTitle(NSStr("Check in"), NSStr("Checkin"), context_), first);
    EXPECT_TRUE(first->isReadValue());
    // Equal dates are allowed, since both adds can fall within one tick of the clock.
    EXPECT_GE(first->messageDate()->timeIntervalSinceDate(*firstDate), 0);

    // A row whose type changed after it was read is not deleted by its old values.
    first->setMessageType(NSStr("Update"));
    ASSERT_TRUE(CDK_save(context_));
    AwaitCallBack kept;
    // Title, text and date are the row's present ones and just the type is the old one, so this
    // single difference has to keep the row. The call still succeeds, with no result.
    ORBNotificationService::deleteNotificationWithType(NSStr("Checkin"), first->messageTitle(), first->messageText(),
                                                       first->messageDate(), kept.callBack());
    auto keptOutcome = kept.wait("the delete of a changed row");
    EXPECT_TRUE(keptOutcome.success);
    EXPECT_FALSE(keptOutcome.result);
    EXPECT_EQ(NotificationMO::countOfEntitiesWithContext(context_), 1u);

    AwaitCallBack deleted;
    // Given the row as it stands now, the delete finds and removes it.
    ORBNotificationManager::deleteNotification(first, deleted.callBack());
    EXPECT_TRUE(deleted.wait("the delete").success);
    EXPECT_EQ(NotificationMO::countOfEntitiesWithContext(context_), 0u);

    addLocal("Offer A", "PurchaseAncillary", false);
    addLocal("Offer B", "PurchaseAncillary", false);
    addLocal("New version", "Update", false);
    AwaitCallBack all;
    ORBNotificationManager::deleteAllNotificationOfType(NSStr("PurchaseAncillary"), all.callBack());
    auto outcome = all.wait("the delete of a type");
    EXPECT_TRUE(outcome.success);
    auto left = as<NSArray>(as<ORBJsonObject>(outcome.result)->result());
    // With no row of the type left, the result may be missing or an empty array; both count as
    // done.
    EXPECT_TRUE(!left || left->count() == 0);
    EXPECT_THAT(titles(), ElementsAre("New version"));
}

}  // namespace
