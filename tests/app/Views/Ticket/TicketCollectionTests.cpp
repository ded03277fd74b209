// The ticket collection on a navigation stack over stored bookings: the
// pictures of its pages for the cover deck, the refresh broadcast it follows
// while on screen, and bookings whose segments do not make the usual pages.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "TestSupportImages/ImageComparison.h"
#include "TicketSideTest.h"
#include "UIExtentions/UIViewController+Screenshot.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPageControl.h"
#include "UIKit/UIScrollView.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketViewController.h"

namespace ticket_side_tests {
namespace {

// Counts the rebuild requests of the collections it is the delegate of.
class RebuildRecorder : public NSObject, public ORBTicketCollectionControllerDelegate {
public:
    std::string className() const override { return "RebuildRecorder"; }
    bool respondsToTicketCollectionNeedsRebuildUI() const override { return true; }
    void ticketCollectionNeedsRebuildUI(ORBTicketCollectionController& /*collection*/) override { ++rebuilds; }
    // Nothing here sets the count back, so a test that posts more than once clears it before the
    // post it wants to measure.
    int rebuilds = 0;
};

// Each test starts logged in, with a navigation controller as the window's root. Tests either open
// a collection on it or take one from collectionOf that is not on screen yet; both report to the
// same recorder.
class TicketCollection : public TicketSideTest {
protected:
    void SetUp() override {
        TicketSideTest::SetUp();
        logIn();
        // The root is a plain controller, so a collection pushed above it can be popped again; a
        // navigation controller does not pop its root.
        navigation_ = UINavigationController::makeWithRootViewController(UIViewController::make());
        app_->window()->setRootViewController(navigation_);
        app_->advance(0.1);
    }
    void TearDown() override {
        navigation_ = nullptr;
        TicketSideTest::TearDown();
    }

    // The collection is given its booking and delegate but is not pushed, so a test can look at
    // its state before it appears.
    std::shared_ptr<ORBTicketCollectionController> collectionOf(const char* reference) {
        auto collection = UIViewController::make<ORBTicketCollectionController>();
        collection->setBooking(BookingMO::findBookingWithPnr(NSStr(reference)));
        collection->setDelegate(recorder_);
        return collection;
    }
    // The push is not animated, but the app still has to run for a moment before the collection
    // counts as shown; assertions belong after that.
    std::shared_ptr<ORBTicketCollectionController> open(const char* reference) {
        auto collection = collectionOf(reference);
        navigation_->pushViewController(collection, false);
        app_->advance(0.5);
        return collection;
    }
    // The stored booking's members replaced by the JSON's, as a refresh maps them.
    static void remap(const char* reference, const std::string& json) {
        changeInBackground([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            // A failed ASSERT leaves only this lambda, not the test, and does so before anything
            // is mapped.
            auto booking = BookingMO::findByPnr(NSStr(reference), context);
            ASSERT_TRUE(booking);
            auto members = as<NSDictionary>(objectFromJSONString(*NSStr(json)));
            ASSERT_TRUE(members) << json;
            managedObjectFromJSON(members, booking, BookingMO::entityDescription(), context);
        });
    }
    static std::string pageList(const ORBTicketCollectionController& collection) {
        // Gives "leg:first name" for each page in page order, parted by single spaces, such as
        // "1:Ada 2:Brede", and an empty string when there are no pages.
        std::string list;
        for (const auto& page : collection.ticketControllers()) {
            const auto& ticket = page->ticket();
            list += list.empty() ? "" : " ";
            list += std::to_string(ticket->segment()->legRefValue()) + ":" + textOf(ticket->traveller()->firstName());
        }
        return list;
    }
    void post(const id& object) {
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationRefreshBookingUI, object);
    }

