// What the release-notes cell builds and decides without the engine: the page
// around the notes, the viewport width on a phone and on a tablet, and a cell
// without notes, which never makes a web view.
#include "NotesCellTestSupport.h"

namespace notes_cell_tests {
namespace {

constexpr char kPageHead[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "<head>\n"
    "<style type=\"text/css\">body { font: 13px 'Helvetica Neue', Helvetica; color:#626262; "
    "word-wrap:break-word; padding:8px;} p {margin:0;} ul {padding-left: 18px;}</style>\n"
    "<meta name=\"viewport\" content=\"user-scalable=no width=";

TEST(NotesCellPage, WrapsTheNotesUnchangedInTheFixedPage) {
    struct Case {
        const char* what;
        std::string notes;
        const char* width;
    };
    const Case cases[] = {
        {"notes", "<p><b>2.1 (40)</b><br/><small>12.03.2026 - 1.5 MB</small></p><p>Fixes &amp; more.</p>",
         "device-width"},
        {"no text", "", "device-width"},
        {"a tablet's width", "<ul><li>one</li></ul>", "768"},
        // Nothing in the notes is escaped or cut: the engine's parser deals with them.
        {"the page's own end inside", "<p>a</p></body></html><p>b</p>", "device-width"},
        {"unbalanced", "<p><b>open <i>more<ul><li>", "device-width"},
        {"beyond the basic plane", "<p>\xF0\x9F\x9B\xAB \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</p>", "device-width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected =
            std::string(kPageHead) + c.width + "\" />\n</head>\n<body>" + c.notes + "</body></html>";
        EXPECT_EQ(DKWebTableViewCell::pageText(c.notes, c.width), expected);
    }
}

TEST(NotesCellPage, TheViewportIsTheDeviceWidthOnAPhoneAndTheCellWidthOnATablet) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        CGFloat cellWidth;
        const char* expected;
    };
    const Case cases[] = {
        {UIUserInterfaceIdiomPhone, 320, "device-width"},
        {UIUserInterfaceIdiomPhone, 768.7, "device-width"},
        {UIUserInterfaceIdiomPad, 320.4, "320"},
        {UIUserInterfaceIdiomPad, 703.6, "704"},
        {UIUserInterfaceIdiomPad, 768, "768"},
        {UIUserInterfaceIdiomPad, 1024, "1024"},
        {UIUserInterfaceIdiomPad, 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.idiom) + " " + std::to_string(c.cellWidth));
        EXPECT_EQ(DKWebTableViewCell::viewportWidth(c.idiom, c.cellWidth), c.expected);
    }
}

// Without notes the cell stays empty whatever happens to it: no web view
// (so no engine is started), no size, nothing announced.
TEST_F(NotesCellTest, WithoutNotesNoWebViewIsMade) {
    auto cell = notes->add(nullptr);
    EXPECT_EQ(cell->webView(), nullptr);
    EXPECT_TRUE(CGColorEqualToColor(cell->cellBackgroundColor()->CGColor(), UIColor::clearColor()->CGColor()));

    // Placed by the table (a new frame) and placed again elsewhere.
    app->advance(0);
    EXPECT_EQ(cell->frame().size.height, 250);
    cell->setFrame(CGRectMake(0, 10, 200, 90));
    cell->addWebView();
    EXPECT_EQ(cell->webView(), nullptr);
    cell->prepareForReuse();
    EXPECT_EQ(cell->webView(), nullptr);
    EXPECT_TRUE(notes->notices[0].empty());
    EXPECT_TRUE(CGSizeEqualToSize(cell->webViewSize(), CGSizeZero));
    EXPECT_TRUE(CGSizeEqualToSize(CGSizeValue(*as<NSValue>(cell->valueForKey("webViewSize"))), CGSizeZero));

    // The notes are the cell's accessibility label; setting them loads nothing.
    cell->setWebViewContent(NSStr("<p>1.0</p>"));
    EXPECT_EQ(cell->accessibilityLabel()->text(), "<p>1.0</p>");
    EXPECT_EQ(cell->webView(), nullptr);
    cell->prepareForReuse();
    EXPECT_EQ(cell->webViewContent(), nullptr);
    EXPECT_EQ(cell->accessibilityLabel(), nullptr);
}

}  // namespace
}  // namespace notes_cell_tests
