// The trip summary's rows: the data-row cell built from its interface files
// and row data, the decoration cell, the extras row and its buttons, and the
// extras button's named actions.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Cells/ORBTripSummaryCell.h"
#include "Cells/ORBTripSummaryEyeCandyCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCellDelegate.h"
#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryEyeCandyCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"

namespace trip_summary_cells_tests {

// Checks the trip summary's rows from the row data to the drawn picture. Small builders make the
// row data, the cell constructors take it and fix type and height, and populateCell() then writes
// the values into the labels, so several tests read a cell both before and after the fill. The
// extras row is filled from button models instead, and taps on its buttons travel through the cell
// to a delegate. Those tests need an in-memory store for their models and a registry entry for the
// action target, which their fixture sets up. Two golden pictures at the end cover the look of the
// whole.
std::string textOf(const std::shared_ptr<UILabel>& label) {
    if (!label) return "(no label)";
    return label->text() ? label->text()->text() : "(nil)";
}

// The same for bare strings: a missing text reads "(nil)" and so stays distinct from an empty one,
// which reads "".
std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// Lets the case tables write nullptr for a nil text, while "" still makes an empty string. Several
// tests depend on that difference.
std::shared_ptr<NSString> optionalText(const char* text) { return text ? NSStr(text) : nullptr; }

// A traveller with fixed name, seat 12C and 2 bags; tests vary the infant, the extras and the two
// flags. A null infant gives a nil name and "" an empty one, and both must count as no infant.
std::shared_ptr<ORBSummaryTravellerCellDO> traveller(const char* infant, std::vector<std::string> products,
                                                     bool first = true, bool dark = true) {
    auto row = std::make_shared<ORBSummaryTravellerCellDO>();
    row->setTravellerFullNameAndTitle(NSStr("Mrs Ada Nordvik"));
    row->setSeatNumberOnFlight(NSStr("12C"));
    row->setNumberOfCheckedInLugageItems(2);
    row->setInfantFullName(optionalText(infant));
    std::vector<std::shared_ptr<NSString>> texts;
    for (const auto& product : products) texts.push_back(NSStr(product));
    row->setNonAirProducts(std::move(texts));
    row->setFirst(first);
    row->setDark(dark);
    return row;
}

// Both texts may be null. The status is passed as a full 64-bit value, so a test can also hand
// over numbers beyond the ones that have a time or an icon.
std::shared_ptr<ORBSummaryAirportCellDO> airport(const char* name, const char* time, uint64_t status) {
    auto row = std::make_shared<ORBSummaryAirportCellDO>();
    row->setCityAndAirportDisplayName(optionalText(name));
    row->setTemporalDescription(optionalText(time));
    row->setFlightStatus(status);
    return row;
}

// The gate is a plain dash, which the cell must show as it is given rather than treat as missing.
std::shared_ptr<ORBSummaryGateCellDO> gateRow() {
    auto row = std::make_shared<ORBSummaryGateCellDO>();
    row->setFlightNr(NSStr("WM601"));
    row->setTerminal(NSStr("2"));
    row->setGate(NSStr("-"));
    row->setOperatedBy(NSStr("Operated by Fjordfly"));
    return row;
}

std::shared_ptr<ORBSummaryFareTypeCellDO> fareRow(const char* fare) {
    auto row = std::make_shared<ORBSummaryFareTypeCellDO>();
    row->setFareType(optionalText(fare));
    return row;
}

// A table's row: the cell at its row height, laid out.
void placeRow(const std::shared_ptr<UITableViewCell>& cell, CGFloat y, CGFloat height) {
    // The width is fixed at 320 points. Layout is forced at once, because the tests read frames
    // right after this call and no run loop comes round to do it.
    cell->setFrame(CGRectMake(0, y, 320, height));
    cell->layoutIfNeeded();
}

// The view drawn as it stands, at the screen's scale of 2.
CGImageRef pictureOf(const std::shared_ptr<UIView>& view) {
    // Layout comes before drawing, or views added since the last pass would be drawn at stale
    // frames.
    view->layoutIfNeeded();
    // The size is in points and the scale doubles it, so a view of 320 x 112 gives 640 x 224
    // pixels. The context is not opaque: parts without a background stay transparent, which is why
    // the golden tests set a white one.
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, 2);
    view->layer()->renderInContext(UIGraphicsGetCurrentContext());
    // The image has to be taken while the context is still current. Ending the context afterwards
    // balances the begin above, so that nothing is left on the context stack for the next picture.
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return picture ? picture->CGImage() : nullptr;
}

