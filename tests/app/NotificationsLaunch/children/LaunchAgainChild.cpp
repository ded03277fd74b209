// A later launch of the app on the home the reminders' road used: started by
// that test with the home, the demo servers' variables and the test program's
// bundle (WAYMINDER_BUNDLE). Arguments: the report file, and the instant
// (seconds since 1970) NSDate starts at, where the earlier launch ended, so
// that the fixtures' relative dates hold whatever real time has passed.
// Launches ORBAppDelegate with the test driver on the manual clock, held still
// while the servers answer and the background saves run, so that the
// start-up's rescheduling (on the stored bookings, then on the fetched ones)
// is over after the first second. Writes its findings to the report file, not
// to standard output: that is the app's console, which the distribution kit's
// remote logger relays on a thread of its own, so what is printed just before
// the end may never arrive. One line each:
//   pending=KEY      every reminder pending then, by its identity key;
// then, 10 s later (past every reminder due 7 s after a rescheduling):
//   received=KEY     every key of the received-key list;
//   rows=N           the stored notifications.
#include <cstdlib>
#include <fstream>
#include <memory>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Shell/WayminderLaunch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UITestApp.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ofstream report(argv[1]);
    if (!WayminderPrepareLaunch()) return 3;
    // The longest the clock holds still for one answer, in real time.
    NSManualClock::setHoldsForAwaitedWork(10);
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(std::strtod(argv[2], nullptr));
    UITestApp app("ORBAppDelegate", options);
    app.advance(1);
    for (const auto& pending : app.application()->scheduledLocalNotifications()) {
        const auto key = ORBLocalNotificationManager::uniqueKeyForLocalNotification(pending);
        report << "pending=" << (key ? key->text() : "(nil)") << "\n";
    }
    app.advance(10);
    const auto received =
        as<NSArray>(NSUserDefaults::standardUserDefaults()->objectForKey(kORBLocalNotificationListDefault));
    for (std::size_t i = 0; received && i < received->count(); ++i) {
        const auto key = as<NSString>(received->objectAtIndex(i));
        report << "received=" << (key ? key->text() : "(not text)") << "\n";
    }
    const auto context = CDK_defaultContext();
    const auto rows = context ? NotificationMO::findAllInContext(context) : nullptr;
    report << "rows=" << (rows ? rows->count() : 0) << "\n";
    report.close();
    // Ends at once: the app's network threads may still be in a request, and
    // the exit handlers would tear down the statics they read.
    std::_Exit(0);
}