    std::shared_ptr<UINavigationController> navigation_;
    std::shared_ptr<RebuildRecorder> recorder_ = std::make_shared<RebuildRecorder>();
};

// The scroll view's subviews with their frames, in their order.
std::vector<std::pair<const UIView*, CGRect>> placesIn(const UIScrollView& scroll) {
    // The pointers serve only as identities for comparison. Since a vector compares element by
    // element, a view that was added, removed, reordered or moved makes two results differ.
    std::vector<std::pair<const UIView*, CGRect>> places;
    for (const auto& view : scroll.subviews()) places.emplace_back(view.get(), view->frame());
    return places;
}

bool sameImage(const std::shared_ptr<UIImage>& a, const std::shared_ptr<UIImage>& b) {
    // A missing picture equals nothing, not even another missing one, so a cover without an image
    // cannot pass as a match.
    if (!a || !b || !a->CGImage() || !b->CGImage()) return false;
    const auto difference = wayminder::testing::compareImages(*a->CGImage(), *b->CGImage());
    return difference.sameSize && difference.differingPixels == 0;
}

std::shared_ptr<UIImage> pictureOf(const std::shared_ptr<UIView>& cover) {
    // Null for a cover that is not an image view, which is how the plain background differs from a
    // pictured page.
    auto picture = as<UIImageView>(cover);
    return picture ? picture->image() : nullptr;
}

// A page's cover is the screen with that page where the selected one is,
// which is what the screen shows once scrolled to that page; the pages are
// where they were afterwards, in their order among the scroll view's
// subviews too.
TEST_F(TicketCollection, CoversPictureThePageInThePlaceOfTheSelectedOne) {
    auto collection = open("WMRT01");
    ASSERT_EQ(collection->ticketControllers().size(), 4u);
    const auto& scroll = collection->scrollView();
    const CGFloat width = scroll->frame().size.width;
    scroll->setContentOffset(CGPointMake(width, 0));
    // Setting the offset stands for the swipe and this call for its end. One page width of offset
    // makes index 1 the selected page.
    collection->scrollViewDidEndDecelerating(*scroll);
    ASSERT_EQ(collection->selectedTicketIndex(), 1);

    // What the screen shows on page i, the page control hidden, at scale 1
    // (a scale whose products are whole points, so that the text lands on
    // the same pixels however the page came there).
    collection->hidePageControl();
    std::vector<std::shared_ptr<UIImage>> screens;
    for (int i = 0; i < 4; ++i) {
        // Offsets 0, 1, 2 and 3 widths bring each page on screen in turn, so screens[i] is the
        // reference picture for index i.
        scroll->setContentOffset(CGPointMake(width * i, 0));
        screens.push_back(makeScreenShotWidthScale(*collection, 1, 1));
    }
    // The scroll view goes back to the selected page before the positions are recorded, because
    // the covers below must leave it there.
    scroll->setContentOffset(CGPointMake(width, 0));
    collection->maybeShowPageControl();
    // Without a visible difference between two pages, the comparisons below would also pass for a
    // cover of the wrong page.
    ASSERT_FALSE(sameImage(screens[1], screens[2]));

    const auto before = placesIn(*scroll);
    // The two scales differ here and for the neighbours, yet a full-size picture is expected: 0.5
    // with 1, and 1 with 0.25. Together with the half-size cover that 0.5 with 0.5 gives in a
    // later test, this fits the larger scale setting the size.
    auto selected = collection->createTicketCover(1, 0.5, 1);
    // The page control was brought back just above, so it is making the cover that hides it, and
    // it stays hidden afterwards.
    EXPECT_TRUE(collection->pageControl()->isHidden());
    EXPECT_EQ(placesIn(*scroll), before);
    ASSERT_TRUE(pictureOf(selected));
    EXPECT_TRUE(sameImage(pictureOf(selected), screens[1]));

    // One page before the selected one, one after it and one two places away; the selection stays
    // at 1 throughout.
    for (long neighbour : {0L, 2L, 3L}) {
        auto cover = collection->createTicketCover(neighbour, 1, 0.25);
        EXPECT_TRUE(sameImage(pictureOf(cover), screens[static_cast<std::size_t>(neighbour)])) << neighbour;
        EXPECT_EQ(placesIn(*scroll), before) << neighbour;
        EXPECT_EQ(scroll->contentOffset().x, width);
    }
}

TEST_F(TicketCollection, AnIndexWithoutAPageGivesThePlainBackground) {
    auto collection = open("WMRT01");
    const auto before = placesIn(*collection->scrollView());
    // Four pages make 0 to 3 valid. The list takes the values just outside that range and both
    // ends of long, where arithmetic on the index could overflow.
    for (long index : {-1L, 4L, 5L, LONG_MIN, LONG_MAX}) {
        auto cover = collection->createTicketCover(index, 1, 1);
        ASSERT_TRUE(cover) << index;
        EXPECT_FALSE(as<UIImageView>(cover)) << index;
        EXPECT_EQ(cover->backgroundColor(), collection->view()->backgroundColor()) << index;
        EXPECT_TRUE(cover->subviews().empty()) << index;
    }
    EXPECT_EQ(placesIn(*collection->scrollView()), before);
    // Unlike the cover of a real page, the plain background leaves the page control showing.
    EXPECT_FALSE(collection->pageControl()->isHidden());
}

// The front page asks for covers before the collection is shown.
TEST_F(TicketCollection, ACoverBuildsThePagesOnFirstUse) {
    auto collection = collectionOf("WMRT01");
    EXPECT_TRUE(collection->ticketControllers().empty());
    auto cover = collection->createTicketCover(0, 0.5, 0.5);
    // Pages are ordered by leg first and by traveller within a leg.
    EXPECT_EQ(pageList(*collection), "1:Ada 1:Brede 2:Ada 2:Brede");
    ASSERT_TRUE(pictureOf(cover));
    EXPECT_EQ(pictureOf(cover)->size(),
              CGSizeMake(collection->view()->frame().size.width / 2, collection->view()->frame().size.height / 2));
    // Showing it afterwards builds nothing again.
    const auto pages = collection->ticketControllers();
    navigation_->pushViewController(collection, false);
    app_->advance(0.5);
    // This compares pointers, so the very same page objects must still be there, not merely equal
    // ones.
    EXPECT_EQ(collection->ticketControllers(), pages);
}

TEST_F(TicketCollection, OnlyARefreshOfItsOwnBookingWhileShownAsksForARebuild) {
    auto collection = collectionOf("WMRT01");
    post(NSStr("WMRT01"));
    EXPECT_EQ(recorder_->rebuilds, 0) << "not yet shown";

    navigation_->pushViewController(collection, false);
    app_->advance(0.5);
    // Only a string equal to the whole reference counts; the booking object itself does not.
    const struct {
        const char* what;
        id object;
        int rebuilds;
    } posts[] = {
        {"another booking", NSStr("WMCI03"), 0},          {"nil", nullptr, 0},
        {"a number", NSNumber::numberWithInt(1), 0},      {"the booking itself", collection->booking(), 0},
        {"a prefix of the reference", NSStr("WMRT0"), 0}, {"the reference", NSStr("WMRT01"), 1},
    };
    for (const auto& sent : posts) {
        recorder_->rebuilds = 0;
        post(sent.object);
        EXPECT_EQ(recorder_->rebuilds, sent.rebuilds) << sent.what;
    }

    // Appearing again (uncovered by a pop) does not observe twice.
    navigation_->pushViewController(UIViewController::make(), false);
    app_->advance(0.5);
    recorder_->rebuilds = 0;
    post(NSStr("WMRT01"));
    EXPECT_EQ(recorder_->rebuilds, 0) << "covered";
    (void)navigation_->popViewControllerAnimated(false);
    app_->advance(0.5);
    // The count was not cleared after the covered post, so 1 means that post added nothing and
    // this one was observed once. A second registration would give 2.
    post(NSStr("WMRT01"));
    EXPECT_EQ(recorder_->rebuilds, 1) << "uncovered";

    (void)navigation_->popViewControllerAnimated(false);
    app_->advance(0.5);
    recorder_->rebuilds = 0;
    post(NSStr("WMRT01"));
    EXPECT_EQ(recorder_->rebuilds, 0) << "gone";
}

// A traveller list of `travellers` and every one of them on both legs.
std::string crowdJSON(int travellers) {
    std::string list, segments;
    for (int pax = 1; pax <= travellers; ++pax) {
        const std::string ref = std::to_string(pax);
        // Traveller 1 is the booking owner, and the comma goes before every entry but the first.
        list += std::string(pax > 1 ? "," : "") + R"({"PaxRef": )" + ref + R"(, "PaxType": 1, "FirstName": "T)" + ref +
                R"(", "LastName": "Crowd", "IsBookingOwner": )" + (pax == 1 ? "true" : "false") + "}";
        // Each traveller adds two segments, leg 1 then leg 2. Adding 10000 keeps the ticket
        // numbers at 13 digits: traveller 1 gets 0742100010001 and traveller 15 gets
        // 0742100010015.
        for (int leg = 1; leg <= 2; ++leg)
            segments += std::string(segments.empty() ? "" : ",") + R"({"LegRef": )" + std::to_string(leg) +
                        R"(, "PaxRef": )" + ref + R"(, "TicketNumber": "07421000)" + std::to_string(10000 + pax) +
                        R"(", "IsActive": true})";
    }
    return R"({"TravellerList": [)" + list + R"(], "SliceList": [{"SegmentList": [)" + segments + "]}]}";
}

