/*
 * Collects the inserts, deletes, reloads and moves of a table update and works out where the old
 * sections and rows end up. The recording methods only store their calls; resolve then checks them
 * against the row counts before and after, raising an exception on a contradiction, and builds the
 * mapping and the sorted change lists. It settles sections before rows, because a row's new place
 * depends on its section's. The result can then be asked for the new place of a row and for the
 * sections whose rows changed.
 */
#include "UITableViewUpdate.h"

#include <algorithm>
#include <map>
#include <set>

#include "Foundation/NSException.h"

namespace {

using Index = UITableViewRowIndex;

// Being noreturn, it lets the code after a check rely on the condition having held; resolve
// dereferences optionals and indexes vectors on that ground.
[[noreturn]] void inconsistent(const std::string& reason) {
    NSException::raise(NSInternalInconsistencyException, reason);
}

std::string n(std::size_t value) { return std::to_string(value); }

std::string describe(Index index) { return "{length = 2, path = " + n(index.section) + " - " + n(index.row) + "}"; }

// The spaces on both sides belong to the word, so that messages can be joined around it: "only 1"
// + " section " + "before the update".
std::string sections(std::size_t count) { return count == 1 ? " section " : " sections "; }

std::string rows(std::size_t count) { return count == 1 ? " row " : " rows "; }

// Gathers the sections of several calls of one kind; a section named again
// takes the later animation.
template <class Call>
std::map<std::size_t, UITableViewRowAnimation> gatherSections(const std::vector<Call>& calls) {
    // The map also drops repeats, so its size is the number of distinct sections, which the
    // section count in resolve depends on.
    std::map<std::size_t, UITableViewRowAnimation> gathered;
    for (const auto& call : calls)
        for (std::size_t section : call.sections) gathered[section] = call.animation;
    return gathered;
}

// Does the same for rows. The map's order, by section and then row, matters later: resolve walks
// it alongside the old rows.
template <class Call>
std::map<Index, UITableViewRowAnimation> gatherRows(const std::vector<Call>& calls) {
    std::map<Index, UITableViewRowAnimation> gathered;
    for (const auto& call : calls)
        for (Index row : call.rows) gathered[row] = call.animation;
    return gathered;
}

// Fills the free slots of a new list of `count` places, in order, with the
// kept old items, in order; taken[i] marks a slot that inserts or moves hold.
// Returns the new place of each kept item.
std::vector<std::size_t> fill(const std::vector<bool>& taken, std::size_t kept) {
    // With taken = {false, true, false, false} and two kept items the places are 0 and 2. Callers
    // read one place for each kept item, so there must be at least that many free slots; the count
    // checks in resolve make the two numbers equal.
    std::vector<std::size_t> places;
    places.reserve(kept);
    for (std::size_t slot = 0; slot < taken.size() && places.size() < kept; ++slot)
        if (!taken[slot]) places.push_back(slot);
    return places;
}

}  // namespace

// Gives nothing for a row out of range, a deleted row, or a row of a deleted or reloaded section.
// A row reloaded by itself does have a new place.
std::optional<UITableViewRowIndex> UITableViewUpdateResult::newIndexFor(UITableViewRowIndex old) const {
    if (old.section >= newRow.size() || old.row >= newRow[old.section].size()) return std::nullopt;
    return newRow[old.section][old.row];
}

// Answers by old section index. Deletes and reloads name old sections and mark them directly,
// while inserts and move targets name new sections and have to be translated back through oldAt. A
// deleted section counts as changed.
std::vector<bool> UITableViewUpdateResult::sectionsWithChangedRows() const {
    std::vector<bool> changed(newSection.size(), false);
    // The old section at each new place that one holds.
    std::vector<std::optional<std::size_t>> oldAt;
    for (std::size_t section = 0; section < newSection.size(); ++section) {
        if (!newSection[section]) {
            changed[section] = true;
            continue;
        }
        // The result does not carry the new section count, so the list grows to the highest place
        // in use. Places that no old section holds stay empty.
        if (*newSection[section] >= oldAt.size()) oldAt.resize(*newSection[section] + 1);
        oldAt[*newSection[section]] = section;
    }
    const auto markOld = [&changed](std::size_t section) {
        if (section < changed.size()) changed[section] = true;
    };
    // If old section 0 was deleted, a row inserted into new section 0 marks old section 1, which
    // has moved up there. A new place without an old section marks nothing.
    const auto markNew = [&](std::size_t section) {
        if (section < oldAt.size() && oldAt[section]) changed[*oldAt[section]] = true;
    };
    for (const auto& change : reloadedSections) markOld(change.section);
    for (const auto& change : deletedRows) markOld(change.index.section);
    for (const auto& change : reloadedRows) markOld(change.index.section);
    for (const auto& change : insertedRows) markNew(change.index.section);
    for (const auto& move : movedRows) {
        markOld(move.from.section);
        markNew(move.to.section);
    }
    return changed;
}

