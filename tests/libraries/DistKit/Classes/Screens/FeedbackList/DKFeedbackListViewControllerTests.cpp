// The feedback list screen: its sections and button titles over the user's
// data and the thread, the last-update header, the conversation with the
// demo distribution service (a message kept pending while the service cannot
// be reached, sent by a pull to refresh, a developer's answer with a link
// that opens or copies, a swipe that deletes a row, Delete All through an
// action sheet), the user-data and compose flow of the first appearance
// with the real form and compose screens, and the tablet branch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreText/CTStringAttributes.h"
#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKitScreens/DKFeedbackComposeViewController.h"
#include "DistKitScreens/DKFeedbackUserDataViewController.h"
#include "FeedbackListTestSupport.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSURL.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIRefreshControl.h"

namespace feedback_list_test {
namespace {

class ListScreenTest : public ListTest {
protected:
    std::shared_ptr<UIActionSheet> visibleSheet() const {
        return app_->find<UIActionSheet>([](const UIActionSheet& sheet) { return sheet.isVisible(); });
    }
    std::vector<std::string> sheetButtons(const UIActionSheet& sheet) const {
        std::vector<std::string> out;
        for (long i = 0; i < sheet.numberOfButtons(); ++i) out.push_back(sheet.buttonTitleAtIndex(i)->text());
        return out;
    }
    // The controller on top: the presented one's top, or the list's navigation stack's.
    std::shared_ptr<UIViewController> topController() const {
        auto top = app_->window()->rootViewController();
        while (top->presentedViewController()) top = top->presentedViewController();
        if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(top))
            return navigation->topViewController();
        return top;
    }
    // Taps the row's cell in the window.
    void tapRow(std::size_t section, std::size_t row) {
        const auto cell = cellAt(section, row);
        ASSERT_TRUE(cell);
        app_->tap(cell);
        app_->advance(1);
    }
    // Pulls the table down past the refresh control's trigger and lets it go.
    void pullToRefresh() {
        const CGRect frame = table()->convertRectToView(table()->bounds(), nullptr);
        app_->drag(CGPointMake(160, frame.origin.y + 40), CGPointMake(160, frame.origin.y + 300), 0.5, 20);
    }
    void tapItem(const std::shared_ptr<UIBarButtonItem>& item) {
        ASSERT_TRUE(item);
        app_->tap(item->view());
        app_->advance(1);
    }
    void waitForManager() {
        ASSERT_TRUE(app_->waitFor([&] { return !manager_->networkRequestInProgress(); }, 20));
        app_->advance(1);
    }
};

// MARK: - Sections and titles

// The optional sections follow the user's data and the thread: the user row once the user has
// data or was asked, the delete row while there are messages; the write row's title says whether
// the thread has begun.
TEST_F(ListScreenTest, SectionsFollowTheUserDataAndTheThread) {
    presentList();
    struct Case {
        const char* what;
        bool messages;
        std::optional<std::string> name;
        bool asked;
        std::size_t sections;
        int64_t userSection, deleteSection;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"empty, nothing known", false, std::nullopt, false, 2, -1, -1, {"Write feedback"}},
        {"empty, asked once", false, std::nullopt, true, 3, 2, -1, {"Write feedback", "Set your name"}},
        {"empty, a name", false, "Ada", false, 3, 2, -1, {"Write feedback", "Name: Ada"}},
        {"messages, nothing known",
         true,
         std::nullopt,
         false,
         3,
         -1,
         2,
         {"Write a reply", "Yesterday | Hi", "Delete all"}},
        {"messages, a name, asked",
         true,
         "Ada",
         true,
         4,
         2,
         3,
         {"Write a reply", "Yesterday | Hi", "Name: Ada", "Delete all"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setThread(c.messages ? std::vector{message("Hi", DKFeedbackMessageStatusRead, 86400)}
                             : std::vector<std::shared_ptr<DKFeedbackMessage>>{});
        manager_->setUserName(c.name);
        manager_->setDidAskUserData(c.asked);
        table()->reloadData();
        table()->layoutIfNeeded();
        EXPECT_EQ(table()->numberOfSections(), c.sections);
        EXPECT_EQ(screen_->userButtonSection(), c.userSection);
        EXPECT_EQ(screen_->deleteButtonSection(), c.deleteSection);
        EXPECT_EQ(rows(), c.rows);
        for (std::size_t section = 0; section < c.sections; ++section) {
            EXPECT_EQ(table()->numberOfRowsInSection(section), section == 1 ? (c.messages ? 1U : 0U) : 1U);
        }
    }
}

// The user row names the first of name and e-mail that is required or given, "-" for a required
// one not given, and otherwise offers to set the name (optional) or the e-mail.
TEST(DKFeedbackListUserRow, TitleOverModesAndValues) {
    constexpr int64_t off = DKFeedbackUserDataElementDontShow, optional = DKFeedbackUserDataElementOptional,
                      required = DKFeedbackUserDataElementRequired;
    struct Case {
        int64_t nameMode;
        std::optional<std::string> name;
        int64_t emailMode;
        std::optional<std::string> email;
        std::string title;
    };
    const Case cases[] = {
        {required, "Ada", required, "a@b.c", "Name: Ada"},
        {required, std::nullopt, required, "a@b.c", "Name: -"},
        {optional, "Ada", off, std::nullopt, "Name: Ada"},
        {optional, std::nullopt, optional, "a@b.c", "E-mail: a@b.c"},
        {off, "Ada", required, std::nullopt, "E-mail: -"},
        {optional, std::nullopt, off, std::nullopt, "Set your name"},
        {optional, std::nullopt, optional, std::nullopt, "Set your name"},
        {off, std::nullopt, optional, std::nullopt, "Set your e-mail"},
        {off, "Ada", off, "a@b.c", "Set your e-mail"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DKFeedbackListViewController::userButtonTitle(c.nameMode, c.name, c.emailMode, c.email), c.title);
    }
}

TEST(DKFeedbackListTabletBranch, AsksWithAnAlertOnlyOnATablet) {
    EXPECT_FALSE(DKFeedbackListViewController::asksWithAlert(UIUserInterfaceIdiomPhone));
    EXPECT_TRUE(DKFeedbackListViewController::asksWithAlert(UIUserInterfaceIdiomPad));
}

// MARK: - The conversation

// The feedback story as far as the list goes: the screen is current while shown; a message
// written while the service cannot be reached stays pending; a pull sends it and shows its time;
// a developer's answer with a link arrives by the next pull in the link colour; tapping the link
// offers Open and Copy; a swipe deletes one row; Delete All asks first and empties the thread;
// Done closes the screen, which is then no longer current.
TEST_F(ListScreenTest, ConversationWithTheService) {
    DemoDistributionService service(DemoDistributionService::Options{.tls = false});
    // Nothing listens on the service's port once it stopped: a closed port answers at once.
    const std::string closedURL = [] {
        DemoDistributionService closed(DemoDistributionService::Options{.tls = false});
        const std::string url = closed.baseURL() + "/";
        closed.stop();
        return url;
    }();
    service.feedbackThreads().setCreatedAt("2013-09-04T14:00:00Z");

    presentList();
    EXPECT_EQ(manager_->currentFeedbackListViewController(), screen_);
    EXPECT_EQ(screen_->title()->text(), "Feedback");
    EXPECT_EQ(rows(), std::vector<std::string>{"Write feedback"});
    ASSERT_TRUE(app_->findText("Never updated"));

    manager_->setServerURL(closedURL);
    manager_->submitMessageWithText("Hello from seat 14C");
    waitForManager();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Write a reply", "Waiting | Hello from seat 14C", "Delete all"}));
    EXPECT_FALSE(screen_->refreshControl()->isRefreshing());

    manager_->setServerURL(service.baseURL() + "/");
    pullToRefresh();
    waitForManager();
    app_->advance(1);
    EXPECT_FALSE(screen_->refreshControl()->isRefreshing());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Write a reply", "2:00\u202FPM | Hello from seat 14C", "Delete all"}));
    ASSERT_TRUE(manager_->token());
    EXPECT_TRUE(app_->findText("Updated 9/4/13, 3:06\u202FPM"));

    service.feedbackThreads().setCreatedAt("2013-09-04T14:30:00Z");
    ASSERT_TRUE(service.feedbackThreads().addDeveloperAnswer(*manager_->token(), "https://example.com/help"));
    pullToRefresh();
    waitForManager();
    app_->advance(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Write a reply", "2:30\u202FPM | https://example.com/help",
                                                "2:00\u202FPM | Hello from seat 14C", "Delete all"}));

