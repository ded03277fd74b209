// Local and remote notifications: the scheduler on the manual clock and its
// date (fire order, delivery while active, deferral until active, the pending
// list kept across launches, dates passed while not running, cancelling, time
// zones, the list written once per pass, at once on leaving, and read back
// by a later process), the notification's copying, coding and equality, and the push device
// token.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ApplicationStateName.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "UIApplicationRunner.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UITestApp.h"

namespace notification_tests {

// Records what it is handed, with the application's state at the time.
class RecordingDelegate : public UIResponder, public UIApplicationDelegate {
public:
    // One list for the callbacks of different kinds, so a test can check their order against each
    // other; the lists below keep the objects handed over.
    std::vector<std::string> events;
    std::vector<std::shared_ptr<UILocalNotification>> locals;
    std::vector<std::shared_ptr<NSData>> tokens;
    std::vector<std::shared_ptr<NSDictionary>> pushes;

    void applicationDidBecomeActive(const std::shared_ptr<UIApplication>&) override { events.push_back("active"); }
    void applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>& application,
                                                const std::shared_ptr<UILocalNotification>& notification) override {
        // Keeps the very object received, not a copy, so a test can tell by pointer whether it is
        // the one that was scheduled.
        locals.push_back(notification);
        // The state is read inside the callback, which shows whether the delivery came while
        // active. A notification without a body is recorded with an empty text in its place.
        events.push_back("local " + (notification->alertBody() ? notification->alertBody()->text() : "") + " (" +
                         applicationStateName(application->applicationState()) + ")");
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::shared_ptr<UIApplication>&,
                                                                     const std::shared_ptr<NSData>& token) override {
        tokens.push_back(token);
        events.push_back("token");
    }
    void applicationDidReceiveRemoteNotification(const std::shared_ptr<UIApplication>& application,
                                                 const std::shared_ptr<NSDictionary>& userInfo) override {
        // The dictionary is kept by pointer. If the application handed over the caller's own
        // mutable dictionary, a later change to it would show up here.
        pushes.push_back(userInfo);
        events.push_back("push (" + applicationStateName(application->applicationState()) + ")");
    }
};

// The date every launch starts from, in seconds since the reference date.
constexpr NSTimeInterval kStart = 800000000;

// The date counts from kStart and not from the date of the current launch: reminder("keep", 1000)
// is due at 800001000, which is 500 seconds away for an app launched with launch(500). No time
// zone is set, so the date is a fixed instant.
std::shared_ptr<UILocalNotification> reminder(const std::string& body, NSTimeInterval secondsAfterStart) {
    auto notification = UILocalNotification::notification();
    notification->setAlertBody(NSStr(body));
    notification->setFireDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kStart + secondsAfterStart));
    return notification;
}

// Needs a body on each notification, as it is dereferenced without a check; those made by
// reminder() have one.
std::vector<std::string> bodies(const std::vector<std::shared_ptr<UILocalNotification>>& notifications) {
    std::vector<std::string> out;
    for (const auto& notification : notifications) out.push_back(notification->alertBody()->text());
    return out;
}

// Each test gets its own home folder, so a pending list written by one test is not found by the
// next. Launching again within a test uses the same home, which is how a relaunch is played
// through.
class Notifications : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SetUpTestSuite runs again when the tests are repeated in one process, while the class
        // should be registered once per process.
        static std::once_flag once;
        std::call_once(once, [] {
            // The name under which launch() asks for the delegate; the factory gives each launch a
            // new recorder with empty lists.
            NSRegisterClass({.name = "NotificationTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<RecordingDelegate>();
                             }});
        });
    }

    // Launches the test app with the date secondsAfterStart after kStart.
    std::unique_ptr<UITestApp> launch(NSTimeInterval secondsAfterStart = 0) {
        // The clock is set by hand to a known date, so nothing here depends on the real time.
        // Passing a later offset than before stands for the time the app was not running; the same
        // offset again puts the clock back to where it was.
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(kStart + secondsAfterStart);
        return std::make_unique<UITestApp>("NotificationTestsDelegate", options);
    }
    // The reference is good only while the app lives, so it has to be fetched again after a
    // relaunch.
    static RecordingDelegate& delegateOf(const UITestApp& app) { return *app.delegateAs<RecordingDelegate>(); }
    std::string libraryFile(const std::string& name) const { return home_.home() + "/Library/" + name; }

    // Being a member, it outlives the app objects, which are locals of the test bodies and may
    // still write to the home as they end.
    TemporaryHome home_;
};

