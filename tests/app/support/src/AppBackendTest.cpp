#include "AppTestSupport/AppBackendTest.h"

#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"
#include "TestSupport/Watchdog.h"
#include "WayminderModelClasses.h"

void AppBackendTest::SetUp() {
    clearKeychain();
    registerWayminderModelClasses();
    CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
    context_ = CDK_defaultContext();
    ASSERT_TRUE(context_);
}

void AppBackendTest::TearDown() {
    drainMainRunLoop();
    context_ = nullptr;
    CoreDataKitHelpers::cleanUp();
    clearKeychain();
}

void AppBackendTest::clearKeychain() {
    auto query = NSDictionary::dictionaryWithPairs({{NSStr(kSecClass), NSStr(kSecClassGenericPassword)}});
    (void)SecItemDelete(query);  // "no item" is fine: the keychain is empty then
}
