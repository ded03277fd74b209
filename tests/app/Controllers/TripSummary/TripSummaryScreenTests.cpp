// The trip summary's rows over bookings stored as the app stores the
// server's answers: the sections over route and flight shapes with the fare's
// traveller, stop-overs and traveller rows, the table's cells and heights,
// the decorations by their place, the extras row and its tap, and bad input
// (a booking deleted while open, start addresses that are no URL, places
// outside the table).
#include <memory>
#include <string>
#include <vector>

#include "Cells/ORBTripSummaryCell.h"
#include "Cells/ORBTripSummaryEyeCandyCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "TripSummaryTest.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"
#include "Views/Ticket/ORBTicketCollectionController.h"

namespace trip_summary_tests {
namespace {

// ---- The sections ----

TEST_F(TripSummaryScreen, AReturnTripGivesOneSectionPerFlightWithEveryRowInItsPlace) {
    // The calls run in the order a maintainer can reuse elsewhere: store and open a trip, check
    // the section count, then read rows by section index. The count is an ASSERT because the lines
    // after it read sections 0 and 1.
    auto summary = summaryOf(returnTrip());
    ASSERT_EQ(summary->sections().size(), 2u);
    // Whole lists are compared, so a missing, extra or swapped row fails just as a wrong text
    // does. "(nil)" is what textOf prints for a null pointer: Brede's seat is null in the row
    // object, whereas a missing gate has already become the text "-". The D and L shading starts
    // again with D in each section.
    EXPECT_EQ(rowsOf(*summary, 0),
              (std::vector<std::string>{"~", "fare Flex", "dep Oslo-Gardermoen 01 May 10:00",
                                        "arr London-Heathrow 01 May 12:00",
                                        "WM601 gate B12 terminal 2 by Operated by Fjordfly",
                                        "Ada D* seat 12A bags 2 [1 x Bag]", "Brede L seat (nil) bags 0", "~"}));
    // Gate and terminal empty or missing read "-"; only the last flight has the extras.
    EXPECT_EQ(rowsOf(*summary, 1),
              (std::vector<std::string>{"~", "fare Flex", "dep London-Heathrow 05 May 18:00",
                                        "arr Oslo-Gardermoen 05 May 20:00", "WM602 gate - terminal - by (nil)",
                                        "Ada D* seat 12A bags 2", "Brede L seat (nil) bags 0", "~",
                                        "extras: Extra baggage"}));
    EXPECT_EQ(textOf(summary->refrenceNumberOfFlight()), "Reference WMTS01");
    // The segment list is flat over the whole trip: two travellers on two flights give 2 x 2 = 4
    // entries, so its indexes run from 0 to 3 whatever the section.
    EXPECT_EQ(summary->segments().size(), 4u);
}

// Each case turns a stored trip into one short string per section, in the notation of
// sectionShape: D or L for the row's shading, "*" for the first traveller row, "+" for an infant
// named on an adult's row, and "| extras" when the section holds the extras row.
TEST_F(TripSummaryScreen, SectionsFollowRoutesAndFlightsByDepartureAndTheFareTravellerRule) {
    // The first number of a segment picks the flight and the second the traveller. In the fourth
    // case Sigrid is the third row on WM601 and so dark (D, L, D), but on WM602 Brede has no
    // segment, she becomes the second row and turns light. Shading taken from her place among the
    // travellers would leave her dark on both.
    const struct {
        const char* name;
        Trip trip;
        std::vector<std::string> shapes;
    } cases[] = {
        {"a connection listed backwards: one section per flight, by departure",
         {.routes = {route(1, 1, 8, {flight(2, "WM102", "OSL", "LHR", 1, 11), flight(1, "WM101", "BGO", "OSL", 1, 8)})},
          .slices = {slice({segment(2, 1), segment(1, 1)}, {button("Seat")})},
          .travellers = {kAda}},
         {"WM101 Flex: Ada D*", "WM102 Flex: Ada D* | extras"}},
        {"a flight no traveller has a segment on keeps an empty section, the last one included",
         {.routes = {route(1, 1, 8,
                           {flight(1, "WM101", "BGO", "OSL", 1, 8), flight(2, "WM102", "OSL", "LHR", 1, 11),
                            flight(3, "WM103", "LHR", "BGO", 3, 9)})},
          .slices = {slice({segment(1, 1), segment(3, 1)}, {button("Seat")}), slice({})},
          .travellers = {kAda}},
         {"WM101 Flex: Ada D*", "(empty)", "WM103 Flex: Ada D* | extras"}},
        {"an empty last section takes the extras with it",
         {.routes = {route(1, 1, 8, {flight(1, "WM101", "BGO", "OSL", 1, 8)}),
                     route(2, 4, 8, {flight(2, "WM102", "OSL", "BGO", 4, 8)})},
          .slices = {slice({segment(1, 1)}, {button("Seat")})},
          .travellers = {kAda}},
         {"WM101 Flex: Ada D*", "(empty)"}},
        {"a traveller missing on one flight: the alternation counts only the rows made",
         {.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)}),
                     route(2, 5, 18, {flight(2, "WM602", "LHR", "OSL", 5, 18)})},
          .slices = {slice({segment(1, 1), segment(1, 2), segment(1, 3)}), slice({segment(2, 1), segment(2, 3)})},
          .travellers = {kAda, kBrede, kSigrid}},
         {"WM601 Flex: Ada D*, Brede L, Sigrid D", "WM602 Flex: Ada D*, Sigrid L"}},
        {"three adults and an infant listed first: named on her adult's row, the fare an adult's",
         {.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)})},
          .slices = {slice(
              {segment(1, 4, "\"FareTypeDisplay\": \"Infant\""), segment(1, 1), segment(1, 2), segment(1, 3)})},
          .travellers = {kMia, traveller(1, "Ada", 1, "\"InfantRef\": \"4\""), kBrede, kSigrid}},
         {"WM601 Flex: Ada D*+Mia, Brede L, Sigrid D"}},
        {"the fare of the first adult by order with a segment there, not of one without",
         {.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)})},
          .slices = {slice(
              {segment(1, 3, "\"FareTypeDisplay\": \"Business\""), segment(1, 2, "\"FareTypeDisplay\": \"Light\"")})},
          .travellers = {kAda, kBrede, kSigrid}},
         {"WM601 Light: Brede D*, Sigrid L"}},
        {"only an infant has a segment: her fare, and no traveller rows",
         {.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)})},
          .slices = {slice({segment(1, 4, "\"FareTypeDisplay\": \"Infant\"")})},
          .travellers = {traveller(1, "Ada", 1, "\"InfantRef\": \"4\""), kMia}},
         {"WM601 Infant:"}},
        {"a booking without routes: no sections", {.routes = {}, .slices = {}, .travellers = {kAda}}, {}},
    };
    // The cases share one context, so each pass must leave the store as it found it before the
    // next trip goes in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto summary = summaryOf(c.trip);
        // An empty expected list stands for a summary with no sections at all, which differs from
        // one section that reads "(empty)".
        EXPECT_EQ(shapes(*summary), c.shapes);
        auto booking = summary->booking();
        ASSERT_TRUE(booking);
        // Deleting only marks the object in the context; the save after it carries the deletion to
        // the store. Without both, this case's booking would still be there when the next one is
        // stored.
        context_->deleteObject(booking);
        ASSERT_TRUE(CDK_save(context_));
    }
}

