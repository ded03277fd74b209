/*
 * Shows a scrolling list of rows grouped in sections, keeping cells only for the rows in view and
 * one more. Counts come from the data source and heights from the delegate; they are stored per
 * section, and a geometry object built from them answers every question about rectangles. Setters
 * only mark the rows stale, so the next layout or geometry query loads them, and tile() then
 * matches the views to the bounds. Cells that scroll out go into queues by reuse identifier, from
 * which the data source takes them back. All of this shares state_, and loading must come before
 * tiling.
 */
#include "UIKit/UITableView.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Foundation/NSArray.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKitMainThread.h"
#include "UITableViewState.h"
#include "UITableViewSwipe.h"

namespace {

// The look of this system version: grey grouped background, light separators
// inset from the left, plain headers on a light bar, grouped titles in small
// grey capitals above their section.
constexpr CGFloat kSeparatorInset = 15;
// Half a point is one device pixel on a 2x screen.
constexpr CGFloat kSeparatorThickness = 0.5;
constexpr CGFloat kTitleInset = 15;
constexpr CGFloat kPlainTitleFontSize = 14;
constexpr CGFloat kGroupedTitleFontSize = 14;
// A grouped section's header or footer with a title is at least this high;
// the title sits at its bottom (a header) or top (a footer), this far from the rows.
constexpr CGFloat kGroupedTitledHeight = 38;
constexpr CGFloat kGroupedTitleGap = 7;

std::shared_ptr<UIColor> groupedBackgroundColor() {
    return UIColor::colorWithRed(239 / 255.0, 239 / 255.0, 244 / 255.0, 1);
}
std::shared_ptr<UIColor> defaultSeparatorColor() {
    return UIColor::colorWithRed(200 / 255.0, 199 / 255.0, 204 / 255.0, 1);
}
std::shared_ptr<UIColor> plainHeaderColor() { return UIColor::colorWithRed(247 / 255.0, 247 / 255.0, 247 / 255.0, 1); }
std::shared_ptr<UIColor> groupedTitleColor() { return UIColor::colorWithRed(109 / 255.0, 109 / 255.0, 114 / 255.0, 1); }

// Turns NaN, infinities and negative heights into 0, since one such value would spoil the position
// of everything below it. So 44 stays 44, while -1 and NaN both become 0.
CGFloat usableHeight(CGFloat height) { return std::isfinite(height) && height > 0 ? height : 0; }

// A null identifier gets the empty key, so the register methods can take null without
// dereferencing it.
std::string identifierKey(const std::shared_ptr<NSString>& identifier) {
    return identifier ? identifier->text() : std::string();
}

std::string upper(const std::string& text) {
    std::string result = text;
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

}  // namespace

// The protocols' defaults.

std::size_t UITableViewDataSource::numberOfSectionsInTableView(UITableView& /*tableView*/) { return 1; }
// Null means no title. In a plain section without a view from the delegate, that also brings the
// standard height down to 0.
std::shared_ptr<NSString> UITableViewDataSource::tableViewTitleForHeaderInSection(UITableView& /*tableView*/,
                                                                                  std::size_t /*section*/) {
    return nullptr;
}
std::shared_ptr<NSString> UITableViewDataSource::tableViewTitleForFooterInSection(UITableView& /*tableView*/,
                                                                                  std::size_t /*section*/) {
    return nullptr;
}
// An empty optional, not false, so that a caller can tell "not answered" from "may not be edited".
std::optional<bool> UITableViewDataSource::tableViewCanEditRowAtIndexPath(
    UITableView& /*tableView*/, const std::shared_ptr<NSIndexPath>& /*indexPath*/) {
    return std::nullopt;
}
void UITableViewDataSource::tableViewCommitEditingStyle(UITableView& /*tableView*/,
                                                        UITableViewCellEditingStyle /*style*/,
                                                        const std::shared_ptr<NSIndexPath>& /*indexPath*/) {}
bool UITableViewDataSource::commitsEditing() const { return false; }

// Left empty, this makes measureSections use the table's rowHeight. An answer of 0 is a real
// height and gives a row without any.
std::optional<CGFloat> UITableViewDelegate::tableViewHeightForRowAtIndexPath(
    UITableView& /*tableView*/, const std::shared_ptr<NSIndexPath>& /*indexPath*/) {
    return std::nullopt;
}
// Left empty, this sends measureSections to standardHeaderHeight, which looks at titles and views
// to pick a height.
std::optional<CGFloat> UITableViewDelegate::tableViewHeightForHeaderInSection(UITableView& /*tableView*/,
                                                                              std::size_t /*section*/) {
    return std::nullopt;
}
std::optional<CGFloat> UITableViewDelegate::tableViewHeightForFooterInSection(UITableView& /*tableView*/,
                                                                              std::size_t /*section*/) {
    return std::nullopt;
}
// With null here, makeSupplementaryView builds a view itself from the data source's title.
std::shared_ptr<UIView> UITableViewDelegate::tableViewViewForHeaderInSection(UITableView& /*tableView*/,
                                                                             std::size_t /*section*/) {
    return nullptr;
}
std::shared_ptr<UIView> UITableViewDelegate::tableViewViewForFooterInSection(UITableView& /*tableView*/,
                                                                             std::size_t /*section*/) {
    return nullptr;
}
void UITableViewDelegate::tableViewWillDisplayCell(UITableView& /*tableView*/,
                                                   const std::shared_ptr<UITableViewCell>& /*cell*/,
                                                   const std::shared_ptr<NSIndexPath>& /*indexPath*/) {}
// Two levels of "nothing": an empty optional means the delegate did not answer, while an optional
// holding a null path is an answer in itself.
std::optional<std::shared_ptr<NSIndexPath>> UITableViewDelegate::tableViewWillSelectRowAtIndexPath(
    UITableView& /*tableView*/, const std::shared_ptr<NSIndexPath>& /*indexPath*/) {
    return std::nullopt;
}
void UITableViewDelegate::tableViewDidSelectRowAtIndexPath(UITableView& /*tableView*/,
                                                           const std::shared_ptr<NSIndexPath>& /*indexPath*/) {}
void UITableViewDelegate::tableViewDidDeselectRowAtIndexPath(UITableView& /*tableView*/,
                                                             const std::shared_ptr<NSIndexPath>& /*indexPath*/) {}
std::optional<UITableViewCellEditingStyle> UITableViewDelegate::tableViewEditingStyleForRowAtIndexPath(
    UITableView& /*tableView*/, const std::shared_ptr<NSIndexPath>& /*indexPath*/) {
    return std::nullopt;
}

// Making.

UITableView::UITableView(UITableViewStyle style)
    : style_(style),
      sectionHeaderHeight_(style == UITableViewStyleGrouped ? kUITableViewGroupedSectionHeaderHeight
                                                            : kUITableViewPlainSectionHeaderHeight),
      sectionFooterHeight_(style == UITableViewStyleGrouped ? kUITableViewGroupedSectionFooterHeight
                                                            : kUITableViewPlainSectionFooterHeight),
      state_(std::make_unique<State>()) {}

// Defined here, where UITableViewState.h is included, because deleting the State that state_ owns
// needs its complete type.
UITableView::~UITableView() = default;

void UITableView::initWithFrame(CGRect frame) {
    UIScrollView::initWithFrame(frame);
    setUp();
}

void UITableView::initWithCoder(NSCoder& coder) {
    UIScrollView::initWithCoder(coder);
    // The style must be read before the two section heights, because it resets both to that
    // style's standard. A grouped table whose coder also holds a sectionHeaderHeight of 30 ends
    // with 30; in the other order it would fall back to the grouped standard.
    if (auto style = UINibDecodeIntegerInRange(coder, "style", UITableViewStylePlain, UITableViewStyleGrouped)) {
        style_ = static_cast<UITableViewStyle>(*style);
        const bool grouped = style_ == UITableViewStyleGrouped;
        sectionHeaderHeight_ = grouped ? kUITableViewGroupedSectionHeaderHeight : kUITableViewPlainSectionHeaderHeight;
        sectionFooterHeight_ = grouped ? kUITableViewGroupedSectionFooterHeight : kUITableViewPlainSectionFooterHeight;
    }
    if (auto height = UINibDecodeReal(coder, "rowHeight")) rowHeight_ = *height;
    if (auto height = UINibDecodeReal(coder, "sectionHeaderHeight")) sectionHeaderHeight_ = *height;
    if (auto height = UINibDecodeReal(coder, "sectionFooterHeight")) sectionFooterHeight_ = *height;
    if (auto separator = UINibDecodeIntegerInRange(coder, "separatorStyle", UITableViewCellSeparatorStyleNone,
                                                   UITableViewCellSeparatorStyleSingleLineEtched)) {
        separatorStyle_ = static_cast<UITableViewCellSeparatorStyle>(*separator);
    }
    if (auto color = UINibDecodeColor(coder, "separatorColor")) separatorColor_ = color;
    if (auto allows = UINibDecodeBool(coder, "allowsSelection")) allowsSelection_ = *allows;
    // The defaults of initWithFrame for what the file does not hold: the
    // style's background and vertical bouncing.
    const bool bounceKey = coder.containsValueForKey("alwaysBounceVertical");
    // setUp turns vertical bouncing on whatever was decoded, so the value is saved as it stands
    // after UIScrollView::initWithCoder. It is put back only when the coder held the key, which
    // lets an explicit false survive.
    const bool bounces = alwaysBounceVertical();
    setUp();
    if (bounceKey) setAlwaysBounceVertical(bounces);
}

// Both initialisers end here, after any decoding, so the colours are filled in only where none has
// been set. It adds a gesture recognizer each time it runs and must therefore run once per table.
void UITableView::setUp() {
    if (!separatorColor_) separatorColor_ = defaultSeparatorColor();
    // A table is white (grey when grouped) unless given a colour.
    if (!backgroundColor()) {
        setBackgroundColor(style_ == UITableViewStyleGrouped ? groupedBackgroundColor() : UIColor::whiteColor());
    }
    // A short table still bounces under the finger.
    setAlwaysBounceVertical(true);
    state_->swipe = std::make_shared<UITableViewSwipeRecognizer>(selfTable());
    state_->swipe->setCancelsTouchesInView(true);
    addGestureRecognizer(state_->swipe);
    // Scrolling waits until the swipe recognizer has given up; otherwise the pan could claim a
    // sideways drag on a row first.
    if (auto pan = panGestureRecognizer()) pan->requireGestureRecognizerToFail(state_->swipe);
}

// Properties.

void UITableView::markRowsStale() {
    // Only lowers a flag; nobody is asked for anything yet. The reload happens at the next layout
    // or at the first query that goes through loadIfNeeded, so setting a data source, a delegate
    // and a row height in a row costs one load, not three.
    state_->loaded = false;
    setNeedsLayout();
}

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource) {
    UIKitCheckMainThread("UITableView setDataSource");
    dataSource_ = dataSource;
    markRowsStale();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    UIKitCheckMainThread("UITableView setDelegate");
    tableDelegate_ = delegate;
    // The same object is given to the scroll view too, so it hears the scrolling calls as well as
    // the table's own. The rows become stale because their heights may come from the delegate.
    UIScrollView::setDelegate(delegate);
    markRowsStale();
}

