// One launch of the app on a home whose store a test may have damaged: started
// by the damaged-store tests with that home, the demo servers' variables and
// the test program's bundle (WAYMINDER_BUNDLE). Launches ORBAppDelegate with
// the test driver, lets the set-up's retry run (half a second on the manual
// clock), and prints what it saw, one "key=value" line each:
//   store=SQLite <path> | InMemory | none   the default coordinator's store
//   bookingsAtStart=<n>                      bookings stored before any refresh answered
// With the arguments "refresh <user name> <password>" it then logs that profile in and refreshes
// the bookings as the app does on becoming active, and prints
//   login=<1|0>, bookings=<n>                the bookings stored after the refresh
// With "ordinary-user" first, the process runs without root's capabilities to
// read and write past file permissions (dropped before any thread starts).
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreDataKitLocal/NSPersistentStoreCoordinator+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "Shell/WayminderLaunch.h"
#include "TestSupport/FileAccessCapabilities.h"
#include "UIKit/UITestApp.h"

namespace {

std::string storeLine() {
    auto coordinator = CDK_defaultStoreCoordinator();
    auto stores = coordinator ? coordinator->persistentStores() : nullptr;
    if (!stores || stores->count() == 0) return "none";
    auto store = as<NSPersistentStore>(stores->objectAtIndex(0));
    if (store->type() != NSSQLiteStoreType) return store->type();
    return "SQLite " + store->URL()->path()->text();
}

// The app's console capture takes over standard output once it starts, and
// forwards it from a thread of its own that an immediate exit may cut short:
// the lines for the test go to the standard output the process started with.
int reportTo = STDOUT_FILENO;

void report(const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value + "\n";
    (void)!write(reportTo, line.data(), line.size());
}

std::size_t bookings() {
    return CDK_defaultContext() ? BookingMO::countOfEntitiesWithContext(CDK_defaultContext()) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<ScopedFilePermissions> permissions;
    if (!arguments.empty() && arguments.front() == "ordinary-user") {
        permissions.emplace();
        if (!permissions->holds()) {
            report("permissions", "cannot hold");
            return 4;
        }
        arguments.erase(arguments.begin());
    }
    reportTo = dup(STDOUT_FILENO);
    if (!WayminderPrepareLaunch()) return 3;
    UITestApp app("ORBAppDelegate");
    app.advance(1);
    report("store", storeLine());
    report("bookingsAtStart", std::to_string(bookings()));
    if (arguments.size() == 3 && arguments.front() == "refresh") {
        int outcome = -1;
        ORBUserManager::sharedORBUserManager()->logInUser(
            NSStr(arguments[1]), NSStr(arguments[2]), nullptr,
            [&outcome](bool success, const std::shared_ptr<ORBBaseObject>&) { outcome = success ? 1 : 0; });
        (void)app.waitFor([&] { return outcome >= 0; }, 120);
        report("login", std::to_string(outcome));
        ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
        (void)app.waitFor([] { return bookings() > 0; }, 120);
        report("bookings", std::to_string(bookings()));
    }
    // Ends at once: the app's network threads may still be in a request, and
    // the exit handlers would tear down the statics they read.
    std::_Exit(0);
}