// The first entry of a stop-over list is where the flight starts; each later
// text is a "Via" line, in list order; entries that are no text are passed over.
TEST_F(TripSummaryScreen, StopOverLinesNameEveryStopAfterTheListsFirstEntry) {
    // The stops are raw JSON, so a case can hold a list with a number or an object in it, or a
    // plain string where a list belongs. In the fourth case "OSL" is dropped as the start, 5 and
    // the object are passed over, and one line for LHR remains. The final stop gets a line even
    // though it is also the arrival.
    const struct {
        const char* stops;  // the flight's "StopOverList" member, nullptr for none
        std::vector<std::string> lines;
    } cases[] = {
        {nullptr, {}},
        {"[\"OSL\"]", {}},
        {"[\"OSL\", \"BGO\", \"LHR\"]", {"via BGO Via", "via LHR Via"}},
        {"[\"OSL\", 5, {\"Code\": \"BGO\"}, \"LHR\"]", {"via LHR Via"}},
        {"\"OSL BGO\"", {}},
    };
    // In an expected line such as "via BGO Via" the first word is rowText's name for flight status
    // 1, and the closing "Via" is the row's own time text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stops ? c.stops : "(none)");
        // With nullptr the extra member is an empty string, so the flight is stored without a
        // stop-over list rather than with an empty one.
        auto summary =
            summaryOf({.routes = {route(1, 1, 10,
                                        {flight(1, "WM601", "OSL", "LHR", 1, 10,
                                                c.stops ? std::string("\"StopOverList\": ") + c.stops : "")})},
                       .slices = {slice({segment(1, 1)})},
                       .travellers = {kAda}});
        const auto rows = rowsOf(*summary, 0);
        std::vector<std::string> lines;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test: a row that has "via " further along is not collected.
        for (const auto& row : rows)
            if (row.rfind("via ", 0) == 0) lines.push_back(row);
        EXPECT_EQ(lines, c.lines);
        // Between the departure and the arrival.
        ASSERT_GE(rows.size(), 4u + lines.size());
        // Rows 0 and 1 are the decoration and the fare, so the departure is row 2 and the arrival
        // follows the via lines. Two stops put it at 3 + 2 = 5, which the size check above allows
        // because it asks for at least 4 + 2 = 6 rows.
        EXPECT_EQ(rows[2].substr(0, 4), "dep ");
        EXPECT_EQ(rows[3 + lines.size()].substr(0, 4), "arr ");
        context_->deleteObject(summary->booking());
        ASSERT_TRUE(CDK_save(context_));
    }
}