// Enough for cells made from plain row data. Tests that need managed objects use the fixture with
// a store further down.
class TripSummaryCells : public ::testing::Test {
protected:
    void SetUp() override {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
    }
};

// ---- The data-row cell ----

TEST_F(TripSummaryCells, ConstructorsTakeTheirRowsFileObjectTypeAndHeight) {
    // One expectation per constructor call. The infantVariant flag is looked at for traveller rows
    // alone, so the other rows carry false without meaning anything by it.
    struct Case {
        const char* name;
        std::shared_ptr<ORBTripSummaryCell> cell;
        ORBTripSummaryCellType type;
        float height;
        bool infantVariant;
    };
    // A traveller's height is 56, or 74 with an infant, plus 16 for each extra, plus 2. Two extras
    // without an infant make 56 + 32 + 2 = 90, and three with an infant 74 + 48 + 2 = 124. An
    // empty infant name counts as none: 56 + 16 + 2 = 74.
    const Case cases[] = {
        {"fare type", ORBTripSummaryCell::cellWithFareTypeData(fareRow("Flex"), nullptr),
         ORBTripSummaryCellTypeFareType, 24, false},
        {"airport", ORBTripSummaryCell::cellWithFlightAirportData(airport("Oslo", "01 May 10:35", 0), nullptr),
         ORBTripSummaryCellTypeAirport, 30, false},
        {"gate", ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(gateRow(), nullptr),
         ORBTripSummaryCellTypeGate, 38, false},
        {"infant, no extras", ORBTripSummaryCell::cellWithTravellerData(traveller("Per Nordvik", {}), nullptr),
         ORBTripSummaryCellTypeTraveller, 76, true},
        {"no infant, two extras",
         ORBTripSummaryCell::cellWithTravellerData(traveller(nullptr, {"1 x Bag", "2 x Meal"}), nullptr),
         ORBTripSummaryCellTypeTraveller, 90, false},
        {"empty infant name, one extra", ORBTripSummaryCell::cellWithTravellerData(traveller("", {"1 x Bag"}), nullptr),
         ORBTripSummaryCellTypeTraveller, 74, false},
        {"infant, three extras", ORBTripSummaryCell::cellWithTravellerData(traveller("Per", {"a", "b", "c"}), nullptr),
         ORBTripSummaryCellTypeTraveller, 124, true},
    };
    // The cells were built with the table, before this loop, so a constructor that returned null
    // shows up here under its case name.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_NE(item.cell, nullptr);
        EXPECT_EQ(item.cell->cellType(), item.type);
        EXPECT_EQ(item.cell->cellHeight(), item.height);
        if (item.type == ORBTripSummaryCellTypeTraveller) {
            // Object 1 of the traveller file has the infant's label, object 0 none.
            EXPECT_EQ(item.cell->infantNameLabel() != nullptr, item.infantVariant);
            // The luggage line must be there in both variants, since the extras are placed under
            // it and take their look from it.
            ASSERT_NE(item.cell->checkedInLuggageLabel(), nullptr);
        }
    }
}

TEST_F(TripSummaryCells, TheExtrasRowIsAsHighAsItsButtons) {
    // Every button adds 51 points to a fixed 10: 51 + 10 = 61, 102 + 10 = 112, 153 + 10 = 163. The
    // 51 are a button of 46 and a gap of 5, as the layout test below finds them.
    const struct {
        std::size_t buttons;
        double height;
    } cases[] = {{1, 61}, {2, 112}, {3, 163}};
    for (const auto& item : cases) {
        auto row = std::make_shared<ORBSummaryPurchaseAncillaryCellDO>();
        // The vector holds that many null models. The height must follow from the number of
        // entries alone, without looking into them.
        row->setButtons(std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>>(item.buttons));
        EXPECT_EQ(row->cellHeight(), item.height) << item.buttons << " buttons";
    }
}

TEST_F(TripSummaryCells, AnAirportLineShowsTimeAndIconByItsStatus) {
    // Statuses 0 and 2 have a time and an icon, 1 has its text without an icon. The number after
    // them and the largest 64-bit value stand for the unknown rest, which must show neither.
    const struct {
        uint64_t status;
        const char* time;
        const char* image;
    } cases[] = {
        {0, "01 May 10:35", "icon_takeoff.png"},
        {1, "Via", nullptr},
        {2, "01 May 11:30", "icon_landing.png"},
        {3, "", nullptr},
        {~0ull, "", nullptr},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.status);
        // For a status above 2 the row does get a time, so the empty label expected below proves
        // that the cell drops it and not that none was given.
        const char* given = item.status <= 2 ? item.time : "01 May 12:00";
        auto cell =
            ORBTripSummaryCell::cellWithFlightAirportData(airport("Bergen Flesland", given, item.status), nullptr);
        ASSERT_NE(cell, nullptr);
        // The icon's name is already known before the fill; the image itself is checked after it.
        EXPECT_EQ(textOf(cell->actionImageString()), item.image ? item.image : "(nil)");
        cell->populateCell();
        EXPECT_EQ(textOf(cell->departureLabel()), item.time);
        EXPECT_EQ(textOf(cell->airportLabel()), "Bergen Flesland");
        // Without an icon name the image view keeps what its file gave it (none).
        EXPECT_EQ(cell->actionImage()->image() != nullptr, item.image != nullptr);
    }
}