void UITableView::setRowHeight(CGFloat height) {
    rowHeight_ = height;
    markRowsStale();
}

void UITableView::setSectionHeaderHeight(CGFloat height) {
    sectionHeaderHeight_ = height;
    markRowsStale();
}

void UITableView::setSectionFooterHeight(CGFloat height) {
    sectionFooterHeight_ = height;
    markRowsStale();
}

// A layout is enough here: separators are drawn inside the rows' rectangles and take no height, so
// nothing has to be measured again.
void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    setNeedsLayout();
}

void UITableView::setSeparatorColor(const std::shared_ptr<UIColor>& color) {
    separatorColor_ = color;
    // Recolours the lines already made, hidden ones included. Lines made later read
    // separatorColor_ in tileSeparators.
    for (const auto& separator : state_->separators) separator->setBackgroundColor(color);
}

void UITableView::setBackgroundView(const std::shared_ptr<UIView>& view) {
    if (view == backgroundView_) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (view) {
        view->setFrame(bounds());
        // Index 0 puts it beneath everything. makeCell counts on this and inserts cells at index 1
        // while there is a background view.
        insertSubviewAtIndex(view, 0);
    }
    setNeedsLayout();
}

void UITableView::setTableHeaderView(const std::shared_ptr<UIView>& view) {
    if (tableHeaderView_ && tableHeaderView_ != view) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = view;
    if (view) addSubview(view);
    // The view's height is read at this moment and shifts the rows, but the rows themselves keep
    // their measures, so the delegate is not asked again. Passing the same view once more is how a
    // changed height gets noticed. Before the first load there is nothing to rebuild, as loading
    // reads the height anyway.
    if (state_->loaded) rebuildGeometry();
    setNeedsLayout();
}

