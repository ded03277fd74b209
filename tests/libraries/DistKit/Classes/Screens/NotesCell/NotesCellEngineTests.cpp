// Release-notes cells on the real web engine, in a table that sizes its rows
// from the cells' measurements: the page loaded, shown and measured, the
// size announced by key-value observation, the page laid out again only when
// the cell's frame changes, refused links and forms, drags that move the
// table rather than the page, reuse, and notes that are broken or huge.
#include <gmock/gmock.h>

#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NotesCellTestSupport.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

namespace notes_cell_tests {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kNotes[] =
    "<p><b>2.1 (40)</b><br/><small>12.03.2026 - 1.5 MB</small></p>"
    "<p>Boarding passes open faster.</p><ul><li>Gate changes arrive sooner.</li><li>Seat maps load offline.</li></ul>";

// Writes the cell's navigation decisions: "<type> <answer>".
class DecisionRecordingCell : public DKWebTableViewCell {
public:
    std::vector<std::string> decisions;
    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                           UIWebViewNavigationType type) override {
        const bool allowed = DKWebTableViewCell::webViewShouldStartLoadWithRequest(webView, request, type);
        decisions.push_back(std::to_string(type) + (allowed ? " yes" : " no"));
        return allowed;
    }
    std::size_t count(const std::string& decision) const {
        return static_cast<std::size_t>(std::count(decisions.begin(), decisions.end(), decision));
    }
};