TEST_F(Notifications, FireInDateOrderWhileActiveAndLeaveThePendingList) {
    auto app = launch();
    auto& delegate = delegateOf(*app);
    const auto application = app->application();
    // Two with the same date fire in the order they were scheduled.
    for (const auto& [body, at] : std::vector<std::pair<std::string, NSTimeInterval>>{
             {"late", 30}, {"early", 10}, {"middle", 20}, {"middle too", 20}})
        application->scheduleLocalNotification(reminder(body, at));
    // The list is in order of firing, not of scheduling: "late" was scheduled first and comes
    // last, and the two due at 20 keep the order in which they were added.
    EXPECT_EQ(bodies(application->scheduledLocalNotifications()),
              (std::vector<std::string>{"early", "middle", "middle too", "late"}));

    // Stops just short of the date 10; the next step of 0.1 reaches it. Together they show that a
    // notification fires on its date and not before.
    app->advance(9.9);
    EXPECT_TRUE(delegate.locals.empty());
    app->advance(0.1);
    // The first event is the launch itself becoming active.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"active", "local early (active)"}));
    EXPECT_EQ(bodies(application->scheduledLocalNotifications()),
              (std::vector<std::string>{"middle", "middle too", "late"}));

    // One step from 10 to 70 passes the dates 20 and 30 together, and the deliveries must still
    // come in date order.
    app->advance(60);
    EXPECT_EQ(bodies(delegate.locals), (std::vector<std::string>{"early", "middle", "middle too", "late"}));
    EXPECT_TRUE(application->scheduledLocalNotifications().empty());
}

TEST_F(Notifications, ScheduledIsACopyAndDeliveredEqualToWhatWasScheduled) {
    auto app = launch();
    auto notification = reminder("check in", 5);
    // A mutable dictionary, so that the test can change it after scheduling.
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSStr("Checkin"), NSStr("type"));
    notification->setUserInfo(info);
    notification->setTimeZone(NSTimeZone::defaultTimeZone());
    app->application()->scheduleLocalNotification(notification);
    // Changing the caller's objects afterwards changes nothing pending.
    const auto scheduled = reminder("check in", 5);
    // Set before info changes, so this reference object holds "Checkin". That needs setUserInfo to
    // take a copy: were the dictionary shared, the change two lines on would reach this object too
    // and the comparison below would fail.
    scheduled->setUserInfo(info);
    scheduled->setTimeZone(NSTimeZone::defaultTimeZone());
    info->setObjectForKey(NSStr("Other"), NSStr("type"));
    notification->setAlertBody(NSStr("changed"));

    app->advance(5);
    ASSERT_EQ(delegateOf(*app).locals.size(), 1u);
    // Equal in value to an untouched twin, so neither the new body nor the changed dictionary has
    // reached the pending one.
    EXPECT_TRUE(delegateOf(*app).locals[0]->isEqual(scheduled));
    // Compares pointers: the delegate gets another object than the one the caller scheduled.
    EXPECT_NE(delegateOf(*app).locals[0], notification);
}

