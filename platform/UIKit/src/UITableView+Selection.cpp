// Selection by touch and by code, scrolling to a row, and swipe to delete.
#include <algorithm>
#include <cmath>

#include "Foundation/NSException.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"
#include "UITableViewState.h"

namespace {

// How far a finger may move from where it came down and still select its row.
constexpr CGFloat kSelectionSlop = 10;

}  // namespace

// Selection in code.

void UITableView::setCellSelected(UITableViewRowIndex index, bool selected, bool animated) {
    // A row without a cell is skipped: selectedIndexPath_ holds the selection, and the cell only
    // shows it.
    auto found = state_->cells.find(index);
    if (found != state_->cells.end()) found->second->setSelected(selected, animated);
}

// Unlike userSelect(), this calls no delegate method itself. A nil path clears the selection, and
// a row that does not exist raises before the selection changes.
void UITableView::selectRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath, bool animated,
                                       UITableViewScrollPosition scrollPosition) {
    UIKitCheckMainThread("UITableView selectRowAtIndexPath");
    loadIfNeeded();
    if (!indexPath) {
        if (selectedIndexPath_) deselectRowAtIndexPath(selectedIndexPath_, animated);
        return;
    }
    const auto index = UITableViewRowIndexOf(*indexPath);
    if (!state_->geometry.contains(index)) {
        NSException::raise(NSRangeException, "UITableView selectRowAtIndexPath: row " + std::to_string(index.row) +
                                                 " of section " + std::to_string(index.section) + " does not exist");
    }
    // Selecting the selected row again skips the deselection, but still updates its cell and
    // scrolls.
    if (selectedIndexPath_ && UITableViewRowIndexOf(*selectedIndexPath_) != index) {
        setCellSelected(UITableViewRowIndexOf(*selectedIndexPath_), false, animated);
    }
    selectedIndexPath_ = UITableViewIndexPathOf(index);
    setCellSelected(index, true, animated);
    // None leaves the table where it is here, whereas scrollToRowAtIndexPath() takes None as the
    // least scroll that shows the row.
    if (scrollPosition != UITableViewScrollPositionNone) scrollToRowAtIndexPath(indexPath, scrollPosition, animated);
}

void UITableView::deselectRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath, bool animated) {
    UIKitCheckMainThread("UITableView deselectRowAtIndexPath");
    if (!indexPath || !selectedIndexPath_) return;
    // The index is taken before the selection is cleared: selectRowAtIndexPath() passes
    // selectedIndexPath_ itself by reference, so indexPath can turn nil at the reset below.
    const auto index = UITableViewRowIndexOf(*indexPath);
    if (UITableViewRowIndexOf(*selectedIndexPath_) != index) return;
    selectedIndexPath_ = nullptr;
    setCellSelected(index, false, animated);
}

// Selection by touch: the row under the finger highlights when the touch
// reaches the table (after the scroll view's delay) and is selected when it
// lifts there.

std::optional<UITableViewRowIndex> UITableView::rowForTouch(const UITouchSet& touches) {
    if (touches.empty()) return std::nullopt;
    return state_->geometry.indexForRowAtPoint(touches.front()->locationInView(this));
}

void UITableView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    state_->touchedRow.reset();
    state_->touchHidDeleteButton = false;
    if (state_->confirming.lock()) {
        // A touch anywhere but on the Delete button only puts the row back.
        hideDeleteConfirmation(true);
        state_->touchHidDeleteButton = true;
        return;
    }
    // With no touchedRow set, the later moves and the lift of this touch do nothing.
    if (!allowsSelection_ || editing_) return;
    auto index = rowForTouch(touches);
    if (!index) return;
    auto cell = state_->cells.find(*index);
    if (cell == state_->cells.end()) return;
    state_->touchedRow = index;
    cell->second->setHighlighted(true, false);
}

void UITableView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& /*event*/) {
    if (!state_->touchedRow || touches.empty()) return;
    const CGPoint at = touches.front()->locationInView(this);
    // The negative inset widens the row upwards and downwards only: a row from 88 to 132 keeps the
    // touch from 78 up to 142. Once the touch leaves, touchedRow is gone, so sliding back does not
    // highlight the row again.
    const CGRect rect = CGRectInset(state_->geometry.rectForRow(*state_->touchedRow), 0, -kSelectionSlop);
    // Off its row the touch no longer selects.
    if (!CGRectContainsPoint(rect, at)) endTouchOnRow();
}