void UITableView::setTableFooterView(const std::shared_ptr<UIView>& view) {
    if (tableFooterView_ && tableFooterView_ != view) tableFooterView_->removeFromSuperview();
    tableFooterView_ = view;
    if (view) addSubview(view);
    if (state_->loaded) rebuildGeometry();
    setNeedsLayout();
}

void UITableView::setAllowsSelection(bool allows) { allowsSelection_ = allows; }

void UITableView::setEditing(bool editing, bool animated) {
    UIKitCheckMainThread("UITableView setEditing");
    editing_ = editing;
    // Turning editing on or off both close an open delete confirmation, so none is left over from
    // the previous mode.
    hideDeleteConfirmation(animated);
}

// Loading the rows.

void UITableView::loadIfNeeded() {
    if (!state_->loaded) loadRows();
}

// The height of a header, or of a footer when header is false, for a section whose height the
// delegate left open.
CGFloat UITableView::standardHeaderHeight(std::size_t section, bool header) {
    auto dataSource = this->dataSource();
    auto delegate = this->delegate();
    std::shared_ptr<NSString> title;
    if (dataSource) {
        title = header ? dataSource->tableViewTitleForHeaderInSection(*this, section)
                       : dataSource->tableViewTitleForFooterInSection(*this, section);
    }
    const CGFloat standard = header ? sectionHeaderHeight_ : sectionFooterHeight_;
    // A title only raises the grouped height: with a standard of 10 the result is 38, with 50 it
    // stays 50. Without a title the standard height remains as spacing between sections.
    if (style_ == UITableViewStyleGrouped) return title ? std::max(standard, kGroupedTitledHeight) : standard;
    // A plain section shows a header or footer only when it has something to show.
    bool hasView = false;
    // The delegate is asked for a view only if there is no title, since a title already settles
    // the answer. The view is merely tested for null here; makeSupplementaryView asks for the one
    // to show.
    if (!title && delegate) {
        hasView = (header ? delegate->tableViewViewForHeaderInSection(*this, section)
                          : delegate->tableViewViewForFooterInSection(*this, section)) != nullptr;
    }
    return title || hasView ? standard : 0;
}

void UITableView::loadRows() {
    auto dataSource = this->dataSource();
    // Old cells go to the reuse queues before anything is counted, so the tiling that follows can
    // take them again.
    removeAllRowViews();
    // Set before the data source is called. If it asks the table for, say, numberOfSections while
    // answering, loadIfNeeded then sees a loaded table and does not start a second load inside
    // this one.
    state_->loaded = true;
    std::vector<std::size_t> rowCounts;
    if (dataSource) {
        rowCounts.resize(dataSource->numberOfSectionsInTableView(*this));
        for (std::size_t section = 0; section < rowCounts.size(); ++section) {
            rowCounts[section] = dataSource->tableViewNumberOfRowsInSection(*this, section);
        }
    }
    measureSections(rowCounts);
    rebuildGeometry();
}