TEST_F(Notifications, WaitInTheBackgroundUntilTheApplicationIsActiveAgain) {
    auto app = launch();
    auto& delegate = delegateOf(*app);
    const auto application = app->application();
    // Both come due while the app is in the background: the clock goes from 0 to 60 there, past 10
    // and 20.
    application->scheduleLocalNotification(reminder("first", 10));
    application->scheduleLocalNotification(reminder("second", 20));
    app->background();
    // Presenting at once and receiving a push do not wait for a date, yet in the background they
    // are held back like the scheduled ones.
    application->presentLocalNotificationNow(reminder("now", 0));
    application->receiveRemoteNotification(NSDictionary::dictionaryWithPairs({{NSStr("aps"), NSStr("alert")}}));
    app->advance(60);
    // Fired: gone from the pending list, but not handed over yet.
    EXPECT_TRUE(application->scheduledLocalNotifications().empty());
    // The single event dates from the launch.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"active"}));

    app->foreground();
    // The application reports being active before it hands over what it held. The rest follows in
    // the order it arrived, whatever its kind: the one presented at once, the push, then the two
    // that fired at 10 and 20.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"active", "active", "local now (active)", "push (active)",
                                                         "local first (active)", "local second (active)"}));
    // Handed over once.
    app->background();
    app->foreground();
    // Three are "now", "first" and "second". A second trip to the background and back adds none,
    // so the held ones were cleared when delivered.
    EXPECT_EQ(delegate.locals.size(), 3u);
}

TEST_F(Notifications, PendingListSurvivesARelaunchAndDatesPassedMeanwhileAreDropped) {
    {
        auto app = launch();
        // Carries a user info, a badge number and a sound so that more than the date and body has
        // to pass through the file.
        auto keep = reminder("keep", 1000);
        keep->setUserInfo(NSDictionary::dictionaryWithPairs({{NSStr("pnr"), NSStr("ABC123")}}));
        keep->setApplicationIconBadgeNumber(2);
        keep->setSoundName(NSStr(UILocalNotificationDefaultSoundName));
        app->application()->scheduleLocalNotification(keep);
        app->application()->scheduleLocalNotification(reminder("missed", 100));
    }
    // The block above never advances the clock, so the list has to be on disk by the time the app
    // is destroyed.
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(libraryFile("UILocalNotifications.archive")));
    // The app was away while "missed" came due.
    auto app = launch(500);
    const auto pending = app->application()->scheduledLocalNotifications();
    // The clock starts at 500: "missed" was due at 100 and is dropped, "keep" is due at 1000 and
    // stays.
    ASSERT_EQ(bodies(pending), (std::vector<std::string>{"keep"}));
    EXPECT_TRUE(isEqualObjects(pending[0]->userInfo()->objectForKey("pnr"), NSStr("ABC123")));
    EXPECT_EQ(pending[0]->applicationIconBadgeNumber(), 2);
    // 500 + 499 is 999, one second short; the next step reaches 1000. The date is kept as a date
    // and does not start counting afresh at the relaunch.
    app->advance(499);
    // Empty also shows that the dropped "missed" was not delivered late.
    EXPECT_TRUE(delegateOf(*app).locals.empty());
    app->advance(1);
    EXPECT_EQ(bodies(delegateOf(*app).locals), (std::vector<std::string>{"keep"}));
    // Ends the first app before the next is made. Assigning alone would build the new one first
    // and have both alive at once on the same home.
    app.reset();
    // Delivered ones do not come back.
    app = launch(2000);
    EXPECT_TRUE(app->application()->scheduledLocalNotifications().empty());
}

TEST_F(Notifications, CancelOneOrAllAndNothingFires) {
    auto app = launch();
    const auto application = app->application();
    // Equal dates and different bodies, so the one to cancel has to be found by more than its
    // date.
    for (const auto* body : {"a", "b", "c"}) application->scheduleLocalNotification(reminder(body, 10));
    // An equal notification cancels, not only the same object.
    application->cancelLocalNotification(reminder("b", 10));
    // Differs in its date from whatever is pending, so it matches nothing, and cancelling it
    // leaves the list as it is without an error.
    application->cancelLocalNotification(reminder("b", 11));
    EXPECT_EQ(bodies(application->scheduledLocalNotifications()), (std::vector<std::string>{"a", "c"}));
    application->cancelAllLocalNotifications();
    EXPECT_TRUE(application->scheduledLocalNotifications().empty());
    // Goes past the date 10 that the three had.
    app->advance(30);
    EXPECT_TRUE(delegateOf(*app).locals.empty());
    app.reset();
    // Starts from the same date as before, so 10 lies ahead again: a notification left in the file
    // would be pending here and not be dropped as past due.
    app = launch();
    EXPECT_TRUE(app->application()->scheduledLocalNotifications().empty());
}

