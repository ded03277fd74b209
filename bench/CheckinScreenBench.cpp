// The check-in screen of a booking of nine travellers on one flight open for
// check-in (an in-memory store filled from a generated booking, no network),
// on the test driver's manual clock. Each figure runs next to its reference:
//   Checkin/ScreenWithOverlay  the screen made and pushed (no animation), its
//                              eleven rows compiled and laid out (the trip,
//                              nine travellers, the extended information,
//                              each cell from its interface file, made anew),
//                              the dangerous-goods overlay laid over it, up
//                              to the first composed frame;
//   Checkin/PlainTable         the reference: a UITableViewController with the
//                              same eleven rows and heights, each row a
//                              UITableViewCell made in code with UILabels of
//                              the same fonts and frames and reused by
//                              identifier, plus a view of eight image-and-label
//                              pairs, pushed and composed the same way.
// Goal: the screen within 2.0 times the plain table.
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchTemporaryHome.h"
#include "Controllers/Checkin/ORBCheckInVC.h"
#include "Controllers/Checkin/ORBConfirmCheckinView.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace {

// 2026-12-15 09:41:00 UTC.
constexpr std::time_t kNow = 1797327660;
constexpr int kTravellers = 9;

// Nine adults on leg 1 of a BGO-OSL route, all open for check-in.
std::string nineTravellers() {
    std::string segments, travellers;
    for (int pax = 1; pax <= kTravellers; ++pax) {
        const std::string n = std::to_string(pax);
        if (pax > 1) {
            segments += ",";
            travellers += ",";
        }
        segments += R"({"LegRef": 1, "PaxRef": )" + n + R"(, "TicketNumber": "07421000009)" + n +
                    R"(", "LuggageCount": 1, "CheckinInfo": {"CheckinStatus": 2}})";
        travellers += R"({"PaxRef": )" + n +
                      R"(, "PaxType": 1, "Gender": 1, "InfantRef": "", "FirstName": "Traveller)" + n +
                      R"(", "LastName": "Nordvik"})";
    }
    return R"({"Reference": "WMBN09", "IsTraveled": false, "RouteList": [
      {"RouteId": "WMBN09-1", "RouteRef": 1, "Origin": "BGO", "Destination": "OSL",
       "DepartureLocalDateTime": "2026-12-15T154100", "ArrivalLocalDateTime": "2026-12-15T163600",
       "OriginData": {"IataAirportCode": "BGO", "DisplayName": "Bergen"},
       "DestinationData": {"IataAirportCode": "OSL", "DisplayName": "Oslo"},
       "FlightList": [{"FlightCode": "WM616", "LegRef": 1, "Origin": "BGO", "Destination": "OSL",
                       "DepartureLocalDateTime": "2026-12-15T154100", "ArrivalLocalDateTime": "2026-12-15T163600"}]}],
      "SliceList": [{"CheckinAllowed": true, "ButtonList": [], "SegmentList": [)" +
           segments + R"(]}], "TravellerList": [)" + travellers + "]}";
}

std::shared_ptr<BookingMO> storedBooking() {
    static std::shared_ptr<BookingMO> booking = [] {
        bench::useTemporaryHome("wayminder-checkin-bench");
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto context = CDK_defaultContext();
        auto tree = as<NSDictionary>(objectFromJSONString(*NSStr(nineTravellers())));
        auto made = as<BookingMO>(managedObjectFromJSON(tree, nullptr, BookingMO::entityDescription(), context));
        if (!made || !CDK_save(context)) std::abort();
        return made;
    }();
    return booking;
}

std::shared_ptr<UINavigationController> host(UITestApp& app) {
    auto root = UIViewController::make<UIViewController>();
    auto navigation = UINavigationController::makeWithRootViewController<UINavigationController>(root);
    app.window()->setRootViewController(navigation);
    app.advance(0.5);
    return navigation;
}

// The overlay's captions, looked up once: the reference lays out the same
// texts without the strings table's look-ups.
const std::vector<std::shared_ptr<NSString>>& captions() {
    static const auto texts = [] {
        std::vector<std::shared_ptr<NSString>> list;
        for (const auto& [image, key] : ORBConfirmCheckinView::dangerousGoods())
            list.push_back(NSBundle::mainBundle()->localizedStringForKey(key, "", ""));
        return list;
    }();
    return texts;
}

// The reference: the same rows and heights as plain cells reused by
// identifier, with labels of the same fonts and frames, and the strip.
class PlainCheckinTable : public UITableViewController {
public:
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return kTravellers + 2; }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>& path) override {
        if (path->row() == 0) return 59;
        return path->row() <= kTravellers ? 47 : 80;
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>& path) override {
        auto identifier = NSStr("row");
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, identifier);
            // The traveller cell's fonts: the name in bold, the luggage line regular.
            for (const auto& [frame, font] : std::vector<std::pair<CGRect, std::shared_ptr<UIFont>>>{
                     {CGRectMake(52, 6, 250, 18), UIFont::fontWithName("HelveticaNeue-Bold", 14)},
                     {CGRectMake(52, 25, 250, 16), UIFont::fontWithName("HelveticaNeue", 12)}}) {
                auto label = UIView::make<UILabel>(frame);
                label->setFont(font);
                cell->contentView()->addSubview(label);
            }
        }
        const auto& labels = cell->contentView()->subviews();
        as<UILabel>(labels[0])->setText(NSString::stringWithFormat("Nordvik, Traveller%i Ms", int(path->row())));
        as<UILabel>(labels[1])->setText(NSStr("Checked bags: 1"));
        return cell;
    }
    void viewDidLoad() override {
        UITableViewController::viewDidLoad();
        auto strip = UIView::make<UIView>(CGRectMake(15, 164, 290, 110));
        // The overlay's eight pictograms with captions of the same font, lines
        // and alignment as the screen's.
        const auto& goods = ORBConfirmCheckinView::dangerousGoods();
        for (std::size_t i = 0; i < goods.size(); ++i) {
            const CGFloat x = 10 + 70 * static_cast<CGFloat>(i);
            auto image = UIView::make<UIImageView>(CGRectMake(x + 4, 8, 56, 56));
            image->setImage(UIImage::imageNamed(goods[i].first));
            strip->addSubview(image);
            auto caption = UIView::make<UILabel>(CGRectMake(x, 68, 64, 34));
            caption->setFont(UIFont::fontWithName("HelveticaNeue", 10));
            caption->setTextAlignment(NSTextAlignmentCenter);
            caption->setNumberOfLines(2);
            caption->setLineBreakMode(NSLineBreakByWordWrapping);
            caption->setText(captions()[i]);
            strip->addSubview(caption);
        }
        overlay = strip;
    }
    std::shared_ptr<UIView> overlay;
};

