// A batch of changes to a table's sections and rows (what the table gathers
// between beginUpdates and endUpdates, or one insert/delete/reload/move call
// outside them), checked against the data source's counts before and after and
// turned into where every old row goes.
//
// Indexes follow the platform's rules: deletes and reloads name old index
// paths (before the batch), inserts name new ones (after it), a move names the
// old place it leaves and the new place it takes. A reload replaces a row (or
// a section's rows) in place: the row keeps its slot among its neighbours and
// gets a new cell. Rows inside an inserted, deleted or reloaded section need
// no row changes of their own; any given are covered by the section's.
//
// When the counts do not add up, or an index is out of range, or two changes
// collide (deleting and reloading the same row, moving a row that is deleted),
// resolve raises NSInternalInconsistencyException with the platform's
// explanation, and nothing is changed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "UITableViewRowData.h"

// Declared with its constants in UIKit/UITableView.h.
enum UITableViewRowAnimation : long;

class UITableViewUpdate;

// What a checked batch does, in the order a table animates it: deleted and
// reloaded rows and sections by their old indexes, inserted ones by their new
// ones, each list sorted; moves by their old index.
struct UITableViewUpdateResult {
    struct SectionChange {
        std::size_t section;  // old index for deletes and reloads, new for inserts
        UITableViewRowAnimation animation;
    };
    struct RowChange {
        UITableViewRowIndex index;  // old for deletes and reloads, new for inserts
        UITableViewRowAnimation animation;
    };
    struct SectionMove {
        std::size_t from;  // old
        std::size_t to;    // new
    };
    struct RowMove {
        UITableViewRowIndex from;  // old
        UITableViewRowIndex to;    // new
    };

    std::vector<SectionChange> deletedSections;
    std::vector<SectionChange> reloadedSections;
    std::vector<SectionChange> insertedSections;
    std::vector<SectionMove> movedSections;
    std::vector<RowChange> deletedRows;
    std::vector<RowChange> reloadedRows;
    std::vector<RowChange> insertedRows;
    std::vector<RowMove> movedRows;

    // newSection[s]: the new index of old section s; nothing when it is deleted.
    std::vector<std::optional<std::size_t>> newSection;
    // newRow[s][r]: the new index path of old row r of section s (following
    // section and row moves); nothing when the row is deleted or its section
    // is deleted or reloaded. A reloaded row has one: its new cell's place.
    std::vector<std::vector<std::optional<UITableViewRowIndex>>> newRow;

    // newRow for an index path; nothing for one out of range as well.
    std::optional<UITableViewRowIndex> newIndexFor(UITableViewRowIndex old) const;
    // By old section: whether the batch changes its rows (the section is
    // deleted or reloaded, or rows are deleted, reloaded or moved out of it,
    // or inserted or moved into its new place).
    std::vector<bool> sectionsWithChangedRows() const;
};

class UITableViewUpdate {
public:
    void insertSections(const std::vector<std::size_t>& sections, UITableViewRowAnimation animation);
    void deleteSections(const std::vector<std::size_t>& sections, UITableViewRowAnimation animation);
    void reloadSections(const std::vector<std::size_t>& sections, UITableViewRowAnimation animation);
    void moveSection(std::size_t from, std::size_t to);
    void insertRows(const std::vector<UITableViewRowIndex>& rows, UITableViewRowAnimation animation);
    void deleteRows(const std::vector<UITableViewRowIndex>& rows, UITableViewRowAnimation animation);
    void reloadRows(const std::vector<UITableViewRowIndex>& rows, UITableViewRowAnimation animation);
    void moveRow(UITableViewRowIndex from, UITableViewRowIndex to);

    bool empty() const;
    void clear() { *this = UITableViewUpdate(); }

    // Checks the batch against the number of rows of each section before it
    // (rowsBefore.size() sections) and after it, as the data source now
    // answers, and works out where everything goes. Raises
    // NSInternalInconsistencyException when the batch and the counts disagree.
    UITableViewUpdateResult resolve(const std::vector<std::size_t>& rowsBefore,
                                    const std::vector<std::size_t>& rowsAfter) const;

private:
    struct Sections {
        std::vector<std::size_t> sections;
        UITableViewRowAnimation animation;
    };
    struct Rows {
        std::vector<UITableViewRowIndex> rows;
        UITableViewRowAnimation animation;
    };
    std::vector<Sections> insertedSections_, deletedSections_, reloadedSections_;
    std::vector<Rows> insertedRows_, deletedRows_, reloadedRows_;
    std::vector<UITableViewUpdateResult::SectionMove> movedSections_;
    std::vector<UITableViewUpdateResult::RowMove> movedRows_;
};
