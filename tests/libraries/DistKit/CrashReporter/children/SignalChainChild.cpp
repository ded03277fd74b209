// Crash capture and the reporter's interface in a process of their own, by the
// first argument:
//   ignore, default, plain, extended, twice: a handler chain for SIGTRAP whose head
//     reports what the rest of the chain said (the handler installed before was
//     ignore, default, a plain handler, an extended handler; or the signal was
//     registered twice), then raises SIGTRAP; a handled signal lets the program go on.
//   live: writes a live report of the calling thread and one of another thread into
//     the folder CRASH_CHILD_FOLDER ("live-self", "live-other").
//   api: enables with handler type 1, then enables again; api-callbacks: sets callbacks after
//     enabling.
// Everything it has to say goes to standard output, one line each.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "CrashReporter/CRKReporter.h"
#include "CrashReporter/CRKSharedState.h"
#include "CrashReporter/CRKSignalHandler.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

namespace {

std::atomic<int> plainRuns{0};

void say(const char* text) { (void)!write(STDOUT_FILENO, text, std::strlen(text)); }

void plainHandler(int) {
    plainRuns.fetch_add(1);
    say("plain handler ran\n");
}

void extendedHandler(int, siginfo_t* info, void*) {
    say(info && info->si_code == SI_TKILL ? "extended handler ran with its information\n" : "extended handler ran\n");
}

// The head of the chain: what the rest said, then the default action back, so that an
// unhandled signal ends the program.
bool probe(int signo, siginfo_t* info, ucontext_t* uap, void*, crk_signal_handler_forward* next) {
    const bool handled = CRKSignalHandlerForward(next, signo, info, uap);
    say(handled ? "the chain handled it\n" : "the chain did not handle it\n");
    signal(signo, SIG_DFL);
    return handled;
}

int chain(const std::string& kind) {
    struct sigaction before {};
    sigemptyset(&before.sa_mask);
    if (kind == "ignore") {
        before.sa_handler = SIG_IGN;
    } else if (kind == "default") {
        before.sa_handler = SIG_DFL;
    } else if (kind == "plain" || kind == "twice") {
        before.sa_handler = plainHandler;
    } else if (kind == "extended") {
        before.sa_sigaction = extendedHandler;
        before.sa_flags = SA_SIGINFO;
    } else {
        return 2;
    }
    sigaction(SIGTRAP, &before, nullptr);
    auto handler = CRKSignalHandler::sharedHandler();
    std::shared_ptr<NSError> error;
    if (kind == "twice" && !handler->registerHandlerWithSignal(SIGTRAP, &error)) return 3;
    if (!handler->registerHandlerForSignal(SIGTRAP, probe, nullptr, &error)) return 3;
    raise(SIGTRAP);
    std::printf("went on after the signal; the plain handler ran %d time(s)\n", plainRuns.load());
    return 0;
}

void writeData(const std::string& path, const std::shared_ptr<NSData>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
}

std::atomic<pid_t> otherThread{0};

void* waitingThread(void*) {
    otherThread = gettid();
    for (;;) pause();
}

int live(const std::string& folder) {
    CRKReporter reporter("com.example.live", "3.0", std::make_shared<CRKReporterConfig>(0, 1));
    pthread_t thread;
    pthread_create(&thread, nullptr, waitingThread, nullptr);
    while (otherThread.load() == 0) usleep(1000);
    std::shared_ptr<NSError> error;
    auto self = reporter.generateLiveReport(&error);
    if (!self) return 4;
    writeData(folder + "/live-self", self);
    auto other = reporter.generateLiveReportWithThread(otherThread.load(), &error);
    if (!other) return 4;
    writeData(folder + "/live-other", other);
    std::printf("caller %d other %d\n", gettid(), otherThread.load());
    return 0;
}

int callbacksAfterEnabling() {
    CRKReporter reporter("com.example.api", "1.0", CRKReporterConfig::defaultConfiguration());
    std::shared_ptr<NSError> error;
    if (!reporter.enableCrashReporter(&error)) return 3;
    try {
        reporter.setCrashCallbacks(CRKReporterCallbacks{0, nullptr, nullptr});
        std::printf("callbacks taken\n");
    } catch (const NSExceptionError& raised) {
        std::printf("raised %s: %s\n", raised.name().c_str(), raised.reason().c_str());
    }
    return 0;
}

int api() {
    CRKReporter mach("com.example.api", "1.0", std::make_shared<CRKReporterConfig>(1, 0));
    std::shared_ptr<NSError> error;
    if (!mach.enableCrashReporter(&error)) {
        auto underlying = as<NSError>(error->userInfo()->objectForKey(NSStr(NSUnderlyingErrorKey)));
        std::printf("type 1: code %ld, %s, underlying %s %ld\n", error->code(),
                    error->localizedDescription()->UTF8String(), underlying ? underlying->domain().c_str() : "none",
                    underlying ? underlying->code() : 0L);
    }
    struct sigaction abortAction {};
    sigaction(SIGABRT, nullptr, &abortAction);
    std::printf("SIGABRT handler installed: %s\n", abortAction.sa_handler != SIG_DFL ? "yes" : "no");
    CRKReporter second("com.example.api", "1.0", CRKReporterConfig::defaultConfiguration());
    if (!second.enableCrashReporter(&error))
        std::printf("again: code %ld, %s\n", error->code(), error->localizedDescription()->UTF8String());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2 || crk_nasync_load_shared_state() != CRK_ESUCCESS) return 2;
    const std::string what = argv[1];
    if (what == "live") return live(std::getenv("CRASH_CHILD_FOLDER"));
    if (what == "api") return api();
    if (what == "api-callbacks") return callbacksAfterEnabling();
    return chain(what);
}