// Checked bags as stored: absent and negative counts read as none (a negative
// count shown unsigned would read 4294967295), also in the cell's text.
TEST_F(TripSummaryScreen, LuggageCountsReadNegativeAsNoneUpToTheCellsText) {
    // The count is pasted into the segment as JSON text, and nullptr leaves the member out, which
    // keeps "absent" apart from a stored 0. The last case is the lowest 32-bit value, whose sign
    // cannot be flipped within 32 bits.
    const struct {
        const char* count;  // the segment's "LuggageCount", nullptr for none
        uint64_t bags;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"2", 2}, {"-1", 0}, {"-2147483648", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count ? c.count : "(none)");
        auto summary = summaryOf(
            {.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)})},
             .slices = {slice({segment(1, 1, c.count ? std::string("\"LuggageCount\": ") + c.count : std::string())})},
             .travellers = {kAda}});
        // The reference stays usable because the summary lives to the end of the pass. Reading
        // with at() turns a missing section or row into a failed test instead of a read past the
        // end.
        const auto& rows = summary->sections().at(0);
        // Decoration, fare, departure, arrival and gate take rows 0 to 4, so the first traveller
        // is row 5. A stop-over in this trip would move the traveller down by one.
        auto row = as<ORBSummaryTravellerCellDO>(rows.at(5));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->numberOfCheckedInLugageItems(), c.bags);
        // The same place is now read through the table's cell, so a count that is right in the row
        // object but formatted wrongly for the label is caught as well.
        auto cell = as<ORBTripSummaryCell>(cellAt(*summary, 0, 5));
        ASSERT_TRUE(cell);
        EXPECT_EQ(textOf(cell->checkedInLuggageLabel()), "Checked baggage: " + std::to_string(c.bags));
        context_->deleteObject(summary->booking());
        ASSERT_TRUE(CDK_save(context_));
    }
}

// ---- The table ----

