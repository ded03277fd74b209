// One launch of an app that uses the kit, in the home and main bundle its parent
// chose (WAYMINDER_HOME, WAYMINDER_BUNDLE), on the manual clock from 2013-09-04
// 15:06:40 UTC: "launch <server address> [install] [tap <index>] [again]"
// configures the kit with that address (with "install", the update alert offers
// Install), starts it, lets 1.5 s pass on the active application and runs the
// main run loop until the update check has ended. It prints "lang <first
// preferred localisation>", one line "alert <title> | <message> | <buttons>" per
// visible alert, and with "tap" dismisses the alert with that button and prints
// "opened <url>" for each link opened; with "again" it then goes to the
// background and back and prints the alerts of that check. With "feedback
// <text>" it submits that message on the feedback thread. Last it prints
// "first-start <0|1>", "usage <seconds>" and "message <text>:<status>" for each
// message of the feedback thread.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CrashReporter/CRKSharedState.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKitManager.h"
#include "DistKit/DKUpdateManager.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace {

constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";

class AppDelegate : public UIResponder, public UIApplicationDelegate {};

void printAlerts(UITestApp& app) {
    (void)app.find<UIAlertView>([](const UIAlertView& alert) {
        if (!alert.isVisible()) return false;
        std::string line = "alert " + (alert.title() ? alert.title()->text() : "nil") + " | " +
                           (alert.message() ? alert.message()->text() : "nil") + " |";
        for (long i = 0; i < alert.numberOfButtons(); ++i) {
            line += (i == 0 ? " " : ", ") + alert.buttonTitleAtIndex(i)->text();
        }
        std::printf("%s\n", line.c_str());
        return false;
    });
}

bool waitForCheck(UITestApp& app, const std::shared_ptr<DKUpdateManager>& manager) {
    return app.waitFor([&] { return !manager->isCheckInProgress(); }, 30);
}

// Lets `seconds` pass in small steps, waiting for each feedback request that starts (a confirmed
// message's follow-up goes 0.1 s later, a retry 2.0 s later).
bool settleFeedback(UITestApp& app, const std::shared_ptr<DKFeedbackManager>& feedback, double seconds) {
    for (double done = 0; done < seconds; done += 0.05) {
        app.advance(0.05);
        if (!app.waitFor([&] { return !feedback->networkRequestInProgress(); }, 30)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // As the app's main does: the kit reads the executable's identity from the crash reporter's state.
    (void)crk_nasync_load_shared_state();
    if (argc < 3 || std::string(argv[1]) != "launch") return 2;
    std::vector<std::string> options(argv + 3, argv + argc);
    const auto has = [&](const std::string& option) {
        for (const auto& o : options) {
            if (o == option) return true;
        }
        return false;
    };
    NSRegisterClass({.name = "UpdateLaunchChildDelegate", .superclassName = "UIResponder", .factory = [] {
                         return std::make_shared<AppDelegate>();
                     }});
    UITestApp::Options appOptions;
    appOptions.date = NSDate::dateWithTimeIntervalSinceReferenceDate(400000000);
    UITestApp app("UpdateLaunchChildDelegate", appOptions);
    const auto kit = DKKitManager::sharedKitManager();
    kit->configureWithIdentifier(std::string(kAppIdentifier));
    const auto manager = kit->updateManager();
    const auto feedback = kit->feedbackManager();
    if (!manager || !feedback) return 3;
    // The crash reporter's handlers have no part in these launches.
    kit->setDisableCrashManager(true);
    kit->setServerURL(std::string(argv[2]));
    if (has("install")) manager->setShowDirectInstallOption(true);
    kit->startManager();
    app.advance(1.5);
    if (!waitForCheck(app, manager)) return 4;
    app.advance(0.5);
    // The feedback manager starts 1.0 s after the kit and sends what its stored thread holds pending.
    if (!settleFeedback(app, feedback, 2.5)) return 7;

    const auto languages = NSBundle::mainBundle()->preferredLocalizations();
    const auto language = languages ? as<NSString>(languages->firstObject()) : nullptr;
    std::printf("lang %s\n", language ? language->text().c_str() : "");
    printAlerts(app);
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] != "tap") continue;
        const auto alert = app.find<UIAlertView>([](const UIAlertView& a) { return a.isVisible(); });
        if (!alert) return 5;
        alert->dismissWithClickedButtonIndex(std::stol(options[i + 1]), false);
        app.advance(0.5);
        for (const auto& url : app.application()->openedURLs()) {
            std::printf("opened %s\n", url->absoluteString()->text().c_str());
        }
    }
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] != "feedback") continue;
        feedback->submitMessageWithText(options[i + 1]);
        if (!settleFeedback(app, feedback, 2.5)) return 7;
    }
    if (has("again")) {
        app.background();
        app.foreground();
        if (!waitForCheck(app, manager)) return 6;
        app.advance(0.5);
        std::printf("again\n");
        printAlerts(app);
    }
    std::printf("first-start %d\n", manager->isFirstStartAfterInstall() ? 1 : 0);
    std::printf("usage %s\n", manager->currentUsageString().c_str());
    for (const auto& message : feedback->feedbackList()) {
        std::printf("message %s:%lld\n", message->text().value_or("<nil>").c_str(),
                    static_cast<long long>(message->status()));
    }
    return 0;
}