TEST_F(Notifications, ALaunchThatSchedulesNothingLeavesNoTrace) {
    {
        auto app = launch();
        // Cancelling with nothing pending is not a change and must not lead to a write.
        app->application()->cancelAllLocalNotifications();
        EXPECT_TRUE(app->application()->scheduledLocalNotifications().empty());
        // Gives the run loop the chance to write something before the check.
        app->advance(10);
    }
    // Looks for the home folder itself, not just the file: it does not exist until something
    // creates it, so even an empty Library folder would show.
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(home_.home()));
}

TEST_F(Notifications, ADamagedPendingFileIsKeptAsideAndTheLaunchGoesOn) {
    // The home starts out missing, so the folders are made first, the parents included.
    ASSERT_TRUE(
        NSFileManager::defaultManager()->createDirectoryAtPath(home_.home() + "/Library", true, nullptr, nullptr));
    ASSERT_TRUE(NSData::dataWithString("not an archive")
                    ->writeToFile(libraryFile("UILocalNotifications.archive"), true, nullptr));
    auto app = launch();
    EXPECT_TRUE(app->application()->scheduledLocalNotifications().empty());
    // The damaged bytes are found unchanged under the second name, so the bad file is neither lost
    // nor overwritten by a new list.
    EXPECT_EQ(NSData::dataWithContentsOfFile(libraryFile("UILocalNotifications.archive.damaged"))->view(),
              "not an archive");
    // Scheduling and firing work as usual after the damaged list was set aside.
    app->application()->scheduleLocalNotification(reminder("after", 5));
    app->advance(5);
    EXPECT_EQ(bodies(delegateOf(*app).locals), (std::vector<std::string>{"after"}));
}

// The pending list as it stands in the Library; nil when there is no file.
std::shared_ptr<NSArray> storedList(const std::string& path) {
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return nullptr;
    // The unarchiver has to know the notification class before it meets one in the file.
    UILocalNotification::registerForUnarchiving();
    // Also null when the file does not decode to an array, so the ASSERT_TRUE on the result covers
    // a missing file and a bad one.
    return std::dynamic_pointer_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithFile(path, nullptr));
}

TEST_F(Notifications, ThePendingListIsWrittenOnceAtTheEndOfThePassThatChangedIt) {
    auto app = launch();
    const auto application = app->application();
    const auto file = libraryFile("UILocalNotifications.archive");
    // Many changes in one pass, dated 1000 to 1399, so that none fires during the short steps that
    // follow.
    for (int i = 0; i < 400; ++i) application->scheduleLocalNotification(reminder("r" + std::to_string(i), 1000 + i));
    // Nothing written while the pass runs.
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(file));
    // A step of zero runs a pass without moving the clock, which is enough for the pending write.
    app->advance(0);
    auto stored = storedList(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 400u);
    // A pass that changes nothing writes nothing.
    ASSERT_TRUE(NSFileManager::defaultManager()->removeItemAtPath(file, nullptr));
    app->advance(1);
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(file));
    // Cancelling everything and scheduling again in one pass: the last state is written.
    application->cancelAllLocalNotifications();
    application->scheduleLocalNotification(reminder("only", 2000));
    app->advance(0);
    stored = storedList(file);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->count(), 1u);
    // The count of one and this body together show that the list of 400 was replaced and not added
    // to.
    EXPECT_EQ(std::dynamic_pointer_cast<UILocalNotification>(stored->objectAtIndex(0))->alertBody()->text(), "only");
    // A notification that fires leaves the file at the end of its pass.
    app->advance(2000);
    stored = storedList(file);
    ASSERT_TRUE(stored);
    // An emptied list is written as an empty array; the file is kept rather than removed.
    EXPECT_EQ(stored->count(), 0u);
}