TEST_F(TripSummaryCells, CaptionsComeAtOnceAndValuesWithTheFill) {
    auto gate = ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(gateRow(), nullptr);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(textOf(gate->terminalTextLabel()), "Terminal");
    EXPECT_EQ(textOf(gate->gateTextLabel()), "Gate");
    EXPECT_EQ(textOf(gate->flightNoTextLabel()), "Flight");
    // Before the fill the value label has no text at all, while the captions above are already in
    // place.
    EXPECT_EQ(textOf(gate->flightNumberLabel()), "(nil)");
    gate->populateCell();
    EXPECT_EQ(textOf(gate->flightNumberLabel()), "WM601");
    EXPECT_EQ(textOf(gate->terminalLabel()), "2");
    // The dash comes through unchanged.
    EXPECT_EQ(textOf(gate->gateLabel()), "-");
    EXPECT_EQ(textOf(gate->operatedByLabel()), "Operated by Fjordfly");

    auto fare = ORBTripSummaryCell::cellWithFareTypeData(fareRow("Flex"), nullptr);
    fare->populateCell();
    EXPECT_EQ(textOf(fare->fareTypeLabel()), "Flex");

    auto row = traveller("Per Nordvik", {});
    // Differs from the builder's 2, so the luggage line below must come from this row's data.
    row->setNumberOfCheckedInLugageItems(3);
    auto cell = ORBTripSummaryCell::cellWithTravellerData(row, nullptr);
    EXPECT_EQ(textOf(cell->seatOnFlightTextLabel()), "Seat");
    // The name waits for the fill although the row data was handed over at construction.
    EXPECT_EQ(textOf(cell->travellerNameLabel()), "(nil)");
    // Whatever the extras label showed, the fill empties it.
    cell->nonAirTransactionLabel()->setText("placeholder");
    cell->populateCell();
    EXPECT_EQ(textOf(cell->travellerNameLabel()), "Mrs Ada Nordvik");
    EXPECT_EQ(textOf(cell->infantNameLabel()), "Per Nordvik");
    EXPECT_EQ(textOf(cell->seatOnFlightLabel()), "12C");
    EXPECT_EQ(textOf(cell->checkedInLuggageLabel()), "Checked baggage: 3");
    EXPECT_EQ(textOf(cell->nonAirTransactionLabel()), "(nil)");
}

TEST_F(TripSummaryCells, ExtrasLabelsLookLikeTheLuggageLineAndASecondFillReplacesThem) {
    // Three extras without an infant make a row of 56 + 48 + 2 = 106 points.
    auto cell =
        ORBTripSummaryCell::cellWithTravellerData(traveller(nullptr, {"1 x Bag", "2 x Meal", "1 x Seat"}), nullptr);
    ASSERT_NE(cell, nullptr);
    // The row is laid out first, so the luggage line's frame read below is the one at the row's
    // real height.
    placeRow(cell, 0, cell->cellHeight());
    cell->populateCell();
    const auto luggage = cell->checkedInLuggageLabel();
    const CGRect below = luggage->frame();
    const auto& labels = cell->nonAirProductLabels();
    // A failed count has to stop the test here, because the loop indexes a fixed array of three
    // texts by the number of labels.
    ASSERT_EQ(labels.size(), 3u);
    const char* texts[] = {"1 x Bag", "2 x Meal", "1 x Seat"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(i);
        const CGRect frame = labels[i]->frame();
        EXPECT_EQ(frame.origin.x, below.origin.x);
        EXPECT_EQ(frame.size.width, below.size.width);
        // The first extra starts right at the luggage line's lower edge and the others follow
        // without gaps, at 0, 16 and 32 points below it.
        EXPECT_EQ(frame.origin.y, below.origin.y + below.size.height + 16.0 * i);
        EXPECT_EQ(frame.size.height, 16);
        EXPECT_EQ(textOf(labels[i]), texts[i]);
        EXPECT_EQ(labels[i]->superview(), cell->contentView());
        // Fonts and colours are compared as objects, not by value: the labels are expected to
        // share the luggage line's own.
        EXPECT_EQ(labels[i]->font(), luggage->font());
        EXPECT_EQ(labels[i]->textColor(), luggage->textColor());
        EXPECT_EQ(labels[i]->shadowColor(), luggage->shadowColor());
        EXPECT_TRUE(CGSizeEqualToSize(labels[i]->shadowOffset(), luggage->shadowOffset()));
        EXPECT_EQ(labels[i]->textAlignment(), luggage->textAlignment());
        EXPECT_EQ(labels[i]->backgroundColor(), luggage->backgroundColor());
    }
    // The row's height leaves 16 points under the last extra.
    EXPECT_EQ(labels.back()->frame().origin.y + 16, cell->cellHeight() - 16);

    // A copy, which keeps the old labels alive through the refills, so that their superview can
    // still be asked for afterwards.
    const auto first = labels;
    const std::size_t views = cell->contentView()->subviews().size();
    cell->populateCell();
    // Called directly as well: the method has to clear its earlier labels itself and not leave
    // that to populateCell(). The number of subviews would grow by three with a fill that only
    // added.
    cell->populateWithNonAirProductLabels();
    EXPECT_EQ(cell->contentView()->subviews().size(), views);
    ASSERT_EQ(cell->nonAirProductLabels().size(), 3u);
    for (const auto& old : first) EXPECT_EQ(old->superview(), nullptr);
}

