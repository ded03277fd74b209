// The front page following the store, one save at a time: what the pages are
// (classes and bookings in order), the indicator, the title broadcast and the
// strip after each kind of save, made by background saves as the app's
// services make them. The save's changes are applied together: deletions from
// the highest down, updates by their new position, one rebuild for a save
// with an insertion or a move, one no-booking page however many bookings go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport/BroadcastRecorder.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "Foundation/NSDate.h"
#include "FrontPageTest.h"
#include "Misc/ORBTitleViewGenerator.h"

namespace front_page_tests {
namespace {

using Context = std::shared_ptr<NSManagedObjectContext>;
using Change = std::function<void(const Context&)>;

std::shared_ptr<BookingMO> stored(const Context& context, const char* reference) {
    auto booking = BookingMO::findByPnr(NSStr(reference), context);
    EXPECT_TRUE(booking) << reference;
    return booking;
}

Change deleting(std::vector<const char*> references) {
    return [references](const Context& context) {
        for (const char* reference : references)
            if (auto booking = stored(context, reference)) (void)booking->deleteInContext(context);
    };
}

// Any change of a booking's own values that keeps its place: an update.
void touch(const Context& context, const char* reference) {
    if (auto booking = stored(context, reference)) booking->setTripType(NSStr("touched"));
}

// Generated bookings all depart as the first fixture does; a new booking
// with the same departure and a reference that sorts after WG0001 stands
// second.
void insertAfterFirst(const Context& context) {
    auto first = stored(context, "WG0001");
    auto booking = BookingMO::createInContext(context);
    booking->setReference(NSStr("WG0001A"));
    booking->setIsTraveledValue(false);
    booking->setFirstDepartureLocalDateTime(first ? first->firstDepartureLocalDateTime() : NSDate::date());
    booking->setSynchronizedCoreData(NSDate::date());
}

// WG0001's first departure moves a day past WG0003's.
void moveFirstToEnd(const Context& context) {
    auto first = stored(context, "WG0001");
    auto last = stored(context, "WG0003");
    if (!first || !last || !last->firstDepartureLocalDateTime()) return;
    first->setFirstDepartureLocalDateTime(last->firstDepartureLocalDateTime()->dateByAddingTimeInterval(86400));
}

struct Save {
    const char* name;
    std::size_t bookings;  // generated bookings of the demo profile
    bool stored;           // logged in and fetched before the front page shows
    const char* shown;     // the reference shown before the save; nullptr: the front banner
    Change change;         // nil: the log-in and fetch are the save
    std::vector<std::string> pages;
    long current;
    // The booking the last title broadcast names ("(nil)" for nil); nullptr:
    // no broadcast.
    const char* title;
    int foldersMade;
    std::vector<std::size_t> keptPages;  // slots (after the save) that hold the same page objects as before
};

const std::vector<std::string> kThree = {"banner", "folder WG0001", "folder WG0002", "folder WG0003", "add"};

std::vector<Save> saves() {
    return {
        {"one insertion",
         3,
         true,
         "WG0003",
         [](const Context& c) { insertAfterFirst(c); },
         {"banner", "folder WG0001", "folder WG0001A", "folder WG0002", "folder WG0003", "add"},
         2,
         "WG0001A",
         4,
         {0, 5}},
        {"seven at a first log-in",
         7,
         false,
         nullptr,
         nullptr,
         {"banner", "folder WG0001", "folder WG0002", "folder WG0003", "folder WG0004", "folder WG0005",
          "folder WG0006", "folder WG0007", "add"},
         7,
         "WG0007",
         7,
         {0, 8}},
        {"a deletion before the shown page",
         3,
         true,
         "WG0002",
         deleting({"WG0001"}),
         {"banner", "folder WG0002", "folder WG0003", "add"},
         1,
         "WG0002",
         0,
         {0, 1, 2, 3}},
        {"a deletion of the shown page",
         3,
         true,
         "WG0002",
         deleting({"WG0002"}),
         {"banner", "folder WG0001", "folder WG0003", "add"},
         1,
         "WG0001",
         0,
         {0, 1, 2, 3}},
        {"a deletion after the shown page",
         3,
         true,
         "WG0001",
         deleting({"WG0003"}),
         {"banner", "folder WG0001", "folder WG0002", "add"},
         1,
         "WG0001",
         0,
         {0, 1, 2, 3}},
        {"two deletions in one save",
         3,
         true,
         "WG0002",
         deleting({"WG0001", "WG0003"}),
         {"banner", "folder WG0002", "add"},
         1,
         "WG0002",
         0,
         {0, 1, 2}},
        {"the last booking gone",
         1,
         true,
         "WG0001",
         deleting({"WG0001"}),
         {"banner", "none", "add"},
         0,
         "(nil)",
         0,
         {0, 2}},
        {"the last two bookings gone in one save",
         2,
         true,
         "WG0002",
         deleting({"WG0001", "WG0002"}),
         {"banner", "none", "add"},
         0,
         "(nil)",
         0,
         {0, 2}},
        {"a deletion with an update behind it",
         3,
         true,
         "WG0003",
         [](const Context& c) {
             deleting({"WG0001"})(c);
             touch(c, "WG0003");
         },
         {"banner", "folder WG0002", "folder WG0003", "add"},
         2,
         "WG0003",
         1,
         {0, 1, 3}},
        {"a move",
         3,
         true,
         "WG0001",
         [](const Context& c) { moveFirstToEnd(c); },
         {"banner", "folder WG0002", "folder WG0003", "folder WG0001", "add"},
         3,
         "WG0001",
         3,
         {0, 4}},
        {"an update of the third booking only",
         3,
         true,
         "WG0001",
         [](const Context& c) { touch(c, "WG0003"); },
         kThree,
         1,
         nullptr,
         1,
         {0, 1, 2, 4}},
    };
}

class FrontPageStoreChanges : public FrontPageTest, public ::testing::WithParamInterface<Save> {};

TEST_P(FrontPageStoreChanges, PagesIndicatorTitleAndStripFollowTheSave) {
    const Save& save = GetParam();
    backend().reset(save.bookings);
    backend().setNow(std::chrono::system_clock::from_time_t(kNow));
    if (save.stored) {
        ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    }
    ASSERT_NO_FATAL_FAILURE(showFrontPage());
    if (save.shown) {
        front_->scrollToBookingWithPnr(NSStr(save.shown));
        app_->advance(1.0);
        ASSERT_EQ(pageName(pager()->viewControllers()[static_cast<std::size_t>(currentPage())]),
                  std::string("folder ") + save.shown);
    }
    const auto before = pager()->viewControllers();
    front_->foldersMade = 0;
    BroadcastRecorder titles("ORBUpdateTitleView");

    if (save.change) {
        ASSERT_NO_FATAL_FAILURE(saveInBackground(save.change));
    } else {
        ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    }
    // The removals and insertions (0.5 s each, a no-booking page after the
    // removals), then the scroll to the page shown.
    app_->advance(2.5);

    EXPECT_EQ(pages(), save.pages);
    EXPECT_EQ(numberOfPages(), static_cast<long>(save.pages.size()));
    EXPECT_EQ(currentPage(), save.current);
    EXPECT_DOUBLE_EQ(pagesOffset(), 320.0 * static_cast<double>(save.current))
        << "the pages rest on the indicator's page";
    EXPECT_DOUBLE_EQ(stripOffset(), pagesOffset()) << "the strip stands under the page shown";
    if (save.title) {
        ASSERT_FALSE(titles.objects().empty()) << "the title names the page shown";
        auto named = as<BookingMO>(titles.objects().back());
        EXPECT_EQ(named ? textOf(named->reference()) : "(nil)", save.title);
        EXPECT_EQ(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->selectedBooking(), named);
    } else {
        EXPECT_TRUE(titles.objects().empty()) << "the title of the page shown did not change";
    }
    EXPECT_EQ(front_->foldersMade, save.foldersMade);
    const auto& after = pager()->viewControllers();
    for (std::size_t slot : save.keptPages) {
        SCOPED_TRACE(slot);
        ASSERT_LT(slot, after.size());
        EXPECT_NE(std::find(before.begin(), before.end(), after[slot]), before.end()) << "a page was made again";
    }
    // Every other slot holds a page made for this save.
    for (std::size_t slot = 0; slot < after.size(); ++slot) {
        if (std::find(save.keptPages.begin(), save.keptPages.end(), slot) != save.keptPages.end()) continue;
        EXPECT_EQ(std::find(before.begin(), before.end(), after[slot]), before.end())
            << "slot " << slot << " kept its page";
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, FrontPageStoreChanges, ::testing::ValuesIn(saves()),
                         [](const ::testing::TestParamInfo<Save>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
}  // namespace front_page_tests