// Nothing is checked when a change is recorded, since its indexes only mean something beside the
// counts that resolve gets. Calls are kept in order because the later animation wins for an index
// named twice.
void UITableViewUpdate::insertSections(const std::vector<std::size_t>& sections, UITableViewRowAnimation animation) {
    insertedSections_.push_back({sections, animation});
}

void UITableViewUpdate::deleteSections(const std::vector<std::size_t>& sections, UITableViewRowAnimation animation) {
    deletedSections_.push_back({sections, animation});
}

void UITableViewUpdate::reloadSections(const std::vector<std::size_t>& sections, UITableViewRowAnimation animation) {
    reloadedSections_.push_back({sections, animation});
}

void UITableViewUpdate::moveSection(std::size_t from, std::size_t to) { movedSections_.push_back({from, to}); }

void UITableViewUpdate::insertRows(const std::vector<UITableViewRowIndex>& rows, UITableViewRowAnimation animation) {
    insertedRows_.push_back({rows, animation});
}

void UITableViewUpdate::deleteRows(const std::vector<UITableViewRowIndex>& rows, UITableViewRowAnimation animation) {
    deletedRows_.push_back({rows, animation});
}

void UITableViewUpdate::reloadRows(const std::vector<UITableViewRowIndex>& rows, UITableViewRowAnimation animation) {
    reloadedRows_.push_back({rows, animation});
}

void UITableViewUpdate::moveRow(UITableViewRowIndex from, UITableViewRowIndex to) { movedRows_.push_back({from, to}); }

// A recorded call counts even when its list of indexes is empty.
bool UITableViewUpdate::empty() const {
    return insertedSections_.empty() && deletedSections_.empty() && reloadedSections_.empty() &&
           movedSections_.empty() && insertedRows_.empty() && deletedRows_.empty() && reloadedRows_.empty() &&
           movedRows_.empty();
}