TEST_F(TripSummaryCells, OnlyTheFirstRowKeepsTheShadowAndLightRowsTakeTheLightBackground) {
    // Image objects are compared by identity further down, so this relies on imageNamed() handing
    // out the same object for the same name.
    const auto light = UIImage::imageNamed("background_summaryCellLabel.png");
    ASSERT_NE(light, nullptr);
    // The four combinations show that the flags are independent: "first" decides the shadow alone,
    // "dark" the two backgrounds alone.
    const struct { bool first, dark; } cases[] = {{true, true}, {false, false}, {false, true}, {true, false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.first ? "first" : "later") + (item.dark ? " dark" : " light"));
        auto cell = ORBTripSummaryCell::cellWithTravellerData(traveller(nullptr, {}, item.first, item.dark), nullptr);
        // Read before the fill, which may replace it. A dark row has to keep this image, and the
        // same one is expected in the top and the bottom background.
        const auto nibImage = cell->backgroundTopImage()->image();
        ASSERT_NE(nibImage, nullptr);
        cell->populateCell();
        EXPECT_EQ(cell->darkShadowImage()->isHidden(), !item.first);
        for (const auto& background : {cell->backgroundTopImage(), cell->backgroundBottomImage()}) {
            EXPECT_EQ(background->image(), item.dark ? nibImage : light);
        }
    }
}

TEST_F(TripSummaryCells, NilTextsAndNilRowsFillEmptyCells) {
    auto bareTraveller = std::make_shared<ORBSummaryTravellerCellDO>();
    // A nil among the extras is not skipped. It gets a line of its own, which the label count and
    // the height below confirm.
    bareTraveller->setNonAirProducts({nullptr, NSStr("1 x Bag")});
    // The order matters for the indexes used below: 0 to 4 are rows without texts, 5 to 8 are no
    // rows at all.
    std::vector<std::shared_ptr<ORBTripSummaryCell>> cells{
        ORBTripSummaryCell::cellWithFareTypeData(std::make_shared<ORBSummaryFareTypeCellDO>(), nullptr),
        ORBTripSummaryCell::cellWithFlightAirportData(airport(nullptr, nullptr, 0), nullptr),
        ORBTripSummaryCell::cellWithFlightAirportData(airport(nullptr, nullptr, 1), nullptr),
        ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(std::make_shared<ORBSummaryGateCellDO>(), nullptr),
        ORBTripSummaryCell::cellWithTravellerData(bareTraveller, nullptr),
        ORBTripSummaryCell::cellWithFareTypeData(nullptr, nullptr),
        ORBTripSummaryCell::cellWithFlightAirportData(nullptr, nullptr),
        ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(nullptr, nullptr),
        ORBTripSummaryCell::cellWithTravellerData(nullptr, nullptr),
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(cells[i], nullptr);
        // Filling and then drawing is the actual check for most of these cells; a few are looked
        // at more closely after the loop.
        cells[i]->populateCell();
        (void)pictureOf(cells[i]);
    }
    EXPECT_EQ(textOf(cells[0]->fareTypeLabel()), "(nil)");
    EXPECT_EQ(textOf(cells[1]->airportLabel()), "(nil)");
    EXPECT_EQ(textOf(cells[4]->travellerNameLabel()), "(nil)");
    // A number has no nil, so the luggage line shows a zero where the other texts stay empty.
    EXPECT_EQ(textOf(cells[4]->checkedInLuggageLabel()), "Checked baggage: 0");
    EXPECT_EQ(cells[4]->nonAirProductLabels().size(), 2u);
    // No infant, two extra lines with the nil one included, and the closing 2 points: 90.
    EXPECT_EQ(cells[4]->cellHeight(), 56 + 32 + 2);
    // A missing row is measured like a traveller without infant or extras: 56 + 2.
    EXPECT_EQ(cells[8]->cellHeight(), 58);
    EXPECT_EQ(cells[8]->infantNameLabel(), nullptr);
    // Captions do not depend on the row, so they appear even when there is none.
    EXPECT_EQ(textOf(cells[7]->gateTextLabel()), "Gate");
}