    const auto answerCell = std::dynamic_pointer_cast<DKFeedbackListViewCell>(cellAt(1, 0));
    ASSERT_TRUE(answerCell);
    const auto label = answerCell->labelText();
    ASSERT_TRUE(label->links() && label->links()->count() == 1);
    EXPECT_EQ(label->delegate(), screen_);
    const auto linkColour = label->linkAttributes()->objectForKey(NSStr(kCTForegroundColorAttributeName));
    const auto shownColour = label->attributedText()->attributeAtIndex(kCTForegroundColorAttributeName, 3);
    EXPECT_TRUE(linkColour && shownColour && linkColour->isEqual(shownColour));

    const CGPoint onLink = label->convertPointToView(CGPointMake(20, 9), nullptr);
    app_->tap(onLink);
    app_->advance(1);
    auto sheet = visibleSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title()->text(), "https://example.com/help");
    EXPECT_EQ(sheetButtons(*sheet), (std::vector<std::string>{"Open", "Copy", "Never mind"}));
    EXPECT_EQ(sheet->actionSheetStyle(), UIActionSheetStyle::BlackTranslucent);
    app_->tap(app_->findText("Copy"));
    app_->advance(1);
    ASSERT_TRUE(UIPasteboard::generalPasteboard()->URL());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->URL()->absoluteString()->text(), "https://example.com/help");
    EXPECT_TRUE(app_->application()->openedURLs().empty());

    app_->tap(onLink);
    app_->advance(1);
    ASSERT_TRUE(visibleSheet());
    app_->tap(app_->findText("Open"));
    app_->advance(1);
    ASSERT_EQ(app_->application()->openedURLs().size(), 1U);
    EXPECT_EQ(app_->application()->openedURLs()[0]->absoluteString()->text(), "https://example.com/help");

    // A swipe over the developer's answer and its Delete button.
    const CGRect answerFrame = answerCell->convertRectToView(answerCell->bounds(), nullptr);
    const CGFloat y = CGRectGetMidY(answerFrame);
    app_->drag(CGPointMake(280, y), CGPointMake(80, y), 0.2, 8);
    app_->advance(1);
    ASSERT_TRUE(app_->findText("Delete"));
    app_->tap(app_->findText("Delete"));
    app_->advance(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Write a reply", "2:00\u202FPM | Hello from seat 14C", "Delete all"}));
    EXPECT_EQ(manager_->numberOfMessages(), 1U);

    tapRow(2, 0);
    sheet = visibleSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title()->text(), "Delete every message?");
    EXPECT_EQ(sheetButtons(*sheet), (std::vector<std::string>{"Delete", "Keep"}));
    app_->tap(app_->findText("Delete"));
    app_->advance(1);
    EXPECT_EQ(manager_->numberOfMessages(), 0U);
    EXPECT_EQ(rows(), std::vector<std::string>{"Write feedback"});

    ASSERT_TRUE(screen_->navigationItem()->leftBarButtonItem());
    app_->tap(app_->findText("Done"));
    app_->advance(1);
    EXPECT_FALSE(manager_->currentFeedbackListViewController());
    EXPECT_FALSE(app_->window()->rootViewController()->presentedViewController());

    // With the list closed, the next answer raises the new-message alert, whose Show opens it.
    ASSERT_TRUE(service.feedbackThreads().addDeveloperAnswer(*manager_->token(), "Anything else?"));
    manager_->updateMessagesList();
    waitForManager();
    const auto alert = app_->find<UIAlertView>([](const UIAlertView& view) { return view.isVisible(); });
    ASSERT_TRUE(alert);
    app_->tap(app_->findText(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex())->text()));
    app_->advance(1);
    const auto reopened =
        std::dynamic_pointer_cast<DKFeedbackListViewController>(manager_->currentFeedbackListViewController());
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, screen_);
    screen_ = reopened;
    EXPECT_EQ(rows().at(1), "2:30\u202FPM | Anything else?");
}

