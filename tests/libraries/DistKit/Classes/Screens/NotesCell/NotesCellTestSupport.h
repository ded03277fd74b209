// The release-notes cell's tests: the kit widgets' app (a full-screen white
// window) and a table of release-notes cells sized from their measurements as
// the update screen sizes them. Waits for the engine are the driver's bounded
// real-time waits, which let the engine answer while virtual time stands still.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "DistKitScreens/DKWebTableViewCell.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSString.h"
#include "Foundation/NSValue.h"
#include "TestSupportUI/TestWindowApp.h"
#include "UIKit/UIColor.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIKitWebViewClasses.h"
#include "UIKitWebView/UIWebView.h"

namespace notes_cell_tests {

// Only a guard against a hang: a loaded machine running sanitized builds may
// take seconds.
constexpr double kEngineSeconds = 30;

// Rows of release-notes cells, each made, filled and loaded up front. A row
// is as tall as its cell's measured height, 250 (the first) or 44 (the others)
// until there is one; every announced size reloads the table, which places
// the cells again. The announced sizes are kept per cell.
class NotesTable : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::shared_ptr<DKWebTableViewCell>> cells;
    std::vector<std::vector<CGSize>> notices;
    std::weak_ptr<UITableView> table;

    // A cell of class T showing `notes` (none for nil), appended as a row.
    template <class T = DKWebTableViewCell>
    std::shared_ptr<T> add(const std::shared_ptr<NSString>& notes) {
        auto cell = UITableViewCell::make<T>(UITableViewCellStyle::Default, NSStr("DKWebTableViewCell"));
        const std::size_t index = cells.size();
        cells.push_back(cell);
        notices.emplace_back();
        cell->setWebViewContent(notes);
        cell->addWebView();
        observations_.push_back(NSKeyValueObservation::observe(
            cell, "webViewSize", NSKeyValueObservingOptionNew,
            [this, index](const id&, const std::shared_ptr<NSDictionary>& change) {
                auto value = as<NSValue>(change->objectForKey(NSKeyValueChangeNewKey));
                notices[index].push_back(value ? CGSizeValue(*value) : CGSizeMake(-1, -1));
                if (auto shown = table.lock()) shown->reloadData();
            }));
        if (auto shown = table.lock()) shown->reloadData();
        return cell;
    }

    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return cells.size(); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) override {
        return cells.at(indexPath->row());
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override {
        const CGFloat measured = cells.at(indexPath->row())->webViewSize().height;
        if (measured > 0) return measured;
        return indexPath->row() == 0 ? 250 : 44;
    }

private:
    std::vector<std::shared_ptr<NSKeyValueObservation>> observations_;
};

class NotesCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        UIKitWebViewRegisterClasses();
        app = std::make_unique<UITestApp>(
            registerTestWindowApp("NotesCellTestsApp", {.backgroundColor = UIColor::whiteColor()}));
        table = UIView::make<UITableView>(app->window()->bounds());
        notes->table = table;
        table->setDataSource(notes);
        table->setDelegate(notes);
        app->window()->addSubview(table);
        app->advance(0);
    }

    void TearDown() override {
        if (table) table->removeFromSuperview();
        table.reset();
        notes.reset();
        app.reset();
    }

    // Waits until every cell with notes has announced a size, no page is
    // loading, and every row is as tall as its cell's measurement.
    bool waitForMeasuredRows() {
        return app->waitFor(
            [&] {
                for (std::size_t row = 0; row < notes->cells.size(); ++row) {
                    const auto& cell = notes->cells[row];
                    if (!cell->webViewContent()) continue;
                    if (!cell->webView() || cell->webView()->isLoading() || notes->notices[row].empty()) return false;
                    if (rowHeight(row) != cell->webViewSize().height) return false;
                }
                return true;
            },
            kEngineSeconds);
    }

    CGFloat rowHeight(std::size_t row) {
        return table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).size.height;
    }

    static std::string evaluate(const DKWebTableViewCell& cell, const std::string& script) {
        return cell.webView()->stringByEvaluatingJavaScriptFromString(NSStr(script))->text();
    }

    std::unique_ptr<UITestApp> app;
    std::shared_ptr<NotesTable> notes = std::make_shared<NotesTable>();
    std::shared_ptr<UITableView> table;
};

}  // namespace notes_cell_tests