void UITableView::touchesEnded(const UITouchSet& /*touches*/, const std::shared_ptr<UIEvent>& /*event*/) {
    // The highlight and touchedRow are cleared before the delegate hears of the selection, so its
    // callbacks run with no touch still tracked.
    if (auto index = endTouchOnRow()) userSelect(*index);
}

void UITableView::touchesCancelled(const UITouchSet& /*touches*/, const std::shared_ptr<UIEvent>& /*event*/) {
    endTouchOnRow();
}

// Gives back the row the touch was on, or nothing if it had none or had already left it, so a
// repeated call is harmless. The cell is looked up afresh because the row may have lost it since
// the touch began.
std::optional<UITableViewRowIndex> UITableView::endTouchOnRow() {
    auto index = state_->touchedRow;
    state_->touchedRow.reset();
    if (!index) return std::nullopt;
    if (auto cell = state_->cells.find(*index); cell != state_->cells.end()) cell->second->setHighlighted(false, false);
    return index;
}

void UITableView::userSelect(UITableViewRowIndex touched) {
    auto delegate = this->delegate();
    auto path = UITableViewIndexPathOf(touched);
    if (delegate) {
        // The answer has two levels: an empty optional leaves the touched row, a nil path inside
        // it refuses the selection, and another path is selected instead.
        if (auto instead = delegate->tableViewWillSelectRowAtIndexPath(*this, path)) {
            if (!*instead) return;
            path = *instead;
        }
    }
    const auto index = UITableViewRowIndexOf(*path);
    // Checked after the callback, since the delegate may have named a row that does not exist;
    // that ends the selection quietly rather than raising.
    if (!state_->geometry.contains(index)) return;
    auto previous = selectedIndexPath_;
    if (previous && UITableViewRowIndexOf(*previous) != index) {
        // The selection is empty while the delegate hears of the deselection; the local copy keeps
        // the old path for that call.
        selectedIndexPath_ = nullptr;
        setCellSelected(UITableViewRowIndexOf(*previous), false, false);
        if (delegate) delegate->tableViewDidDeselectRowAtIndexPath(*this, previous);
    }
    selectedIndexPath_ = path;
    setCellSelected(index, true, false);
    if (delegate) delegate->tableViewDidSelectRowAtIndexPath(*this, path);
}

// Scrolling to a row.

void UITableView::scrollToRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath,
                                         UITableViewScrollPosition position, bool animated) {
    UIKitCheckMainThread("UITableView scrollToRowAtIndexPath");
    loadIfNeeded();
    // The code below dereferences indexPath, so it depends on raise() throwing for a nil path.
    if (!indexPath || !state_->geometry.contains(UITableViewRowIndexOf(*indexPath))) {
        NSException::raise(NSRangeException, "UITableView scrollToRowAtIndexPath: the row does not exist");
    }
    const auto index = UITableViewRowIndexOf(*indexPath);
    const CGRect row = state_->geometry.rectForRow(index);
    const UIEdgeInsets insets = contentInset();
    const CGFloat height = bounds().size.height;
    // In a plain table the section's header floats over the top of the rows.
    const CGFloat header =
        style_ == UITableViewStylePlain ? state_->geometry.rectForHeaderInSection(index.section).size.height : 0;
    const CGFloat current = contentOffset().y;
    // The space rows show in, in content coordinates. With a height of 480, a top inset of 64, a
    // header of 24 and an offset of 100, it runs from 188 to 580.
    const CGFloat visibleTop = current + insets.top + header;
    const CGFloat visibleBottom = current + height - insets.bottom;
    // Offsets that put the row against either edge of that space. For a row from 600 to 644 in the
    // same table, toTop is 512 and toBottom is 164.
    const CGFloat toTop = CGRectGetMinY(row) - insets.top - header;
    const CGFloat toBottom = CGRectGetMaxY(row) - height + insets.bottom;
    CGFloat target = current;
    switch (position) {
        case UITableViewScrollPositionTop:
            target = toTop;
            break;
        case UITableViewScrollPositionMiddle:
            // Centres the row between the insets, leaving the floating header out of the sum: 622
            // - 208 - 64 gives 350 for the same row.
            target = CGRectGetMidY(row) - (height - insets.top - insets.bottom) / 2 - insets.top;
            break;
        case UITableViewScrollPositionBottom:
            target = toBottom;
            break;
        case UITableViewScrollPositionNone:
            // The top edge is tested first, so a row cut off at both ends lines up at its top. A
            // row wholly in view keeps the current offset.
            if (CGRectGetMinY(row) < visibleTop) {
                target = toTop;
            } else if (CGRectGetMaxY(row) > visibleBottom) {
                target = toBottom;
            }
            break;
    }
    const CGFloat lowest = -insets.top;
    // Content shorter than the table would put the upper limit below the lower one, which
    // std::clamp does not allow. Content of 200 in the table above gives -280, raised to -64.
    const CGFloat highest = std::max(lowest, contentSize().height + insets.bottom - height);
    target = std::clamp(target, lowest, highest);
    if (target == current) return;
    setContentOffset(CGPointMake(contentOffset().x, target), animated);
    // The rows scrolled to have their cells as soon as the call returns.
    if (!animated) layoutIfNeeded();
}

