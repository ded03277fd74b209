#include "FlightStatusResultsTest.h"

#include <mutex>

#include "AppTestSupport/DemoBackendEnvironment.h"
#include "Cells/ORBFlightSearchResultCell.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/SearchMO.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "Managers/ORBConfigManager.h"
#include "Misc/Loader.h"
#include "Misc/UILabelStrikeThrough.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace flight_status_results {

using front_page_tests::FrontPageAppDelegate;

namespace {

std::string colourName(const std::shared_ptr<UIColor>& colour) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (!colour || !colour->getRed(&r, &g, &b, &a)) return "none";
    const int red = static_cast<int>(r * 255 + 0.5), green = static_cast<int>(g * 255 + 0.5),
              blue = static_cast<int>(b * 255 + 0.5);
    struct Named {
        int red, green, blue;
        const char* name;
    };
    for (const Named& named : {Named{82, 82, 82, "darkgrey"}, Named{153, 153, 153, "grey"}, Named{221, 38, 42, "red"},
                               Named{71, 154, 54, "green"}}) {
        if (red == named.red && green == named.green && blue == named.blue && a == 1.0) return named.name;
    }
    return "rgb(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + ")";
}

std::string timeText(const std::shared_ptr<UILabelStrikeThrough>& label) {
    if (!label) return "(none)";
    std::string text = (label->strikeThrough() ? "~" : "") + textOf(label->text());
    const auto colour = colourName(label->textColor());
    if (colour != "darkgrey") text = colour + ":" + text;
    return text;
}

}  // namespace

void FlightStatusResultsTest::SetUp() {
    AppBackendTest::SetUp();
    backend().setNow(std::chrono::system_clock::from_time_t(now_));
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = FrontPageAppDelegate::kClassName, .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FrontPageAppDelegate>();
                         }});
    });
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(now_));
    app_ = std::make_unique<UITestApp>(FrontPageAppDelegate::kClassName, options);
    delegate_ = app_->delegateAs<FrontPageAppDelegate>();
    ASSERT_TRUE(delegate_);
    // The destinations as the search screen fetches them on a fresh home.
    AwaitCallBack destinations;
    ORBConfigManager::getDestinationsWithCallBack(destinations.callBack());
    ASSERT_TRUE(destinations.wait("the destinations").success);
    finishBackgroundSaves();
    backend().clearRequests();
}

void FlightStatusResultsTest::TearDown() {
    screen_ = nullptr;
    Loader::instance()->removeFromSuper();
    if (delegate_) delegate_->setMenuController(nullptr);
    delegate_ = nullptr;
    if (app_) app_->advance(0.5);
    finishBackgroundSaves();
    app_.reset();
    AppBackendTest::TearDown();
}

void FlightStatusResultsTest::show(const char* code) {
    screen_ = ORBSearchFlightResultViewController::initWithSearch(NSStr(code), 0);
    delegate_->setMenuController(SMMenuController::makeWithRootViewController(screen_));
    app_->advance(0.1);
    ASSERT_TRUE(screen_->isViewLoaded());
}

void FlightStatusResultsTest::waitForAnswer() {
    ASSERT_TRUE(app_->waitFor([this] { return !screen_->isSearching(); }, 20)) << "the flight status answer";
    app_->advance(1.0);
}

std::vector<std::string> FlightStatusResultsTest::rows() const {
    std::vector<std::string> lines;
    auto table = screen_->resultTbl();
    const std::size_t count = table->numberOfRowsInSection(0);
    for (std::size_t row = 0; row < count; ++row) {
        auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        if (!cell) {
            lines.push_back("(not shown)");
        } else if (cell == screen_->searchingTblCell()) {
            lines.push_back("searching: " + textOf(screen_->loadingLabel()->text()));
        } else if (cell == screen_->noFlightsFoundTblCell()) {
            lines.push_back("none: " + textOf(screen_->noFlightsFoundLabel()->text()));
        } else if (auto flight = as<ORBFlightSearchResultCell>(cell)) {
            lines.push_back(textOf(flight->flightNumberLabel()->text()) + " | " +
                            textOf(flight->locationLabel()->text()) + " | " + timeText(flight->departureTimeLabel()) +
                            " " + timeText(flight->arrivalTimeLabel()) + " | " +
                            textOf(flight->extendedInformationLabel()->text()) + " " +
                            colourName(flight->extendedInformationLabel()->textColor()));
        } else {
            lines.push_back("?");
        }
    }
    return lines;
}

std::string FlightStatusResultsTest::header() const { return textOf(screen_->headerLabel()->text()); }

std::vector<std::string> FlightStatusResultsTest::airportRequests() const {
    const std::string marker = "V1/Travel/DelayInfoAirport/";
    std::vector<std::string> paths;
    for (const auto& request : demoBackend().requests()) {
        const auto at = request.target.find(marker);
        if (at == std::string::npos) continue;
        // "OSL/2026-12-15/Arrivals/<position>": the day and the direction.
        std::string rest = request.target.substr(at + marker.size());
        const auto day = rest.find('/');
        const auto direction = rest.find('/', day + 1);
        const auto end = rest.find('/', direction + 1);
        paths.push_back(rest.substr(day + 1, end - day - 1));
    }
    return paths;
}

std::vector<std::string> FlightStatusResultsTest::history() const {
    std::vector<std::string> lines;
    for (const auto& row : objectsOfArray<SearchMO>(SearchMO::findAllSortedBy("lastSearch", true, context_))) {
        lines.push_back(textOf(row->query()) + " " + textOf(row->header()) + " " + textOf(row->subHeader()));
    }
    return lines;
}

std::string airportAnswer(const std::vector<std::string>& flights) {
    std::string list;
    for (const auto& flight : flights) list += (list.empty() ? "" : ", ") + flight;
    return R"({"FlighDataList": [)" + list + "]}";
}

}  // namespace flight_status_results
