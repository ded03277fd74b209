// Tables: a vertical scroll view of rows in sections, filled from a data
// source and shaped by a delegate.
//
// Rows: the data source says how many sections and rows there are and gives
// the cell of each row; the delegate gives heights (rowHeight,
// sectionHeaderHeight and sectionFooterHeight otherwise), section header and
// footer views (else a header or footer title from the data source draws a
// standard one), and hears of display and selection. The table asks for cells
// only for the rows in view (plus one beyond the bottom edge), adds them as
// subviews and takes them back as they scroll out: a cell with a reuse
// identifier waits in that identifier's queue for
// dequeueReusableCellWithIdentifier, others are let go.
//
// Styles: a plain table keeps the header of the section at the top of the
// view pinned there (floating) until the next section's header pushes it up;
// a grouped table sets its sections apart on a grey background with headers
// and footers that scroll with the rows.
//
// Updates: between beginUpdates and endUpdates (or around a single insert,
// delete, move or reload call), the changes are collected and applied
// together at the end: deletions and reloads name rows and sections as they
// were before the batch, insertions and moves' destinations as they are
// after. The data source's counts after the batch must equal the counts before
// less what was deleted plus what was inserted; otherwise the table raises
// NSInternalInconsistencyException with the reason the platform gives, and
// the rows shown stay as they were. The rows then move to their new places in
// kUITableViewUpdateDuration; inserted rows come in and deleted rows go out
// with the animation asked for. Only the rows in view take part: a row still
// moving from an earlier update goes on from where it shows, and an update
// that changes nothing in view (rows far below it) animates nothing. The
// header and footer views of sections the update leaves alone stay (they
// follow their sections); those of sections it inserts, deletes or reloads,
// or whose rows it changes, are asked for again.
//
// Selection: a touch that stays on a row highlights it after the scroll
// view's content-touch delay and selects it when it lifts (will-select, the
// selection, did-select); a touch that turns into a scroll does neither.
// deselectRowAtIndexPath with animation fades the selection out in
// kUITableViewDeselectDuration.
//
// Swipe to delete: a horizontal swipe to the left over a row the data source
// lets edit (and whose editing style is delete) asks its cell to show the red
// "Delete" button; tapping it sends the data source commitEditingStyle, and
// any other touch of the table hides the button.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIScrollView.h"
#include "UIKit/UITableViewStyle.h"

// The row model (private to UIKit; its types appear only in the private part below).
struct UITableViewRowIndex;
class UITableViewUpdate;

class NSIndexPath;
class NSIndexSet;
class NSString;
class UIColor;
class UINib;
class UITableView;
class UITableViewCell;
class UITableViewDataSource;
class UITableViewDelegate;

// How rows come in and go out in an update.
enum UITableViewRowAnimation : long {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
    UITableViewRowAnimationMiddle = 6,
    // The table's choice: a fade.
    UITableViewRowAnimationAutomatic = 100,
};

// Where scrollToRowAtIndexPath puts the row: None scrolls as little as makes
// the row fully visible (not at all when it is).
enum UITableViewScrollPosition : long {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

enum UITableViewCellSeparatorStyle : long {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
    UITableViewCellSeparatorStyleSingleLineEtched = 2,
};

// Defaults and timings.
inline constexpr CGFloat kUITableViewDefaultRowHeight = 44;
inline constexpr CGFloat kUITableViewPlainSectionHeaderHeight = 22;
inline constexpr CGFloat kUITableViewPlainSectionFooterHeight = 22;
inline constexpr CGFloat kUITableViewGroupedSectionHeaderHeight = 10;
inline constexpr CGFloat kUITableViewGroupedSectionFooterHeight = 10;
inline constexpr NSTimeInterval kUITableViewUpdateDuration = 0.3;
inline constexpr NSTimeInterval kUITableViewDeselectDuration = 0.3;

class UITableView : public UIScrollView {
public:
    // Use make(): UIView::make<UITableView>(frame, style) makes a table of
    // that style (plain by default).
    explicit UITableView(UITableViewStyle style = UITableViewStylePlain);
    ~UITableView() override;
    // Sets up the row area (and, grouped, the grey background); empty until reloadData or layout.
    void initWithFrame(CGRect frame) override;
    // Reads "style" (0 plain, 1 grouped), "rowHeight", "sectionHeaderHeight",
    // "sectionFooterHeight", "separatorStyle", "separatorColor" and
    // "allowsSelection".
    void initWithCoder(NSCoder& coder) override;

