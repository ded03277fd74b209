// One launch of an app that uses the kit, in a home and main bundle its parent
// chose (WAYMINDER_HOME, WAYMINDER_BUNDLE). "crash [status=<n>]": configures the
// kit with status 2 (or n), starts it, prints the executable's UUID and dies of SIGSEGV.
// "upload <server address> [switch...]": configures the kit with that address,
// starts it (the previous run's report becomes a pending file), lets 0.5 s pass
// on the active application and runs the main run loop until the crash
// manager's delegate hears how the upload ended or that nothing will be sent.
// It prints what the delegate hears, a line each: "alert", "cancel", "always",
// "send", "finish", "fail <domain> <code>"; then "status <n> reporter <0|1>".
// The switches:
//   status=<n>   sets the status before the start (else the stored one holds);
//   answer=<n>   taps the alert's button <n> when the alert shows;
//   log=<text>   the delegate's application log (else it answers none);
//   attach       the delegate gives an attachment to the report it converts;
//   no-meta      removes the reports' ".meta" files once the start has converted;
//   again        after the first outcome the application goes to the background
//                and comes back, and a second outcome is awaited.
// "trap": asks the crash manager for a test crash; prints "returned" when it comes back.
// "start <status>": sets the status, starts the kit, lets 0.5 s pass and prints
// "reporter <0|1> crashed <0|1> cancelled <0|1>" (a reporter made, the did-crash flag, the
// delegate told of a cancel).
#include <sys/mman.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CrashReporter/CRKSharedState.h"
#include "DistKit/DKCrashAttachment.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace {

constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";

class AppDelegate : public UIResponder, public UIApplicationDelegate {};

// Prints what it hears as it hears it, so that the parent sees the order.
class CrashDelegate : public DKCrashManagerDelegate {
public:
    std::optional<std::string> applicationLog;
    bool attach = false;
    int outcomes = 0;
    bool cancelled = false;
    bool alertShown = false;

    void crashManagerWillShowSubmitCrashReportAlert(DKCrashManager&) override {
        alertShown = true;
        say("alert");
    }
    void crashManagerWillCancelSendingCrashReport(DKCrashManager&) override {
        cancelled = true;
        say("cancel");
    }
    void crashManagerWillSendCrashReportsAlways(DKCrashManager&) override { say("always"); }
    void crashManagerWillSendCrashReport(DKCrashManager&) override { say("send"); }
    std::optional<std::optional<std::string>> applicationLogForCrashManager(DKCrashManager&) override {
        if (!applicationLog) return std::nullopt;
        return std::optional<std::string>(*applicationLog);
    }
    std::optional<std::shared_ptr<DKCrashAttachment>> attachmentForCrashManager(DKCrashManager&) override {
        if (!attach) return std::nullopt;
        return DKCrashAttachment::initWithFilename("launch.txt", NSData::dataWithString("attached\r\n--bytes"),
                                                   "text/plain");
    }
    std::optional<std::optional<std::string>> userNameForCrashManager(DKCrashManager&) override {
        return std::optional<std::string>("Child");
    }
    void crashManagerDidFinishSendingCrashReport(DKCrashManager&) override {
        ++outcomes;
        say("finish");
    }
    void crashManagerDidFailWithError(DKCrashManager&, const std::shared_ptr<NSError>& error) override {
        ++outcomes;
        say("fail " + error->domain() + " " + std::to_string(error->code()));
    }

private:
    static void say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
};

// A store into a page that is mapped without any access.
__attribute__((noinline)) void crash() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

struct UploadSwitches {
    std::optional<unsigned long> status;
    std::optional<long> answer;
    std::optional<std::string> log;
    bool attach = false;
    bool noMeta = false;
    bool again = false;
};

std::optional<UploadSwitches> parseSwitches(int argc, char** argv, int first) {
    UploadSwitches switches;
    for (int at = first; at < argc; ++at) {
        const std::string text = argv[at];
        const auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string prefix = std::string(name) + "=";
            if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
            return text.substr(prefix.size());
        };
        if (const auto status = value("status")) {
            switches.status = std::stoul(*status);
        } else if (const auto answer = value("answer")) {
            switches.answer = std::stol(*answer);
        } else if (const auto log = value("log")) {
            switches.log = *log;
        } else if (text == "attach") {
            switches.attach = true;
        } else if (text == "no-meta") {
            switches.noMeta = true;
        } else if (text == "again") {
            switches.again = true;
        } else {
            return std::nullopt;
        }
    }
    return switches;
}

// Taps the button of the alert on screen, as the user would.
bool answerAlert(UITestApp& app, long index) {
    const auto alert = app.find<UIAlertView>([](const UIAlertView& view) { return view.isVisible(); });
    if (!alert || !alert->buttonTitleAtIndex(index)) return false;
    const auto button = app.findText(alert->buttonTitleAtIndex(index)->text());
    if (!button) return false;
    app.tap(button);
    return true;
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
        const auto switches = parseSwitches(argc, argv, 2);
        if (!switches) return 2;
        crashManager->setCrashManagerStatus(switches->status.value_or(DKCrashManagerStatusAutoSend));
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
    const auto switches = parseSwitches(argc, argv, 3);
    if (!switches) return 2;
    delegate->applicationLog = switches->log;
    delegate->attach = switches->attach;
    if (switches->status) crashManager->setCrashManagerStatus(*switches->status);
    kit->setServerURL(std::string(argv[2]));
    kit->startManager();
    if (switches->noMeta) {
        for (const auto& entry : std::filesystem::directory_iterator(dk_settingsDir())) {
            if (entry.path().extension() == ".meta") std::filesystem::remove(entry.path());
        }
    }

    // One activation: the delayed processing runs 0.5 s after it, asks when it must, and the answer's
    // upload (if any) ends on the main run loop, or the delegate hears that nothing will be sent.
    const auto activation = [&](int outcomesAwaited) {
        app.advance(0.5);
        if (delegate->alertShown && switches->answer) {
            delegate->alertShown = false;
            app.advance(0.5);  // the alert's appearance
            if (!answerAlert(app, *switches->answer)) {
                std::printf("no button %ld\n", *switches->answer);
                return false;
            }
            app.advance(0.5);  // its dismissal, which passes the answer on
        }
        if (app.waitFor([&] { return delegate->cancelled || delegate->outcomes >= outcomesAwaited; }, 20)) return true;
        std::printf("no outcome\n");
        return false;
    };
    // A start with status 0 makes no reporter and processes nothing: there is nothing to wait for.
    if (crashManager->crashReporter()) {
        if (!activation(1)) return 5;
        if (switches->again) {
            app.background();
            app.foreground();
            if (!activation(2)) return 5;
        }
    } else {
        app.advance(0.5);
    }
    std::printf("status %lu reporter %d\n", crashManager->crashManagerStatus(), crashManager->crashReporter() ? 1 : 0);
    return 0;
}