TEST_F(NotesCellTest, MeasuresItsPageAnnouncesTheSizeAndLaysItOutAgainOnlyForANewFrame) {
    auto cell = notes->add(NSStr(kNotes));
    auto webView = cell->webView();
    ASSERT_NE(webView, nullptr);
    // Over the whole cell, hidden until its page has loaded, and unable to
    // scroll or bounce on its own.
    EXPECT_EQ(webView->superview().get(), cell.get());
    EXPECT_TRUE(webView->isHidden());
    EXPECT_FALSE(webView->isOpaque());
    EXPECT_EQ(webView->delegate().get(), static_cast<UIWebViewDelegate*>(cell.get()));
    EXPECT_EQ(webView->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
    EXPECT_FALSE(webView->scrollView()->isScrollEnabled());
    EXPECT_FALSE(webView->scrollView()->bounces());

    ASSERT_TRUE(waitForMeasuredRows());
    EXPECT_FALSE(webView->isHidden());
    EXPECT_EQ(cell->textLabel()->text()->text(), "");
    // The size is the fitting width and the body's scroll height, which the
    // row now has; the web view is as tall as the whole document.
    const CGSize size = cell->webViewSize();
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(evaluate(*cell, "document.body.scrollHeight"), std::to_string(static_cast<long>(size.height)));
    EXPECT_GT(size.height, 80);
    EXPECT_EQ(rowHeight(0), size.height);
    EXPECT_EQ(webView->frame().size.height, webView->sizeThatFits(CGSizeZero).height);
    ASSERT_FALSE(notes->notices[0].empty());
    EXPECT_TRUE(CGSizeEqualToSize(notes->notices[0].back(), size));
    // The page is the cell's: its style sheet applies, and it has no origin.
    EXPECT_EQ(evaluate(*cell, "getComputedStyle(document.body).color"), "rgb(98, 98, 98)");
    EXPECT_EQ(evaluate(*cell, "getComputedStyle(document.body).paddingTop"), "8px");
    EXPECT_EQ(evaluate(*cell, "document.querySelectorAll('li').length"), "2");
    EXPECT_EQ(evaluate(*cell, "location.href"), "about:blank");

    // Placed again in the same frame, moved, or given another height: the
    // page's width is the same, so no new load.
    const std::size_t announced = notes->notices[0].size();
    table->reloadData();
    app->advance(0);
    EXPECT_FALSE(webView->isLoading());
    const CGRect placed = cell->frame();
    cell->setFrame(CGRectOffset(placed, 0, 40));
    cell->setFrame(CGRectMake(placed.origin.x, placed.origin.y, placed.size.width, placed.size.height + 30));
    cell->setFrame(placed);
    EXPECT_FALSE(webView->isLoading());
    app->advance(0);
    EXPECT_EQ(notes->notices[0].size(), announced);

    // A narrower table: the same web view lays the page out at the new width
    // and measures it taller.
    table->setFrame(CGRectMake(0, 0, 160, table->frame().size.height));
    app->advance(0);
    EXPECT_TRUE(webView->isLoading());
    ASSERT_TRUE(waitForMeasuredRows());
    EXPECT_EQ(cell->webView(), webView);
    EXPECT_EQ(cell->webViewSize().width, 160);
    EXPECT_GT(cell->webViewSize().height, size.height);
    EXPECT_EQ(evaluate(*cell, "document.body.scrollHeight"),
              std::to_string(static_cast<long>(cell->webViewSize().height)));
    EXPECT_GT(notes->notices[0].size(), announced);

    // Reused: the web view goes, and with it the cell's part in its page.
    cell->prepareForReuse();
    EXPECT_EQ(cell->webView(), nullptr);
    EXPECT_EQ(webView->superview(), nullptr);
    EXPECT_EQ(webView->delegate(), nullptr);
    EXPECT_EQ(cell->webViewContent(), nullptr);
    cell->addWebView();
    EXPECT_EQ(cell->webView(), nullptr);
}

TEST_F(NotesCellTest, FollowsNoLinkOrFormAndADragMovesTheTable) {
    // A link over the page's top, a form, and enough text to make the table scroll.
    auto cell = notes->add<DecisionRecordingCell>(
        NSStr("<a id='link' href='https://example.invalid/next' onclick='window.clicked=1' "
              "style='display:block;height:60px'>More</a>"
              "<form id='form' method='post' action='https://example.invalid/post'><input name='q' value='1'/>"
              "<input id='send' type='submit' value='Send'/></form>"
              "<div style='height:1400px'>Long notes</div>"));
    ASSERT_TRUE(waitForMeasuredRows());
    ASSERT_FALSE(cell->decisions.empty());
    EXPECT_EQ(cell->decisions.front(), "5 yes");  // the cell's own page
    EXPECT_GT(rowHeight(0), table->bounds().size.height);
    const std::size_t announced = notes->notices[0].size();

    // A tap on the link through the driver: the page sees the click, the
    // navigation is refused, the page stays.
    app->tap(CGPoint{160, 30});
    ASSERT_TRUE(app->waitFor([&] { return cell->count("0 no") == 1 && !cell->webView()->isLoading(); }, kEngineSeconds))
        << testing::PrintToString(cell->decisions);
    EXPECT_EQ(evaluate(*cell, "window.clicked"), "1");
    // A form submitted by its button.
    evaluate(*cell, "document.getElementById('send').click();");
    ASSERT_TRUE(app->waitFor([&] { return cell->count("1 no") == 1 && !cell->webView()->isLoading(); }, kEngineSeconds))
        << testing::PrintToString(cell->decisions);
    EXPECT_EQ(evaluate(*cell, "location.href"), "about:blank");
    EXPECT_EQ(evaluate(*cell, "document.getElementById('link').textContent"), "More");
    EXPECT_EQ(notes->notices[0].size(), announced);

    // Every kind of navigation a user can start is refused; only loads no
    // user started go ahead.
    const auto request = NSURLRequest::requestWithURL(NSURL::URLWithString("https://example.invalid/x"));
    for (long type = UIWebViewNavigationTypeLinkClicked; type <= UIWebViewNavigationTypeOther; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(cell->DKWebTableViewCell::webViewShouldStartLoadWithRequest(
                      *cell->webView(), request, static_cast<UIWebViewNavigationType>(type)),
                  type == UIWebViewNavigationTypeOther);
    }

    // A drag up over the notes scrolls the table, not the page.
    ASSERT_EQ(table->contentOffset().y, 0);
    app->drag(CGPoint{160, 400}, CGPoint{160, 200}, 0.3, 10);
    app->advance(1);
    EXPECT_GT(table->contentOffset().y, 150);
    EXPECT_EQ(evaluate(*cell, "window.scrollY"), "0");
}

TEST_F(NotesCellTest, BrokenHugeAndEmptyNotesEachGetOneMeasuredRow) {
    std::string huge;
    for (int line = 0; huge.size() < 200 * 1024; ++line) {
        huge += "<p>Line " + std::to_string(line) + ": gate changes, seat maps and boarding passes.</p>";
    }
    huge += "<p id='last'>The end.</p>";
    // The large page first: rows below a row that is measured move, and a
    // cell that moves loads its page again.
    auto large = notes->add(NSStr(huge));
    auto unbalanced = notes->add(NSStr("<p><b>Bold <i>open<ul><li>item one<li>item two"));
    auto endInside = notes->add(NSStr("<p>before</p></body></html><p>after</p>"));
    auto empty = notes->add(NSStr(""));
    auto none = notes->add(nullptr);
    ASSERT_TRUE(waitForMeasuredRows());

    for (const auto& cell : {large, unbalanced, endInside, empty}) {
        EXPECT_EQ(evaluate(*cell, "document.body.scrollHeight"),
                  std::to_string(static_cast<long>(cell->webViewSize().height)));
        EXPECT_FALSE(cell->webView()->isHidden());
    }
    // The parser closes what the notes left open and keeps what follows a
    // stray end of the page.
    EXPECT_EQ(evaluate(*unbalanced, "document.querySelectorAll('li').length"), "2");
    EXPECT_EQ(evaluate(*endInside, "document.body.textContent"), "beforeafter");
    // All 200 KB in one tall row, the last line included.
    EXPECT_EQ(evaluate(*large, "document.getElementById('last').textContent"), "The end.");
    EXPECT_GT(rowHeight(0), 20000);
    // Empty notes: only the body's padding.
    EXPECT_EQ(empty->webViewSize().height, 16);
    // No notes: no page, and the row keeps its height until there is one.
    EXPECT_EQ(none->webView(), nullptr);
    EXPECT_TRUE(notes->notices[4].empty());
    EXPECT_EQ(rowHeight(4), 44);
}

}  // namespace
}  // namespace notes_cell_tests
