// The table's update batch: where every old row goes after inserts, deletes,
// reloads and moves of rows and sections (including the changes a
// fetched-results controller reports), the change lists in the order the table
// animates them, and the platform's exception when the data source's counts
// or the indexes do not add up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Foundation/NSException.h"
#include "TestSupport/Raises.h"
#include "UIKit/UITableView.h"
#include "UITableViewUpdate.h"

namespace TableUpdateBatchTests {

using Index = UITableViewRowIndex;
using Batch = std::function<void(UITableViewUpdate&)>;

// Old and new indexes print in the same "section.row" form, so only the place in the output tells
// which numbering is meant.
std::string text(Index index) { return std::to_string(index.section) + "." + std::to_string(index.row); }

// An animation outside the four named ones prints as "other", which no expected string contains,
// so it fails the comparison instead of passing for one of them.
std::string text(UITableViewRowAnimation animation) {
    switch (animation) {
        case UITableViewRowAnimationFade:
            return "fade";
        case UITableViewRowAnimationTop:
            return "top";
        case UITableViewRowAnimationBottom:
            return "bottom";
        case UITableViewRowAnimationNone:
            return "none";
        default:
            return "other";
    }
}

// "s0→1 [1.0 - 1.1] s1→- [- -]": each old section's new index and its old
// rows' new index paths ('-' for gone).
std::string mapping(const UITableViewUpdateResult& result) {
    // Both lists are indexed by old section, so newRow needs an entry for each entry of
    // newSection, even for a section that is gone. An inserted section has no old index and never
    // shows up here; only changes() reports it.
    std::string out;
    for (std::size_t s = 0; s < result.newSection.size(); ++s) {
        // The test is on the optional holding a value, not on the number, so a section that moves
        // to 0 is not mistaken for one that is gone.
        out += (out.empty() ? "s" : " s") + std::to_string(s) + "→" +
               (result.newSection[s] ? std::to_string(*result.newSection[s]) : "-") + " [";
        // A deleted section still lists its old rows, each as '-': two rows give "[- -]". An old
        // section with no rows gives "[]".
        for (std::size_t r = 0; r < result.newRow[s].size(); ++r)
            out += (r ? " " : "") + (result.newRow[s][r] ? text(*result.newRow[s][r]) : std::string("-"));
        out += "]";
    }
    return out;
}

// "-S1 fade, ~S0 none, +S2 top, S0>1, -0.1 fade, ~0.2 none, +0.0 top, 0.0>1.2"
std::string changes(const UITableViewUpdateResult& result) {
    // The order of the kinds is fixed here: sections before rows, and in each deletes, reloads,
    // inserts, then moves. Within a kind the entries keep the order of the result's list; nothing
    // is sorted here, so the expected strings also check that resolve() sorts them.
    std::vector<std::string> parts;
    for (const auto& c : result.deletedSections)
        parts.push_back("-S" + std::to_string(c.section) + " " + text(c.animation));
    for (const auto& c : result.reloadedSections)
        parts.push_back("~S" + std::to_string(c.section) + " " + text(c.animation));
    for (const auto& c : result.insertedSections)
        parts.push_back("+S" + std::to_string(c.section) + " " + text(c.animation));
    for (const auto& m : result.movedSections)
        parts.push_back("S" + std::to_string(m.from) + ">" + std::to_string(m.to));
    // Deleted and reloaded rows carry old indexes, inserted rows new ones, and a move has one of
    // each. The same number after "-" and "+" can therefore mean two different rows.
    for (const auto& c : result.deletedRows) parts.push_back("-" + text(c.index) + " " + text(c.animation));
    for (const auto& c : result.reloadedRows) parts.push_back("~" + text(c.index) + " " + text(c.animation));
    for (const auto& c : result.insertedRows) parts.push_back("+" + text(c.index) + " " + text(c.animation));
    for (const auto& m : result.movedRows) parts.push_back(text(m.from) + ">" + text(m.to));
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

// Cases that mix these animations show that each change keeps its own animation through sorting
// and merging.
constexpr auto kFade = UITableViewRowAnimationFade;
constexpr auto kTop = UITableViewRowAnimationTop;
constexpr auto kNone = UITableViewRowAnimationNone;

// The cases fill this by position, so changing the order of the fields means changing every case.
struct Resolves {
    const char* what;
    // One entry per section, holding its number of rows: {2, 1} is section 0 with two rows and
    // section 1 with one. The after list is what the data source would report once its own data
    // has changed.
    std::vector<std::size_t> before, after;
    Batch batch;
    const char* mapping;
    const char* changes;
};

TEST(UITableViewUpdate, ResolvesWhereEveryRowGoes) {
    const Resolves cases[] = {
        {"nothing changes", {2, 1}, {2, 1}, [](auto&) {}, "s0→0 [0.0 0.1] s1→1 [1.0]", ""},
        {"a row inserted at the top",
         {2},
         {3},
         [](auto& u) {
             // The index counts in the table after the update, so the new row takes 0.0 and the
             // old rows move to 0.1 and 0.2.
             u.insertRows({{0, 0}}, kTop);
         },
         "s0→0 [0.1 0.2]",
         "+0.0 top"},
        {"a row deleted in the middle",
         {3},
         {2},
         [](auto& u) {
             // The row below the gap closes up, from 0.2 to 0.1, and the count is 3 - 1 = 2.
             u.deleteRows({{0, 1}}, kFade);
         },
         "s0→0 [0.0 - 0.1]",
         "-0.1 fade"},
        {"delete the first row, insert a last one",
         {3},
         {3},
         [](auto& u) {
             // The insert is recorded first on purpose: call order must not matter. The delete
             // counts in the old table and the insert in the new one, so 0.2 is the last of the
             // three final rows. Applied one after the other, the insert would land before the old
             // last row, which would then end at 0.2 instead of 0.1.
             u.insertRows({{0, 2}}, kFade);
             u.deleteRows({{0, 0}}, kFade);
         },
         "s0→0 [- 0.0 0.1]",
         "-0.0 fade, +0.2 fade"},
        {"deletes and inserts come sorted and once each",
         {4},
         {3},
         [](auto& u) {
             // Row 0.3 is named twice but counts as one delete, so 4 - 2 + 1 = 3 agrees with the
             // after count. The two survivors fill the slots the insert leaves free, 0.0 and 0.1.
             u.deleteRows({{0, 3}, {0, 0}, {0, 3}}, kFade);
             u.insertRows({{0, 2}}, kTop);
         },
         "s0→0 [- 0.0 0.1 -]",
         "-0.0 fade, -0.3 fade, +0.2 top"},
        {"a reload keeps the row's slot",
         {3},
         {4},
         [](auto& u) {
             // The reload is listed by its old index, 0.1, although the insert pushes that row to
             // 0.2. It adds nothing to the count (3 + 1 = 4), and the row keeps a new index,
             // unlike the rows of a reloaded section.
             u.reloadRows({{0, 1}}, kNone);
             u.insertRows({{0, 0}}, kFade);
         },
         "s0→0 [0.1 0.2 0.3]",
         "~0.1 none, +0.0 fade"},
        {"a row moved down its section",
         {3},
         {3},
         [](auto& u) {
             // The target is a slot in the final table. The moved row claims 0.2 and the others
             // fill what is left in their old order: 0.1 to 0.0 and 0.2 to 0.1.
             u.moveRow({0, 0}, {0, 2});
         },
         "s0→0 [0.2 0.0 0.1]",
         "0.0>0.2"},
        {"a row moved to another section",
         {2, 1},
         {1, 2},
         [](auto& u) {
             // The move counts as one out of section 0 (2 - 1 = 1) and one into section 1 (1 + 1 =
             // 2). The old row 1.0 gives way and becomes 1.1.
             u.moveRow({0, 1}, {1, 0});
         },
         "s0→0 [0.0 1.0] s1→1 [1.1]",
         "0.1>1.0"},
        {"a section inserted in front (its rows come with it)",
         {2, 1},
         {5, 2, 1},
         [](auto& u) {
             // The five rows of the new section need no inserts of their own. The two given here
             // fall inside it, so they are dropped from the change list, where only the section
             // appears.
             u.insertSections({0}, kTop);
             u.insertRows({{0, 0}, {0, 4}}, kFade);
         },
         "s0→1 [1.0 1.1] s1→2 [2.0]",
         "+S0 top"},
        {"a section deleted (its rows go with it)",
         {2, 1},
         {1},
         [](auto& u) {
             // The row delete lies inside the deleted section, so it is absorbed: it is neither
             // listed nor an error. Old section 1 moves up to 0.
             u.deleteSections({0}, kFade);
             u.deleteRows({{0, 1}}, kFade);
         },
         "s0→- [- -] s1→0 [0.0]",
         "-S0 fade"},
        {"a section reloaded with a new count",
         {2, 1},
         {2, 4},
         [](auto& u) { u.reloadSections({1}, kFade); },
         "s0→0 [0.0 0.1] s1→1 [-]",
         "~S1 fade"},
        {"sections swapped by a move",
         {2, 3},
         {3, 2},
         [](auto& u) { u.moveSection(0, 1); },
         "s0→1 [1.0 1.1] s1→0 [0.0 0.1 0.2]",
         "S0>1"},
        // What a fetched-results controller reports when a past reservation
        // gains its first flight while another loses one: a new section 1,
        // a row deleted by its old index, a row inserted by its new one.
        {"fetched changes: section and rows together",
         {2, 2},
         {1, 1, 3},
         [](auto& u) {
             // Old section 1 becomes section 2, so the insert at 2.0 counts towards it: 2 + 1 = 3.
             // Section 0 gives 2 - 1 = 1, and the new section's single row comes from the after
             // list alone.
             u.insertSections({1}, kFade);
             u.deleteRows({{0, 1}}, kFade);
             u.insertRows({{2, 0}}, kFade);
         },
         "s0→0 [0.0 -] s1→2 [2.1 2.2]",
         "+S1 fade, -0.1 fade, +2.0 fade"},
        // Every section shifted by one inserted in front: each row change is
        // counted against the section it belongs to, by old index for what
        // leaves and by new index for what comes.
        {"rows leave and come in several shifted sections",
         {3, 2, 2},
         {1, 2, 2, 2},
         [](auto& u) {
             // Old section 0 becomes 1 with 3 - 1 = 2 rows; old 1 becomes 2 with 2 - 1 moved out +
             // 1 inserted = 2; old 2 becomes 3 with 2 - 1 + 1 moved in = 2. Inserts and moves
             // claim their slots first, so old row 1.1 lands at 2.1 and old row 2.1 at 3.0.
             u.insertSections({0}, kFade);
             u.deleteRows({{2, 0}, {0, 1}}, kFade);
             u.moveRow({1, 0}, {3, 1});
             u.insertRows({{2, 0}}, kTop);
         },
         "s0→1 [1.0 - 1.1] s1→2 [3.1 2.1] s2→3 [- 3.0]",
         "+S0 fade, -0.1 fade, -2.0 fade, +2.0 top, 1.0>3.1"},
        // A fetched "move" is a delete at the old place and an insert at the new.
        {"fetched move as delete and insert",
         {3, 1},
         {2, 2},
         [](auto& u) {
             // Unlike moveRow, this pair leaves the old row without a new index: it maps to '-',
             // not to 1.1.
             u.deleteRows({{0, 0}}, kFade);
             u.insertRows({{1, 1}}, kFade);
         },
         "s0→0 [- 0.0 0.1] s1→1 [1.0]",
         "-0.0 fade, +1.1 fade"},
    };
    for (const auto& c : cases) {
        // Each case needs its own update, since resolve() does not empty the batch and earlier
        // changes would carry over.
        UITableViewUpdate update;
        c.batch(update);
        const auto result = update.resolve(c.before, c.after);
        // Both strings are needed: the mapping shows how untouched rows shift but not inserts or
        // row reloads, and the change list shows those but not the shifts.
        EXPECT_EQ(mapping(result), c.mapping) << c.what;
        EXPECT_EQ(changes(result), c.changes) << c.what;
    }
}

TEST(UITableViewUpdate, NewIndexForFollowsTheMapping) {
    UITableViewUpdate update;
    // Section 0 keeps 2 - 1 = 1 row and section 1 has 2 - 1 + 1 = 2. The moved row holds 1.1,
    // which leaves 1.0 for the surviving old row 1.1.
    update.moveRow({0, 0}, {1, 1});
    update.deleteRows({{1, 0}}, kFade);
    const auto result = update.resolve({2, 2}, {1, 2});
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    // An empty result compares unequal to an index, so it fails the check without being
    // dereferenced.
    EXPECT_EQ(result.newIndexFor({0, 0}), (Index{1, 1}));
    EXPECT_EQ(result.newIndexFor({0, 1}), (Index{0, 0}));
    EXPECT_FALSE(result.newIndexFor({1, 0}));
    EXPECT_EQ(result.newIndexFor({1, 1}), (Index{1, 0}));
    // An old row or section past the end gives no index, the same answer as for a deleted row,
    // rather than raising.
    EXPECT_FALSE(result.newIndexFor({1, 2}));
    EXPECT_FALSE(result.newIndexFor({2, 0}));
    // Resolving leaves the recorded changes in place; only clear() drops them.
    EXPECT_FALSE(update.empty());
    update.clear();
    EXPECT_TRUE(update.empty());
}

struct Raises {
    const char* what;
    std::vector<std::size_t> before, after;
    Batch batch;
    const char* reason;
};

TEST(UITableViewUpdate, RaisesWhenTheBatchAndTheCountsDisagree) {
    // For a section that stays, before + inserted - deleted + moved in - moved out must equal
    // after. Where a case tests an index or a clash instead, its counts mostly balance, so that
    // the count check cannot be what raises.
    const Raises cases[] = {
        {"a row appeared without an insert",
         {2},
         {3},
         [](auto&) {},
         "Invalid update: invalid number of rows in section 0. The number of rows contained in an existing section "
         "after the update (3) must be equal to the number of rows contained in that section before the update (2), "
         "plus or minus the number of rows inserted or deleted from that section (0 inserted, 0 deleted) and plus or "
         "minus the number of rows moved into or out of that section (0 moved in, 0 moved out)."},
        {"a delete the data source did not make",
         {3, 1},
         {3, 1},
         [](auto& u) {
             u.deleteRows({{0, 2}}, kFade);
         },
         "Invalid update: invalid number of rows in section 0. The number of rows contained in an existing section "
         "after the update (3) must be equal to the number of rows contained in that section before the update (3), "
         "plus or minus the number of rows inserted or deleted from that section (0 inserted, 1 deleted) and plus or "
         "minus the number of rows moved into or out of that section (0 moved in, 0 moved out)."},
        {"a move counted out of its section",
         {2, 2},
         {2, 2},
         [](auto& u) {
             // Both sections are off, as 2 - 1 is not 2 and 2 + 1 is not 2; the reason names the
             // first.
             u.moveRow({0, 0}, {1, 0});
         },
         "Invalid update: invalid number of rows in section 0. The number of rows contained in an existing section "
         "after the update (2) must be equal to the number of rows contained in that section before the update (2), "
         "plus or minus the number of rows inserted or deleted from that section (0 inserted, 0 deleted) and plus or "
         "minus the number of rows moved into or out of that section (0 moved in, 1 moved out)."},
        {"a move counted into a section shifted by an insert",
         {3, 2, 2},
         {1, 2, 2, 3},
         [](auto& u) {
             // This is the batch that resolves above, with one row too many in the last section: 2
             // - 1 + 1 = 2, not 3. The reason names the section by its new index, 3, though the
             // delete counted in it was given by the old index, 2.
             u.insertSections({0}, kFade);
             u.deleteRows({{2, 0}, {0, 1}}, kFade);
             u.moveRow({1, 0}, {3, 1});
             u.insertRows({{2, 0}}, kTop);
         },
         "Invalid update: invalid number of rows in section 3. The number of rows contained in an existing section "
         "after the update (3) must be equal to the number of rows contained in that section before the update (2), "
         "plus or minus the number of rows inserted or deleted from that section (0 inserted, 1 deleted) and plus or "
         "minus the number of rows moved into or out of that section (1 moved in, 0 moved out)."},
        {"a section appeared without an insert",
         {1},
         {1, 0},
         [](auto&) {},
         "Invalid update: invalid number of sections. The number of sections contained in the table view after the "
         "update (2) must be equal to the number of sections contained in the table view before the update (1), plus "
         "or minus the number of sections inserted or deleted (0 inserted, 0 deleted)."},
        {"a row deleted past the end",
         {3},
         {2},
         [](auto& u) {
             // The counts agree (3 - 1 = 2), so only the check against the old row count can catch
             // this index.
             u.deleteRows({{0, 5}}, kFade);
         },
         "attempt to delete row 5 from section 0 which only contains 3 rows before the update"},
        {"a row reloaded in a section that is not there",
         {3},
         {3},
         [](auto& u) {
             u.reloadRows({{1, 0}}, kFade);
         },
         "attempt to reload row 0 from section 1, but there are only 1 section before the update"},
        {"a row inserted past the end",
         {3},
         {4},
         [](auto& u) {
             // Inserts are checked against the count after the update: with 4 rows, 0.3 is the
             // last index allowed.
             u.insertRows({{0, 4}}, kFade);
         },
         "attempt to insert row 4 into section 0, but there are only 4 rows in section 0 after the update"},
        {"a section deleted past the end",
         {1, 1},
         {1},
         [](auto& u) { u.deleteSections({3}, kFade); },
         "attempt to delete section 3, but there are only 2 sections before the update"},
        {"a section inserted past the end",
         {1},
         {1, 1},
         [](auto& u) { u.insertSections({2}, kFade); },
         "attempt to insert section 2 but there are only 2 sections after the update"},
        {"a row deleted and reloaded",
         {3},
         {2},
         [](auto& u) {
             u.deleteRows({{0, 1}}, kFade);
             u.reloadRows({{0, 1}}, kFade);
         },
         "attempt to delete and reload the same index path ({length = 2, path = 0 - 1})"},
        {"a section deleted and reloaded",
         {1, 1},
         {1},
         [](auto& u) {
             u.deleteSections({1}, kFade);
             u.reloadSections({1}, kFade);
         },
         "attempt to delete and reload the same section (1)"},
        {"a row deleted and moved",
         {3},
         {2},
         [](auto& u) {
             // The counts balance, 3 - 1 with the move cancelling itself out, but one old row
             // cannot both go and stay.
             u.deleteRows({{0, 0}}, kFade);
             u.moveRow({0, 0}, {0, 1});
         },
         "attempt to perform a delete and a move from the same index path ({length = 2, path = 0 - 0})"},
        {"a row inserted and moved to",
         {3},
         {4},
         [](auto& u) {
             u.insertRows({{0, 1}}, kFade);
             u.moveRow({0, 0}, {0, 1});
         },
         "attempt to perform an insert and a move to the same index path ({length = 2, path = 0 - 1})"},
        {"a row moved out of a deleted section",
         {2, 1},
         {2},
         [](auto& u) {
             // The counts are off as well, since section 0 would need 2 + 1 = 3 rows, yet the
             // expected reason is the move and not the count.
             u.deleteSections({1}, kFade);
             u.moveRow({1, 0}, {0, 0});
         },
         "attempt to move index path ({length = 2, path = 1 - 0}) out of section 1, which is being deleted or "
         "reloaded"},
        {"two rows moved to one place",
         {3},
         {3},
         [](auto& u) {
             // Two moves out and two in leave the count at 3, so only the check for a shared
             // target finds this.
             u.moveRow({0, 0}, {0, 2});
             u.moveRow({0, 1}, {0, 2});
         },
         "attempt to move more than one row to index path ({length = 2, path = 0 - 2})"},
    };
    for (const auto& c : cases) {
        UITableViewUpdate update;
        // Recording runs outside the macro and must not raise, even for clashing changes: they are
        // judged in resolve(), where the counts are known.
        c.batch(update);
        EXPECT_RAISES_REASON(NSInternalInconsistencyException, c.reason, update.resolve(c.before, c.after)) << c.what;
    }
}

}  // namespace TableUpdateBatchTests
