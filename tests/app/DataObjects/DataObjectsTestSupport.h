// The data-object tests: a fresh home folder and an in-memory stack on the
// app's model (from the program's staged bundle), JSON fixtures from data/,
// and the process-wide stack torn down afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CoreData/CoreData.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "TestSupport/Dates.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

inline std::string fixtureText(const std::string& name) {
    const char* folder = std::getenv("WAYMINDER_TEST_DATA");
    std::ifstream in(std::string(folder ? folder : ".") + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A decoded JSON text.
inline id json(const std::string& text) { return objectFromJSONString(*NSStr(text)); }
inline std::shared_ptr<NSDictionary> jsonObject(const std::string& text) { return as<NSDictionary>(json(text)); }

inline std::string textOf(const std::shared_ptr<NSString>& string) { return string ? string->text() : "(nil)"; }

// Seconds since 1970 of a GMT date-time.
inline double gmtSeconds(int year, int month, int day, int hour, int minute, int second) {
    return gmtDate(year, month, day, hour, minute, second)->timeIntervalSince1970();
}

class DataObjectsTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
    }
    void TearDown() override {
        drainMainRunLoop();
        context_ = nullptr;
        CoreDataKitHelpers::cleanUp();
        TemporaryHomeTest::TearDown();
    }

    // The booking fixture (or the given JSON) mapped onto the booking with its reference, or a new one.
    std::shared_ptr<BookingMO> mapBooking(const std::shared_ptr<NSDictionary>& answer) {
        auto existing = BookingMO::findByPnr(as<NSString>(answer->objectForKey("Reference")), context_);
        return as<BookingMO>(managedObjectFromJSON(answer, existing, BookingMO::entityDescription(), context_));
    }
    std::shared_ptr<BookingMO> mapFixture() { return mapBooking(jsonObject(fixtureText("booking.json"))); }

    std::shared_ptr<NSManagedObjectContext> context_;
};
