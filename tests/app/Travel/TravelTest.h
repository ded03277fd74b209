// The travel tests: the demo backend of the process (reset for every test)
// answering the travel endpoints with small answers scripted by each test, an
// in-memory store, an empty keychain, a fixed position, and a manual clock
// whose date the tests move on between refreshes (the mapping stamps every
// booking with "now", and a refresh removes what is older than its start).
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/BroadcastRecorder.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Keychain/VKKeychainUtils.h"
#include "Managers/ORBLocationManager.h"
#include "TestSupport/Watchdog.h"

inline std::string textOf(const id& object) {
    auto text = as<NSString>(object);
    return text ? text->text() : "(nil)";
}

inline std::shared_ptr<NSDictionary> bodyOf(const TestRequest& request) {
    return as<NSDictionary>(objectFromJSONString(*NSStr(request.body)));
}

// The result's `result`, or nil.
inline id resultOf(const ServiceOutcome& outcome) {
    auto object = as<ORBJsonObject>(outcome.result);
    return object ? object->result() : nullptr;
}

// A booking element as the server sends it: one route with one flight of the
// code departing at `departure` (server form), and the three flags.
inline std::string bookingJSON(const std::string& reference, const std::string& flightCode = "WM100",
                               const std::string& departure = "2026-05-02T101500", bool cancelled = false,
                               bool traveled = false) {
    return R"({"Reference": ")" + reference + R"(", "HasCancelledFlights": )" + (cancelled ? "true" : "false") +
           R"(, "IsTraveled": )" + (traveled ? "true" : "false") +
           R"(, "RouteList": [{"RouteId": 1, "FlightList": [{"FlightCode": ")" + flightCode +
           R"(", "DepartureLocalDateTime": ")" + departure + R"(", "FlightStatusDeparture": "On time"}]}]})";
}

// An answer holding the elements under "booking".
inline std::string bookingsAnswer(const std::vector<std::string>& elements) {
    std::string answer = R"({"booking": [)";
    for (std::size_t i = 0; i < elements.size(); ++i) answer += (i ? ", " : "") + elements[i];
    return answer + "]}";
}

class TravelTest : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1777629600));  // 2026-05-01 10:00:00 GMT
        // Local days run 14 h ahead of GMT's: a day that travels in a path or
        // body must still be the GMT day.
        auto farEast = NSTimeZone::timeZoneWithName("Pacific/Kiritimati");
        ASSERT_TRUE(farEast);
        NSTimeZone::setDefaultTimeZone(farEast);
        // A southern, western position: a swapped or mis-signed coordinate shows in the paths.
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(
            std::make_shared<CLLocation>(-33.918861, -70.543));
    }
    void TearDown() override {
        AppBackendTest::TearDown();
        NSTimeZone::setDefaultTimeZone(nullptr);
        clock_.setDate(nullptr);
    }

    // Moves the date on, so that the next mapping stamps a later time than the last.
    void later(double seconds = 60) { clock_.advance(seconds); }

    // A booking stored as an earlier refresh left it: stamped now, with the flag.
    std::shared_ptr<BookingMO> storeBooking(const char* reference, bool addedAnonymously,
                                            const char* lastName = nullptr) {
        std::shared_ptr<BookingMO> stored;
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            stored = BookingMO::createInContext(context);
            stored->setReference(NSStr(reference));
            stored->setAddedAnonymouslyValue(addedAnonymously);
            if (lastName) stored->setLastNameLocallyStored(NSStr(lastName));
            stored->setSynchronizedCoreData(NSDate::date());
        });
        return stored;
    }
    // A stored user; logged in with its hash token in the keychain when asked.
    static void storeUser(bool loggedIn) {
        CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto user = UserMO::createInContext(context);
            user->setUserName(NSStr(kDemoUser));
            user->setLoggedInValue(loggedIn);
        });
        if (loggedIn) VKKeychainUtils::save(NSStr(kDemoUser), NSStr(kDemoHashToken));
    }

    // The stored references, sorted.
    std::vector<std::string> storedReferences() {
        std::vector<std::string> references;
        for (const auto& booking : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context_)))
            references.push_back(textOf(booking->reference()));
        std::sort(references.begin(), references.end());
        return references;
    }
    std::shared_ptr<BookingMO> booking(const char* reference) {
        return BookingMO::findByPnr(NSStr(reference), context_);
    }

    // The requests of the backend's log whose path starts with the prefix.
    static std::vector<TestRequest> requestsTo(const std::string& prefix) {
        std::vector<TestRequest> found;
        for (const auto& request : demoBackend().requests())
            if (request.path.rfind("/" + prefix, 0) == 0) found.push_back(request);
        return found;
    }
    // "METHOD /path" of every request, in order.
    static std::vector<std::string> requestLines() {
        std::vector<std::string> lines;
        for (const auto& request : demoBackend().requests()) lines.push_back(request.method + " " + request.path);
        return lines;
    }

    NSManualClock clock_;
};