TEST_F(TripSummaryCells, AHundredExtrasMakeAHundredLines) {
    std::vector<std::string> products;
    for (int i = 0; i < 100; ++i) products.push_back(std::to_string(i + 1) + " x Item");
    auto row = traveller("Per", products);
    // Infant base 74, a hundred lines of 16 and the closing 2 make 1676. The height can be worked
    // out from the row data before there is a cell.
    EXPECT_EQ(ORBTripSummaryCell::calculateHeightOfCellWithTravellerData(row), 74 + 1600 + 2);
    auto cell = ORBTripSummaryCell::cellWithTravellerData(row, nullptr);
    placeRow(cell, 0, cell->cellHeight());
    cell->populateCell();
    ASSERT_EQ(cell->nonAirProductLabels().size(), 100u);
    const CGRect luggage = cell->checkedInLuggageLabel()->frame();
    // The hundredth line has 99 lines above it, so it starts 1584 points under the luggage line.
    // The spacing neither shrinks nor stops at some limit.
    EXPECT_EQ(cell->nonAirProductLabels().back()->frame().origin.y, luggage.origin.y + luggage.size.height + 99 * 16);
    EXPECT_EQ(textOf(cell->nonAirProductLabels().back()), "100 x Item");
}

TEST_F(TripSummaryCells, TheDecorationCellKeepsItsReuseIdentifierAndOutlets) {
    // The cell is the nib's first top-level object. It is loaded directly here, so identifier and
    // outlets can come from the interface file alone.
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBTripSummaryEyeCandyCell", nullptr);
    auto cell = as<ORBTripSummaryEyeCandyCell>(objects->objectAtIndex(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(textOf(cell->reuseIdentifier()), "candyCell");
    for (const auto& view :
         std::vector<std::shared_ptr<UIView>>{cell->headerCandy(), cell->footerCandy(), cell->finalFooterCandy(),
                                              cell->tableInfoHeader(), cell->pnrLabel(), cell->entireTripLabel()})
        ASSERT_NE(view, nullptr);
    EXPECT_NE(cell->headerCandy()->image(), nullptr);
    EXPECT_NE(cell->finalFooterCandy()->image(), nullptr);
}

// ---- The extras row and its buttons ----

// A delegate keeping what it was told.
class RecordingDelegate : public NSObject, public ORBTripSummaryPurchaseAncillaryCellDelegate {
public:
    // Keeps both arguments in two parallel lists, so an index means the same call in each. The
    // lists hold strong references, and a recorded cell lives at least as long as this delegate.
    void purchaseAncillaryCellTouchedButtonWithModel(const std::shared_ptr<ORBTripSummaryPurchaseAncillaryCell>& cell,
                                                     const std::shared_ptr<PurchaseAncillaryButtonMO>& model) override {
        cells.push_back(cell);
        models.push_back(model);
    }
    std::vector<std::shared_ptr<ORBTripSummaryPurchaseAncillaryCell>> cells;
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> models;
};

// A target whose class has named actions of 0, 1 and 2 arguments.
class ActionTarget : public NSObject {
public:
    // The registry finds the actions by this name, so the registration below and className() must
    // both use it.
    static constexpr const char* kClassName = "TripSummaryCellsTestsTarget";
    std::string className() const override { return kClassName; }
    // One entry per action run, at the same index as its sender in the list below.
    std::vector<std::string> calls;
    std::vector<id> senders;
};

// The registry outlives a single test while the fixture calls this before each one, so the
// registration is limited to the first call.
void registerActionTarget() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto record = [](const char* name) {
            // Captures the bare pointer, which stays valid because the names passed in are string
            // literals. The third argument, the event, is ignored.
            return [name](const id& target, const id& sender, const id&) {
                auto recorder = as<ActionTarget>(target);
                recorder->calls.push_back(name);
                recorder->senders.push_back(sender);
            };
        };
        // The two-argument action is registered on purpose: when a button does not run it, that is
        // the button's decision and not a missing action.
        NSRegisterClass({.name = ActionTarget::kClassName,
                         .superclassName = "NSObject",
                         .actions = {{"refresh", record("refresh")},
                                     {"extraTapped:", record("extraTapped:")},
                                     {"extraTapped:forEvent:", record("extraTapped:forEvent:")}}});
    });
}

