// wayminder-log-in USER PASSWORD: logs a profile in on the app's home through
// the app's own log-in (ORBUserManager::logInUser against the apps API of
// WAYMINDER_API_URL), then ends, so that the app started afterwards on that
// home finds a logged-in user and takes its restore road to the front page.
// The demo runs use it (tools/run/run-app --login); nothing is written by
// hand: the store, the keychain and the device's identifier are the app's.
//
// It is built beside the app (app/) and reads the app's bundle, which lies
// beside both: the store's name, the client certificates and the bundle
// identifier (part of the device identifier the apps API keys its log-ins by)
// are then the app's own. A run held at a fixed instant (WAYMINDER_NOW) holds
// it here too, so that the dates it stores agree with the app's clock.
//
// Prints "wayminder-log-in: USER is logged in on HOME" and ends with status 0;
// a refused or failed log-in ends with status 1 and the apps API's message; bad
// arguments or a WAYMINDER_NOW that names no instant with status 2.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock+Environment.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"

namespace {

const char* const kProgram = "wayminder-log-in";
// How long the network status and the log-in may take.
constexpr NSTimeInterval kNetworkWait = 10;
constexpr NSTimeInterval kLogInWait = 60;

// Runs the main run loop until `done` says so or `seconds` have passed; answers `done()`.
template <class Done>
bool runMainLoopUntil(Done done, NSTimeInterval seconds) {
    const NSTimeInterval deadline = NSRunLoopClock::now() + seconds;
    const auto runLoop = NSRunLoop::mainRunLoop();
    while (!done() && NSRunLoopClock::now() < deadline) runLoop->runInMode(NSDefaultRunLoopMode, 0.05, false);
    return done();
}

// Ends the process at once, as the app does: the URL loading system's threads may still be at work, and
// the exit handlers of the libraries would pull their state away under them.
[[noreturn]] void end(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// A message on one line: without the line breaks and blanks around it.
std::string lineOf(const std::shared_ptr<NSString>& text) {
    std::string line = text ? text->text() : std::string();
    const auto first = line.find_first_not_of(" \n\r\t");
    if (first == std::string::npos) return std::string();
    return line.substr(first, line.find_last_not_of(" \n\r\t") - first + 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 || !*argv[1]) {
        std::fprintf(stderr,
                     "usage: %s USER PASSWORD\n"
                     "Logs the profile USER in on the app's home (WAYMINDER_HOME) against the apps API\n"
                     "(WAYMINDER_API_URL), as the app's own log-in does, and ends.\n",
                     kProgram);
        return 2;
    }
    const std::string user = argv[1], password = argv[2];
    std::string error;
    if (!NSRunLoopClockSetDateFromEnvironment(error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 2;
    }

    registerWayminderModelClasses();
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    // The log-in asks the apps API only while the network is reachable (else it compares with the
    // keychain, offline); the settings manager learns the status from its first reading.
    ORBSettingsManager::sharedORBSettingsManager();
    (void)runMainLoopUntil([] { return ORBSettingsManager::hasInternetConnection(); }, kNetworkWait);

    bool answered = false, loggedIn = false;
    std::shared_ptr<ORBBaseObject> result;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(user), NSStr(password), nullptr,
                                                      [&](bool success, const std::shared_ptr<ORBBaseObject>& answer) {
                                                          answered = true;
                                                          loggedIn = success;
                                                          result = answer;
                                                      });
    if (!runMainLoopUntil([&] { return answered; }, kLogInWait)) {
        std::fprintf(stderr, "%s: the apps API did not answer the log-in of %s\n", kProgram, user.c_str());
        end(1);
    }
    // Every background save set off so far ends before an empty one that is set off now (the queue is
    // serial); then the store is closed.
    bool saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock([](const std::shared_ptr<NSManagedObjectContext>&) {},
                                                     [&saved] { saved = true; });
    (void)runMainLoopUntil([&] { return saved; }, kLogInWait);
    // What the app's restore road asks: a stored user and its hash token in the keychain.
    const bool restorable = loggedIn && ORBUserManager::canTryToLogIn();
    CoreDataKitHelpers::cleanUp();
    if (!restorable) {
        std::fprintf(stderr, "%s: the log-in of %s failed: %s (status %d)\n", kProgram, user.c_str(),
                     result ? lineOf(result->message()).c_str() : "no answer", result ? result->statusCode() : 0);
        end(1);
    }
    std::printf("%s: %s is logged in on %s\n", kProgram, user.c_str(), NSHomeDirectory()->UTF8String());
    end(0);
}