TEST_F(TripSummaryScreen, TheTableShowsTheCompiledRowsWithTheirCellsAndHeights) {
    auto summary = summaryOf(returnTrip());
    auto table = summary->tableView();
    ASSERT_TRUE(table);
    // The inherited table view and the summary's own table must be one object; otherwise rows
    // could be served to a table that is not the one on screen.
    EXPECT_EQ(table, summary->summaryTable());
    EXPECT_EQ(summary->numberOfSectionsInTableView(*table), 2u);
    // Section 1 has the same eight rows as section 0 plus the extras row, which makes nine.
    EXPECT_EQ(summary->tableViewNumberOfRowsInSection(*table, 1), 9u);
    // Headers and footers take no height because the heads and feet of sections are ordinary
    // decoration rows, the first row and the one after the travellers.
    EXPECT_EQ(summary->tableViewHeightForHeaderInSection(*table, 0), 0);
    EXPECT_EQ(summary->tableViewHeightForFooterInSection(*table, 1), 0);

    // Heights follow the row's content, not just its type. Ada's row is 74 in section 0 and 58 in
    // section 1, because the bag belongs to her segment on the first flight and not to her on the
    // whole trip.
    struct Expected {
        const char* cellClass;
        CGFloat height;
    };
    // Ada: no infant, one extra: 56 + 16 + 2; Brede: 58. The extras row: one button, 46 + 15.
    const std::vector<std::vector<Expected>> expected = {
        {{"ORBTripSummaryEyeCandyCell", 35},
         {"ORBTripSummaryCell", 24},
         {"ORBTripSummaryCell", 30},
         {"ORBTripSummaryCell", 30},
         {"ORBTripSummaryCell", 38},
         {"ORBTripSummaryCell", 74},
         {"ORBTripSummaryCell", 58},
         {"ORBTripSummaryEyeCandyCell", 15}},
        {{"ORBTripSummaryEyeCandyCell", 15},
         {"ORBTripSummaryCell", 24},
         {"ORBTripSummaryCell", 30},
         {"ORBTripSummaryCell", 30},
         {"ORBTripSummaryCell", 38},
         {"ORBTripSummaryCell", 58},
         {"ORBTripSummaryCell", 58},
         {"ORBTripSummaryEyeCandyCell", 35},
         {"ORBTripSummaryPurchaseAncillaryCell", 61}},
    };
    // Cells and heights are asked for directly, one place at a time, so rows that would lie below
    // the visible part of the table are checked too.
    for (std::size_t section = 0; section < expected.size(); ++section) {
        for (std::size_t row = 0; row < expected[section].size(); ++row) {
            SCOPED_TRACE(std::to_string(section) + "/" + std::to_string(row));
            // The index path takes the row first and the section second, the reverse of the loops
            // and of the "section/row" trace text.
            auto path = NSIndexPath::indexPathForRow(row, section);
            auto cell = summary->tableViewCellForRowAtIndexPath(*table, path);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->className(), expected[section][row].cellClass);
            EXPECT_EQ(summary->tableViewHeightForRowAtIndexPath(*table, path), expected[section][row].height);
        }
    }
    // Each data cell shows its row: the traveller row with its extra under the luggage.
    auto ada = as<ORBTripSummaryCell>(cellAt(*summary, 0, 5));
    ASSERT_TRUE(ada);
    EXPECT_EQ(textOf(ada->travellerNameLabel()), "Nordvik, Ada Ms");
    EXPECT_EQ(textOf(ada->seatOnFlightLabel()), "12A");
    // There is one label per product, which is where the extra 16 + 2 of this row's height goes.
    ASSERT_EQ(ada->nonAirProductLabels().size(), 1u);
    EXPECT_EQ(textOf(ada->nonAirProductLabels()[0]), "1 x Bag");
    // Departure and traveller rows use the same cell class, so the labels that are filled depend
    // on the kind of row object behind the place.
    auto departure = as<ORBTripSummaryCell>(cellAt(*summary, 0, 2));
    ASSERT_TRUE(departure);
    EXPECT_EQ(textOf(departure->airportLabel()), "Oslo-Gardermoen");
    EXPECT_EQ(textOf(departure->actionImageString()), "icon_takeoff.png");

    // Laid out in its view, the table asks the summary for its rows.
    summary->view()->setFrame(CGRectMake(0, 0, 320, 300));
    // The frame has to be set before this call, since layout is what gives the table its size and
    // makes it fetch cells. The first section alone adds up to 304, more than the 300 available,
    // so the table cannot show everything at once.
    summary->view()->layoutIfNeeded();
    EXPECT_EQ(table->frame().size.height, 300);
    const auto visible = table->visibleCells();
    // Without this check an empty list would let the loop below pass without looking at a single
    // cell.
    ASSERT_FALSE(visible.empty());
    for (const auto& cell : visible) EXPECT_EQ(cell->backgroundColor(), UIColor::clearColor());
}