class TripSummaryExtras : public TemporaryHomeTest {
protected:
    // The temporary home comes first, then the classes, and the store last, after the model
    // classes that its entities are made from have been registered.
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        registerActionTarget();
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
    }
    // The reverse of the setup. The main run loop is drained first, so that work still queued runs
    // while the store exists and not in the middle of the next test.
    void TearDown() override {
        drainMainRunLoop();
        CoreDataKitHelpers::cleanUp();
        TemporaryHomeTest::TearDown();
    }

    static std::shared_ptr<PurchaseAncillaryButtonMO> model(const char* text, const char* subText, const char* price,
                                                            bool enabled = true) {
        // Creates the entity in the store that SetUp() made, so models can be built inside a test
        // but not in static data.
        auto button = PurchaseAncillaryButtonMO::CDK_createEntity();
        button->setText(optionalText(text));
        button->setSubText(optionalText(subText));
        button->setPrice(optionalText(price));
        button->setPurchaseEnabledValue(enabled);
        return button;
    }

    static std::shared_ptr<ORBPurchaseAncillaryButton> loadButton() {
        // Every call loads the nib again, which gives each case a button with no state left from
        // the one before.
        auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBPurchaseAncillaryButton", nullptr);
        return as<ORBPurchaseAncillaryButton>(objects->objectAtIndex(0));
    }

    // A tap as the button's control sends it.
    static void tap(const std::shared_ptr<ORBPurchaseAncillaryButton>& button) {
        // Sent to the inner control, so the tap takes the same way into the view as a real touch.
        button->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }
};

TEST_F(TripSummaryExtras, AButtonShowsTheLargeTitleAloneOrTitleSubtitleAndPrice) {
    // An empty subtitle must count as a missing one; otherwise the small title would stand above a
    // blank line.
    const struct {
        const char* subText;
        bool large;
    } cases[] = {{nullptr, true}, {"", true}, {"Up to 23 kg", false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.subText ? item.subText : "(nil)");
        auto button = loadButton();
        ASSERT_NE(button, nullptr);
        // The price is the same in all three cases, because it has to show in both forms.
        button->populateButtonModel(model("Extra bag", item.subText, "NOK 350"));
        EXPECT_EQ(button->largeTitleLabel()->isHidden(), !item.large);
        EXPECT_EQ(button->titleLabel()->isHidden(), item.large);
        EXPECT_EQ(button->subtitleLabel()->isHidden(), item.large);
        EXPECT_FALSE(button->priceLabel()->isHidden());
        EXPECT_EQ(textOf(item.large ? button->largeTitleLabel() : button->titleLabel()), "Extra bag");
        EXPECT_EQ(textOf(button->priceLabel()), "NOK 350");
        if (!item.large) {
            EXPECT_EQ(textOf(button->subtitleLabel()), item.subText);
        }
    }
    // Turned from one form to the other, the first form's labels hide again.
    auto button = loadButton();
    // Goes from the three-label form to the large one on the same button, where labels left over
    // from the first form would lie under the new title.
    button->setTitleSubtitleAndPrice(NSStr("Seat"), NSStr("Extra legroom"), NSStr("NOK 90"));
    // The nil price must also clear the "NOK 90" of the call before.
    button->setTitleAndPrice(NSStr("Meal"), nullptr);
    EXPECT_TRUE(button->titleLabel()->isHidden());
    EXPECT_TRUE(button->subtitleLabel()->isHidden());
    EXPECT_EQ(textOf(button->largeTitleLabel()), "Meal");
    EXPECT_EQ(textOf(button->priceLabel()), "(nil)");
}

