// The trip summary's rows, without a display and without the driver: each
// iteration builds forty rows and draws them once.
//   TicketFlip/SummaryRows  four flight sections of the trip summary (opening
//                           decoration, fare type, departure, a stop-over in
//                           three of them, arrival, flight and gate, three
//                           travellers, the first with an infant and two
//                           extras, closing decoration) and the extras row
//                           with two buttons: forty rows, each made from its
//                           interface file by the cells' constructors (the
//                           decorations from theirs, the extras buttons from
//                           theirs), filled, stacked at their heights in one
//                           320-point column and rendered at scale 2 into a
//                           bitmap context made once for the figure;
//   TicketFlip/PlainRows    its reference: forty UITableViewCells made in
//                           code, each with labels of the same fonts, colours,
//                           alignments, frames and texts as the visible
//                           labels of the row it stands for, and image views
//                           with the same images and frames as its visible
//                           images (a button's background image included),
//                           stacked and rendered the same way.
// Goal: the summary rows within 1.5 times the plain rows.
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Cells/ORBTripSummaryCell.h"
#include "Cells/ORBTripSummaryEyeCandyCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"
#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"

namespace {

constexpr std::size_t kSections = 4;
constexpr CGFloat kWidth = 320;
constexpr CGFloat kDecorationHeight = 35;

// One row of the summary: what it is made from.
enum class RowKind { decoration, fare, airport, gate, traveller, extras };
struct Row {
    RowKind kind;
    id data;
};

std::shared_ptr<NSString> text(const char* value) { return NSStr(value); }

std::shared_ptr<ORBSummaryAirportCellDO> airportRow(const char* name, const char* time, uint64_t status) {
    auto row = std::make_shared<ORBSummaryAirportCellDO>();
    row->setCityAndAirportDisplayName(text(name));
    row->setTemporalDescription(text(time));
    row->setFlightStatus(status);
    return row;
}

std::shared_ptr<ORBSummaryTravellerCellDO> travellerRow(const char* name, const char* infant,
                                                        std::vector<std::shared_ptr<NSString>> products,
                                                        std::size_t k) {
    auto row = std::make_shared<ORBSummaryTravellerCellDO>();
    row->setTravellerFullNameAndTitle(text(name));
    row->setSeatNumberOnFlight(text("12C"));
    row->setNumberOfCheckedInLugageItems(1);
    if (infant) row->setInfantFullName(text(infant));
    row->setNonAirProducts(std::move(products));
    row->setFirst(k == 0);
    row->setDark(k % 2 == 0);
    return row;
}

// The forty rows of the run, made once (with the extras' models in an
// in-memory store).
const std::vector<Row>& summaryRows() {
    static const std::vector<Row> rows = [] {
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        std::vector<Row> made;
        for (std::size_t section = 0; section < kSections; ++section) {
            made.push_back({RowKind::decoration, nullptr});
            auto fare = std::make_shared<ORBSummaryFareTypeCellDO>();
            fare->setFareType(text("Flex"));
            made.push_back({RowKind::fare, fare});
            made.push_back({RowKind::airport, airportRow("Oslo Gardermoen", "01 May 10:35", 0)});
            if (section < 3) made.push_back({RowKind::airport, airportRow("Stavanger Sola", "Via", 1)});
            made.push_back({RowKind::airport, airportRow("Bergen Flesland", "01 May 11:30", 2)});
            auto gate = std::make_shared<ORBSummaryGateCellDO>();
            gate->setFlightNr(text("WM601"));
            gate->setTerminal(text("2"));
            gate->setGate(text("C14"));
            gate->setOperatedBy(text("Operated by Fjordfly"));
            made.push_back({RowKind::gate, gate});
            made.push_back({RowKind::traveller, travellerRow("Mrs Ada Nordvik", "Per Nordvik",
                                                             {text("1 x Sport bag"), text("2 x Bag")}, 0)});
            made.push_back({RowKind::traveller, travellerRow("Ms Anne Marie van der Berg", nullptr, {}, 1)});
            made.push_back({RowKind::traveller, travellerRow("Mr Ola Nordmann", nullptr, {}, 2)});
            made.push_back({RowKind::decoration, nullptr});
        }
        std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> buttons;
        for (const auto& [title, subtitle, price] :
             {std::tuple{"Extra bag", "Up to 23 kg", "NOK 350"}, std::tuple{"Choose your seat", "", "from NOK 90"}}) {
            auto button = PurchaseAncillaryButtonMO::CDK_createEntity();
            button->setText(text(title));
            button->setSubText(text(subtitle));
            button->setPrice(text(price));
            button->setPurchaseEnabledValue(true);
            buttons.push_back(button);
        }
        auto extras = std::make_shared<ORBSummaryPurchaseAncillaryCellDO>();
        extras->setButtons(std::move(buttons));
        made.push_back({RowKind::extras, extras});
        return made;
    }();
    return rows;
}

void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        (void)summaryRows();
    });
}

