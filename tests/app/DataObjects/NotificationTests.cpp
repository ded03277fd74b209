// The in-app notification list: kinds, finders and the three clean-ups.
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjectsTestSupport.h"

// Notification entries are stored next to the fixture booking, the three clean-ups run over them,
// and the tests count what is left. The clock stands still at noon on 6 March 2015, the day before
// the booking's first departure, and is set before the mapping so that the booking is stamped with
// that time. A test moves the first flight relative to this clock, adds entries that point to the
// booking by reference, leg, route and code, and then cleans up. Kinds and finders are checked
// without any clean-up.
class NotificationTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2015, 3, 6, 12, 0, 0)));
        booking_ = mapFixture();
        ASSERT_TRUE(CDK_save(context_));
    }
    void TearDown() override {
        // The clock is reset before the base class drains the run loop and takes the stack down.
        clock_.setDate(nullptr);
        DataObjectsTest::TearDown();
    }

    std::shared_ptr<NotificationMO> entry(const char* type, const char* pnr, int legRef = 0, int routeRef = 0,
                                          const char* gaCode = nullptr) {
        auto notification = NotificationMO::createInContext(context_);
        notification->setMessageType(NSStr(type));
        notification->setPnr(NSStr(pnr));
        notification->setLegRefValue(legRef);
        notification->setRouteRefValue(routeRef);
        // Without a code the attribute stays nil, unlike the leg and route numbers, which are
        // written as 0.
        if (gaCode) notification->setGaCode(NSStr(gaCode));
        return notification;
    }
    // The three clean-ups always run together and are saved once, so an entry that a test expects
    // to stay must be spared by all of them, not just by the one under test.
    void cleanUp() {
        NotificationMO::deleteAllCheckinNotificationsWithSegmentsNotEligibleForCheckinInContext(context_);
        NotificationMO::deleteAllPurchaseAncillaryNotificationsWithoutRelatedDataInContext(context_);
        NotificationMO::deleteAllPurchaseAncillaryNotificationsWithOutdatedFireDateContext(context_);
        ASSERT_TRUE(CDK_save(context_));
    }
    // The first route's only flight departs `hours` after now (device and airport clocks agree).
    void departInHours(double hours) {
        auto route = sortedArrayByOrderProperty<RouteMO>(booking_->routeList())[0];
        auto flight = route->firstFlight();
        auto now = NSDate::date();
        // Stamping the flight with the same moment as the airport's local time makes the two
        // clocks agree, so no offset shifts the departure.
        flight->setSynchronizedCoreData(now);
        flight->setCurrentLocalTimeAtOrigin(now);
        // The fixture gives this flight a delay of 15 minutes; it is cleared so that the departure
        // lies exactly the given hours away.
        flight->setEstimatedDepartureDelayValue(0);
        flight->setDepartureLocalDateTime(now->dateByAddingTimeInterval(hours * 3600));
    }
    std::size_t left() { return NotificationMO::countOfEntitiesWithContext(context_); }

    NSManualClock clock_;
    std::shared_ptr<BookingMO> booking_;
};

TEST_F(NotificationTest, KindsAndButtons) {
    struct Case {
        const char* type;
        const char* pnr;
        bool local;
        bool hide;
    };
    // A "Message" is the one kind here that does not come from a local notification, and it loses
    // its button when it has no reference. The other kinds keep theirs even with an empty one.
    for (const auto& c : std::vector<Case>{{"Checkin", "", true, false},
                                           {"Update", "", true, false},
                                           {"PurchaseAncillary", "ABC123", true, false},
                                           {"Message", "", false, true},
                                           {"Message", "ABC123", false, false}}) {
        auto notification = entry(c.type, c.pnr);
        EXPECT_EQ(notification->isCreatedFromLocalNotification(), c.local) << c.type;
        EXPECT_EQ(notification->mustHideButton(), c.hide) << c.type << " " << c.pnr;
    }
    // Neither type nor reference is set here, so nil has to be treated like the empty reference in
    // the table.
    auto unnamed = NotificationMO::createInContext(context_);
    EXPECT_TRUE(unnamed->mustHideButton()) << "a server message without a reference";
}

TEST_F(NotificationTest, Finders) {
    auto date = NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2015, 3, 1, 8, 0, 0));
    auto message = entry("Message", "ABC123");
    message->setMessageDate(date);
    message->setMessageTitle(NSStr("Title"));
    message->setMessageText(NSStr("Text"));
    entry("Checkin", "ABC123", 1);
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(NotificationMO::findByDate(date, NSStr("Title"), NSStr("Text"), context_), message);
    EXPECT_EQ(NotificationMO::findByDate(date, NSStr("Title"), NSStr("Other"), context_), nullptr);
    EXPECT_EQ(NotificationMO::findByMessageTitle(NSStr("Title"), NSStr("Message"), context_), message);
    EXPECT_EQ(NotificationMO::findAllByType(NSStr("Checkin"), context_)->count(), 1u);
    // Just the message and the check-in entry exist so far, and neither was given a stamp. Entries
    // added before this line would change the count.
    EXPECT_EQ(NotificationMO::findNotificationsSynchedEarlierThan(NSDate::date(), context_)->count(), 2u)
        << "entries never stamped count as earlier";
    auto offer = sortedArrayByOrderProperty<PurchaseAncillaryNotificationMO>(
        sortedArrayByOrderProperty<RouteMO>(booking_->routeList())[0]->notificationList())[0];
    // The entry has no direct link to the offer. It is found through the booking reference, the
    // route number 1 and the code "bag".
    auto linked = entry("PurchaseAncillary", "ABC123", 0, 1, "bag");
    EXPECT_EQ(linked->findRelatedPurchaseNotification(), offer);
    EXPECT_EQ(NotificationMO::findNotificationsByPurchaseAncillaryNotification(offer, context_)->count(), 1u);
    // This entry and the next each change one thing, the route number and then the type, and
    // either is enough to find no offer.
    EXPECT_EQ(entry("PurchaseAncillary", "ABC123", 0, 2, "bag")->findRelatedPurchaseNotification(), nullptr);
    EXPECT_EQ(entry("Checkin", "ABC123", 0, 1, "bag")->findRelatedPurchaseNotification(), nullptr);
}

