// The notification cell on its own, made as the list makes it: from its
// interface file, with a stored notification set before its view loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "NotificationListTest.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/NSText.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"

namespace notification_list_tests {

namespace {

class NotificationCellTest : public NotificationListTest {
protected:
    // A cell of the stored row of that title, its view loaded.
    static std::shared_ptr<ORBNotificationCell> cellFor(const std::string& title) {
        auto cell = UIViewController::makeWithNib<ORBNotificationCell>(NSStr("ORBNotificationCell"), nullptr);
        cell->setNotificationMO(rowTitled(title));
        EXPECT_TRUE(cell->notificationMO()) << title;
        (void)cell->view();
        return cell;
    }

    // The rows of a table of cases stored in the table's order.
    template <typename Case>
    void storeRowsOf(const std::vector<Case>& cases) {
        std::vector<Row> rows;
        for (const auto& c : cases) rows.push_back(c.row);
        storeRows(rows);
    }
};

std::string imageName(const std::shared_ptr<UIImage>& image) { return image ? image->name() : "(nil)"; }

}  // namespace

// Every vertical rule of the layout, for a cell with its button and one without.
TEST_F(NotificationCellTest, LayoutStacksHeaderTextAndButtonWithTheirGaps) {
    struct Case {
        Row row;
        bool buttonShown;
    };
    const std::vector<Case> cases = {
        {{.type = "Checkin", .title = "checkin", .pnr = "AB12CD"}, true},
        {{.type = "Update", .title = "update"}, true},
        {{.type = "PurchaseAncillary", .title = "extras", .button = "Buy", .pnr = "AB12CD"}, true},
        {{.type = "Message", .title = "booking message", .pnr = "AB12CD"}, true},
        {{.type = "Message", .title = "plain message"}, false},
        {{.type = "Message", .title = "empty reference", .pnr = ""}, false},
    };
    storeRowsOf(cases);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.title);
        auto cell = cellFor(c.row.title);
        const CGRect title = cell->headerLabel()->frame();
        const CGRect header = cell->headerView()->frame();
        const CGRect arrow = cell->openCloseButton()->frame();
        const CGRect text = cell->mainTextLabel()->frame();
        const CGRect button = cell->changeFlightButton()->frame();
        auto buttonTitle = cell->changeButtonTitleLabel();
        ASSERT_TRUE(buttonTitle);

        EXPECT_GT(title.size.height, 0);
        EXPECT_DOUBLE_EQ(header.size.height, CGRectGetMaxY(title) + 15);
        EXPECT_DOUBLE_EQ(arrow.origin.y, -8);
        EXPECT_DOUBLE_EQ(arrow.size.width, header.size.width);
        EXPECT_DOUBLE_EQ(arrow.size.height, header.size.height + 8);
        EXPECT_DOUBLE_EQ(text.origin.y, CGRectGetMaxY(header) + 10);
        EXPECT_DOUBLE_EQ(cell->getCollapsedHeight(), CGRectGetMaxY(header) + 7);
        EXPECT_EQ(cell->changeFlightButton()->isHidden(), !c.buttonShown);
        EXPECT_EQ(buttonTitle->isHidden(), !c.buttonShown);
        if (c.buttonShown) {
            EXPECT_DOUBLE_EQ(button.origin.y, CGRectGetMaxY(text) + 10);
            EXPECT_DOUBLE_EQ(buttonTitle->frame().origin.y, button.origin.y);
            EXPECT_DOUBLE_EQ(buttonTitle->frame().size.height, button.size.height);
            // The gap above the button is not counted: 20 points remain under it.
            EXPECT_DOUBLE_EQ(cell->getExpandedHeight(), CGRectGetMaxY(text) + button.size.height + 30);
            EXPECT_DOUBLE_EQ(cell->getExpandedHeight() - CGRectGetMaxY(button), 20);
        } else {
            EXPECT_DOUBLE_EQ(cell->getExpandedHeight(), CGRectGetMaxY(text) + 30);
        }
        // The background fills the open cell, behind everything else.
        EXPECT_DOUBLE_EQ(cell->notificationView()->frame().size.height, cell->getExpandedHeight());
        ASSERT_FALSE(cell->messageView()->subviews().empty());
        EXPECT_EQ(cell->messageView()->subviews().front(), cell->notificationView());
    }
}

