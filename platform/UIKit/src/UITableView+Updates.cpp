// Insertions, deletions, moves and reloads: the batch is checked by the row
// model's update (which raises with the platform's explanation), what it can
// have changed is measured again, and the cells move to their new places in
// one animation block while inserted rows come in and deleted ones go out.
#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "Foundation/NSException.h"
#include "Foundation/NSIndexSet.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKitMainThread.h"
#include "UITableViewState.h"

namespace {

std::vector<std::size_t> sectionList(const std::shared_ptr<NSIndexSet>& sections) {
    if (!sections) NSException::raise(NSInvalidArgumentException, "UITableView: the sections are nil");
    std::vector<std::size_t> list;
    sections->enumerateIndexesUsingBlock([&](std::size_t index, bool& /*stop*/) { list.push_back(index); });
    return list;
}

std::vector<UITableViewRowIndex> rowList(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths) {
    std::vector<UITableViewRowIndex> list;
    list.reserve(indexPaths.size());
    for (const auto& path : indexPaths) {
        if (!path) NSException::raise(NSInvalidArgumentException, "UITableView: an index path is nil");
        list.push_back(UITableViewRowIndexOf(*path));
    }
    return list;
}

UITableViewRowIndex pathIndex(const std::shared_ptr<NSIndexPath>& path) {
    if (!path) NSException::raise(NSInvalidArgumentException, "UITableView: an index path is nil");
    return UITableViewRowIndexOf(*path);
}

// Where a row that comes in starts, or a row that goes out ends, for an animation.
struct RowLook {
    CGRect frame;
    CGFloat alpha;
    // No animation: the row is there, or gone, at once.
    bool immediate = false;
};

RowLook outsideLook(CGRect frame, UITableViewRowAnimation animation) {
    switch (animation) {
        case UITableViewRowAnimationRight:
            return {CGRectOffset(frame, frame.size.width, 0), 1};
        case UITableViewRowAnimationLeft:
            return {CGRectOffset(frame, -frame.size.width, 0), 1};
        case UITableViewRowAnimationTop:
            return {CGRectOffset(frame, 0, -frame.size.height), 0};
        case UITableViewRowAnimationBottom:
            return {CGRectOffset(frame, 0, frame.size.height), 0};
        case UITableViewRowAnimationMiddle:
            return {CGRectMake(frame.origin.x, CGRectGetMidY(frame), frame.size.width, 0), 0};
        case UITableViewRowAnimationNone:
            return {frame, 1, true};
        case UITableViewRowAnimationFade:
        case UITableViewRowAnimationAutomatic:
            break;
    }
    return {frame, 0};
}

// The row a row of the new layout was before the update, when it only
// moved there (not inserted, nor a deleted or reloaded row's successor).
std::optional<UITableViewRowIndex> previousPlace(const UITableViewUpdateResult& result,
                                                 const std::map<UITableViewRowIndex, UITableViewRowAnimation>& going,
                                                 const std::map<std::size_t, UITableViewRowAnimation>& goingSections,
                                                 UITableViewRowIndex now) {
    for (std::size_t section = 0; section < result.newRow.size(); ++section) {
        if (goingSections.count(section)) continue;
        const auto& rows = result.newRow[section];
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row] == now && !going.count({section, row})) return UITableViewRowIndex{section, row};
        }
    }
    return std::nullopt;
}

}  // namespace

void UITableView::beginUpdates() {
    UIKitCheckMainThread("UITableView beginUpdates");
    if (state_->updateDepth++ == 0) {
        loadIfNeeded();
        state_->batch.clear();
    }
}

void UITableView::endUpdates() {
    UIKitCheckMainThread("UITableView endUpdates");
    if (state_->updateDepth == 0) {
        NSException::raise(NSInternalInconsistencyException, "UITableView endUpdates called without beginUpdates");
    }
    if (--state_->updateDepth > 0) return;
    UITableViewUpdate batch = std::move(state_->batch);
    state_->batch.clear();
    // An empty block still measures again: rows that grew animate to their new heights.
    applyUpdate(batch);
}

void UITableView::record(const std::function<void(UITableViewUpdate&)>& change) {
    beginUpdates();
    try {
        change(state_->batch);
    } catch (...) {
        --state_->updateDepth;
        if (state_->updateDepth == 0) state_->batch.clear();
        throw;
    }
    endUpdates();
}

void UITableView::insertSections(const std::shared_ptr<NSIndexSet>& sections, UITableViewRowAnimation animation) {
    auto list = sectionList(sections);
    record([&](UITableViewUpdate& batch) { batch.insertSections(list, animation); });
}

void UITableView::deleteSections(const std::shared_ptr<NSIndexSet>& sections, UITableViewRowAnimation animation) {
    auto list = sectionList(sections);
    record([&](UITableViewUpdate& batch) { batch.deleteSections(list, animation); });
}

void UITableView::reloadSections(const std::shared_ptr<NSIndexSet>& sections, UITableViewRowAnimation animation) {
    auto list = sectionList(sections);
    record([&](UITableViewUpdate& batch) { batch.reloadSections(list, animation); });
}