TEST_F(TripSummaryExtras, TheColonsOfTheActionsNameDecideItsArgument) {
    // With no colon the action runs without a sender, with one it gets the button. With two it
    // does not run although the target has it, and an unknown or empty name does nothing.
    const struct {
        const char* action;
        std::size_t colons;
        const char* ran;  // nullptr: nothing runs
        bool withButton;
    } cases[] = {
        {"refresh", 0, "refresh", false},
        {"extraTapped:", 1, "extraTapped:", true},
        {"extraTapped:forEvent:", 2, nullptr, false},
        {"unknownAction:", 1, nullptr, false},
        {"", 0, nullptr, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.action);
        EXPECT_EQ(ORBPurchaseAncillaryButton::numberOfParamsInSelector(item.action), item.colons);
        auto target = std::make_shared<ActionTarget>();
        auto button = loadButton();
        button->setTargetAction(target, item.action);
        tap(button);
        if (!item.ran) {
            // The target outlives the tap, so an empty list really means that nothing was called.
            EXPECT_TRUE(target->calls.empty());
            continue;
        }
        ASSERT_EQ(target->calls, std::vector<std::string>{item.ran});
        // The sender is the whole button view and not the inner control that sent the touch; an
        // action without arguments sees null.
        EXPECT_EQ(target->senders[0], item.withButton ? id(button) : id());
    }
    // The count goes past the two arguments an action can have; refusing such a name is left to
    // the tap.
    EXPECT_EQ(ORBPurchaseAncillaryButton::numberOfParamsInSelector("a:b:c:"), 3u);
}

TEST_F(TripSummaryExtras, NoTargetOrAGoneTargetRunsNothing) {
    auto button = loadButton();
    tap(button);  // neither target nor action

    auto target = std::make_shared<ActionTarget>();
    // A target alone is not enough: an empty action name runs nothing.
    button->setTargetAction(target, "");
    tap(button);
    EXPECT_TRUE(target->calls.empty());

    button->setTargetAction(target, "refresh");
    // Drops the only strong reference. The button must not keep its target alive, so target()
    // reads null and the tap finds nobody to call.
    target.reset();
    EXPECT_EQ(button->target(), nullptr);
    tap(button);

    // A target of a class the registry does not know.
    auto stranger = std::make_shared<NSObject>();
    button->setTargetAction(stranger, "refresh");
    tap(button);
}

TEST_F(TripSummaryExtras, TheRowLaysOutOneButtonPerEnabledModelAndATapTellsItsModel) {
    auto cell = ORBTripSummaryPurchaseAncillaryCell::init();
    // As high as three buttons need, though two are placed: the frames must follow from the models
    // and not from the row's height.
    placeRow(cell, 0, 163);
    auto delegate = std::make_shared<RecordingDelegate>();
    cell->setDelegate(delegate);
    auto bags = model("Extra bag", "Up to 23 kg", "NOK 350");
    auto seats = model("Seats", nullptr, "NOK 90");
    auto lounge = model("Lounge", nullptr, "NOK 400", false);
    // The disabled model and the null one are skipped without a gap, so "Seats", fourth in the
    // list, becomes the second button.
    cell->populateButtonModels({bags, lounge, nullptr, seats});
    ASSERT_EQ(cell->buttonViews().size(), 2u);
    // Five points are left free on both sides of the 320: 320 - 10 = 310. The next button starts
    // at 46 + 5 = 51.
    EXPECT_TRUE(CGRectEqualToRect(cell->buttonViews()[0]->frame(), CGRectMake(5, 0, 310, 46)));
    EXPECT_TRUE(CGRectEqualToRect(cell->buttonViews()[1]->frame(), CGRectMake(5, 51, 310, 46)));
    EXPECT_EQ(cell->buttonViews()[1]->superview(), cell->contentView());
    EXPECT_EQ(textOf(cell->buttonViews()[1]->largeTitleLabel()), "Seats");

    // The summary passes enabled models only: the n-th button is the n-th model.
    cell->populateButtonModels({bags, seats});
    // A copy, so the first fill's buttons can still be examined and tapped after the row has
    // replaced them.
    const auto firstFill = cell->buttonViews();
    ASSERT_EQ(firstFill.size(), 2u);
    // Tapped in reverse, so the recorded models must follow the button's place and not the order
    // of the taps.
    tap(firstFill[1]);
    tap(firstFill[0]);
    ASSERT_EQ(delegate->models.size(), 2u);
    EXPECT_EQ(delegate->models[0], seats);
    EXPECT_EQ(delegate->models[1], bags);
    EXPECT_EQ(delegate->cells[0], cell);

    // A second fill takes the old buttons away; a tap on one of them does nothing.
    cell->populateButtonModels({seats});
    ASSERT_EQ(cell->buttonViews().size(), 1u);
    for (const auto& old : firstFill) EXPECT_EQ(old->superview(), nullptr);
    // The old button may still have the cell as its target. The cell has to see that the view is
    // no longer among its buttons, or it would report a model from the earlier fill.
    tap(firstFill[0]);
    // A null button takes the same way out and is not reported; the count stays at two.
    cell->buttonTouched(nullptr);
    EXPECT_EQ(delegate->models.size(), 2u);
    tap(cell->buttonViews()[0]);
    ASSERT_EQ(delegate->models.size(), 3u);
    EXPECT_EQ(delegate->models[2], seats);

    // A delegate that has gone hears nothing, and nothing breaks.
    delegate.reset();
    tap(cell->buttonViews()[0]);
}