// A title of several lines makes the header taller and moves the arrow and
// everything under it down by as much; a 10,000-character text makes a tall
// open cell and nothing else.
TEST_F(NotificationCellTest, LongTextsGrowTheCellDownwards) {
    const std::string longTitle =
        "Your flight to Tromsø leaves from another gate than planned, please follow the signs in the terminal";
    storeRows({{.type = "Message", .title = "Short"},
               {.type = "Message", .title = longTitle},
               {.type = "Message", .title = "Huge", .text = std::string(10000, 'w') + " end"}});
    auto shortCell = cellFor("Short");
    auto longCell = cellFor(longTitle);

    const double grown = longCell->headerLabel()->frame().size.height - shortCell->headerLabel()->frame().size.height;
    EXPECT_GE(grown, shortCell->headerLabel()->frame().size.height) << "at least one more line";
    EXPECT_DOUBLE_EQ(longCell->headerView()->frame().size.height - shortCell->headerView()->frame().size.height, grown);
    EXPECT_DOUBLE_EQ(
        longCell->openCloseButton()->frame().size.height - shortCell->openCloseButton()->frame().size.height, grown);
    EXPECT_DOUBLE_EQ(longCell->mainTextLabel()->frame().origin.y - shortCell->mainTextLabel()->frame().origin.y, grown);
    EXPECT_DOUBLE_EQ(longCell->getCollapsedHeight() - shortCell->getCollapsedHeight(), grown);
    EXPECT_DOUBLE_EQ(longCell->getExpandedHeight() - shortCell->getExpandedHeight(), grown);

    auto huge = cellFor("Huge");
    const CGRect text = huge->mainTextLabel()->frame();
    EXPECT_GT(text.size.height, 20 * shortCell->mainTextLabel()->frame().size.height);
    EXPECT_LE(text.size.height, 10000);
    EXPECT_DOUBLE_EQ(huge->getExpandedHeight(), CGRectGetMaxY(text) + 30);
    EXPECT_DOUBLE_EQ(huge->getCollapsedHeight(), shortCell->getCollapsedHeight());
}

// A label fitted to its text gets the height the text takes at the label's own
// width, font and line-break mode, whatever the same text was fitted to before:
// the table runs twice, so that the second pass meets every text already
// measured in the other settings.
TEST_F(NotificationCellTest, FittedLabelFollowsItsWidthFontAndLineBreakMode) {
    const auto text = NSStr("Your flight to Tromsø leaves from another gate than planned, please follow the signs");
    struct Case {
        CGFloat width;
        const char* font;
        CGFloat size;
        NSLineBreakMode mode;
    };
    const std::vector<Case> cases = {
        {230, "HelveticaNeue", 13, NSLineBreakByWordWrapping},
        {60, "HelveticaNeue", 13, NSLineBreakByWordWrapping},
        {230, "HelveticaNeue-Bold", 20, NSLineBreakByWordWrapping},
        {230, "HelveticaNeue", 13, NSLineBreakByTruncatingTail},
    };
    std::vector<CGFloat> expected;
    for (const auto& c : cases) {
        expected.push_back(
            sizeWithFont(*text, UIFont::fontWithName(c.font, c.size), CGSizeMake(c.width, 10000), c.mode).height);
    }
    // The widths and fonts give different heights, so a height kept for another setting shows.
    EXPECT_GT(expected[1], expected[0]);
    EXPECT_GT(expected[2], expected[0]);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(pass) + ", case " + std::to_string(i));
            auto label = UIView::make<UILabel>(CGRectMake(20, 50, cases[i].width, 16));
            label->setFont(UIFont::fontWithName(cases[i].font, cases[i].size));
            label->setLineBreakMode(cases[i].mode);
            label->setNumberOfLines(0);
            label->setText(text);
            ORBNotificationCell::expandLabel(*label);
            EXPECT_DOUBLE_EQ(label->frame().size.height, expected[i]);
            EXPECT_DOUBLE_EQ(label->frame().size.width, cases[i].width);
        }
    }
    auto empty = UIView::make<UILabel>(CGRectMake(20, 50, 230, 16));
    empty->setText(NSStr(""));
    ORBNotificationCell::expandLabel(*empty);
    EXPECT_DOUBLE_EQ(empty->frame().size.height, 0);
}

// The cell reads its interface file once for the process; a name without a
// file still raises when the view loads, as for any screen.
TEST_F(NotificationCellTest, InterfaceFileLoadsForEveryCellAndAMissingOneRaises) {
    storeRows({{.type = "Message", .title = "first"}, {.type = "Message", .title = "second"}});
    auto first = cellFor("first");
    auto second = cellFor("second");
    ASSERT_TRUE(first->messageView() && second->messageView());
    EXPECT_NE(first->messageView(), second->messageView()) << "each cell has views of its own";
    EXPECT_NE(first->headerLabel(), second->headerLabel());
    EXPECT_EQ(first->view(), first->messageView());
    ASSERT_TRUE(second->headerLabel()->text());
    EXPECT_EQ(second->headerLabel()->text()->text(), "second");

    auto missing = UIViewController::makeWithNib<ORBNotificationCell>(NSStr("NoSuchNotificationCell"), nullptr);
    EXPECT_THROW((void)missing->view(), NSExceptionError);
}

