// The helpers' tests: a fresh home folder per test, the Kit model's classes
// registered, and the process-wide stack torn down afterwards. The program's
// main bundle (staged by the build) is named KitTests and holds Kit.wmmodel.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CoreData/CoreData.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSDictionary+Merging.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreDataKitLocal/NSManagedObjectModel+CoreDataKit.h"
#include "CoreDataKitLocal/NSPersistentStore+CoreDataKit.h"
#include "CoreDataKitLocal/NSPersistentStoreCoordinator+CoreDataKit.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "ItemMO.h"
#include "KitModelClasses.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

// Gives each test a fresh home folder, the registered model classes and a known main bundle path,
// and afterwards takes the process-wide state down again. Derived fixtures call this SetUp first
// and then build the stack they need, while TearDown clears it for all of them. The helpers give
// the places where a store file may lie, save items and reduce fetched items to their names, so
// that tests can compare plain strings.
class KitTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        registerKitModelClasses();
        NSBundle::setMainBundlePath("");
    }
    void TearDown() override {
        // Blocks still waiting on the main queue run first, while the stack they may use exists.
        // The base tear-down comes last, mirroring SetUp.
        drainMainRunLoop();
        CoreDataKitHelpers::cleanUp();
        // The bundle path is process-wide and a test may have pointed it at a folder of its own,
        // so it is set back for the next one.
        NSBundle::setMainBundlePath("");
        TemporaryHomeTest::TearDown();
    }

    std::string supportPath(const std::string& relative) const {
        return home() + "/Library/Application Support/" + relative;
    }
    std::string documentsPath(const std::string& relative) const { return home() + "/Documents/" + relative; }
    static bool exists(const std::string& file) { return std::filesystem::exists(file); }

    // Items with these names and orders in the context, saved.
    static void insertItems(const std::shared_ptr<NSManagedObjectContext>& context,
                            const std::vector<std::pair<std::string, int>>& items) {
        for (const auto& [name, order] : items) {
            auto item = ItemMO::createInContext(context);
            item->setName(NSStr(name));
            item->setOrderValue(order);
        }
        // A failed ASSERT returns only from this helper, not from the calling test, which goes on
        // with the failure recorded.
        ASSERT_TRUE(CDK_save(context));
    }

    static std::vector<std::string> names(const std::shared_ptr<NSArray>& items) {
        std::vector<std::string> result;
        // A null result counts as no items, so it cannot be told apart from an empty array here.
        if (!items) return result;
        for (std::size_t i = 0; i < items->count(); ++i) {
            auto item = as<ItemMO>(items->objectAtIndex(i));
            // An element of another class or without a name becomes "?", which keeps the positions
            // and the count intact.
            result.push_back(item && item->name() ? item->name()->text() : "?");
        }
        return result;
    }
};