// Fills state_->sections with the heights of each section's rows, header and footer. Index paths
// made for the delegate's height calls are kept in measuringPaths between loads, so a reload of a
// long table does not create them all again.
void UITableView::measureSections(const std::vector<std::size_t>& rowCounts) {
    auto delegate = this->delegate();
    state_->sections.clear();
    state_->sections.reserve(rowCounts.size());
    auto& paths = state_->measuringPaths;
    paths.resize(rowCounts.size());
    const auto& kept = state_->keptRowHeights;
    for (std::size_t section = 0; section < rowCounts.size(); ++section) {
        UITableViewRowData::Section measured;
        auto& sectionPaths = paths[section];
        // Entry n of sectionPaths is the path of row n, so a section that shrank just drops its
        // tail. One that grew from 3 rows to 5 reuses entries 0 to 2 and adds two in the loop
        // below.
        if (sectionPaths.size() > rowCounts[section]) sectionPaths.resize(rowCounts[section]);
        // Heights kept from before stand in for the delegate's answers, but only when their count
        // equals the new row count. The loop then starts at the end and does nothing; in all other
        // cases it starts at row 0 and measures every row.
        const std::vector<CGFloat>* keptRows = section < kept.size() ? kept[section] : nullptr;
        if (keptRows && keptRows->size() == rowCounts[section])
            measured.rowHeights = *keptRows;
        else
            measured.rowHeights.reserve(rowCounts[section]);
        for (std::size_t row = measured.rowHeights.size(); row < rowCounts[section]; ++row) {
            std::optional<CGFloat> height;
            if (delegate) {
                // The loop starts at 0 whenever it runs, so a missing path is always the next one
                // to append and row never passes the end of sectionPaths.
                if (row == sectionPaths.size()) sectionPaths.push_back(NSIndexPath::indexPathForRow(row, section));
                height = delegate->tableViewHeightForRowAtIndexPath(*this, sectionPaths[row]);
            }
            measured.rowHeights.push_back(usableHeight(height.value_or(rowHeight_)));
        }
        std::optional<CGFloat> header;
        std::optional<CGFloat> footer;
        if (delegate) {
            header = delegate->tableViewHeightForHeaderInSection(*this, section);
            footer = delegate->tableViewHeightForFooterInSection(*this, section);
        }
        // The conditional is used rather than value_or because value_or would evaluate
        // standardHeaderHeight, with its calls to the data source and delegate, even when a height
        // was given. A given height of 0 counts as an answer and hides the header.
        measured.headerHeight = usableHeight(header ? *header : standardHeaderHeight(section, true));
        measured.footerHeight = usableHeight(footer ? *footer : standardHeaderHeight(section, false));
        state_->sections.push_back(std::move(measured));
    }
}

// Works from the stored section measures and asks neither the data source nor the delegate, which
// makes it cheap enough for a change of width or of a table header or footer view.
void UITableView::rebuildGeometry() {
    const CGFloat headerHeight = tableHeaderView_ ? usableHeight(tableHeaderView_->frame().size.height) : 0;
    const CGFloat footerHeight = tableFooterView_ ? usableHeight(tableFooterView_->frame().size.height) : 0;
    state_->geometry = UITableViewRowData(state_->sections, headerHeight, footerHeight, bounds().size.width,
                                          style_ == UITableViewStylePlain);
    // The content is exactly as wide as the bounds, so the rows give the table nothing to scroll
    // sideways.
    setContentSize(CGSizeMake(bounds().size.width, state_->geometry.contentHeight()));
}

void UITableView::removeAllRowViews() {
    hideDeleteConfirmation(false);
    // The cells are moved out first, so the table already counts none of them as shown while
    // enqueueCell takes each from its superview. A moved-from container has unspecified contents,
    // hence the clear() after it.
    auto cells = std::move(state_->cells);
    state_->cells.clear();
    for (const auto& [index, cell] : cells) enqueueCell(cell);
    for (const auto& [section, view] : state_->headers) view->removeFromSuperview();
    for (const auto& [section, view] : state_->footers) view->removeFromSuperview();
    for (const auto& view : state_->retiredHeadersAndFooters) view->removeFromSuperview();
    state_->headers.clear();
    state_->footers.clear();
    state_->retiredHeadersAndFooters.clear();
    state_->touchedRow.reset();
}

void UITableView::reloadData() {
    UIKitCheckMainThread("UITableView reloadData");
    // The selection goes because its path may name another row, or none, after the reload. Setters
    // that only mark the rows stale leave it alone.
    selectedIndexPath_ = nullptr;
    loadRows();
    // Tiles at once instead of waiting for the next layout, so the new cells are in place when
    // reloadData returns.
    tile();
}

std::size_t UITableView::numberOfSections() {
    loadIfNeeded();
    return state_->geometry.numberOfSections();
}

std::size_t UITableView::numberOfRowsInSection(std::size_t section) {
    loadIfNeeded();
    if (section >= state_->geometry.numberOfSections()) {
        NSException::raise(NSRangeException, "Section " + std::to_string(section) + " is beyond the table's " +
                                                 std::to_string(state_->geometry.numberOfSections()) + " sections");
    }
    return state_->geometry.numberOfRowsInSection(section);
}