// Segments the pages cannot be made from: no page for them, and covers of
// indexes without a page are the plain background.
TEST_F(TicketCollection, BookingsWithoutTheUsualSegmentsMakeOnlyThePagesTheyCan) {
    // The cases run in order on one stored booking, so each starts from what the last one left.
    // The third relies on the stored travellers, since its JSON has only slices; the crowd
    // replaces them and therefore comes last.
    const struct {
        const char* what;
        std::string members;
        const char* pages;  // nullptr: check the count only
        std::size_t count;
    } cases[] = {
        {"no slices", R"({"SliceList": []})", "", 0},
        {"a slice without segments", R"({"SliceList": [{"SegmentList": []}]})", "", 0},
        {"segments of unknown travellers and legs",
         R"({"SliceList": [{"SegmentList": [
             {"LegRef": 1, "PaxRef": 9, "TicketNumber": "0742100000019"},
             {"LegRef": 7, "PaxRef": 1, "TicketNumber": "0742100000011"},
             {"LegRef": 2, "PaxRef": 2, "TicketNumber": "0742100000012"},
             {"LegRef": 0, "PaxRef": 0}]}]})",
         "2:Brede", 1},
        {"fifteen travellers on two legs", crowdJSON(15), nullptr, 30},
    };
    for (const auto& input : cases) {
        SCOPED_TRACE(input.what);
        // The booking has to be changed before the collection is opened, as the pages are made
        // from its segments.
        remap("WMRT01", input.members);
        auto collection = open("WMRT01");
        if (input.pages) {
            EXPECT_EQ(pageList(*collection), input.pages);
        }
        ASSERT_EQ(collection->ticketControllers().size(), input.count);
        // Signed, so that count - 1 is -1 for a booking without pages instead of wrapping round to
        // a huge index.
        const long count = static_cast<long>(input.count);
        collection->maybeShowPageControl();
        EXPECT_EQ(collection->pageControl()->numberOfPages(), count);
        EXPECT_EQ(collection->pageControl()->isHidden(), count < 2);
        const CGFloat width = collection->scrollView()->frame().size.width;
        // With no pages the content has no width, and paging is on only from two pages, the same
        // limit at which the page control shows.
        EXPECT_EQ(collection->scrollView()->contentSize().width, width * static_cast<CGFloat>(count));
        EXPECT_EQ(collection->scrollView()->isPagingEnabled(), count >= 2);
        // The first and last page and the indexes just outside them. For one page, 0 appears twice
        // and has a cover picture; for none, no index does; for thirty, 0 and 29 do.
        for (long index : {-1L, 0L, count - 1, count, LONG_MAX}) {
            const bool hasPage = index >= 0 && index < count;
            EXPECT_EQ(as<UIImageView>(collection->createTicketCover(index, 1, 1)) != nullptr, hasPage) << index;
        }
        (void)navigation_->popViewControllerAnimated(false);
        // The pop has to finish before the next round, so that its collection is again pushed
        // directly onto the root.
        app_->advance(0.5);
    }
}

}  // namespace
}  // namespace ticket_side_tests
