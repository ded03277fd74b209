// One launch of an app that uses the kit, in a home and main bundle its parent
// chose (WAYMINDER_HOME, WAYMINDER_BUNDLE). "crash": configures the kit with
// status 2, starts it, prints the executable's UUID and dies of SIGSEGV.
// "upload <server address>": configures the kit with that address, starts it
// (the previous run's report becomes a pending file), lets 0.5 s pass on the
// active application and runs the main run loop until the crash manager's
// delegate hears how the upload ended; prints "finish" or "fail <domain> <code>".
// "trap": asks the crash manager for a test crash; prints "returned" when it comes back.
// "start <status>": sets the status, starts the kit, lets 0.5 s pass and prints
// "reporter <0|1> crashed <0|1> cancelled <0|1>" (a reporter made, the did-crash flag, the
// delegate told of a cancel).
#include <sys/mman.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CrashReporter/CRKSharedState.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSError.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace {

constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";

class AppDelegate : public UIResponder, public UIApplicationDelegate {};

class CrashDelegate : public DKCrashManagerDelegate {
public:
    std::string outcome;
    bool cancelled = false;
    void crashManagerWillCancelSendingCrashReport(DKCrashManager&) override { cancelled = true; }
    std::optional<std::optional<std::string>> applicationLogForCrashManager(DKCrashManager&) override {
        return std::optional<std::string>("launch log ]]> end");
    }
    std::optional<std::optional<std::string>> userNameForCrashManager(DKCrashManager&) override {
        return std::optional<std::string>("Child");
    }
    void crashManagerDidFinishSendingCrashReport(DKCrashManager&) override { outcome = "finish"; }
    void crashManagerDidFailWithError(DKCrashManager&, const std::shared_ptr<NSError>& error) override {
        outcome = "fail " + error->domain() + " " + std::to_string(error->code());
    }
};

// A store into a page that is mapped without any access.
__attribute__((noinline)) void crash() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

}  // namespace

int main(int argc, char** argv) {
    (void)crk_nasync_load_shared_state();
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    NSRegisterClass({.name = "CrashUploadChildDelegate", .superclassName = "UIResponder", .factory = [] {
                         return std::make_shared<AppDelegate>();
                     }});
    UITestApp app("CrashUploadChildDelegate");
    const auto kit = DKKitManager::sharedKitManager();
    const auto delegate = std::make_shared<CrashDelegate>();
    kit->configureWithIdentifier(std::string(kAppIdentifier));
    const auto crashManager = kit->crashManager();
    if (!crashManager) return 3;
    crashManager->setDelegate(delegate);

    if (mode == "crash") {
        crashManager->setCrashManagerStatus(DKCrashManagerStatusAutoSend);
        kit->startManager();
        std::printf("uuid %s\n", crashManager->executableUUID().c_str());
        std::fflush(stdout);
        crash();
        return 4;
    }
    if (mode == "trap") {
        crashManager->generateTestCrash();
        std::printf("returned\n");
        return 0;
    }
    if (mode == "start" && argc >= 3) {
        crashManager->setCrashManagerStatus(std::stoul(argv[2]));
        kit->startManager();
        app.advance(0.5);
        std::printf("reporter %d crashed %d cancelled %d\n", crashManager->crashReporter() ? 1 : 0,
                    crashManager->didCrashInLastSession() ? 1 : 0, delegate->cancelled ? 1 : 0);
        return 0;
    }
    if (mode != "upload" || argc < 3) return 2;
    kit->setServerURL(std::string(argv[2]));
    kit->startManager();
    app.advance(0.5);
    if (!app.waitFor([&] { return !delegate->outcome.empty(); }, 60)) {
        std::printf("no outcome\n");
        return 5;
    }
    std::printf("%s\n", delegate->outcome.c_str());
    return 0;
}