// ---- Pictures ----

TEST_F(TripSummaryExtras, TheRowsAndTheExtrasButtonsMatchTheirGoldens) {
    // One section as the summary shows it, decorations included.
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBTripSummaryEyeCandyCell", nullptr);
    // The decoration cell holds several pieces at once, and a row shows one of them by hiding the
    // rest. Here the booking line with its two labels stays.
    auto banner = as<ORBTripSummaryEyeCandyCell>(objects->objectAtIndex(0));
    banner->headerCandy()->setHidden(true);
    banner->footerCandy()->setHidden(true);
    banner->finalFooterCandy()->setHidden(true);
    banner->pnrLabel()->setText("Booking ref. WMTK01");
    banner->entireTripLabel()->setText("Entire trip");
    // A second cell from the same nib, because a view can have one superview only and the section
    // needs both. This one keeps the final footer.
    auto footer = as<ORBTripSummaryEyeCandyCell>(
        loadNibNamed(*NSBundle::mainBundle(), "ORBTripSummaryEyeCandyCell", nullptr)->objectAtIndex(0));
    footer->headerCandy()->setHidden(true);
    footer->footerCandy()->setHidden(true);
    footer->tableInfoHeader()->setHidden(true);

    // Pairs each cell with its height. The decoration rows get a fixed 35, since their cell is
    // given no height of its own here.
    std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGFloat>> rows{{banner, 35}};
    auto add = [&rows](const std::shared_ptr<ORBTripSummaryCell>& cell) {
        // Filled before being placed, so the extras lines already exist when the row is laid out.
        cell->populateCell();
        rows.emplace_back(cell, cell->cellHeight());
    };
    add(ORBTripSummaryCell::cellWithFareTypeData(fareRow("Flex"), nullptr));
    add(ORBTripSummaryCell::cellWithFlightAirportData(airport("Oslo Gardermoen", "01 May 10:35", 0), nullptr));
    add(ORBTripSummaryCell::cellWithFlightAirportData(airport("Stavanger Sola", "Via", 1), nullptr));
    add(ORBTripSummaryCell::cellWithFlightAirportData(airport("Bergen Flesland", "01 May 11:30", 2), nullptr));
    add(ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(gateRow(), nullptr));
    add(ORBTripSummaryCell::cellWithTravellerData(traveller("Per Nordvik", {"1 x Sport bag", "2 x Bag"}), nullptr));
    add(ORBTripSummaryCell::cellWithTravellerData(traveller(nullptr, {}, false, false), nullptr));
    rows.emplace_back(footer, 35);

    CGFloat height = 0;
    // The rows add up to 35 + 24 + 3 x 30 + 38 + 108 + 58 + 35 = 388 points. The sum is needed
    // first, because the section sets the picture's size.
    for (const auto& row : rows) height += row.second;
    auto section = UIView::make(CGRectMake(0, 0, 320, height));
    // A fixed background keeps transparent parts of the rows from reaching the golden comparison.
    section->setBackgroundColor(UIColor::whiteColor());
    CGFloat y = 0;
    // Stacks the rows from the top in list order, each starting where the one before ended, as a
    // table would.
    for (const auto& [cell, rowHeight] : rows) {
        section->addSubview(cell);
        placeRow(cell, y, rowHeight);
        y += rowHeight;
    }
    EXPECT_TRUE(
        wayminder::testing::matchesGolden(pictureOf(section), wayminder::testing::goldenPath("trip-summary-rows")));

    auto extras = ORBTripSummaryPurchaseAncillaryCell::init();
    // The height for two buttons: 2 x 51 + 10. One of them shows the subtitle form and the other
    // the large title, so the picture covers both.
    placeRow(extras, 0, 112);
    extras->populateButtonModels(
        {model("Extra bag", "Up to 23 kg", "NOK 350"), model("Choose your seat", nullptr, "from NOK 90")});
    extras->setBackgroundColor(UIColor::whiteColor());
    EXPECT_TRUE(
        wayminder::testing::matchesGolden(pictureOf(extras), wayminder::testing::goldenPath("trip-summary-extras")));
}

}  // namespace trip_summary_cells_tests