// The summary's cell of a row and its height, as the summary's table makes
// them (the decoration showing its section-edge image).
std::pair<std::shared_ptr<UITableViewCell>, CGFloat> summaryCell(const Row& row) {
    switch (row.kind) {
        case RowKind::decoration: {
            auto cell = as<ORBTripSummaryEyeCandyCell>(
                loadNibNamed(*NSBundle::mainBundle(), "ORBTripSummaryEyeCandyCell", nullptr)->objectAtIndex(0));
            cell->headerCandy()->setHidden(true);
            cell->footerCandy()->setHidden(true);
            cell->tableInfoHeader()->setHidden(true);
            return {cell, kDecorationHeight};
        }
        case RowKind::fare: {
            auto cell = ORBTripSummaryCell::cellWithFareTypeData(as<ORBSummaryFareTypeCellDO>(row.data), nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::airport: {
            auto cell = ORBTripSummaryCell::cellWithFlightAirportData(as<ORBSummaryAirportCellDO>(row.data), nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::gate: {
            auto cell = ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(as<ORBSummaryGateCellDO>(row.data),
                                                                                    nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::traveller: {
            auto cell = ORBTripSummaryCell::cellWithTravellerData(as<ORBSummaryTravellerCellDO>(row.data), nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::extras: {
            auto data = as<ORBSummaryPurchaseAncillaryCellDO>(row.data);
            auto cell = ORBTripSummaryPurchaseAncillaryCell::init();
            cell->setFrame(CGRectMake(0, 0, kWidth, data->cellHeight()));
            cell->layoutIfNeeded();
            cell->populateButtonModels(data->buttons());
            return {cell, data->cellHeight()};
        }
    }
    return {nullptr, 0};
}

// What the reference row draws: its visible labels and images, in the content
// view's space.
struct PlainLabel {
    CGRect frame;
    UIFontRef font;
    std::shared_ptr<UIColor> textColor, shadowColor;
    CGSize shadowOffset;
    NSTextAlignment alignment;
    std::shared_ptr<NSString> text;
};
struct PlainImage {
    CGRect frame;
    std::shared_ptr<UIImage> image;
};
struct PlainRow {
    CGFloat height;
    std::shared_ptr<UIColor> background;
    std::vector<PlainImage> images;
    std::vector<PlainLabel> labels;
};

void collect(const std::shared_ptr<UIView>& view, const UIView& content, PlainRow& into) {
    if (view->isHidden()) return;
    const CGRect frame = view->superview()->convertRectToView(view->frame(), &content);
    if (auto label = as<UILabel>(view)) {
        into.labels.push_back({frame, label->font(), label->textColor(), label->shadowColor(), label->shadowOffset(),
                               label->textAlignment(), label->text()});
    } else if (auto image = as<UIImageView>(view); image && image->image()) {
        into.images.push_back({frame, image->image()});
    } else if (auto button = as<UIButton>(view); button && button->currentBackgroundImage()) {
        into.images.push_back({frame, button->currentBackgroundImage()});
    }
    for (const auto& subview : view->subviews()) collect(subview, content, into);
}

// The reference rows, read once from the summary's rows.
const std::vector<PlainRow>& plainRows() {
    static const std::vector<PlainRow> rows = [] {
        std::vector<PlainRow> made;
        for (const auto& row : summaryRows()) {
            auto [cell, height] = summaryCell(row);
            cell->setFrame(CGRectMake(0, 0, kWidth, height));
            cell->layoutIfNeeded();
            PlainRow plain{height, cell->backgroundColor(), {}, {}};
            for (const auto& subview : cell->contentView()->subviews()) collect(subview, *cell->contentView(), plain);
            made.push_back(std::move(plain));
        }
        return made;
    }();
    return rows;
}

std::shared_ptr<UITableViewCell> plainCell(const PlainRow& row) {
    auto cell = UITableViewCell::make(UITableViewCellStyle::Default, nullptr);
    cell->setBackgroundColor(row.background);
    const auto& content = cell->contentView();
    for (const auto& image : row.images) {
        auto view = UIView::make<UIImageView>(image.frame);
        view->setImage(image.image);
        content->addSubview(view);
    }
    for (const auto& label : row.labels) {
        auto view = UIView::make<UILabel>(label.frame);
        view->setBackgroundColor(UIColor::clearColor());
        view->setFont(label.font);
        view->setTextColor(label.textColor);
        view->setShadowColor(label.shadowColor);
        view->setShadowOffset(label.shadowOffset);
        view->setTextAlignment(label.alignment);
        view->setText(label.text);
        content->addSubview(view);
    }
    return cell;
}

// The rows' column height: the same for both figures.
CGFloat columnHeight() {
    CGFloat height = 0;
    for (const auto& row : plainRows()) height += row.height;
    return height;
}

// A bitmap context at scale 2 for the column, made once per figure so that
// the iterations time the rows' drawing and not the allocation of its pixels.
class ColumnContext {
public:
    ColumnContext() { UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, columnHeight()), true, 2); }
    ~ColumnContext() { UIGraphicsEndImageContext(); }
    ColumnContext(const ColumnContext&) = delete;
    ColumnContext& operator=(const ColumnContext&) = delete;
};

// The rows stacked in one column and rendered into the current context.
void drawColumn(const std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGFloat>>& cells) {
    CGFloat height = 0;
    for (const auto& cell : cells) height += cell.second;
    auto column = UIView::make(CGRectMake(0, 0, kWidth, height));
    column->setBackgroundColor(UIColor::whiteColor());
    CGFloat y = 0;
    for (const auto& [cell, rowHeight] : cells) {
        cell->setFrame(CGRectMake(0, y, kWidth, rowHeight));
        column->addSubview(cell);
        y += rowHeight;
    }
    column->layoutIfNeeded();
    column->layer()->renderInContext(UIGraphicsGetCurrentContext());
}

void SummaryRows(benchmark::State& state) {
    prepare();
    const auto& rows = summaryRows();
    ColumnContext context;
    for (auto _ : state) {
        std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGFloat>> cells;
        cells.reserve(rows.size());
        for (const auto& row : rows) cells.push_back(summaryCell(row));
        drawColumn(cells);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void PlainRows(benchmark::State& state) {
    prepare();
    const auto& rows = plainRows();
    ColumnContext context;
    for (auto _ : state) {
        std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGFloat>> cells;
        cells.reserve(rows.size());
        for (const auto& row : rows) cells.emplace_back(plainCell(row), row.height);
        drawColumn(cells);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

}  // namespace

BENCHMARK(SummaryRows)->Name("TicketFlip/SummaryRows")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRows)->Name("TicketFlip/PlainRows")->Unit(benchmark::kMillisecond);