// Row 0 of the first section is the banner (35) with the reference and the
// entire-trip text; the first row of a later section a section head (15); the
// last row of the last section the final foot (35), of any other a section
// foot (15). An empty last section still counts as the last.
TEST_F(TripSummaryScreen, DecorationsFollowTheirPlace) {
    // The height comes from the place alone, so no summary is needed to ask for it. No row count
    // is passed: row 0 is a head and the later row a foot. With a single section both rules for
    // the trip's ends apply to it, giving 35 for the banner at row 0 and 35 for the final foot at
    // row 7.
    const struct {
        std::size_t section, row, sections;
        CGFloat height;
    } heights[] = {{0, 0, 3, 35}, {0, 7, 3, 15}, {1, 0, 3, 15}, {1, 7, 3, 15},
                   {2, 7, 3, 35}, {0, 0, 1, 35}, {0, 7, 1, 35}};
    for (const auto& h : heights)
        EXPECT_EQ(ORBTripSummaryViewController::eyeCandyHeightAt(h.section, h.row, h.sections), h.height)
            << h.section << "/" << h.row << " of " << h.sections;

    // Names the decorations a cell has unhidden, joined by "+". Two showing at once would read
    // "banner+final" and so fail a comparison with one name, and a cell of another class gets a
    // text that matches none of them.
    auto shown = [](const std::shared_ptr<UITableViewCell>& made) {
        auto cell = as<ORBTripSummaryEyeCandyCell>(made);
        if (!cell) return std::string("(no decoration cell)");
        std::string names;
        const std::pair<const char*, std::shared_ptr<UIView>> parts[] = {{"banner", cell->tableInfoHeader()},
                                                                         {"head", cell->headerCandy()},
                                                                         {"foot", cell->footerCandy()},
                                                                         {"final", cell->finalFooterCandy()}};
        for (const auto& [name, view] : parts)
            if (view && !view->isHidden()) names += (names.empty() ? "" : "+") + std::string(name);
        return names;
    };
    auto summary = summaryOf(returnTrip());
    auto banner = as<ORBTripSummaryEyeCandyCell>(cellAt(*summary, 0, 0));
    ASSERT_TRUE(banner);
    EXPECT_EQ(textOf(banner->pnrLabel()), "Reference WMTS01");
    EXPECT_EQ(textOf(banner->entireTripLabel()), "Entire trip");
    EXPECT_EQ(banner->reuseIdentifier() ? banner->reuseIdentifier()->text() : "", "candyCell");
    // A reused decoration cell shows only its new place's decoration.
    EXPECT_EQ(shown(banner), "banner");
    // This puts a cell that already shows the banner through a second place, as the table does
    // when it reuses cells. The result is "final" alone only if the banner is hidden again and not
    // merely covered by the new part.
    summary->showEyeCandyAt(*banner, 1, 7);
    EXPECT_EQ(shown(banner), "final");
    EXPECT_EQ(shown(cellAt(*summary, 0, 7)), "foot");
    EXPECT_EQ(shown(cellAt(*summary, 1, 0)), "head");
    EXPECT_EQ(shown(cellAt(*summary, 1, 7)), "final");
    // The first booking leaves the store before the second trip is stored in the same context.
    context_->deleteObject(summary->booking());
    ASSERT_TRUE(CDK_save(context_));

    // The last flight without rows: the section before it closes with a plain foot.
    auto emptyLast = summaryOf({.routes = {route(1, 1, 8, {flight(1, "WM101", "BGO", "OSL", 1, 8)}),
                                           route(2, 4, 8, {flight(2, "WM102", "OSL", "BGO", 4, 8)})},
                                .slices = {slice({segment(1, 1)})},
                                .travellers = {kAda}});
    ASSERT_EQ(shapes(*emptyLast), (std::vector<std::string>{"WM101 Flex: Ada D*", "(empty)"}));
    // With one traveller and no extras the closing decoration is row 6: decoration, fare,
    // departure, arrival, gate, Ada, decoration. Section 0 is the last one with rows, but the trip
    // has two sections, so the foot here is the plain one.
    EXPECT_EQ(shown(cellAt(*emptyLast, 0, 6)), "foot");
    EXPECT_EQ(emptyLast->tableViewHeightForRowAtIndexPath(*emptyLast->tableView(), NSIndexPath::indexPathForRow(6, 0)),
              15);
}

