// The message-report save: fresh rows for the server's messages, read and
// shown flags carried over on an exact match, local notices kept for a day,
// the order of the list, and the decoding of the texts.
#include <gmock/gmock.h>

#include <array>

#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "Foundation/NSRunLoopClock.h"
#include "ServiceStoreTest.h"
#include "Services/ORBNotificationService.h"

namespace {

class MessageReportSave : public ServiceStoreTest {
protected:
    void SetUp() override {
        ServiceStoreTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1425643200));  // 2015-03-06 12:00:00 GMT
    }
    void TearDown() override {
        clock_.setDate(nullptr);
        ServiceStoreTest::TearDown();
    }

    void report(const std::string& answer) {
        ASSERT_TRUE(saveOnMainThread(
            [&](const auto& context) { ORBNotificationService::saveMessageReport(json(answer), context); }));
    }
    // A row as an earlier report or a local notice left it.
    std::shared_ptr<NotificationMO> row(const char* type, const char* title, const char* text,
                                        std::shared_ptr<NSDate> date, const char* pnr = nullptr) {
        auto notification = NotificationMO::createInContext(context_);
        notification->setMessageType(NSStr(type));
        notification->setMessageTitle(NSStr(title));
        notification->setMessageText(NSStr(text));
        notification->setMessageDate(std::move(date));
        if (pnr) notification->setPnr(NSStr(pnr));
        return notification;
    }
    // The rows as the service reads them back: by messageOrder, descending.
    std::vector<std::shared_ptr<NotificationMO>> rows() {
        return objectsOfArray<NotificationMO>(NotificationMO::findAllSortedBy("messageOrder", false, context_));
    }
    static std::shared_ptr<NSDate> hoursAgo(double hours) {
        return NSDate::dateWithTimeIntervalSinceNow(-hours * 3600);
    }

    NSManualClock clock_;
};

// A report of messages dated 2015-03-05 12:00:00 (a day before the test's now), each
// {type, title, text, reservation or nullptr}.
std::string reportOf(const std::vector<std::array<const char*, 4>>& messages) {
    std::string answer = R"({"Notifications": [)";
    for (const auto& [type, title, text, pnr] : messages) {
        if (answer.back() == '}') answer += ", ";
        answer += std::string(R"({"MessageType": ")") + type + R"(", "MessageTitle": ")" + title +
                  R"(", "MessageText": ")" + text + R"(", "MessageDate": "2015-03-05T120000")";
        if (pnr) answer += std::string(R"(, "Pnr": ")") + pnr + R"(")";
        answer += "}";
    }
    return answer + "]}";
}

TEST_F(MessageReportSave, ReadAndShownFlagsCarryOverOnlyOnAnExactMatch) {
    report(reportOf({{"Info", "Hello", "Same", nullptr},
                     {"Delay", "Late", "Old text", "WMDM42"},
                     {"Delay", "Gate", "B12", "WMDM42"}}));
    for (const auto& notification : rows()) {
        notification->setIsReadValue(true);
        notification->setIsShowedValue(true);
    }
    ASSERT_TRUE(CDK_save(context_));

    // The same messages again, one with a changed text, one with another reservation.
    report(reportOf({{"Info", "Hello", "Same", nullptr},
                     {"Delay", "Late", "New text", "WMDM42"},
                     {"Delay", "Gate", "B12", "WMXX01"}}));
    auto list = rows();
    ASSERT_EQ(list.size(), 3u);
    struct Expected {
        const char* title;
        bool read;
    } expected[] = {{"Gate", false}, {"Late", false}, {"Hello", true}};  // the answer's last message first
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(textOf(list[i]->messageTitle()), expected[i].title);
        EXPECT_EQ(list[i]->isReadValue(), expected[i].read);
        EXPECT_EQ(list[i]->isShowedValue(), expected[i].read);
    }
    // The message without a reservation (nil in both) kept its flags: nil equals nil.
    EXPECT_FALSE(list[2]->pnr());
}

TEST_F(MessageReportSave, EveryMessageIsAFreshRow) {
    auto old = row("Info", "Hello", "Same", hoursAgo(1));
    ASSERT_TRUE(CDK_save(context_));
    report(R"({"Notifications": [{"MessageType": "Info", "MessageTitle": "Hello", "MessageText": "Same"},
                                 {"MessageType": "Info", "MessageTitle": "Hello", "MessageText": "Same"}]})");
    auto list = rows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0], old);
    EXPECT_NE(list[1], old);
    EXPECT_TRUE(old->isDeleted() || !old->managedObjectContext());
}