TEST_F(NotificationCellTest, HeaderAndAgeTexts) {
    struct Case {
        Row row;
        std::string header;
        std::string age;
    };
    const std::vector<Case> cases = {
        // A check-in reminder's header is the app's own text, whatever was stored.
        {{.type = "Checkin", .title = "Stored check-in title", .pnr = "AB12CD", .age = 2 * 3600.0},
         "Check-in is open",
         "2 hours ago"},
        {{.type = "Update", .title = "A new version", .age = 3 * 60.0}, "A new version", "3 minutes ago"},
        {{.type = "Message", .title = "No date", .age = std::nullopt}, "No date", ""},
        // A date in the future reads as an age of about the same size.
        {{.type = "Message", .title = "From the future", .age = -5.5 * 3600.0}, "From the future", "5 hours ago"},
    };
    storeRowsOf(cases);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.title);
        auto cell = cellFor(c.row.title);
        EXPECT_EQ(textOf(cell->headerLabel()->text()), c.header);
        auto age = cell->timeLabel()->text();
        EXPECT_EQ(age ? age->text() : "", c.age);
        EXPECT_EQ(textOf(cell->mainTextLabel()->text()), c.row.text);
    }
}

// The button's title and its two images by the notification's button text,
// reference and type; every image named is shipped, under both spellings of
// the check-in images.
TEST_F(NotificationCellTest, ButtonTitleAndImagesByKind) {
    struct Case {
        Row row;
        std::string title;
        std::string normal;
        std::string highlighted;
    };
    const std::vector<Case> cases = {
        {{.type = "Message", .title = "booking", .pnr = "AB12CD"},
         "Show trip",
         "button_show_travel",
         "button_show_travel_s"},
        {{.type = "Message", .title = "booking, empty reference", .pnr = ""},
         "Show trip",
         "button_show_travel",
         "button_show_travel_s"},
        {{.type = "Update", .title = "update"}, "Update", "button_show_update_i.png", "button_show_update_p.png"},
        {{.type = "Checkin", .title = "checkin", .pnr = "AB12CD"},
         "Check in",
         "button_show_chekin.png",
         "button_show_checkin_s.png"},
        {{.type = "PurchaseAncillary", .title = "extras", .pnr = "AB12CD"},
         "",
         "button_show_travel",
         "button_show_travel_s"},
        {{.type = "Message", .title = "plain"}, "", "button_show_travel", "button_show_travel_s"},
        {{.type = "Message", .title = "booking, own text", .button = "Open", .pnr = "AB12CD"},
         "Open",
         "button_show_travel.png",
         "button_show_travel_s.png"},
        {{.type = "Update", .title = "update, own text", .button = "Get it"},
         "Get it",
         "button_show_update_i.png",
         "button_show_update_p.png"},
        {{.type = "Checkin", .title = "checkin, own text", .button = "Go", .pnr = "AB12CD"},
         "Go",
         "button_show_chekin.png",
         "button_show_checkin_s.png"},
        {{.type = "PurchaseAncillary", .title = "extras, own text", .button = "Buy", .pnr = "AB12CD"},
         "Buy",
         "button_show_travel.png",
         "button_show_travel_s.png"},
        {{.type = "Survey", .title = "other type, own text", .button = "Answer"},
         "Answer",
         "button_show_travel.png",
         "button_show_travel_s.png"},
    };
    storeRowsOf(cases);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.title);
        auto cell = cellFor(c.row.title);
        EXPECT_EQ(textOf(cell->changeButtonTitleLabel()->text()), c.title);
        auto button = cell->changeFlightButton();
        EXPECT_EQ(imageName(button->backgroundImageForState(UIControlStateNormal)), c.normal);
        EXPECT_EQ(imageName(button->backgroundImageForState(UIControlStateHighlighted)), c.highlighted);
    }
}

// The arrow turns upside down when open and back when closed; the cell's
// own frame never changes (the list sets it).
TEST_F(NotificationCellTest, OpeningTurnsOnlyTheArrow) {
    storeRows({{.type = "Update", .title = "update"}});
    auto cell = cellFor("update");
    const CGRect frame = cell->view()->frame();
    const auto transform = [&] { return cell->openCloseButton()->transform(); };
    cell->setAsOpened();
    EXPECT_TRUE(CGAffineTransformEqualToTransform(transform(), CGAffineTransformMakeScale(1, -1)));
    cell->setAsOpened();
    EXPECT_TRUE(CGAffineTransformEqualToTransform(transform(), CGAffineTransformMakeScale(1, -1)));
    cell->setAsClosed();
    EXPECT_TRUE(CGAffineTransformIsIdentity(transform()));
    EXPECT_TRUE(CGRectEqualToRect(cell->view()->frame(), frame));
}

}  // namespace notification_list_tests
