// The caret and the selection of a text view, shared with text fields: a tap
// on a later line places the caret there, typing and Backspace act there, a
// selection over lines is highlighted line by line, and a paste keeps its
// line breaks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextView.h"
#include "UIKit/UITextViewDelegate.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace text_view_selection_tests {

using Log = std::vector<std::string>;

class ViewChangeLog : public UITextViewDelegate {
public:
    explicit ViewChangeLog(Log& log) : log_(log) {}
    bool textViewShouldChangeText(UITextView&, NSRange range, const std::shared_ptr<NSString>& text) override {
        log_.push_back("{" + std::to_string(range.location) + "," + std::to_string(range.length) + "} \"" +
                       text->text() + "\"");
        return true;
    }

private:
    Log& log_;
};

class TextViewSelection : public controller_log::ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        UIPasteboard::generalPasteboard()->setString(nullptr);
        app = std::make_unique<UITestApp>("ScreenTestsApp");
        delegate = std::make_shared<ViewChangeLog>(log);
        view = UIView::make<UITextView>(CGRectMake(0, 20, 320, 120));
        view->setFont(UIFont::systemFontOfSize(17));
        view->setDelegate(delegate);
        app->window()->addSubview(view);
    }
    void TearDown() override {
        view = nullptr;
        app.reset();
        UIPasteboard::generalPasteboard()->setString(nullptr);
        ControllerLogTest::TearDown();
    }
    Log take() { return std::exchange(log, {}); }
    // The highlight's rectangles: the views of the holder after the label and the caret.
    std::vector<CGRect> highlight() const {
        std::vector<CGRect> rects;
        for (const auto& subview : view->subviews()) {
            if (std::dynamic_pointer_cast<UILabel>(subview) || subview->subviews().empty()) continue;
            for (const auto& part : subview->subviews()) rects.push_back(part->frame());
        }
        return rects;
    }

    std::unique_ptr<UITestApp> app;
    Log log;
    std::shared_ptr<ViewChangeLog> delegate;
    std::shared_ptr<UITextView> view;
};

TEST_F(TextViewSelection, ATapOnALaterLinePlacesTheCaretThereForTypingAndBackspace) {
    app->tap(view);
    app->type("Gate 7\nBoarding 09:40\nSeat 12A");
    app->advance(0.1);
    take();
    const CGFloat line = view->font()->lineHeight();

    // Left of the second line's text: the caret goes to its start.
    app->tap(CGPointMake(2, 20 + 8 + line * 1.5));
    EXPECT_EQ(view->selectedRange().location, 7u);
    app->type("Final ");
    EXPECT_EQ(take(), (Log{"{7,0} \"Final \""}));
    EXPECT_EQ(view->text()->text(), "Gate 7\nFinal Boarding 09:40\nSeat 12A");
    app->key(UIKeyboardKey::Backspace);
    EXPECT_EQ(take(), (Log{"{12,1} \"\""}));

    // Right of the first line's end: before its line break.
    app->advance(1);
    app->tap(CGPointMake(300, 20 + 8 + line / 2));
    EXPECT_EQ(view->selectedRange().location, 6u);
    app->key(UIKeyboardKey::Backspace);
    EXPECT_EQ(view->text()->text(), "Gate \nFinalBoarding 09:40\nSeat 12A");
}

TEST_F(TextViewSelection, ASelectionOverLinesIsHighlightedLineByLineAndAPasteKeepsItsLineBreaks) {
    app->tap(view);
    app->type("Gate 7\nBoarding 09:40\nSeat 12A");
    app->advance(0.1);
    EXPECT_TRUE(highlight().empty());

    view->setSelectedRange(NSMakeRange(2, 13));  // "te 7\nBoarding"
    app->advance(0.1);
    const auto rects = highlight();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_LT(rects[0].origin.y, rects[1].origin.y);
    EXPECT_GT(rects[0].origin.x, 8 + 5) << "from the selection's start on the first line";
    EXPECT_EQ(rects[1].origin.x, 8) << "from the second line's start";

    take();
    EXPECT_TRUE(app->copy());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->text(), "te 7\nBoarding");
    EXPECT_TRUE(app->paste("1\nGate 9\n"));
    EXPECT_EQ(take(), (Log{"{2,13} \"1\nGate 9\n\""}));
    EXPECT_EQ(view->text()->text(), "Ga1\nGate 9\n 09:40\nSeat 12A");
    EXPECT_TRUE(highlight().empty());

    // The edit menu of a text view: a double tap shows it.
    app->advance(1);
    app->tap(view);
    app->tap(view);
    EXPECT_TRUE(UIMenuController::sharedMenuController()->isMenuVisible());
    EXPECT_EQ(UIMenuController::sharedMenuController()->itemTitles(),
              (std::vector<std::string>{"Select", "Select All", "Paste"}));
}

}  // namespace text_view_selection_tests
