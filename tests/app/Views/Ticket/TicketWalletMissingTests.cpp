// The wallet rule on a device without the wallet: this program never
// registers the wallet's classes, so "PKPassLibrary" is not found by name,
// and the strip is never offered though everything else holds.
#include <gtest/gtest.h>

#include "CoreData/CoreData.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "PassKit/PKPassLibrary.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"

namespace {

// Isolates one condition of the wallet rule: whether the pass library class can be found by name.
// The fixture sets up the temporary home, then the model classes, then an in-memory store. The
// test turns JSON into a saved booking and puts its ticket on a front side. Teardown goes the
// other way round and leaves the home until last.
class WalletMissing : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
    }
    void TearDown() override {
        // Work still queued on the main run loop gets to run while the Core Data stack exists,
        // because cleanUp comes next.
        drainMainRunLoop();
        CoreDataKitHelpers::cleanUp();
        TemporaryHomeTest::TearDown();
    }
};

TEST_F(WalletMissing, TheStripIsNeverOfferedWithoutThePassLibraryClass) {
    auto context = CDK_defaultContext();
    auto answer = as<NSDictionary>(objectFromJSONString(*NSStr(R"({"Reference": "WMTK02",
        "RouteList": [{"RouteRef": 1, "FlightList": [{"LegRef": 1, "FlightCode": "WM603"}]}],
        "SliceList": [{"SegmentList": [{"LegRef": 1, "PaxRef": 1, "CheckinInfo": {"CheckinStatus": 1}}]}],
        "TravellerList": [{"PaxRef": 1, "FirstName": "Ada", "LastName": "Nordvik"}]})")));
    auto booking = as<BookingMO>(managedObjectFromJSON(answer, nullptr, BookingMO::entityDescription(), context));
    // The exact text matters: "TRUE" or "yes" would also keep the strip away, and the test would
    // then pass for the wrong reason.
    ConfigurationMO::CDK_createInContext(context)->setPassbookenabled(NSStr("true"));
    ASSERT_TRUE(CDK_save(context));

    auto side = UIViewController::make<ORBTicketFrontSideController>();
    side->setTicket(
        ORBTicket::initWithSegment(booking->compileSegmentList().front(), booking->findFlightWithLegRef(1)));
    // Everything but the class holds.
    ASSERT_FALSE(side->ticket()->statusIsOpen());
    // These preconditions are fatal because an open ticket or an unavailable library would refuse
    // the strip too and hide what the last line checks.
    ASSERT_TRUE(PKPassLibrary::isPassLibraryAvailable());
    ASSERT_EQ(NSClassFromString("PKPassLibrary"), nullptr);
    EXPECT_FALSE(side->canAddToPassbook());
}

}  // namespace
