// Run by the notification tests on the home they made: launches the
// application with the date given as the first argument (seconds since the
// reference date) and prints "pending " and the alert body of every pending
// notification, one a line, in the order they fire.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UITestApp.h"

namespace {

class Delegate : public UIResponder, public UIApplicationDelegate {};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    NSRegisterClass({.name = "PendingNotificationsDelegate", .superclassName = "UIResponder", .factory = [] {
                         return std::make_shared<Delegate>();
                     }});
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(std::strtod(argv[1], nullptr));
    UITestApp app("PendingNotificationsDelegate", options);
    for (const auto& notification : app.application()->scheduledLocalNotifications())
        std::printf("pending %s\n", notification->alertBody() ? notification->alertBody()->UTF8String() : "(nil)");
    return 0;
}
