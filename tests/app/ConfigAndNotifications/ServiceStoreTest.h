// The configuration and notification tests: the demo backend of the process
// (reset for every test), an in-memory store on the app's model, the position
// the managers send, and helpers that read what was logged and what was sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport/AwaitCallBack.h"
#include "AppTestSupport/DemoBackendEnvironment.h"
#include "CoreData/CoreData.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Managers/ORBLocationManager.h"
#include "TestSupport/Watchdog.h"

// A decoded JSON text.
inline id json(const std::string& text) { return objectFromJSONString(*NSStr(text)); }
inline std::string textOf(const std::shared_ptr<NSString>& string) { return string ? string->text() : "(nil)"; }
inline std::string textOf(const id& object) { return textOf(as<NSString>(object)); }

// The request body a test server logged, decoded.
inline std::shared_ptr<NSDictionary> bodyOf(const TestRequest& request) { return as<NSDictionary>(json(request.body)); }

class ServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
        // A southern, western position: a swapped or mis-signed coordinate shows in the paths.
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(
            std::make_shared<CLLocation>(-33.918861, -70.543));
    }
    void TearDown() override {
        drainMainRunLoop();
        context_ = nullptr;
        CoreDataKitHelpers::cleanUp();
    }

    // One save of `block` on the main thread, in the default context; false when the save failed.
    bool saveOnMainThread(const CDKCoreDataAction::ContextBlock& block) {
        bool failed = false;
        CDKCoreDataAction::saveDataWithBlock(block, [&](const std::shared_ptr<NSError>&) { failed = true; });
        return !failed;
    }

    // The requests of the backend's log whose raw target contains `path`.
    static std::vector<TestRequest> requestsTo(const std::string& path) {
        std::vector<TestRequest> found;
        for (auto& request : demoBackend().requests()) {
            if (request.target.find(path) != std::string::npos) found.push_back(request);
        }
        return found;
    }

    std::shared_ptr<NSManagedObjectContext> context_;
};
