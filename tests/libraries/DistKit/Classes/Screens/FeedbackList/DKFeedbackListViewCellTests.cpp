// The message cell: its row height rule in both looks, its title line
// (pending mark, time today, relative or full date otherwise), colours and
// alignment, and awkward texts laid out, drawn and hit-tested.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FeedbackListTestSupport.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"

namespace feedback_list_test {
namespace {

std::shared_ptr<DKFeedbackListViewCell> layOut(const std::shared_ptr<DKFeedbackMessage>& message, uint64_t style,
                                               CGFloat width = 320) {
    auto cell = UITableViewCell::make<DKFeedbackListViewCell>(UITableViewCellStyle::Default, NSStr("MessageCell"));
    cell->setPresentationStyle(style);
    cell->setMessage(message);
    cell->setFrame(CGRectMake(0, 0, width, DKFeedbackListViewCell::heightForRowWithMessage(message, width, style)));
    cell->layoutIfNeeded();
    return cell;
}

CGFloat whiteOf(const std::shared_ptr<UIColor>& colour) {
    CGFloat white = -1, alpha = -1;
    EXPECT_TRUE(colour && colour->getWhite(&white, &alpha));
    return std::round(white * 255);
}

constexpr uint64_t kOlder = DKFeedbackListViewCell::DKFeedbackListViewCellPresentationStyleDefault;
constexpr uint64_t kNewer = DKFeedbackListViewCell::DKFeedbackListViewCellPresentationStyleOS7;

// Text height plus 8 + 25 + 5, rounded up: one line of the 15-point system font above the fixed
// part, each further line adds one, a long word wraps, and a narrower table makes taller rows.
TEST(DKFeedbackListViewCellHeight, FollowsTheTextInBothLooks) {
    const CGFloat line = UIFont::systemFontOfSize(15)->lineHeight();
    for (const uint64_t style : {kOlder, kNewer}) {
        SCOPED_TRACE(style);
        // No text (an old archive) and the empty text measure alike: one empty line.
        const CGFloat empty = DKFeedbackListViewCell::heightForRowWithMessage(message("", 4, 0), 320, style);
        EXPECT_EQ(DKFeedbackListViewCell::heightForRowWithMessage(nullptr, 320, style), empty);
        EXPECT_EQ(DKFeedbackListViewCell::heightForRowWithMessage(message(std::nullopt, 4, 0), 320, style), empty);
        EXPECT_GE(empty, 38);
        const CGFloat one = DKFeedbackListViewCell::heightForRowWithMessage(message("Hello", 4, 0), 320, style);
        EXPECT_NEAR(one, 38 + line, 1.5);
        EXPECT_EQ(one, std::ceil(one));
        const CGFloat three = DKFeedbackListViewCell::heightForRowWithMessage(message("a\nb\nc", 4, 0), 320, style);
        EXPECT_NEAR(three - one, 2 * line, 2);
        const auto longWord = message(std::string(2000, 'x'), 4, 0);
        const CGFloat wide = DKFeedbackListViewCell::heightForRowWithMessage(longWord, 320, style);
        const CGFloat narrow = DKFeedbackListViewCell::heightForRowWithMessage(longWord, 160, style);
        EXPECT_GT(wide, 38 + 10 * line);
        EXPECT_GT(narrow, wide);
    }
}

// The title line over the statuses and dates: messages waiting to go read as pending whatever
// their date, today's show the time, yesterday's the relative word, older ones the date, and a
// message without a date (an old archive) or with an unknown status shows what its date allows.
TEST_F(ListTest, CellTitleLineColoursAndAlignment) {
    struct Case {
        const char* what;
        int64_t status;
        std::optional<double> secondsBefore;  // nullopt: no date
        bool userMessage;
        std::string title;
        int textGrey;
        NSTextAlignment alignment;
    };
    const Case cases[] = {
        {"pending with a date", DKFeedbackMessageStatusSendPending, 3600, true, "Waiting", 75, NSTextAlignmentRight},
        {"being sent", DKFeedbackMessageStatusSendInProgress, 0, true, "Waiting", 75, NSTextAlignmentRight},
        {"in conflict, today", DKFeedbackMessageStatusInConflict, 3600, true, "2:06\u202FPM", 25, NSTextAlignmentRight},
        {"read, today", DKFeedbackMessageStatusRead, 60, false, "3:05\u202FPM", 25, NSTextAlignmentLeft},
        {"unread, yesterday", DKFeedbackMessageStatusUnread, 86400, false, "Yesterday", 25, NSTextAlignmentLeft},
        {"archived, ten days ago", DKFeedbackMessageStatusArchived, 864000, false, "Aug 25, 2013", 25,
         NSTextAlignmentLeft},
        {"no date", DKFeedbackMessageStatusRead, std::nullopt, false, "", 25, NSTextAlignmentLeft},
        {"unknown status, no date", 9, std::nullopt, false, "", 25, NSTextAlignmentLeft},
        {"negative status, today", -1, 60, false, "3:05\u202FPM", 25, NSTextAlignmentLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto entry = message("Text", c.status, c.secondsBefore.value_or(0), c.userMessage);
        if (!c.secondsBefore) entry->setDate(nullptr);
        const auto cell = layOut(entry, kNewer);
        const auto title = cell->labelTitle()->text();
        EXPECT_EQ(title ? title->text() : "", c.title);
        EXPECT_EQ(whiteOf(cell->labelTitle()->textColor()), 75);
        EXPECT_EQ(whiteOf(cell->labelText()->textColor()), c.textGrey);
        EXPECT_EQ(cell->labelTitle()->textAlignment(), c.alignment);
        EXPECT_EQ(cell->labelText()->textAlignment(), c.alignment);
        EXPECT_EQ(cell->labelTitle()->frame(), CGRectMake(10, 11, 300, 15));
        EXPECT_EQ(cell->labelText()->frame(), CGRectMake(10, 25, 300, cell->bounds().size.height - 30));
    }
}

// White rows from version 7; before it 245 grey, 235 for the alternate rows, painted by one row
// background per cell (however often the cell is laid out) under the content.
TEST_F(ListTest, CellBackgroundsInBothLooks) {
    const auto newer = layOut(message("Text", 4, 0), kNewer);
    EXPECT_EQ(whiteOf(newer->cellBackgroundColor()), 255);
    EXPECT_EQ(whiteOf(newer->contentView()->backgroundColor()), 255);

    const auto older = layOut(message("Text", 4, 0), kOlder);
    EXPECT_EQ(whiteOf(older->cellBackgroundColor()), 245);
    older->setBackgroundStyle(DKFeedbackListViewCell::DKFeedbackListViewCellBackgroundStyleAlternate);
    older->layoutIfNeeded();
    older->setNeedsLayout();
    older->layoutIfNeeded();
    EXPECT_EQ(whiteOf(older->cellBackgroundColor()), 235);
    EXPECT_EQ(whiteOf(older->labelText()->backgroundColor()), 235);
    int backgrounds = 0;
    for (const auto& view : older->subviews()) {
        if (view->frame() == CGRectMake(0, 2, 640, older->bounds().size.height - 2)) {
            ++backgrounds;
            EXPECT_EQ(whiteOf(view->backgroundColor()), 235);
        }
    }
    EXPECT_EQ(backgrounds, 1);
}

// Texts that have broken layouts elsewhere: each is laid out with the label at the row's measured
// height less the title part, drawn, and hit-tested over its whole label (and below it) without a
// failure, and finds its web links (and only those where there are some).
TEST_F(ListTest, CellTakesAwkwardTexts) {
    struct Case {
        const char* what;
        std::string text;
        bool hasWebLink;
    };
    const Case cases[] = {
        {"20,000 characters without a space", std::string(20000, 'w'), false},
        {"only line breaks", "\n\n\n\n", false},
        {"astral characters by and in a link",
         "\xF0\x9F\x98\x80https://example.com/\xF0\x9F\x9A\x80/x \xF0\x9F\x98\x80", true},
        {"right to left", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D https://example.com \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
         true},
        {"www link", "see www.example.com today", true},
        {"phone, date and address", "Call +1 555 123 4567 on 12 May 2014 at 1 Infinite Loop, Cupertino, CA 95014",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both looks measure and lay the text out; drawing and hit-testing are the label's own,
        // the same in both, so they run once.
        const auto older = layOut(message(c.text, 4, 0), kOlder);
        EXPECT_EQ(older->labelText()->frame().size.height, older->bounds().size.height - 30);
        {
            const auto cell = layOut(message(c.text, 4, 0), kNewer);
            const auto label = cell->labelText();
            EXPECT_EQ(label->frame().size.height, cell->bounds().size.height - 30);
            UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 200), false, 1);
            cell->layer()->renderInContext(UIGraphicsGetCurrentContext());
            UIGraphicsEndImageContext();
            const CGSize size = label->bounds().size;
            for (const CGPoint point :
                 {CGPointMake(1, 1), CGPointMake(size.width / 2, size.height / 2),
                  CGPointMake(size.width - 1, size.height - 1), CGPointMake(5, size.height + 40)}) {
                (void)label->linkAtPoint(point);
            }
            bool webLink = false;
            if (const auto links = label->links()) {
                for (std::size_t i = 0; i < links->count(); ++i) {
                    const auto result = as<NSTextCheckingResult>(links->objectAtIndex(i));
                    webLink = webLink || (result && result->resultType() == NSTextCheckingTypeLink);
                }
            }
            EXPECT_EQ(webLink, c.hasWebLink);
        }
    }
}

}  // namespace
}  // namespace feedback_list_test
