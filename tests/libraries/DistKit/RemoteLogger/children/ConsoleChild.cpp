// Captures its own standard output and standard error with a logger.
//   capture PORT   a logger that sends to the TLS viewer on 127.0.0.1:PORT: once connected,
//                  writes a line to each descriptor and leaves the rest to the exit flush
//   printing       the default logger as the app makes it, where browsing cannot start:
//                  its printed lines must not come back as entries
//   default PORT   the default logger as the app makes it, started by a banner image, with
//                  the TLS viewer on 127.0.0.1:PORT published on the test network: once
//                  connected, writes a line to each descriptor and leaves the rest to the
//                  exit flush
//   exit           a logger whose viewer never answers: once it captures, writes 2,000
//                  numbered lines to descriptor 1 and exits at once
// Exits 0 when all went as expected, 2 on a time-out, 3 when the printer fed on its output.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "CFNetwork/CFNetServicesTesting.h"
#include "Foundation/NSData.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerTesting.h"

namespace {

// Waits (polling, 20 s at most) for the logger's worker and capture thread to get somewhere.
bool await(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "capture") == 0) {
        Logger* logger = LoggerInit();
        LoggerSetViewerHostForTesting(logger, "127.0.0.1", static_cast<uint16_t>(std::atoi(argv[2])));
        LoggerSetOptionsForTesting(logger, kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection |
                                               kLoggerOption_CaptureSystemConsole);
        LoggerStart(logger);
        if (!await([&] { return LoggerIsConnectedForTesting(logger); })) return 2;
        std::printf("a line on standard output\n");
        std::fflush(stdout);
        std::fprintf(stderr, "a line on standard error\n");
        if (!await([&] { return LoggerEntryCountForTesting(logger) >= 2; })) return 2;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "printing") == 0) {
        Logger* logger = LoggerGetDefaultLogger();
        LogMessageTo(logger, "app", 0, "%s", "first entry");
        const auto printed = [&](uint32_t entries) {
            return await([&] {
                return (LoggerOptionsForTesting(logger) & kLoggerOption_LogToConsole) &&
                       LoggerEntryCountForTesting(logger) >= entries && LoggerQueuedMessagesForTesting(logger).empty();
            });
        };
        if (!printed(1)) return 2;
        std::printf("from standard output\n");
        std::fflush(stdout);
        if (!printed(2)) return 2;
        // Whatever the printer wrote to descriptor 2 would arrive before this marker.
        std::fprintf(stderr, "marker\n");
        if (!printed(3)) return 2;
        return LoggerEntryCountForTesting(logger) == 3 ? 0 : 3;
    }
    if (argc == 2 && std::strcmp(argv[1], "exit") == 0) {
        // A viewer that never answers: entries wait in the buffer, nothing is printed.
        Logger* logger = LoggerInit();
        LoggerSetViewerHostForTesting(logger, "127.0.0.1", 9);
        LoggerSetOptionsForTesting(logger, kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection |
                                               kLoggerOption_CaptureSystemConsole);
        LoggerStart(logger);
        const auto put = [](const std::string& line) {
            return write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        };
        if (!put("captured\n")) return 4;
        if (!await([&] { return LoggerEntryCountForTesting(logger) >= 1; })) return 2;
        for (int i = 0; i < 2000; ++i)
            if (!put("line " + std::to_string(i) + "\n")) return 4;
        std::exit(0);
    }
    if (argc == 3 && std::strcmp(argv[1], "default") == 0) {
        CFNetServiceTestNetwork network;
        network.publish("Viewer", "_remotelogger-ssl._tcp", "local.", {}, {"127.0.0.1"},
                        static_cast<uint16_t>(std::atoi(argv[2])));
        const uint8_t png[] = {0x89, 'P', 'N', 'G'};
        LogImageData("graphics", 0, 320, 140, NSData::dataWithBytes(png, sizeof png));
        Logger* logger = LoggerGetDefaultLogger();
        if (!await([&] { return LoggerIsConnectedForTesting(logger); })) return 2;
        std::printf("a banner was shown\n");
        std::fflush(stdout);
        std::fprintf(stderr, "and a line on standard error\n");
        if (!await([&] { return LoggerEntryCountForTesting(logger) >= 3; })) return 2;
        return 0;
    }
    return 64;
}