    std::string className() const override { return "UITableView"; }

    UITableViewStyle style() const { return style_; }

    // Held weakly. Setting either reloads the rows at the next layout.
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
    // The delegate is the scroll view's delegate too.
    std::shared_ptr<UITableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

    // Heights used when the delegate gives none.
    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    CGFloat sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(CGFloat height);
    CGFloat sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(CGFloat height);

    // Lines between rows: single line by default, in a light grey.
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    std::shared_ptr<UIColor> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const std::shared_ptr<UIColor>& color);

    // Fills the table's bounds behind everything, without scrolling.
    std::shared_ptr<UIView> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<UIView>& view);
    // Above the first section and below the last, at their own heights and the
    // table's width; they scroll with the rows.
    std::shared_ptr<UIView> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(const std::shared_ptr<UIView>& view);
    std::shared_ptr<UIView> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(const std::shared_ptr<UIView>& view);

    // Asks the data source and delegate again for everything and rebuilds the
    // visible cells (the old ones go to their queues); the selection is cleared.
    void reloadData();
    // Asks again for the cells (and, for sections, counts and heights) of
    // these, with the animation; in an update block, names them as they were
    // before it.
    void reloadSections(const std::shared_ptr<NSIndexSet>& sections, UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                UITableViewRowAnimation animation);

    // Update blocks, which nest; the outermost endUpdates applies the batch.
    // endUpdates without beginUpdates raises NSInternalInconsistencyException.
    void beginUpdates();
    void endUpdates();
    void insertSections(const std::shared_ptr<NSIndexSet>& sections, UITableViewRowAnimation animation);
    void deleteSections(const std::shared_ptr<NSIndexSet>& sections, UITableViewRowAnimation animation);
    void moveSection(std::size_t section, std::size_t newSection);
    void insertRowsAtIndexPaths(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                UITableViewRowAnimation animation);
    void moveRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath,
                            const std::shared_ptr<NSIndexPath>& newIndexPath);

    // What the table holds (asking the data source first if it has not yet).
    std::size_t numberOfSections();
    // A section past the end raises NSRangeException.
    std::size_t numberOfRowsInSection(std::size_t section);

    // The cell the table holds for a row: the rows in view and the one just
    // below them (made ahead, so it is configured like the others); nil for
    // any other row.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath);
    // The cells in view, top to bottom, and their rows.
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
    std::vector<std::shared_ptr<NSIndexPath>> indexPathsForVisibleRows();
    // The row of a cell in view, nil for any other cell.
    std::shared_ptr<NSIndexPath> indexPathForCell(const UITableViewCell* cell);
    // The row under a point of the table's space (its content), nil for none.
    std::shared_ptr<NSIndexPath> indexPathForRowAtPoint(CGPoint point);

    // Rectangles in the table's space (its content). A section or row that
    // does not exist gives CGRectZero.
    CGRect rectForSection(std::size_t section);
    CGRect rectForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath);
    CGRect rectForHeaderInSection(std::size_t section);
    CGRect rectForFooterInSection(std::size_t section);

    // Selection. Selecting in code sends the delegate nothing; it scrolls the
    // row to the position given. A row that does not exist raises NSRangeException.
    void selectRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath, bool animated,
                              UITableViewScrollPosition scrollPosition);
    // Animated, the cell's selection fades out; nothing for a row not selected.
    void deselectRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath, bool animated);
    std::shared_ptr<NSIndexPath> indexPathForSelectedRow() const { return selectedIndexPath_; }
    // True by default; off, touches neither highlight nor select.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);

    // Scrolls so the row sits at the position (within the content's limits).
    // A row that does not exist raises NSRangeException.
    void scrollToRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath, UITableViewScrollPosition position,
                                bool animated);

    // Editing mode; leaving it hides a shown Delete button.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);

    // Reuse. A cell waiting in the identifier's queue (after prepareForReuse),
    // else a new one from the nib or class registered for the identifier, else nil.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::shared_ptr<NSString>& identifier);
    // Cells for the identifier come from the first object of the nib, which
    // must be a cell, and keep the reuse identifier its file gives them: one
    // other than the registered identifier raises
    // NSInternalInconsistencyException when a cell is made. A cell made by a
    // registration without an identifier of its own goes back to the queue of
    // the identifier it was made for. A nil nib unregisters.
    void registerNib(const std::shared_ptr<UINib>& nib, const std::shared_ptr<NSString>& identifier);
    // Cells for the identifier come from the function, given the identifier. A
    // nil function unregisters.
    using CellFactory = std::function<std::shared_ptr<UITableViewCell>(const std::shared_ptr<NSString>& identifier)>;
    void registerClass(CellFactory factory, const std::shared_ptr<NSString>& identifier);

    // Tiles the rows for the visible area.
    void layoutSubviews() override;

    // Touches on rows (they come up from the cells): highlight, select.
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