// Rectangles and lookups.

CGRect UITableView::rectForSection(std::size_t section) {
    loadIfNeeded();
    return state_->geometry.rectForSection(section);
}

CGRect UITableView::rectForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) {
    loadIfNeeded();
    return indexPath ? state_->geometry.rectForRow(UITableViewRowIndexOf(*indexPath)) : CGRectZero;
}

CGRect UITableView::rectForHeaderInSection(std::size_t section) {
    loadIfNeeded();
    return state_->geometry.rectForHeaderInSection(section);
}

CGRect UITableView::rectForFooterInSection(std::size_t section) {
    loadIfNeeded();
    return state_->geometry.rectForFooterInSection(section);
}

std::shared_ptr<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) {
    loadIfNeeded();
    auto index = state_->geometry.indexForRowAtPoint(point);
    return index ? UITableViewIndexPathOf(*index) : nullptr;
}

// Looks only among the cells now in place. It neither loads nor makes anything, so a row out of
// view, or any row before the first layout, gives null.
std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) {
    if (!indexPath) return nullptr;
    auto found = state_->cells.find(UITableViewRowIndexOf(*indexPath));
    return found == state_->cells.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    const CGRect visible = bounds();
    for (const auto& [index, cell] : state_->cells) {
        // state_->cells also holds the row that tile() keeps ready after the last one in view, so
        // each cell is checked against the bounds before it counts as visible.
        if (CGRectIntersectsRect(state_->geometry.rectForRow(index), visible)) cells.push_back(cell);
    }
    return cells;
}

std::vector<std::shared_ptr<NSIndexPath>> UITableView::indexPathsForVisibleRows() {
    std::vector<std::shared_ptr<NSIndexPath>> paths;
    const CGRect visible = bounds();
    for (const auto& [index, cell] : state_->cells) {
        if (CGRectIntersectsRect(state_->geometry.rectForRow(index), visible))
            paths.push_back(UITableViewIndexPathOf(index));
    }
    return paths;
}

std::shared_ptr<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) {
    for (const auto& [index, shown] : state_->cells) {
        // Compares addresses without dereferencing cell, so a cell that is not in the table, such
        // as one waiting in a queue, simply gives null.
        if (shown.get() == cell) return UITableViewIndexPathOf(index);
    }
    return nullptr;
}