// A load that the pull did not start and that makes the list longer keeps the rows in view: the
// offset moves down by the growth. During a pull's refresh the offset is left alone.
TEST_F(ListScreenTest, GrowingListKeepsTheRowsInView) {
    std::vector<std::shared_ptr<DKFeedbackMessage>> thread;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const auto number = static_cast<double>(thread.size());
            thread.push_back(
                message("Message " + std::to_string(thread.size()), DKFeedbackMessageStatusRead, 100000 - number * 60));
        }
    };
    add(20);
    setThread(thread);
    presentList();
    table()->setContentOffset(CGPointMake(0, 200));
    app_->advance(0.1);
    CGFloat before = table()->contentSize().height;
    add(5);
    setThread(thread);  // the load announces its end: the list updates
    const CGFloat growth = table()->contentSize().height - before;
    EXPECT_GT(growth, 0);
    EXPECT_EQ(table()->contentOffset().y, 200 + growth);

    screen_->refreshControl()->beginRefreshing();
    const CGFloat offset = table()->contentOffset().y;
    before = table()->contentSize().height;
    add(5);
    setThread(thread);
    EXPECT_GT(table()->contentSize().height, before);
    EXPECT_EQ(table()->contentOffset().y, offset);
    EXPECT_FALSE(screen_->refreshControl()->isRefreshing());
}