// ---- Extras ----

// The extras row after the last flight: purchase-enabled offers of all
// slices, the first of each text with slices by order; none, no row.
TEST_F(TripSummaryScreen, TheExtrasRowOffersTheFirstEnabledButtonOfEachText) {
    // Offers that are not enabled drop out before texts are compared. The disabled Lounge of the
    // first slice therefore does not block the enabled one in the second, which lands at the end:
    // Extra baggage and Fast track from slice one, then Lounge from slice two. The second Extra
    // baggage is the duplicate that goes.
    auto summary = summaryOf(
        {.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)}),
                    route(2, 5, 18, {flight(2, "WM602", "LHR", "OSL", 5, 18)})},
         .slices = {slice({segment(1, 1)}, {button("Extra baggage", "\"Price\": \"NOK 300\""),
                                            button("Lounge", "\"PurchaseEnabled\": false"),
                                            button("Fast track", "\"SubText\": \"At the airport\"")}),
                    slice({segment(2, 1)}, {button("Extra baggage", "\"Price\": \"NOK 400\""), button("Lounge")})},
         .travellers = {kAda}});
    ASSERT_EQ(summary->sections().size(), 2u);
    // The first flight ends with its decoration row, although the first slice has offers of its
    // own.
    EXPECT_EQ(rowsOf(*summary, 0).back(), "~");
    EXPECT_EQ(rowsOf(*summary, 1).back(), "extras: Extra baggage Fast track Lounge");
    auto extras = as<ORBSummaryPurchaseAncillaryCellDO>(summary->sections()[1].back());
    ASSERT_TRUE(extras);
    EXPECT_EQ(textOf(extras->buttons()[0]->price()), "NOK 300") << "the earlier slice's offer wins";

    // The index is taken from the size so that it follows the row count: eight rows in this
    // section put the extras at index 7.
    const std::size_t last = summary->sections()[1].size() - 1;
    auto cell = as<ORBTripSummaryPurchaseAncillaryCell>(cellAt(*summary, 1, last));
    ASSERT_TRUE(cell);
    // The cell reports taps to the summary through this interface, so a cell without the delegate
    // would show its buttons but start no purchase.
    EXPECT_EQ(cell->delegate().get(), static_cast<ORBTripSummaryPurchaseAncillaryCellDelegate*>(summary.get()));
    ASSERT_EQ(cell->buttonViews().size(), 3u);
    EXPECT_FALSE(cell->buttonViews()[0]->largeTitleLabel()->isHidden()) << "no sub-text: the large title";
    EXPECT_TRUE(cell->buttonViews()[1]->largeTitleLabel()->isHidden());
    EXPECT_EQ(textOf(cell->buttonViews()[1]->subtitleLabel()), "At the airport");
    // Three buttons of 46, two gaps of 5 between them and 15 on top make 138 + 10 + 15 = 163. A
    // single button has no gap and gives the 61 of the return trip.
    EXPECT_EQ(summary->tableViewHeightForRowAtIndexPath(*summary->tableView(), NSIndexPath::indexPathForRow(last, 1)),
              3 * 46 + 2 * 5 + 15);
    context_->deleteObject(summary->booking());
    ASSERT_TRUE(CDK_save(context_));

    auto none = summaryOf({.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)})},
                           .slices = {slice({segment(1, 1)}, {button("Lounge", "\"PurchaseEnabled\": false")})},
                           .travellers = {kAda}});
    // The section ends with its decoration, so the extras row is left out altogether rather than
    // made with no buttons.
    EXPECT_EQ(rowsOf(*none, 0).back(), "~");
}