void ScreenWithOverlay(benchmark::State& state) {
    auto app = bench::launchFrontPageHost(kNow);
    auto booking = storedBooking();
    auto navigation = host(*app);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto screen = UIViewController::make<ORBCheckInVC>();
        screen->setBooking(booking);
        navigation->pushViewController(screen, false);
        app->advance(0);  // the tick of this pass: commit, layout and drawing
        screen->openConfirmCheckinDlg();
        app->advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        rows = screen->contentTbl()->numberOfRowsInSection(0);
        (void)navigation->popViewControllerAnimated(false);
        screen = nullptr;
        app->advance(0.1);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void PlainTable(benchmark::State& state) {
    auto app = bench::launchFrontPageHost(kNow);
    auto navigation = host(*app);
    for (auto _ : state) {
        auto table = UITableViewController::makeWithStyle<PlainCheckinTable>(UITableViewStylePlain);
        navigation->pushViewController(table, false);
        app->advance(0);
        table->view()->addSubview(table->overlay);
        app->advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        (void)navigation->popViewControllerAnimated(false);
        table = nullptr;
        app->advance(0.1);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(ScreenWithOverlay)->Name("Checkin/ScreenWithOverlay")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainTable)->Name("Checkin/PlainTable")->Unit(benchmark::kMicrosecond);