// Swiping away the last message reloads the table: the delete section goes with it.
TEST_F(ListScreenTest, DeletingTheLastMessageReloadsWithoutTheDeleteSection) {
    setThread({message("Only one", DKFeedbackMessageStatusRead, 86400)});
    presentList();
    EXPECT_EQ(table()->numberOfSections(), 3U);
    const auto cell = cellAt(1, 0);
    ASSERT_TRUE(cell);
    const CGFloat y = CGRectGetMidY(cell->convertRectToView(cell->bounds(), nullptr));
    app_->drag(CGPointMake(280, y), CGPointMake(80, y), 0.2, 8);
    app_->advance(1);
    ASSERT_TRUE(app_->findText("Delete"));
    app_->tap(app_->findText("Delete"));
    app_->advance(1);
    EXPECT_EQ(manager_->numberOfMessages(), 0U);
    EXPECT_EQ(table()->numberOfSections(), 2U);
    EXPECT_EQ(screen_->deleteButtonSection(), -1);
    EXPECT_EQ(rows(), std::vector<std::string>{"Write feedback"});
}

// A link's title that makes no URL: Open and Copy do nothing; Cancel never does anything.
TEST_F(ListScreenTest, LinkActionsWithoutAURLDoNothing) {
    presentList();
    UIPasteboard::generalPasteboard()->setString(NSStr("kept"));
    for (const char* title : {"", "not a link at all"}) {
        for (long button : {0L, 1L, 2L}) {
            const auto sheet = UIActionSheet::make(NSStr(title), nullptr, NSStr("Never mind"), nullptr,
                                                   {NSStr("Open"), NSStr("Copy")});
            sheet->setTag(1);
            screen_->actionSheetDidDismissWithButtonIndex(*sheet, button);
        }
    }
    EXPECT_TRUE(app_->application()->openedURLs().empty());
    ASSERT_TRUE(UIPasteboard::generalPasteboard()->string());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->text(), "kept");
    // The cancel button of a real link does nothing either.
    const auto sheet = UIActionSheet::make(NSStr("https://example.com"), nullptr, NSStr("Never mind"), nullptr,
                                           {NSStr("Open"), NSStr("Copy")});
    sheet->setTag(1);
    screen_->actionSheetDidDismissWithButtonIndex(*sheet, sheet->cancelButtonIndex());
    EXPECT_TRUE(app_->application()->openedURLs().empty());
}