// Reuse.

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::shared_ptr<NSString>& identifier) {
    UIKitCheckMainThread("UITableView dequeueReusableCellWithIdentifier");
    if (!identifier) return nullptr;
    const std::string key = identifier->text();
    auto& queue = state_->queues[key];
    if (!queue.empty()) {
        // The most recently queued cell is taken first. prepareForReuse runs only on this path;
        // cells fresh from a nib or a factory are returned without it.
        auto cell = std::move(queue.back());
        queue.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    if (auto nib = state_->nibs.find(key); nib != state_->nibs.end()) {
        auto objects = nib->second->instantiateWithOwner(nullptr, nullptr);
        // A missing or empty list of objects and a first object of another type all end as null
        // here, and raise the same exception below.
        auto cell = objects && objects->count() > 0 ? as<UITableViewCell>(objects->objectAtIndex(0)) : nullptr;
        if (!cell) {
            NSException::raise(NSInternalInconsistencyException,
                               "invalid nib registered for identifier (" + key +
                                   ") - nib must contain a UITableViewCell as its first top level object");
        }
        // enqueueCell files a cell under its own identifier before any remembered one. A nib
        // registered for "A" whose cell says "B" would fill queue "B", and requests for "A" would
        // load the nib anew each time. A cell without an identifier is fine, as rememberIdentifier
        // notes the key for it.
        if (cell->reuseIdentifier() && cell->reuseIdentifier()->text() != key) {
            NSException::raise(NSInternalInconsistencyException, "cell reuse indentifier in nib (" +
                                                                     cell->reuseIdentifier()->text() +
                                                                     ") does not match the identifier used to "
                                                                     "register the nib (" +
                                                                     key + ")");
        }
        return rememberIdentifier(cell, key);
    }
    if (auto factory = state_->factories.find(key); factory != state_->factories.end()) {
        return rememberIdentifier(factory->second(identifier), key);
    }
    // Nothing queued and nothing registered: the caller gets null and has to make its own cell.
    return nullptr;
}

// Notes which key a cell without an identifier of its own was made for, so enqueueCell can find
// the right queue later. A null cell, or one that has an identifier, passes straight through.
std::shared_ptr<UITableViewCell> UITableView::rememberIdentifier(const std::shared_ptr<UITableViewCell>& cell,
                                                                 const std::string& identifier) {
    if (!cell || cell->reuseIdentifier()) return cell;
    auto& madeFor = state_->madeFor;
    // The entries hold cells weakly, and those whose cell is gone are swept out before each
    // addition, so the list does not grow with every cell ever made.
    std::erase_if(madeFor, [](const auto& entry) { return entry.first.expired(); });
    madeFor.emplace_back(cell, identifier);
    return cell;
}

void UITableView::registerNib(const std::shared_ptr<UINib>& nib, const std::shared_ptr<NSString>& identifier) {
    const std::string key = identifierKey(identifier);
    // An identifier has either a nib or a factory, and the latest registration wins. Registering
    // null removes both.
    state_->factories.erase(key);
    if (nib) {
        state_->nibs[key] = nib;
    } else {
        state_->nibs.erase(key);
    }
}

void UITableView::registerClass(CellFactory factory, const std::shared_ptr<NSString>& identifier) {
    const std::string key = identifierKey(identifier);
    // Needed for the factory to take effect at all: dequeueing looks at the nibs first, so a nib
    // left under this key would go on being used.
    state_->nibs.erase(key);
    if (factory) {
        state_->factories[key] = std::move(factory);
    } else {
        state_->factories.erase(key);
    }
}

void UITableView::enqueueCell(const std::shared_ptr<UITableViewCell>& cell) {
    // A cell leaving with its delete confirmation open is closed without animation; otherwise it
    // would come back from the queue for another row with the confirmation still showing.
    if (auto confirming = state_->confirming.lock(); confirming == cell) {
        cell->setShowingDeleteConfirmation(false, false);
        state_->confirming.reset();
    }
    cell->removeFromSuperview();
    // Undoes any fading, so that the cell is visible when it is used again.
    cell->setAlpha(1);
    std::string key;
    if (auto identifier = cell->reuseIdentifier()) {
        key = identifier->text();
    } else {
        auto made = std::find_if(state_->madeFor.begin(), state_->madeFor.end(),
                                 [&](const auto& entry) { return entry.first.lock() == cell; });
        // With neither an identifier nor a remembered key there is no queue for the cell, so it is
        // taken off the table and not kept.
        if (made == state_->madeFor.end()) return;
        key = made->second;
    }
    auto& queue = state_->queues[key];
    // A queue holds at most as many cells as were ever shown at once, and at least one. If 11
    // cells is the most shown, a queue of 11 turns the next one away and the table lets go of it.
    if (queue.size() < std::max<std::size_t>(state_->mostCellsShown, 1)) queue.push_back(cell);
}

// Tiling.

void UITableView::makeCell(UITableViewRowIndex index) {
    auto dataSource = this->dataSource();
    auto path = UITableViewIndexPathOf(index);
    auto cell = dataSource ? dataSource->tableViewCellForRowAtIndexPath(*this, path) : nullptr;
    if (!cell) {
        NSException::raise(NSInternalInconsistencyException,
                           "UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
    }
    // A reused cell may still carry the selection of its former row, so it is compared with this
    // row and corrected without animation.
    const bool selected = selectedIndexPath_ && UITableViewRowIndexOf(*selectedIndexPath_) == index;
    if (cell->isSelected() != selected) cell->setSelected(selected, false);
    cell->setFrame(state_->geometry.rectForRow(index));
    // Cells go below the separators, headers and footers, above the background view.
    insertSubviewAtIndex(cell, backgroundView_ ? 1 : 0);
    // In place before the delegate hears of it, so indexPathForCell answers.
    state_->cells[index] = cell;
    if (auto delegate = this->delegate()) delegate->tableViewWillDisplayCell(*this, cell, path);
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    loadIfNeeded();
    // A new width changes the rectangles but not the measured heights, so the geometry is rebuilt
    // without asking the delegate again.
    if (state_->geometry.width() != bounds().size.width) rebuildGeometry();
    tile();
}

// Brings the views in line with the bounds. The order matters: departing cells are queued before
// new ones are made, and separators, headers and footers follow once the set of cells is final. It
// expects a loaded table with up-to-date geometry.
void UITableView::tile() {
    const CGRect visible = bounds();
    if (backgroundView_) {
        // The origin of a scroll view's bounds is its scroll offset, so following the bounds keeps
        // the background still on screen while the rows move over it.
        backgroundView_->setFrame(visible);
        sendSubviewToBack(backgroundView_.get());
    }
    // The table places its header and footer views and sets their width; their
    // height stays theirs. The rows make room for the height a view had when
    // the table was given it (or reloaded): a view resized later covers or
    // leaves a gap until it is given again.
    const auto place = [](UIView& view, CGRect rect) {
        rect.size.height = view.frame().size.height;
        view.setFrame(rect);
    };
    if (tableHeaderView_) place(*tableHeaderView_, state_->geometry.tableHeaderRect());
    if (tableFooterView_) place(*tableFooterView_, state_->geometry.tableFooterRect());

    // The rows in view, and the one after the last of them.
    const CGFloat top = CGRectGetMinY(visible);
    const CGFloat bottom = CGRectGetMaxY(visible);
    std::vector<UITableViewRowIndex> wanted = state_->geometry.rowsInRange(top, bottom);
    if (!wanted.empty()) {
        // Steps to the following row, passing over empty sections. With 3, 0 and 2 rows and row 2
        // of section 0 last in view, next goes from row 3 of section 0 to row 0 of section 1,
        // which has no rows, and stops at row 0 of section 2.
        UITableViewRowIndex next = wanted.back();
        ++next.row;
        while (next.section < state_->geometry.numberOfSections() &&
               next.row >= state_->geometry.numberOfRowsInSection(next.section)) {
            ++next.section;
            next.row = 0;
        }
        // After the table's last row, next lies beyond the final section and is not added. When it
        // is added it comes after all the others, which keeps wanted in the ascending order that
        // binary_search below relies on.
        if (state_->geometry.contains(next)) wanted.push_back(next);
    }

    // Cells that left go to their queues first, so the new rows can take them.
    for (auto it = state_->cells.begin(); it != state_->cells.end();) {
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        // A touch is not tracked past the life of its cell: once that cell may serve another row,
        // the remembered row would mislead.
        if (state_->touchedRow && *state_->touchedRow == it->first) state_->touchedRow.reset();
        // The cell is taken out of the map before its entry is erased, so it stays alive and is no
        // longer counted as shown when enqueueCell handles it.
        auto cell = std::move(it->second);
        it = state_->cells.erase(it);
        enqueueCell(cell);
    }
    for (const auto& index : wanted) {
        auto found = state_->cells.find(index);
        if (found == state_->cells.end()) {
            makeCell(index);
        } else if (state_->animatingUpdates == 0) {
            // Cells already in place are moved only while no update is animating; setting the
            // frame during one would snap a moving cell to its final position.
            const CGRect rect = state_->geometry.rectForRow(index);
            if (!CGRectEqualToRect(found->second->frame(), rect)) found->second->setFrame(rect);
        }
    }
    // Remembers the largest number of cells in place after a tiling; enqueueCell uses it to limit
    // the queues.
    state_->mostCellsShown = std::max(state_->mostCellsShown, state_->cells.size());
    tileSeparators();
    tileHeadersAndFooters(top, bottom);
}

// Separators are a pool of plain views with no fixed tie to rows: each pass hands them out from
// the start, makes more when they run out and hides the rest. None show while an update animates.
void UITableView::tileSeparators() {
    std::size_t used = 0;
    const bool show = separatorStyle_ != UITableViewCellSeparatorStyleNone && state_->animatingUpdates == 0;
    const bool grouped = style_ == UITableViewStyleGrouped;
    const CGFloat width = bounds().size.width;
    // Takes the next line from the pool, adding one if all are used, and puts it in the table if
    // it is not there.
    auto place = [&](CGRect frame) {
        if (used == state_->separators.size()) {
            auto line = UIView::make(frame);
            line->setUserInteractionEnabled(false);
            line->setBackgroundColor(separatorColor_);
            state_->separators.push_back(line);
        }
        const auto& line = state_->separators[used++];
        line->setFrame(frame);
        line->setHidden(false);
        if (line->superview().get() != this) addSubview(line);
    };
    if (show) {
        for (const auto& [index, cell] : state_->cells) {
            const CGRect rect = state_->geometry.rectForRow(index);
            // For a grouped table 320 wide with two 44-point rows starting at y 38, row 0 gets a
            // full line at 38 and one at 81.5, inset by 15 and 305 wide. Row 1 is the last and
            // gets a full-width line at 125.5. In a plain table each row has only its inset bottom
            // line.
            const bool last = index.row + 1 == state_->geometry.numberOfRowsInSection(index.section);
            // Grouped sections are closed by full-width lines above and below.
            if (grouped && index.row == 0) place(CGRectMake(0, CGRectGetMinY(rect), width, kSeparatorThickness));
            const CGFloat inset = grouped && last ? 0 : kSeparatorInset;
            place(CGRectMake(inset, CGRectGetMaxY(rect) - kSeparatorThickness, width - inset, kSeparatorThickness));
        }
    }
    for (std::size_t i = used; i < state_->separators.size(); ++i) state_->separators[i]->setHidden(true);
}

// Makes the view for a header or footer, preferring the delegate's own. Without a title it returns
// an empty view: a bare bar in a plain table, a clear spacer in a grouped one. Its frame is still
// zero then, and tileHeadersAndFooters sets it.
std::shared_ptr<UIView> UITableView::makeSupplementaryView(std::size_t section, bool header) {
    auto delegate = this->delegate();
    if (delegate) {
        auto view = header ? delegate->tableViewViewForHeaderInSection(*this, section)
                           : delegate->tableViewViewForFooterInSection(*this, section);
        if (view) return view;
    }
    auto dataSource = this->dataSource();
    auto title = dataSource ? (header ? dataSource->tableViewTitleForHeaderInSection(*this, section)
                                      : dataSource->tableViewTitleForFooterInSection(*this, section))
                            : nullptr;
    auto view = UIView::make(CGRectZero);
    if (style_ == UITableViewStylePlain) view->setBackgroundColor(plainHeaderColor());
    if (!title) return view;
    const CGRect frame =
        header ? state_->geometry.rectForHeaderInSection(section) : state_->geometry.rectForFooterInSection(section);
    // The view needs its real size before the label goes in, because the label's autoresizing mask
    // works from the margins it has at that time. From a zero size, the first real frame would
    // stretch the label wrongly.
    view->setFrame(frame);
    auto label = UIView::make<UILabel>(CGRectZero);
    label->setBackgroundColor(UIColor::clearColor());
    const CGFloat width = frame.size.width - 2 * kTitleInset;
    if (style_ == UITableViewStylePlain) {
        label->setFont(UIFont::boldSystemFontOfSize(kPlainTitleFontSize));
        label->setTextColor(UIColor::blackColor());
        label->setText(title);
        label->setFrame(CGRectMake(kTitleInset, 0, width, frame.size.height));
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    } else {
        label->setFont(UIFont::systemFontOfSize(kGroupedTitleFontSize));
        label->setTextColor(groupedTitleColor());
        // Headers' titles are in capitals; footers' as written, below the rows.
        label->setText(header ? upper(title->text()) : title->text());
        // Zero lines means no limit, so a long footer wraps, while a header's title stays on one
        // line.
        label->setNumberOfLines(header ? 1 : 0);
        const CGFloat lineHeight = label->sizeThatFits(CGSizeMake(width, 0)).height;
        // In a header 38 high with a 17-point line, y is 38 - 7 - 17 = 14, so the title ends at
        // 31, 7 above the rows. A footer's title starts 7 below them.
        const CGFloat y = header ? frame.size.height - kGroupedTitleGap - lineHeight : kGroupedTitleGap;
        label->setFrame(CGRectMake(kTitleInset, y, width, lineHeight));
        // The flexible margin lies on the side away from the rows, so the title keeps its distance
        // to them if the view's height changes.
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | (header ? UIViewAutoresizingFlexibleTopMargin
                                                                             : UIViewAutoresizingFlexibleBottomMargin));
    }
    view->addSubview(label);
    return view;
}

void UITableView::tileHeadersAndFooters(CGFloat top, CGFloat bottom) {
    // A half-open range: first is included and end is not, so equal values mean that no section is
    // in view.
    const auto [first, end] = state_->geometry.sectionsInRange(top, bottom);
    // Headers float below the inset, where the visible content begins.
    const CGFloat visibleTop = top + contentInset().top;
    // Where each header and footer in view goes, footers first, then headers: the order they go on top.
    struct Placement {
        bool header;
        std::size_t section;
        std::shared_ptr<UIView> view;
        CGRect rect;
    };
    std::vector<Placement> placements;
    for (const bool header : {false, true}) {
        const auto& shown = header ? state_->headers : state_->footers;
        for (std::size_t section = first; section < end; ++section) {
            const CGRect rect = header ? state_->geometry.floatingRectForHeaderInSection(section, visibleTop)
                                       : state_->geometry.rectForFooterInSection(section);
            // A section whose header or footer has no height gets no view at all, and the delegate
            // is not asked for one here.
            if (rect.size.height <= 0) continue;
            auto found = shown.find(section);
            // A view already shown for this section is used again, so the delegate is asked only
            // when a section comes into view or its view was not kept in the last pass.
            auto view = found != shown.end() ? found->second : makeSupplementaryView(section, header);
            placements.push_back({header, section, std::move(view), rect});
        }
    }
    // A view has one superview and one place in it: a view the delegate gives for several sections shows
    // at the last of them, as a second addSubview moves a view. Placing it at each in turn would leave it
    // twice in the order below, never in order, and every pass would ask for another.
    std::vector<const Placement*> kept;
    // If one view stands for sections 0 and 2 and another for section 1, the first entry is
    // dropped because the same view appears later, leaving sections 1 and 2. The pointers in kept
    // stay valid because placements no longer grows.
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const auto later = std::find_if(placements.begin() + static_cast<std::ptrdiff_t>(i) + 1, placements.end(),
                                        [&](const Placement& other) { return other.view == placements[i].view; });
        if (later == placements.end()) kept.push_back(&placements[i]);
    }
    const auto isKept = [&kept](const UIView* view) {
        return std::any_of(kept.begin(), kept.end(), [view](const Placement* p) { return p->view.get() == view; });
    };
    // The views that no longer show leave the table.
    for (const auto* shown : {&state_->footers, &state_->headers}) {
        // Tested by view and not by section, so a view that now serves another section stays in
        // the table instead of being removed and added again.
        for (const auto& [section, view] : *shown) {
            if (!isKept(view.get())) view->removeFromSuperview();
        }
    }
    for (const auto& view : state_->retiredHeadersAndFooters) {
        if (!isKept(view.get())) view->removeFromSuperview();
    }
    state_->retiredHeadersAndFooters.clear();
    // The maps are refilled below from kept. Clearing them cannot destroy a view that is still
    // needed, since placements holds a shared pointer to each.
    state_->footers.clear();
    state_->headers.clear();
    std::vector<const UIView*> raised;
    for (const Placement* placement : kept) {
        (placement->header ? state_->headers : state_->footers).emplace(placement->section, placement->view);
        UIView& view = *placement->view;
        // A floating header gets a new rectangle as the table scrolls; the others usually keep
        // theirs and are left untouched.
        if (!CGRectEqualToRect(view.frame(), placement->rect)) view.setFrame(placement->rect);
        if (view.superview().get() != this) addSubview(placement->view);
        raised.push_back(&view);
    }
    // Over the rows, footers then headers, so a floating header covers the rows passing under it.
    // Moved only when they are not on top in that order already: moving them at every tiling
    // would ask for another pass each time (and with a header and a footer in view the two
    // would take turns on top for ever).
    const auto& subviews = this->subviews();
    // The views in raised should be the last subviews, in the same order. With 10 subviews and 3
    // raised, positions 7, 8 and 9 are compared. The size check comes first because the unsigned
    // subtraction would wrap round if there were fewer subviews than raised views.
    bool inOrder = raised.size() <= subviews.size();
    for (std::size_t i = 0; inOrder && i < raised.size(); ++i)
        inOrder = subviews[subviews.size() - raised.size() + i].get() == raised[i];
    if (!inOrder) {
        // Each view brought forward lands above the one before, so the last in raised ends on top
        // and headers lie over footers.
        for (const UIView* view : raised) bringSubviewToFront(view);
    }
}
