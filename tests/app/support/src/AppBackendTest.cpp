#include "AppTestSupport/AppBackendTest.h"

#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"
#include "TestSupport/Watchdog.h"

void AppBackendTest::SetUp() {
    clearKeychain();
    registerWayminderModelClasses();
    CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
    context_ = CDK_defaultContext();
    ASSERT_TRUE(context_);
}

void AppBackendTest::TearDown() {
    drainMainRunLoop();
    finishBackgroundSaves();
    drainMainRunLoop();
    context_ = nullptr;
    CoreDataKitHelpers::cleanUp();
    clearKeychain();
}

void AppBackendTest::finishBackgroundSaves() {
    // The queue is serial: an empty save set off now completes after every save set off before it.
    bool finished = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock([](const std::shared_ptr<NSManagedObjectContext>&) {},
                                                     [&finished] { finished = true; });
    runCurrentLoopUntil([&finished] { return finished; }, "the background saves set off by the test");
}

void AppBackendTest::clearKeychain() {
    auto query = NSDictionary::dictionaryWithPairs({{NSStr(kSecClass), NSStr(kSecClassGenericPassword)}});
    (void)SecItemDelete(query);  // "no item" is fine: the keychain is empty then
}