// Swipe to delete.

bool UITableView::rowIsEditable(UITableViewRowIndex index) {
    auto dataSource = this->dataSource();
    if (!dataSource || !dataSource->commitsEditing() || !state_->geometry.contains(index)) return false;
    auto path = UITableViewIndexPathOf(index);
    // No answer from the data source means the row can be edited; likewise no delegate, or no
    // answer from it, means the delete style.
    if (!dataSource->tableViewCanEditRowAtIndexPath(*this, path).value_or(true)) return false;
    auto delegate = this->delegate();
    const auto style = delegate ? delegate->tableViewEditingStyleForRowAtIndexPath(*this, path) : std::nullopt;
    return style.value_or(UITableViewCellEditingStyleDelete) == UITableViewCellEditingStyleDelete;
}

bool UITableView::canSwipeRowAtPoint(CGPoint point) {
    // One row at a time may show its Delete button.
    if (editing_ || state_->confirming.lock()) return false;
    auto index = state_->geometry.indexForRowAtPoint(point);
    return index && state_->cells.count(*index) && rowIsEditable(*index);
}

// Checks only that the row has a cell; whether it may be edited is for canSwipeRowAtPoint() to
// answer beforehand.
void UITableView::swipeRowAtPoint(CGPoint point) {
    auto index = state_->geometry.indexForRowAtPoint(point);
    if (!index) return;
    auto found = state_->cells.find(*index);
    if (found == state_->cells.end()) return;
    auto cell = found->second;
    std::weak_ptr<UITableView> weakSelf = selfTable();
    std::weak_ptr<UITableViewCell> weakCell = cell;
    // The cell keeps this action, so a strong reference to the cell in it would be a cycle that
    // keeps the cell alive.
    cell->setDeleteConfirmationAction([weakSelf, weakCell] {
        auto self = weakSelf.lock();
        auto cell = weakCell.lock();
        if (!self || !cell) return;
        // The path is looked up when the action runs, as updates may have moved the row since the
        // swipe.
        auto path = self->indexPathForCell(cell.get());
        // The button goes without animation before the data source is told, so the row is no
        // longer confirming when the commit changes the table.
        self->hideDeleteConfirmation(false);
        auto dataSource = self->dataSource();
        if (path && dataSource) dataSource->tableViewCommitEditingStyle(*self, UITableViewCellEditingStyleDelete, path);
    });
    state_->confirming = cell;
    cell->setShowingDeleteConfirmation(true, true);
}

void UITableView::hideDeleteConfirmation(bool animated) {
    auto cell = state_->confirming.lock();
    // Forgotten before the cell is told, and harmless when no row is confirming or its cell has
    // gone.
    state_->confirming.reset();
    if (cell) cell->setShowingDeleteConfirmation(false, animated);
}

void UITableView::contentOffsetDidChange() {
    UIScrollView::contentOffsetDidChange();
    // Only a drag puts the row back; an offset set in code leaves the button showing. The first
    // change of a drag clears the confirming row, so later ones find nothing to hide.
    if (isDragging()) hideDeleteConfirmation(true);
}