protected:
    // A drag hides a shown Delete button.
    void contentOffsetDidChange() override;

private:
    struct State;
    friend class UITableViewSwipeRecognizer;

    std::shared_ptr<UITableView> selfTable() { return std::static_pointer_cast<UITableView>(selfView()); }
    // What initWithFrame and initWithCoder share.
    void setUp();
    // The counts and heights are read again at the next layout or query.
    void markRowsStale();
    // Reads the data source now if it has not been read since it changed.
    void loadIfNeeded();
    // Asks the data source and delegate for every count and height.
    void loadRows();
    // Asks the delegate (or the defaults) for the heights of sections of these row counts.
    void measureSections(const std::vector<std::size_t>& rowCounts);
    // The geometry from the measured sections and the table's own header and footer views.
    void rebuildGeometry();
    // Puts the cells, headers, footers and separators of the visible area in place.
    void tile();
    void tileHeadersAndFooters(CGFloat top, CGFloat bottom);
    void tileSeparators();
    // Asks the data source for the row's cell and puts it in the table.
    void makeCell(UITableViewRowIndex index);
    // Notes the identifier a registration made a cell for when the cell has none of its own.
    std::shared_ptr<UITableViewCell> rememberIdentifier(const std::shared_ptr<UITableViewCell>& cell,
                                                        const std::string& identifier);
    // Takes a cell out of the table into its reuse queue (or lets it go).
    void enqueueCell(const std::shared_ptr<UITableViewCell>& cell);
    std::shared_ptr<UIView> makeSupplementaryView(std::size_t section, bool header);
    CGFloat standardHeaderHeight(std::size_t section, bool header);
    void removeAllRowViews();
    // Runs the batch gathered since the outermost beginUpdates.
    void applyUpdate(const UITableViewUpdate& batch);
    // A one-change batch outside an update block.
    void record(const std::function<void(UITableViewUpdate&)>& change);
    std::optional<UITableViewRowIndex> rowForTouch(const UITouchSet& touches);
    // Takes the highlight off the touched row and answers it (nothing when the touch is on none).
    std::optional<UITableViewRowIndex> endTouchOnRow();
    void userSelect(UITableViewRowIndex index);
    void setCellSelected(UITableViewRowIndex index, bool selected, bool animated);
    // Swipe to delete.
    bool canSwipeRowAtPoint(CGPoint point);
    void swipeRowAtPoint(CGPoint point);
    void hideDeleteConfirmation(bool animated);
    bool rowIsEditable(UITableViewRowIndex index);

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> tableDelegate_;
    CGFloat rowHeight_ = kUITableViewDefaultRowHeight;
    CGFloat sectionHeaderHeight_;
    CGFloat sectionFooterHeight_;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
    std::shared_ptr<UIColor> separatorColor_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> tableHeaderView_;
    std::shared_ptr<UIView> tableFooterView_;
    std::shared_ptr<NSIndexPath> selectedIndexPath_;
    bool allowsSelection_ = true;
    bool editing_ = false;
    std::unique_ptr<State> state_;
};