// Deletes, reloads and move sources are read as indexes before the update, inserts and move
// targets as indexes after it, whatever order the calls came in. With one section of 3 rows before
// and after, deleting row 0 and inserting row 2 sends old row 1 to 0 and old row 2 to 1, and gives
// old row 0 no place.
UITableViewUpdateResult UITableViewUpdate::resolve(const std::vector<std::size_t>& rowsBefore,
                                                   const std::vector<std::size_t>& rowsAfter) const {
    const std::size_t oldCount = rowsBefore.size();
    const std::size_t newCount = rowsAfter.size();
    UITableViewUpdateResult result;

    // Sections: every index in range, no section both deleted and reloaded or moved.
    auto deletedSections = gatherSections(deletedSections_);
    auto reloadedSections = gatherSections(reloadedSections_);
    auto insertedSections = gatherSections(insertedSections_);
    for (const auto& [section, animation] : deletedSections)
        if (section >= oldCount)
            inconsistent("attempt to delete section " + n(section) + ", but there are only " + n(oldCount) +
                         sections(oldCount) + "before the update");
    for (const auto& [section, animation] : reloadedSections) {
        if (section >= oldCount)
            inconsistent("attempt to reload section " + n(section) + ", but there are only " + n(oldCount) +
                         sections(oldCount) + "before the update");
        if (deletedSections.contains(section))
            inconsistent("attempt to delete and reload the same section (" + n(section) + ")");
    }
    for (const auto& [section, animation] : insertedSections)
        if (section >= newCount)
            inconsistent("attempt to insert section " + n(section) + " but there are only " + n(newCount) +
                         sections(newCount) + "after the update");
    // The sets catch a source or target used twice, as insert reports false in second for a value
    // already there. The sources are used again below to leave moved sections out of the kept
    // ones.
    std::set<std::size_t> sectionsMovedFrom, sectionsMovedTo;
    for (const auto& move : movedSections_) {
        if (move.from >= oldCount)
            inconsistent("attempt to move section " + n(move.from) + ", but there are only " + n(oldCount) +
                         sections(oldCount) + "before the update");
        if (move.to >= newCount)
            inconsistent("attempt to move section " + n(move.from) + " to section " + n(move.to) +
                         ", but there are only " + n(newCount) + sections(newCount) + "after the update");
        if (deletedSections.contains(move.from) || reloadedSections.contains(move.from))
            inconsistent("attempt to move section " + n(move.from) + ", which is being deleted or reloaded");
        // Two claims on one place would mark a single slot though the counts allow for two, and
        // some new section would be left without an origin.
        if (insertedSections.contains(move.to))
            inconsistent("attempt to perform an insert and a move to the same section (" + n(move.to) + ")");
        if (!sectionsMovedFrom.insert(move.from).second)
            inconsistent("attempt to move section " + n(move.from) + " more than once");
        if (!sectionsMovedTo.insert(move.to).second)
            inconsistent("attempt to move more than one section to section " + n(move.to));
    }
    // Moves do not change the number, so they have no part in it. The subtraction cannot wrap, as
    // the deleted sections are distinct and below oldCount. Three sections with one inserted and
    // two deleted must leave two.
    if (newCount != oldCount + insertedSections.size() - deletedSections.size())
        inconsistent(
            "Invalid update: invalid number of sections. The number of sections contained in the table "
            "view after the update (" +
            n(newCount) +
            ") must be equal to the number of sections contained in the table view before "
            "the update (" +
            n(oldCount) + "), plus or minus the number of sections inserted or deleted (" + n(insertedSections.size()) +
            " inserted, " + n(deletedSections.size()) + " deleted).");

    // Where each old section goes: inserts and move targets hold their new
    // places, the remaining sections fill the rest in their old order.
    result.newSection.assign(oldCount, std::nullopt);
    {
        // Moving section 0 to 2 among three marks slot 2; old sections 1 and 2 then fill slots 0
        // and 1.
        std::vector<bool> taken(newCount, false);
        for (const auto& [section, animation] : insertedSections) taken[section] = true;
        for (const auto& move : movedSections_) {
            taken[move.to] = true;
            result.newSection[move.from] = move.to;
        }
        std::vector<std::size_t> kept;
        for (std::size_t s = 0; s < oldCount; ++s)
            if (!deletedSections.contains(s) && !sectionsMovedFrom.contains(s)) kept.push_back(s);
        auto places = fill(taken, kept.size());
        // The count check above makes the free slots exactly as many as the kept sections, so
        // places[i] exists for each of them.
        for (std::size_t i = 0; i < kept.size(); ++i) result.newSection[kept[i]] = places[i];
    }
    // The new indexes whose rows all come fresh from the data source.
    std::vector<bool> freshSection(newCount, false);
    for (const auto& [section, animation] : insertedSections) freshSection[section] = true;
    // A reloaded section was checked not to be deleted, so it has a new place to look up.
    for (const auto& [section, animation] : reloadedSections) freshSection[*result.newSection[section]] = true;
    // This takes an old index, while freshSection takes a new one; mixing them up goes wrong as
    // soon as a section shifts.
    auto replacedBefore = [&](std::size_t section) {
        return deletedSections.contains(section) || reloadedSections.contains(section);
    };

    // Rows: in range, and no row both deleted and reloaded or moved.
    std::map<Index, UITableViewRowAnimation> deletedRows, reloadedRows, insertedRows;
    // The section is checked before the row because rowsBefore is indexed with it; checkNew keeps
    // the same order for rowsAfter.
    auto checkOld = [&](Index index, const char* verb) {
        if (index.section >= oldCount)
            inconsistent(std::string("attempt to ") + verb + " row " + n(index.row) + " from section " +
                         n(index.section) + ", but there are only " + n(oldCount) + sections(oldCount) +
                         "before the update");
        if (index.row >= rowsBefore[index.section])
            inconsistent(std::string("attempt to ") + verb + " row " + n(index.row) + " from section " +
                         n(index.section) + " which only contains " + n(rowsBefore[index.section]) +
                         rows(rowsBefore[index.section]) + "before the update");
    };
    auto checkNew = [&](Index index, const char* verb) {
        if (index.section >= newCount)
            inconsistent(std::string("attempt to ") + verb + " row " + n(index.row) + " into section " +
                         n(index.section) + ", but there are only " + n(newCount) + sections(newCount) +
                         "after the update");
        if (index.row >= rowsAfter[index.section])
            inconsistent(std::string("attempt to ") + verb + " row " + n(index.row) + " into section " +
                         n(index.section) + ", but there are only " + n(rowsAfter[index.section]) +
                         rows(rowsAfter[index.section]) + "in section " + n(index.section) + " after the update");
    };
    for (const auto& [index, animation] : gatherRows(deletedRows_)) {
        checkOld(index, "delete");
        // The section's own delete or reload already covers this row.
        if (!replacedBefore(index.section)) deletedRows[index] = animation;
    }
    for (const auto& [index, animation] : gatherRows(reloadedRows_)) {
        checkOld(index, "reload");
        if (deletedRows.contains(index))
            inconsistent("attempt to delete and reload the same index path (" + describe(index) + ")");
        if (!replacedBefore(index.section)) reloadedRows[index] = animation;
    }
    for (const auto& [index, animation] : gatherRows(insertedRows_)) {
        checkNew(index, "insert");
        // All rows of a fresh section are read anew, so a single insert there adds nothing.
        if (!freshSection[index.section]) insertedRows[index] = animation;
    }
    std::set<Index> rowsMovedFrom, rowsMovedTo;
    for (const auto& move : movedRows_) {
        checkOld(move.from, "move");
        checkNew(move.to, "move");
        // A move cannot be dropped the way a delete is, because its other end may lie in a section
        // whose count depends on it. The tally below also needs the source section to have a new
        // place.
        if (replacedBefore(move.from.section))
            inconsistent("attempt to move index path (" + describe(move.from) + ") out of section " +
                         n(move.from.section) + ", which is being deleted or reloaded");
        if (freshSection[move.to.section])
            inconsistent("attempt to move index path (" + describe(move.from) + ") into section " + n(move.to.section) +
                         ", which is being inserted or reloaded");
        // Both maps must be complete by now, and insertedRows as well for the next check, which is
        // why moves are handled last.
        if (deletedRows.contains(move.from) || reloadedRows.contains(move.from))
            inconsistent("attempt to perform a delete and a move from the same index path (" + describe(move.from) +
                         ")");
        if (insertedRows.contains(move.to))
            inconsistent("attempt to perform an insert and a move to the same index path (" + describe(move.to) + ")");
        if (!rowsMovedFrom.insert(move.from).second)
            inconsistent("attempt to move index path (" + describe(move.from) + ") more than once");
        if (!rowsMovedTo.insert(move.to).second)
            inconsistent("attempt to move more than one row to index path (" + describe(move.to) + ")");
    }

    // The count of every section that lives on must add up. The changes are
    // tallied by section once, so a batch costs its changes plus its
    // sections, not their product.
    std::vector<std::size_t> insertedInto(newCount, 0), movedInto(newCount, 0);
    std::vector<std::size_t> deletedFrom(oldCount, 0), movedOutOf(oldCount, 0);
    for (const auto& [index, animation] : insertedRows) ++insertedInto[index.section];
    for (const auto& [index, animation] : deletedRows) ++deletedFrom[index.section];
    for (const auto& move : movedRows_) {
        // The source section lives on (checked above): a move counts in and
        // out only between two different sections.
        if (*result.newSection[move.from.section] == move.to.section) continue;
        ++movedInto[move.to.section];
        ++movedOutOf[move.from.section];
    }
    for (std::size_t s = 0; s < oldCount; ++s) {
        // A deleted or reloaded section has no rows that live on, so its two counts need not
        // agree.
        if (replacedBefore(s)) continue;
        std::size_t ns = *result.newSection[s];
        const std::size_t inserted = insertedInto[ns], deleted = deletedFrom[s];
        const std::size_t movedIn = movedInto[ns], movedOut = movedOutOf[s];
        // Departures are added to the new count rather than taken from the old one, which keeps
        // the unsigned sums from wrapping. With 5 rows before, 1 inserted, 2 deleted and 1 moved
        // out, 3 must remain: 5 + 1 + 0 equals 3 + 2 + 1.
        if (rowsBefore[s] + inserted + movedIn != rowsAfter[ns] + deleted + movedOut)
            inconsistent("Invalid update: invalid number of rows in section " + n(ns) +
                         ". The number of rows contained in an existing section after the update (" + n(rowsAfter[ns]) +
                         ") must be equal to the number of rows contained in that section before the update (" +
                         n(rowsBefore[s]) +
                         "), plus or minus the number of rows inserted or deleted from that section (" + n(inserted) +
                         " inserted, " + n(deleted) +
                         " deleted) and plus or minus the number of rows moved into or out of that section (" +
                         n(movedIn) + " moved in, " + n(movedOut) + " moved out).");
    }

    // Where each old row goes: inserts and move targets hold their new
    // places in the new section, the remaining rows fill the rest in order.
    // Only the new sections that inserts or moves reach have taken slots;
    // the rows that leave a section are found by walking the sorted lists
    // alongside its rows rather than looked up row by row.
    result.newRow.resize(oldCount);
    std::vector<std::vector<bool>> taken(newCount);
    // Slots are made on the first arrival, so an empty list means that nothing comes into that
    // section. The row is in range because checkNew has passed it.
    const auto take = [&](Index index) {
        auto& slots = taken[index.section];
        if (slots.empty()) slots.assign(rowsAfter[index.section], false);
        slots[index.row] = true;
    };
    for (const auto& [index, animation] : insertedRows) take(index);
    for (const auto& move : movedRows_) take(move.to);
    // Both iterators run on across sections and never go back. This works because the map and the
    // set are sorted like the loops, by section and then row.
    auto deleted = deletedRows.begin();
    auto movedFrom = rowsMovedFrom.begin();
    std::vector<std::size_t> kept;
    for (std::size_t s = 0; s < oldCount; ++s) {
        auto& rows = result.newRow[s];
        rows.assign(rowsBefore[s], std::nullopt);
        // The rows of a replaced section stay without a new place, so newIndexFor gives nothing
        // for them.
        if (replacedBefore(s)) continue;
        const std::size_t ns = *result.newSection[s];
        kept.clear();
        for (std::size_t r = 0; r < rowsBefore[s]; ++r) {
            while (deleted != deletedRows.end() && deleted->first < Index{s, r}) ++deleted;
            while (movedFrom != rowsMovedFrom.end() && *movedFrom < Index{s, r}) ++movedFrom;
            const bool gone = (deleted != deletedRows.end() && deleted->first == Index{s, r}) ||
                              (movedFrom != rowsMovedFrom.end() && *movedFrom == Index{s, r});
            // A row reloaded by itself is not gone: it keeps its turn among the rows that stay.
            if (!gone) kept.push_back(r);
        }
        if (taken[ns].empty()) {
            // Nothing comes into the section: the rows that stay close up in order.
            for (std::size_t i = 0; i < kept.size(); ++i) rows[kept[i]] = Index{ns, i};
            continue;
        }
        // Deleting row 1 of 4 and inserting a row at 0 marks slot 0, so the kept rows 0, 2 and 3
        // go to 1, 2 and 3.
        auto places = fill(taken[ns], kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) rows[kept[i]] = Index{ns, places[i]};
    }
    // Has to follow the loop, whose assign clears the entries of each section. Moved rows were
    // left out of kept, so they are still empty here.
    for (const auto& move : movedRows_) result.newRow[move.from.section][move.from.row] = move.to;

    // The lists, in the order the table animates them.
    for (const auto& [section, animation] : deletedSections) result.deletedSections.push_back({section, animation});
    // The maps hand over their entries in rising order, with repeats merged.
    for (const auto& [section, animation] : reloadedSections) result.reloadedSections.push_back({section, animation});
    for (const auto& [section, animation] : insertedSections) result.insertedSections.push_back({section, animation});
    result.movedSections = movedSections_;
    // Moves were recorded in call order, so they need sorting to match the other lists. No two
    // share a source, which leaves only one possible order.
    std::sort(result.movedSections.begin(), result.movedSections.end(),
              [](const auto& a, const auto& b) { return a.from < b.from; });
    // Taken from the filtered maps, so rows inside sections that were replaced do not appear
    // beside the section's own change.
    for (const auto& [index, animation] : deletedRows) result.deletedRows.push_back({index, animation});
    for (const auto& [index, animation] : reloadedRows) result.reloadedRows.push_back({index, animation});
    for (const auto& [index, animation] : insertedRows) result.insertedRows.push_back({index, animation});
    result.movedRows = movedRows_;
    std::sort(result.movedRows.begin(), result.movedRows.end(),
              [](const auto& a, const auto& b) { return a.from < b.from; });
    return result;
}