void UITableView::moveSection(std::size_t section, std::size_t newSection) {
    record([&](UITableViewUpdate& batch) { batch.moveSection(section, newSection); });
}

void UITableView::insertRowsAtIndexPaths(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                         UITableViewRowAnimation animation) {
    auto list = rowList(indexPaths);
    record([&](UITableViewUpdate& batch) { batch.insertRows(list, animation); });
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                         UITableViewRowAnimation animation) {
    auto list = rowList(indexPaths);
    record([&](UITableViewUpdate& batch) { batch.deleteRows(list, animation); });
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                         UITableViewRowAnimation animation) {
    auto list = rowList(indexPaths);
    record([&](UITableViewUpdate& batch) { batch.reloadRows(list, animation); });
}

void UITableView::moveRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath,
                                     const std::shared_ptr<NSIndexPath>& newIndexPath) {
    const auto from = pathIndex(indexPath);
    const auto to = pathIndex(newIndexPath);
    record([&](UITableViewUpdate& batch) { batch.moveRow(from, to); });
}

void UITableView::applyUpdate(const UITableViewUpdate& batch) {
    auto dataSource = this->dataSource();
    if (!dataSource) return;

    // The counts before, from the rows shown, and after, from the data source.
    const UITableViewRowData old = state_->geometry;
    std::vector<std::size_t> before(old.numberOfSections());
    for (std::size_t section = 0; section < before.size(); ++section)
        before[section] = old.numberOfRowsInSection(section);
    const std::size_t sectionCount = dataSource->numberOfSectionsInTableView(*this);
    std::vector<std::size_t> after(sectionCount);
    for (std::size_t section = 0; section < sectionCount; ++section) {
        after[section] = dataSource->tableViewNumberOfRowsInSection(*this, section);
    }
    // Raises when they do not add up; nothing has changed yet.
    const UITableViewUpdateResult result = batch.resolve(before, after);

    // What each old row becomes: its animation when it goes (deleted or reloaded).
    std::map<UITableViewRowIndex, UITableViewRowAnimation> going;
    std::map<std::size_t, UITableViewRowAnimation> goingSections;
    for (const auto& change : result.deletedSections) goingSections[change.section] = change.animation;
    for (const auto& change : result.reloadedSections) goingSections[change.section] = change.animation;
    for (const auto& change : result.deletedRows) going[change.index] = change.animation;
    for (const auto& change : result.reloadedRows) going[change.index] = change.animation;
    std::map<UITableViewRowIndex, UITableViewRowAnimation> coming;
    std::map<std::size_t, UITableViewRowAnimation> comingSections;
    for (const auto& change : result.insertedSections) comingSections[change.section] = change.animation;
    for (const auto& change : result.insertedRows) coming[change.index] = change.animation;
    // A reloaded row's new cell comes in where the old one goes out.
    for (const auto& change : result.reloadedRows) {
        if (auto now = result.newIndexFor(change.index)) coming[*now] = change.animation;
    }
    for (const auto& change : result.reloadedSections) {
        if (change.section < result.newSection.size() && result.newSection[change.section]) {
            comingSections[*result.newSection[change.section]] = change.animation;
        }
    }

    // What the update can have changed is measured again: the rows of the
    // sections it inserted, reloaded or changed rows in (a data source may
    // measure a row by its place among its section's rows: the first, the
    // last) and every section's header and footer (one call each; they may
    // follow rows elsewhere). The rows of a section it left alone keep their
    // heights and only move. An empty block measures everything: the way to
    // have rows that grew animate to their new heights.
    std::vector<UITableViewRowData::Section> previous = std::move(state_->sections);
    state_->keptRowHeights.clear();
    const std::vector<bool> changed = result.sectionsWithChangedRows();
    if (!batch.empty()) {
        state_->keptRowHeights.assign(after.size(), nullptr);
        for (std::size_t section = 0; section < previous.size() && section < changed.size(); ++section) {
            const auto now = result.newSection[section];
            if (!changed[section] && now && *now < after.size())
                state_->keptRowHeights[*now] = &previous[section].rowHeights;
        }
    }
    try {
        measureSections(after);
    } catch (...) {
        state_->keptRowHeights.clear();
        throw;
    }
    state_->keptRowHeights.clear();

    // The cells shown: those whose rows stay follow them; the others go out.
    std::map<UITableViewRowIndex, std::shared_ptr<UITableViewCell>> kept;
    std::vector<std::pair<std::shared_ptr<UITableViewCell>, RowLook>> leaving;
    for (auto& [index, cell] : state_->cells) {
        auto sectionGoing = goingSections.find(index.section);
        auto rowGoing = going.find(index);
        auto now = result.newIndexFor(index);
        if (sectionGoing == goingSections.end() && rowGoing == going.end() && now) {
            kept.emplace(*now, cell);
            continue;
        }
        const auto animation = rowGoing != going.end() ? rowGoing->second : sectionGoing->second;
        leaving.emplace_back(cell, outsideLook(cell->frame(), animation));
    }
    state_->cells = std::move(kept);
    if (auto confirming = state_->confirming.lock()) {
        const bool stays = std::any_of(state_->cells.begin(), state_->cells.end(),
                                       [&](const auto& entry) { return entry.second == confirming; });
        if (!stays) {
            confirming->setShowingDeleteConfirmation(false, false);
            state_->confirming.reset();
        }
    }
    // Header and footer views follow their sections. Those of sections the
    // update deleted or reloaded or whose rows it changed are asked for again
    // (a title may follow the section's rows) as they come into view; a view
    // given again stays in the table as it is, the others leave it then.
    for (auto* shown : {&state_->headers, &state_->footers}) {
        std::map<std::size_t, std::shared_ptr<UIView>> following;
        for (auto& [section, view] : *shown) {
            const auto now = section < result.newSection.size() ? result.newSection[section] : std::nullopt;
            if (now && section < changed.size() && !changed[section])
                following.emplace(*now, std::move(view));
            else
                state_->retiredHeadersAndFooters.push_back(std::move(view));
        }
        *shown = std::move(following);
    }
    state_->touchedRow.reset();
    if (selectedIndexPath_) {
        auto now = result.newIndexFor(UITableViewRowIndexOf(*selectedIndexPath_));
        selectedIndexPath_ = now ? UITableViewIndexPathOf(*now) : nullptr;
    }

    rebuildGeometry();
    // Content that shrank below the offset brings the offset back.
    const CGFloat maxOffset =
        std::max(-contentInset().top, contentSize().height + contentInset().bottom - bounds().size.height);
    if (contentOffset().y > maxOffset) setContentOffset(CGPointMake(contentOffset().x, maxOffset));

    // New cells for the rows now in view: inserted rows from outside, moved rows from where they were.
    ++state_->animatingUpdates;
    const std::map<UITableViewRowIndex, std::shared_ptr<UITableViewCell>> keptBeforeTile(state_->cells);
    try {
        tile();
    } catch (...) {
        // A data source that fails to give a cell leaves no animation counted.
        --state_->animatingUpdates;
        throw;
    }
    // Only the rows in view move, come in or go out: a cell whose place is
    // unchanged gets no animation (one running from an earlier update goes
    // on), and an update that changes nothing in view animates nothing.
    std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGRect>> moving;
    std::vector<std::shared_ptr<UITableViewCell>> appearing;
    for (const auto& [index, cell] : state_->cells) {
        const CGRect target = state_->geometry.rectForRow(index);
        if (!keptBeforeTile.count(index)) {
            auto rowComing = coming.find(index);
            auto sectionComing = comingSections.find(index.section);
            if (rowComing != coming.end() || sectionComing != comingSections.end()) {
                const auto look =
                    outsideLook(target, rowComing != coming.end() ? rowComing->second : sectionComing->second);
                cell->setFrame(look.frame);
                cell->setAlpha(look.alpha);
                if (!look.immediate) appearing.push_back(cell);
            } else if (auto was = previousPlace(result, going, goingSections, index)) {
                // A row that only moves into view slides from where it was.
                CGRect from = old.rectForRow(*was);
                from.size.width = target.size.width;
                cell->setFrame(from);
            }
        }
        if (!CGRectEqualToRect(cell->frame(), target)) moving.emplace_back(cell, target);
    }
    std::vector<std::pair<std::shared_ptr<UITableViewCell>, RowLook>> leavingCells;
    for (auto& [cell, look] : leaving) {
        if (look.immediate) {
            enqueueCell(cell);
            continue;
        }
        state_->leaving.push_back(cell);
        // Under the rows that stay, so rows moving over it cover it.
        insertSubviewAtIndex(cell, backgroundView_ ? 1 : 0);
        leavingCells.emplace_back(std::move(cell), look);
    }
    if (moving.empty() && appearing.empty() && leavingCells.empty()) {
        // The lines between rows, hidden while rows move, show again unless
        // an earlier update still animates (its end tiles the rows).
        if (--state_->animatingUpdates == 0) tileSeparators();
        return;
    }

    std::weak_ptr<UITableView> weakSelf = selfTable();
    // From where the rows show: a row still sliding from an earlier update
    // slides on from there.
    UIView::animateWithDuration(
        kUITableViewUpdateDuration, 0, UIViewAnimationOptionCurveEaseInOut | UIViewAnimationOptionBeginFromCurrentState,
        [moving, appearing, leavingCells] {
            for (const auto& [cell, target] : moving) cell->setFrame(target);
            for (const auto& cell : appearing) cell->setAlpha(1);
            for (const auto& [cell, look] : leavingCells) {
                cell->setFrame(look.frame);
                cell->setAlpha(look.alpha);
            }
        },
        [weakSelf, leavingCells](bool /*finished*/) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto& state = *self->state_;
            for (const auto& [cell, look] : leavingCells) {
                auto found = std::find(state.leaving.begin(), state.leaving.end(), cell);
                if (found == state.leaving.end()) continue;
                state.leaving.erase(found);
                self->enqueueCell(cell);
            }
            if (--state.animatingUpdates == 0) self->tile();
        });
}