// The list with three messages (the user's, waiting; a developer's answer with a link; the user's,
// sent) as it looks on the screen.
TEST_F(ListScreenTest, ThreeMessagesMatchTheGolden) {
    setThread({message("Is there a lounge near gate 7?", DKFeedbackMessageStatusRead, 7200, true),
               message("Yes, see https://example.com/lounges for the hours.", DKFeedbackMessageStatusUnread, 3600),
               message("Thanks! One more question about my seat, which I could not change online.",
                       DKFeedbackMessageStatusSendPending, 60, true)});
    manager_->setLastCheck(NSDate::dateWithTimeIntervalSinceReferenceDate(kLaunchDate - 600));
    presentList();
    EXPECT_TRUE(wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(app_->snapshot()),
                                                  wayminder::testing::goldenPath("feedback-list")));
}

// A tablet asks with alerts: the same answers come through the alert's buttons (the other buttons
// after the cancel button) as through the phone's sheet.
TEST_F(ListScreenTest, AlertAnswersOnATablet) {
    setThread({message("Keep me?", DKFeedbackMessageStatusRead, 86400)});
    presentList();
    const auto alert = [&](const char* title, const std::vector<std::shared_ptr<NSString>>& others, long tag) {
        auto view = UIAlertView::make(NSStr(title), nullptr, nullptr, NSStr("Cancel"), others);
        view->setTag(tag);
        return view;
    };
    const auto link = alert("https://example.com/a", {NSStr("Open"), NSStr("Copy")}, 1);
    screen_->alertViewDidDismissWithButtonIndex(*link, link->cancelButtonIndex());
    EXPECT_TRUE(app_->application()->openedURLs().empty());
    screen_->alertViewDidDismissWithButtonIndex(*link, link->firstOtherButtonIndex() + 1);
    ASSERT_TRUE(UIPasteboard::generalPasteboard()->URL());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->URL()->absoluteString()->text(), "https://example.com/a");
    EXPECT_TRUE(app_->application()->openedURLs().empty());
    screen_->alertViewDidDismissWithButtonIndex(*link, link->firstOtherButtonIndex());
    ASSERT_EQ(app_->application()->openedURLs().size(), 1U);

    const auto deleteAll = alert("Delete all", {NSStr("Delete")}, 0);
    screen_->alertViewDidDismissWithButtonIndex(*deleteAll, deleteAll->cancelButtonIndex());
    EXPECT_EQ(manager_->numberOfMessages(), 1U);
    screen_->alertViewDidDismissWithButtonIndex(*deleteAll, deleteAll->firstOtherButtonIndex());
    EXPECT_EQ(manager_->numberOfMessages(), 0U);
    EXPECT_EQ(rows(), std::vector<std::string>{"Write feedback"});
}

// MARK: - Asking for the user's data before the first message

class RecordingKitDelegate : public DKFeedbackManagerDelegate {
public:
    std::vector<std::string> calls;
    bool answersWithResult = true;
    bool answersFinish = true;
    bool feedbackComposeViewControllerDidFinishWithResult(DKFeedbackComposeViewController&, long result) override {
        if (!answersWithResult) return false;
        calls.push_back("withResult " + std::to_string(result));
        return true;
    }
    bool feedbackComposeViewControllerDidFinish(DKFeedbackComposeViewController&) override {
        if (!answersFinish) return false;
        calls.push_back("finish");
        return true;
    }
};