// A tap logs the offer's text and runs its purchase in an after-sale
// controller kept until the next tap; a start address that makes no URL
// starts nothing and says why.
TEST_F(TripSummaryScreen, AnExtrasTapRunsTheOffersPurchase) {
    // Blank has an empty start address and Bad an unclosed bracket in the host. Both still get a
    // button, because the address is judged when the button is tapped and not when the rows are
    // compiled.
    auto summary = summaryOf({.routes = {route(1, 1, 10, {flight(1, "WM601", "OSL", "LHR", 1, 10)})},
                              .slices = {slice({segment(1, 1)}, {button("Extra baggage"), button("Seat"),
                                                                 button("Blank", "\"StartUrl\": \"\""),
                                                                 button("Bad", "\"StartUrl\": \"http://[::1\"")})},
                              .travellers = {kAda}});
    const std::size_t last = summary->sections()[0].size() - 1;
    auto cell = as<ORBTripSummaryPurchaseAncillaryCell>(cellAt(*summary, 0, last));
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->buttonViews().size(), 4u);

    // Googletest allows one capture of stderr at a time, so each one has to be closed by
    // GetCapturedStderr before the next begins.
    testing::internal::CaptureStderr();
    cell->buttonTouched(cell->buttonViews()[0]);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Touched button - Extra baggage"), std::string::npos) << log;
    // Holding this pointer keeps the first controller alive after the summary replaces it. The
    // later inequality then compares two living objects, and a new controller cannot pass or fail
    // by landing at a freed address.
    auto first = summary->afterSaleController();
    ASSERT_TRUE(first);
    auto process = first->process();
    ASSERT_TRUE(process);
    EXPECT_EQ(textOf(process->startURL()->absoluteString()), "https://portal.example/extras/Extra-baggage");
    EXPECT_EQ(textOf(process->analyticsCode()), "extra-Extra baggage");
    EXPECT_EQ(textOf(process->successPattern()), "/done");
    EXPECT_EQ(textOf(process->failPattern()), "/failed");
    // The completion is what the controller calls when the visit ends, so it has to be set by the
    // time the tap returns.
    EXPECT_TRUE(first->completion());

    cell->buttonTouched(cell->buttonViews()[1]);
    ASSERT_TRUE(summary->afterSaleController());
    EXPECT_NE(summary->afterSaleController(), first);
    EXPECT_EQ(textOf(summary->afterSaleController()->process()->analyticsCode()), "extra-Seat");

    // The controller of the Seat purchase is the reference here: a tap that starts nothing must
    // leave it in place, neither clearing nor replacing it.
    const auto kept = summary->afterSaleController();
    for (std::size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        // A fresh capture for each button keeps the message of the Blank tap from satisfying the
        // check for Bad.
        testing::internal::CaptureStderr();
        cell->buttonTouched(cell->buttonViews()[i]);
        log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("makes no URL; no purchase starts"), std::string::npos) << log;
        EXPECT_EQ(summary->afterSaleController(), kept);
    }
    // Without the web view screen in this program the visit ends on the next
    // pass, with NO: nothing is refreshed and nothing is posted.
    std::vector<std::string> posted;
    // With no object given, the observer hears the refresh for any booking reference. The block
    // holds "posted" by reference, so it must be removed before that vector goes out of scope.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationRefreshBookingUI, nullptr, nullptr,
        [&](const std::shared_ptr<NSNotification>&) { posted.push_back("posted"); });
    // One pass without waiting is enough to run what the taps left queued, and the observer has to
    // be in place before it, or a post made during the pass would go unseen.
    NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
    EXPECT_TRUE(posted.empty());
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// A booking deleted from the store while the summary is open: its rows stay
// as compiled, every cell is still made, an extras tap starts nothing, and a
// summary loaded after the deletion has no sections.
TEST_F(TripSummaryScreen, ABookingDeletedWhileOpenLeavesAClearOutcome) {
    // Two summaries share one booking but load at different times: "open" asks for its view, and
    // so compiles its rows, before the deletion, while "late" is created before it and asks for
    // its view only afterwards.
    auto booking = store(returnTrip());
    auto open = ORBTripSummaryViewController::initWithBooking(booking);
    (void)open->view();
    auto late = ORBTripSummaryViewController::initWithBooking(booking);
    ASSERT_EQ(open->sections().size(), 2u);
    // Section 1 has nine rows, so the extras are at index 8. The cell is fetched while the booking
    // is still stored, to tap a button that outlives it.
    auto extras = as<ORBTripSummaryPurchaseAncillaryCell>(cellAt(*open, 1, 8));
    ASSERT_TRUE(extras);

    context_->deleteObject(booking);
    ASSERT_TRUE(CDK_save(context_));

    // The cells are made anew after the deletion, so this shows that they are built from the
    // compiled row objects and do not need the stored booking.
    for (std::size_t section = 0; section < open->sections().size(); ++section)
        for (std::size_t row = 0; row < open->sections()[section].size(); ++row)
            EXPECT_TRUE(cellAt(*open, section, row));
    testing::internal::CaptureStderr();
    extras->buttonTouched(extras->buttonViews()[0]);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no longer stored; no purchase starts"), std::string::npos) << log;
    // No earlier tap was made on this summary, so an empty controller shows that this one did not
    // create any.
    EXPECT_FALSE(open->afterSaleController());

    (void)late->view();
    // The test itself still holds the booking object, so the empty answer comes from its deletion
    // and not from the object having been released.
    EXPECT_FALSE(late->booking());
    EXPECT_TRUE(late->sections().empty());
    EXPECT_TRUE(late->segments().empty());
    EXPECT_EQ(late->numberOfSectionsInTableView(*late->tableView()), 0u);
    // The reference text is still given although booking() answers with nothing, so a caller
    // cannot take a filled reference as a sign that the booking exists.
    EXPECT_EQ(textOf(late->refrenceNumberOfFlight()), "Reference WMTS01");
}