TEST_F(Notifications, EnteringTheBackgroundOrTerminatingWritesThePendingListAtOnce) {
    auto app = launch();
    // The test calls the application directly here, not through the test app's helpers, so that no
    // pass runs between the scheduling and the write.
    const auto application = app->application();
    const auto file = libraryFile("UILocalNotifications.archive");
    application->scheduleLocalNotification(reminder("before background", 100));
    // No pass between the change and the move to the background.
    application->enterBackground();
    auto stored = storedList(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 1u);
    // Scheduled while in the background, after the first write. Finding two in the file below
    // shows that terminating wrote the list again.
    application->scheduleLocalNotification(reminder("before end", 200));
    application->terminate();
    stored = storedList(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 2u);
}

// The bodies the child printed ("pending BODY" lines), past whatever else it wrote.
std::vector<std::string> pendingLines(const std::string& output) {
    std::vector<std::string> out;
    std::istringstream lines(output);
    // The prefix "pending " is eight characters long, so "pending later" gives "later". Lines that
    // do not start with it are skipped, which lets the child print other things.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("pending ")) out.push_back(line.substr(8));
    return out;
}

TEST_F(Notifications, AChildLaunchReadsTheListBackAndDropsWhatIsPastDue) {
    auto app = launch();
    app->application()->scheduleLocalNotification(reminder("missed", 100));
    app->application()->scheduleLocalNotification(reminder("later", 1000));
    // Runs the pass that writes the list, which the child needs on disk before it starts.
    app->advance(0);
    const auto child = testChildPath("UIKitPendingNotificationsChild");
    // The date goes to the child as whole seconds: at(500) is "800000500". Converting the double
    // directly would add a fraction of six zeros.
    const auto at = [](NSTimeInterval seconds) { return std::to_string(static_cast<long long>(kStart + seconds)); };
    auto result = runChild(child, {.arguments = {at(500)}, .environment = {}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    // At 500 the one due at 100 is past and the one due at 1000 is still ahead.
    EXPECT_EQ(pendingLines(result.output), (std::vector<std::string>{"later"}));
    // The dropped one was written out of the list by that launch.
    const auto stored = storedList(libraryFile("UILocalNotifications.archive"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 1u);
    // Past every date: nothing left.
    result = runChild(child, {.arguments = {at(5000)}, .environment = {}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_EQ(pendingLines(result.output), (std::vector<std::string>{}));
}

TEST_F(Notifications, AnUnwritableLibraryKeepsThePendingListInMemory) {
    // The home has to exist before a file can be put in it.
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(home_.home(), true, nullptr, nullptr));
    // A file where the Library folder should be: no write can succeed.
    ASSERT_TRUE(NSData::dataWithString("in the way")->writeToFile(home_.home() + "/Library", true, nullptr));
    auto app = launch();
    const auto application = app->application();
    application->scheduleLocalNotification(reminder("kept", 10));
    application->scheduleLocalNotification(reminder("kept too", 20));
    // The pass in which the list would be written. The failed write must neither empty the list in
    // memory nor stop the app.
    app->advance(0);
    EXPECT_EQ(bodies(application->scheduledLocalNotifications()), (std::vector<std::string>{"kept", "kept too"}));
    // Reaches both dates, 10 and 20, in one step; delivery works from the list in memory.
    app->advance(20);
    EXPECT_EQ(bodies(delegateOf(*app).locals), (std::vector<std::string>{"kept", "kept too"}));
    // The file standing in the way is left as it was, not replaced by a folder.
    EXPECT_EQ(NSData::dataWithContentsOfFile(home_.home() + "/Library")->view(), "in the way");
}

TEST_F(Notifications, WithATimeZoneTheWallClockTimeMovesWithTheDefaultZone) {
    // Puts the default zone back when the test ends, also when it leaves early through a failed
    // assertion or an exception. The default zone is shared by the process, so a leftover would
    // reach later tests. Declared ahead of the app, it is destroyed after it.
    struct DefaultZone {
        ~DefaultZone() { NSTimeZone::setDefaultTimeZone(nullptr); }
    } restore;
    // One hour east of GMT, set first because the wall clock notification takes its zone from the
    // default.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(3600));
    auto app = launch();
    const auto application = app->application();
    // Without a time zone the fire date is an instant and does not follow the default zone.
    auto fixed = reminder("instant", 3 * 3600);
    auto wallClock = reminder("wall clock", 3 * 3600);
    wallClock->setTimeZone(NSTimeZone::defaultTimeZone());
    application->scheduleLocalNotification(fixed);
    application->scheduleLocalNotification(wallClock);
    // Two hours further east: the same wall-clock time comes two hours sooner.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(3 * 3600));
    // The date was 10800 seconds after the start with the zone at +3600. With the default at
    // +10800 the same clock reading comes 7200 seconds earlier, at 3600.
    EXPECT_EQ(wallClock->effectiveFireTime(), kStart + 3600);
    EXPECT_EQ(fixed->effectiveFireTime(), kStart + 3 * 3600);
    // The order follows the effective times, so the wall clock one now leads although it was
    // scheduled second.
    EXPECT_EQ(bodies(application->scheduledLocalNotifications()), (std::vector<std::string>{"wall clock", "instant"}));
    // The scheduler looks again when the application comes back.
    app->background();
    app->foreground();
    // Reaches 3600, where the wall clock one is due; the further 7200 below bring the clock to
    // 10800 for the fixed one.
    app->advance(3600);
    EXPECT_EQ(bodies(delegateOf(*app).locals), (std::vector<std::string>{"wall clock"}));
    app->advance(2 * 3600);
    EXPECT_EQ(bodies(delegateOf(*app).locals), (std::vector<std::string>{"wall clock", "instant"}));
}

TEST_F(Notifications, BadNotificationsAreRefusedAndNothingIsScheduled) {
    auto app = launch();
    const auto application = app->application();
    EXPECT_RAISES(NSInvalidArgumentException, application->scheduleLocalNotification(nullptr));
    auto unarchivable = reminder("x", 5);
    // A plain NSObject cannot be archived, so this notification could not be kept across launches.
    // It is refused when it is scheduled and not later, when the list is written.
    unarchivable->setUserInfo(NSDictionary::dictionaryWithPairs({{NSStr("object"), std::make_shared<NSObject>()}}));
    EXPECT_RAISES(NSInvalidArgumentException, application->scheduleLocalNotification(unarchivable));
    // Here the setter raises, before there is anything to schedule.
    EXPECT_RAISES(NSInvalidArgumentException, reminder("y", 5)->setRepeatInterval(16));
    // A refused notification must not be left in the list.
    EXPECT_TRUE(application->scheduledLocalNotifications().empty());
}

TEST(LocalNotification, CodingRoundTripAndEqualityCoverEveryValue) {
    // No app is launched in this test, so the class is made known to the unarchiver by hand.
    UILocalNotification::registerForUnarchiving();
    // Builds a new notification on every call, so a change made for one case does not carry over
    // to the next.
    auto full = [] {
        auto notification = reminder("body", 60);
        notification->setTimeZone(NSTimeZone::timeZoneWithName("Europe/Oslo"));
        notification->setAlertAction(NSStr("View"));
        notification->setSoundName(NSStr("chime.caf"));
        notification->setApplicationIconBadgeNumber(3);
        notification->setUserInfo(NSDictionary::dictionaryWithPairs({{NSStr("legRef"), NSNumber::numberWithLong(7)}}));
        return notification;
    };
    const auto original = full();
    const auto data = NSKeyedArchiver::archivedDataWithRootObject(original);
    ASSERT_TRUE(data);
    const auto decoded =
        std::dynamic_pointer_cast<UILocalNotification>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(original));
    // Equal objects must have equal hashes, or a decoded one would not be found in a hashed
    // collection.
    EXPECT_EQ(decoded->hash(), original->hash());
    EXPECT_TRUE(original->copy()->isEqual(original));
    // Two with nothing set are equal, so missing values on both sides count as the same.
    EXPECT_TRUE(UILocalNotification::notification()->isEqual(UILocalNotification::notification()));

    // Each entry alters one value of the full notification, by clearing it, zeroing it or
    // replacing it. An equality test that overlooked that value would still call the two equal and
    // fail under its name.
    const std::vector<std::pair<std::string, std::function<void(UILocalNotification&)>>> changes = {
        {"fire date", [](auto& n) { n.setFireDate(nullptr); }},
        {"time zone", [](auto& n) { n.setTimeZone(nullptr); }},
        {"alert body", [](auto& n) { n.setAlertBody(NSStr("other")); }},
        {"alert action", [](auto& n) { n.setAlertAction(nullptr); }},
        {"sound name", [](auto& n) { n.setSoundName(NSStr("other")); }},
        {"badge", [](auto& n) { n.setApplicationIconBadgeNumber(0); }},
        {"user info", [](auto& n) { n.setUserInfo(NSDictionary::dictionary()); }},
    };
    for (const auto& [name, change] : changes) {
        auto changed = full();
        change(*changed);
        EXPECT_FALSE(changed->isEqual(original)) << name;
        // The altered one goes through the archive too, so a cleared date, a badge of zero or an
        // empty dictionary has to come back as such.
        const auto back =
            NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(changed));
        EXPECT_TRUE(changed->isEqual(back)) << name;
    }
}

TEST_F(Notifications, DeviceTokenComesOnTheNextPassAndStaysTheSameAcrossLaunches) {
    std::shared_ptr<NSData> first;
    {
        auto app = launch();
        const auto application = app->application();
        application->registerForRemoteNotificationTypes(UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound |
                                                        UIRemoteNotificationTypeAlert);
        EXPECT_EQ(application->enabledRemoteNotificationTypes(), 7u);
        // Registering does not call the delegate from within the call; the token waits for the
        // next pass.
        EXPECT_TRUE(delegateOf(*app).tokens.empty());
        app->advance(0);
        ASSERT_EQ(delegateOf(*app).tokens.size(), 1u);
        // Kept outside the block, so it can be compared after this app is gone.
        first = delegateOf(*app).tokens[0];
        EXPECT_EQ(first->length(), 32u);
        // "<xxxxxxxx xxxxxxxx ...>": eight groups of four bytes, which the app
        // cleans of its brackets and spaces into 64 hexadecimal digits.
        const std::string description = first->description()->text();
        // Two brackets, 64 digits and the seven spaces between eight groups: 73 characters.
        ASSERT_EQ(description.size(), 2u + 64u + 7u);
        std::string cleaned;
        for (const char c : description)
            if (c != '<' && c != '>' && c != ' ') cleaned += c;
        // The digits must be lower case: an upper case letter would be found here and fail the
        // check.
        EXPECT_EQ(cleaned.find_first_not_of("0123456789abcdef"), std::string::npos) << description;
        EXPECT_EQ(cleaned.size(), 64u);
    }
    // A new launch on the same home and at another date must give the same token.
    auto app = launch(100);
    const auto application = app->application();
    application->registerForRemoteNotificationTypes(7);
    app->advance(0);
    ASSERT_EQ(delegateOf(*app).tokens.size(), 1u);
    EXPECT_TRUE(delegateOf(*app).tokens[0]->isEqual(first));

    // Unregistering before the pass withholds the token.
    application->registerForRemoteNotificationTypes(7);
    application->unregisterForRemoteNotifications();
    app->advance(1);
    EXPECT_EQ(delegateOf(*app).tokens.size(), 1u);
    EXPECT_EQ(application->enabledRemoteNotificationTypes(), UIRemoteNotificationTypeNone);
}

TEST_F(Notifications, APushWhileActiveGoesToTheDelegateAtOnce) {
    auto app = launch();
    // Mutable, so the change after the call can show whether the delegate was given a copy.
    const auto payload = NSMutableDictionary::dictionary();
    payload->setObjectForKey(NSStr("refresh"), NSStr("aps"));
    app->application()->receiveRemoteNotification(payload);
    payload->setObjectForKey(NSStr("changed"), NSStr("aps"));
    // The clock is not advanced between the call and this check, so the push was delivered within
    // the call.
    ASSERT_EQ(delegateOf(*app).pushes.size(), 1u);
    EXPECT_TRUE(isEqualObjects(delegateOf(*app).pushes[0]->objectForKey("aps"), NSStr("refresh")));
}

TEST_F(Notifications, TheRunnersPushStepDeliversItsPayload) {
    std::string error;
    const auto steps = UIRunnerParseScript(
        "  push {\"aps\": {\"alert\": \"Gate \\\"B7\\\" \\u00e5pen\", \"badge\": 2},"
        " \"ids\": [1, 2.5, true, null], \"e\": \"\\ud83d\\ude00\"}\n"
        "background\n"
        "push {}\n"
        "foreground\n",
        error);
    ASSERT_TRUE(steps) << error;
    auto app = launch();
    std::ostringstream errors;
    EXPECT_EQ(UIRunnerRun(app->application(), *steps, errors), 0) << errors.str();
    const auto& delegate = delegateOf(*app);
    // The second push arrives in the background and is held, so it is recorded after the second
    // "active".
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"active", "push (active)", "active", "push (active)"}));
    ASSERT_EQ(delegate.pushes.size(), 2u);
    const auto aps = std::dynamic_pointer_cast<NSDictionary>(delegate.pushes[0]->objectForKey("aps"));
    ASSERT_TRUE(aps);
    EXPECT_TRUE(isEqualObjects(aps->objectForKey("alert"), NSStr("Gate \"B7\" \u00e5pen")));
    // A JSON whole number has to compare equal to a number object of the same value, and the list
    // below needs 2.5, true and null to become a double, a boolean and NSNull.
    EXPECT_TRUE(isEqualObjects(aps->objectForKey("badge"), NSNumber::numberWithLong(2)));
    EXPECT_TRUE(isEqualObjects(delegate.pushes[0]->objectForKey("ids"),
                               NSArray::arrayWithObjects({NSNumber::numberWithLong(1), NSNumber::numberWithDouble(2.5),
                                                          NSNumber::numberWithBool(true), NSNull::null()})));
    EXPECT_TRUE(isEqualObjects(delegate.pushes[0]->objectForKey("e"), NSStr("\U0001F600")));
    // An empty object is a valid payload and is delivered, not skipped.
    EXPECT_EQ(delegate.pushes[1]->count(), 0u);
}