TEST_F(MessageReportSave, LocalNoticesAreKeptForADay) {
    struct Case {
        const char* type;
        std::optional<double> hoursAgo;  // nullopt: no messageDate
        bool kept;
    } cases[] =
        {
            {"Checkin", 23, true},  {"Checkin", 25, false},
            {"Update", 24, true},   {"PurchaseAncillary", 0, true},
            {"Checkin", -48, true}, {"Checkin", std::nullopt, false},
            {"Info", 1, false},  // a server row goes whatever its age
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.hoursAgo ? std::to_string(*c.hoursAgo) : "no date"));
        NotificationMO::truncateAllInContext(context_);
        auto notice = row(c.type, "Notice", "Text", c.hoursAgo ? hoursAgo(*c.hoursAgo) : nullptr);
        notice->setIsReadValue(true);
        ASSERT_TRUE(CDK_save(context_));
        report(R"({"Notifications": [{"MessageType": "Info", "MessageTitle": "Server", "MessageText": "x"}]})");
        auto list = rows();
        ASSERT_EQ(list.size(), c.kept ? 2u : 1u);
        if (c.kept) {
            // Kept local rows follow the server's messages, so they come first in the read-back.
            EXPECT_EQ(list[0], notice);
            EXPECT_EQ(list[0]->messageOrderValue(), 1);
            EXPECT_TRUE(list[0]->isReadValue());
        }
        EXPECT_EQ(textOf(list.back()->messageTitle()), "Server");
        EXPECT_EQ(list.back()->messageOrderValue(), 0);
    }
}

TEST_F(MessageReportSave, ServerMessagesAreNumberedInAnswerOrderBeforeTheKeptLocalRows) {
    row("Checkin", "Local", "Check in now", hoursAgo(2));
    ASSERT_TRUE(CDK_save(context_));
    report(R"({"Notifications": [{"MessageTitle": "First"}, {"MessageTitle": "Second"}, {"MessageTitle": "Third"}]})");
    std::vector<std::string> titles;
    std::vector<int> orders;
    for (const auto& notification : rows()) {
        titles.push_back(textOf(notification->messageTitle()));
        orders.push_back(notification->messageOrderValue());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Local", "Third", "Second", "First"}));
    EXPECT_EQ(orders, (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(MessageReportSave, ReportsWithoutUsableMessages) {
    struct Case {
        const char* name;
        const char* answer;
        std::vector<std::string> titles;  // the rows left, by messageOrder descending
    } cases[] = {
        {"no Notifications", R"({"Result": {"Code": 0}})", {"Local"}},
        {"an empty list", R"({"Notifications": []})", {"Local"}},
        {"non-dictionaries skipped",
         R"({"Notifications": [1, "two", null, [], {"MessageTitle": "Real"}]})",
         {"Local", "Real"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationMO::truncateAllInContext(context_);
        row("Info", "Server", "Old", hoursAgo(1));
        row("Update", "Local", "New version", hoursAgo(1));
        ASSERT_TRUE(CDK_save(context_));
        report(c.answer);
        std::vector<std::string> titles;
        for (const auto& notification : rows()) titles.push_back(textOf(notification->messageTitle()));
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(MessageReportSave, MessageTextsAreURLDecodedWhenTheyDecode) {
    struct Case {
        const char* text;  // the "MessageText" value as JSON
        const char* stored;
    } cases[] = {
        {R"("Welcome%20to%20%C3%98stlandet%21")", "Welcome to \xC3\x98stlandet!"},
        {R"("a+b%2Bc")", "a+b+c"},
        {R"("100%zz sure")", "100%zz sure"},            // a broken escape: kept as it came
        {R"("bl%C3%28b%C3%A6r")", "bl%C3%28b%C3%A6r"},  // not UTF-8: kept
        {R"(42)", "42"},                                // not text: left to the mapping
        {R"(null)", "(nil)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        report(std::string(R"({"Notifications": [{"MessageTitle": "T", "MessageText": )") + c.text + "}]}");
        auto list = rows();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(textOf(list[0]->messageText()), c.stored);
    }
    report(R"({"Notifications": [{"MessageTitle": "No text"}]})");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_FALSE(rows()[0]->messageText());
}

}  // namespace