TEST_F(NotificationTest, CheckinRemindersStayWhileTheirLegIsOpen) {
    departInHours(48);
    entry("Checkin", "ABC123", 1);  // passenger 1 is open on leg 1
    entry("Checkin", "ABC123", 2);  // nobody is open on leg 2
    entry("Checkin", "OTHER", 1);   // another booking
    entry("Message", "ABC123", 2);  // not a reminder
    cleanUp();
    // Of four entries, the reminder for leg 1 and the message stay. The message names leg 2 as
    // well, so it is the type that spares it.
    EXPECT_EQ(left(), 2u);
    auto kept = NotificationMO::findAllByType(NSStr("Checkin"), context_);
    ASSERT_EQ(kept->count(), 1u);
    EXPECT_EQ(as<NotificationMO>(kept->objectAtIndex(0))->legRefValue(), 1);

    cleanUp();
    EXPECT_EQ(left(), 2u) << "a second run with the same bookings deletes nothing";

    // The segment's status changes from 2: the reminder goes.
    for (const auto& segment : booking_->compileSegmentList()) {
        // Segments may come without check-in data, hence the test for null. With no segment left
        // at status 2, leg 1 is no longer open.
        if (segment->checkinInfo()) segment->checkinInfo()->setCheckinStatusValue(3);
    }
    cleanUp();
    EXPECT_EQ(NotificationMO::findAllByType(NSStr("Checkin"), context_)->count(), 0u);
}

TEST_F(NotificationTest, OfferEntriesGoWithTheirOffer) {
    // At 48 hours the removal time of 24 hours is still ahead, so an entry that disappears here
    // does so for its missing offer and not for its date.
    departInHours(48);
    entry("PurchaseAncillary", "ABC123", 0, 1, "bag");
    entry("PurchaseAncillary", "ABC123", 0, 1, "seat");  // no such offer on route 1
    cleanUp();
    EXPECT_EQ(left(), 1u);
    // The offer disappears from the booking.
    auto route = sortedArrayByOrderProperty<RouteMO>(booking_->routeList())[0];
    context_->deleteObject(sortedArrayByOrderProperty<PurchaseAncillaryNotificationMO>(route->notificationList())[0]);
    // The deletion is saved first, so that the clean-up looks at a booking that no longer has the
    // offer.
    ASSERT_TRUE(CDK_save(context_));
    cleanUp();
    EXPECT_EQ(left(), 0u);
}

TEST_F(NotificationTest, OfferEntriesGoOnceTheRemovalTimeIsReached) {
    struct Case {
        double hours;  // until the first flight departs; the offer's removal time is 24 h
        std::size_t left;
    };
    // The removal time is the departure less 24 hours. At 48 it is a day ahead; at 24.0 it is
    // exactly now and the entry still stays; at 23.5 it passed half an hour ago and the entry
    // goes. At -2 the flight has already left, which counts as past too.
    for (const auto& c : std::vector<Case>{{48, 1}, {24.0, 1}, {23.5, 0}, {-2, 0}}) {
        // An entry kept by the previous case would be counted again, so each case starts from an
        // empty list.
        NotificationMO::truncateAllInContext(context_);
        entry("PurchaseAncillary", "ABC123", 0, 1, "bag");
        departInHours(c.hours);
        cleanUp();
        EXPECT_EQ(left(), c.left) << c.hours << " h";
        EXPECT_EQ(PurchaseAncillaryNotificationMO::countOfEntitiesWithContext(context_), 1u) << "offers stay";
    }
}

TEST_F(NotificationTest, RouteWithoutFlightsRemovesNothing) {
    auto route = sortedArrayByOrderProperty<RouteMO>(booking_->routeList())[0];
    // With no flight there is no departure to count back from, so the entry cannot be called
    // outdated and stays. departInHours cannot be used in this test, since it writes to the
    // route's first flight.
    for (const auto& flight : objectsOfSet<FlightMO>(route->flightList())) context_->deleteObject(flight);
    ASSERT_TRUE(CDK_save(context_));
    entry("PurchaseAncillary", "ABC123", 0, 1, "bag");
    cleanUp();
    EXPECT_EQ(left(), 1u);
}