// Places outside the table or the segment list give a plain cell, no height and no products.
TEST_F(TripSummaryScreen, PlacesOutsideTheRowsGiveNothing) {
    auto summary = summaryOf(returnTrip());
    auto table = summary->tableView();
    // The pairs are section first, then row. Section 0 has rows 0 to 7, so 0/8 is one past its
    // end, 2/0 is one past the last section, and 7/3 is far outside both.
    for (const auto& [section, row] : {std::pair<std::size_t, std::size_t>{0, 8}, {2, 0}, {7, 3}}) {
        SCOPED_TRACE(std::to_string(section) + "/" + std::to_string(row));
        auto path = NSIndexPath::indexPathForRow(row, section);
        auto cell = summary->tableViewCellForRowAtIndexPath(*table, path);
        // A table needs a cell object for any place it asks about, so the answer to a bad place is
        // a bare cell and not null.
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->className(), "UITableViewCell");
        EXPECT_FALSE(summary->tableViewHeightForRowAtIndexPath(*table, path));
    }
    EXPECT_EQ(summary->tableViewNumberOfRowsInSection(*table, 5), 0u);
    // The trip's four segments have indexes 0 to 3. The index is signed, so -1 has to be turned
    // away on its own and not only by comparing it with the size, and 4 is the first value past
    // the end.
    for (int index : {-1, 4, 1000}) EXPECT_TRUE(summary->nonAirProductsForSegIndex(index).empty()) << index;
    // A valid index still finds its product, the one bag of Ada's first flight, so the empty
    // answers above are not just what the method always gives.
    ASSERT_EQ(summary->nonAirProductsForSegIndex(0).size(), 1u);
    EXPECT_FALSE(summary->compileCellsForSectionWithFlight(nullptr, true));
    // Null and empty texts both take the fallback, while a text with content passes through
    // unchanged. This is the reading that puts "-" in the gate row of the return trip's second
    // flight.
    EXPECT_EQ(textOf(ORBTripSummaryViewController::readyStringForUiFallback(NSStr(""), NSStr("-"))), "-");
    EXPECT_EQ(textOf(ORBTripSummaryViewController::readyStringForUiFallback(nullptr, NSStr("-"))), "-");
    EXPECT_EQ(textOf(ORBTripSummaryViewController::readyStringForUiFallback(NSStr("C7"), NSStr("-"))), "C7");
}

}  // namespace
}  // namespace trip_summary_tests