// With the name required and never asked, the first appearance presents the user-data form as a
// form sheet with the list as its delegate; typing a name enables Save, and Save closes the form
// and presents the manager's compose screen, whose delegate is the manager's. Send (the delegate
// takes neither finish, so the screen closes itself) sends the message with the name, and the
// list shows it with the service's time.
TEST_F(ListScreenTest, FirstAppearanceAsksForUserDataInASheetThenComposes) {
    DemoDistributionService service(DemoDistributionService::Options{.tls = false});
    service.feedbackThreads().setCreatedAt("2013-09-04T15:00:00Z");
    manager_->setServerURL(service.baseURL() + "/");
    const auto kitDelegate = std::make_shared<RecordingKitDelegate>();
    kitDelegate->answersWithResult = false;
    kitDelegate->answersFinish = false;
    manager_->setDelegate(kitDelegate);
    manager_->setRequireUserName(DKFeedbackUserDataElementRequired);
    presentList();
    EXPECT_TRUE(screen_->userDataComposeFlow());
    const auto form = std::dynamic_pointer_cast<DKFeedbackUserDataViewController>(topController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->delegate(), screen_);
    const auto sheet = std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);

    const auto save = form->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(app_->type("Ada"));
    EXPECT_TRUE(save->isEnabled());
    tapItem(save);
    app_->advance(1);
    EXPECT_EQ(manager_->userName(), "Ada");
    const auto compose = std::dynamic_pointer_cast<DKFeedbackComposeViewController>(topController());
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->delegate(), kitDelegate);

    ASSERT_TRUE(app_->type("Hello from 14C"));
    tapItem(compose->navigationItem()->rightBarButtonItem());
    waitForManager();
    EXPECT_EQ(topController(), screen_);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"Write a reply", "3:00\u202FPM | Hello from 14C", "Name: Ada", "Delete all"}));
    const auto threads = service.feedbackThreads().threads();
    ASSERT_EQ(threads.size(), 1U);
    EXPECT_EQ(threads[0].messages.at(0).name, "Ada");
}

// Cancel on the form of the flow closes it and reloads the list, which stays empty.
TEST_F(ListScreenTest, CancellingTheFormOfTheFlowReturnsToTheList) {
    manager_->setRequireUserName(DKFeedbackUserDataElementRequired);
    presentList();
    const auto form = std::dynamic_pointer_cast<DKFeedbackUserDataViewController>(topController());
    ASSERT_TRUE(form);
    tapItem(form->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(topController(), screen_);
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Write feedback", "Name: -"}));
}

// Without the modal presentation the form is pushed after the appearance; Save pushes a compose
// screen whose delegate is the list; Cancel there pops back to the list, which passes the end on
// to the manager's delegate, with the result when the delegate takes one.
TEST_F(ListScreenTest, FirstAppearanceWithoutModalPresentationPushes) {
    const auto kitDelegate = std::make_shared<RecordingKitDelegate>();
    manager_->setDelegate(kitDelegate);
    manager_->setRequireUserName(DKFeedbackUserDataElementRequired);
    manager_->setShowFirstRequiredPresentationModal(false);
    presentList();
    EXPECT_FALSE(screen_->presentedViewController());
    const auto form = std::dynamic_pointer_cast<DKFeedbackUserDataViewController>(topController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->delegate(), screen_);
    EXPECT_EQ(screen_->navigationController()->viewControllers().size(), 2U);

    ASSERT_TRUE(app_->type("Ada"));
    tapItem(form->navigationItem()->rightBarButtonItem());
    const auto compose = std::dynamic_pointer_cast<DKFeedbackComposeViewController>(topController());
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->delegate(), screen_);

    ASSERT_TRUE(app_->type("Hello"));
    tapItem(compose->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(topController(), screen_);
    EXPECT_EQ(kitDelegate->calls, std::vector<std::string>{"withResult 0"});
    kitDelegate->answersWithResult = false;
    screen_->feedbackComposeViewControllerDidFinishWithResult(*compose, DKFeedbackComposeResultSubmitted);
    EXPECT_EQ(kitDelegate->calls, (std::vector<std::string>{"withResult 0", "finish"}));
}

// Outside the flow the write row presents the manager's compose screen and the user row the
// user-data form, each as a form sheet; saving the form closes it and the user row shows the name.
TEST_F(ListScreenTest, ButtonRowsOpenTheirScreens) {
    manager_->setDidAskUserData(true);
    presentList();
    EXPECT_FALSE(screen_->userDataComposeFlow());
    tapRow(0, 0);
    const auto compose = std::dynamic_pointer_cast<DKFeedbackComposeViewController>(topController());
    ASSERT_TRUE(compose);
    tapItem(compose->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(topController(), screen_);

    tapRow(2, 0);
    const auto form = std::dynamic_pointer_cast<DKFeedbackUserDataViewController>(topController());
    ASSERT_TRUE(form);
    ASSERT_TRUE(app_->type("Grace"));
    tapItem(form->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(topController(), screen_);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Write feedback", "Name: Grace"}));
}

}  // namespace
}  // namespace feedback_list_test