TEST(NotificationRunner, APushStepWithoutOneJSONObjectNamesItsLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"push", "line 1: push takes one JSON object: a JSON object must start with \"{\""},
        {"wait 1\npush [1]", "line 2: push takes one JSON object: a JSON object must start with \"{\""},
        {"push {\"a\": 1",
         "line 1: push takes one JSON object: parse error at line 1, column 8: syntax error while parsing object - "
         "unexpected end of input; expected '}'"},
        {"push {\"a\": 1} x",
         "line 1: push takes one JSON object: parse error at line 1, column 10: syntax error while parsing value - "
         "invalid literal; last read: '1} x'; expected end of input"},
        {"push {\"a\": \"\\ud800\"}",
         "line 1: push takes one JSON object: parse error at line 1, column 14: syntax error while parsing value - "
         "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
        {"push {\"a\": tru}",
         "line 1: push takes one JSON object: parse error at line 1, column 10: syntax error while parsing value - "
         "invalid literal; last read: '\"a\": tru}'"},
        {"push {\"a\": 01}",
         "line 1: push takes one JSON object: parse error at line 1, column 8: syntax error while parsing object - "
         "unexpected number literal; expected '}'"},
        {"push {\"a\": 1e999}", "line 1: push takes one JSON object: number overflow parsing '1e999'"},
        {"push {\"a\": " + std::string(300, '[') + "}",
         "line 1: push takes one JSON object: nested deeper than 256 levels"},
    };
    for (const auto& [script, message] : cases) {
        std::string error;
        // A script with a bad step gives no steps at all, even when a good one such as "wait 1"
        // comes before it.
        EXPECT_FALSE(UIRunnerParseScript(script, error)) << script;
        EXPECT_EQ(error, message) << script;
    }
    // "pushed" is another word, not a push step.
    std::string error;
    EXPECT_FALSE(UIRunnerParseScript("pushed {}", error));
    EXPECT_EQ(error, "line 1: unknown step \"pushed\"");
}

}  // namespace notification_tests
