// A logger with a buffer file in a process whose files may not grow past a
// limit (RLIMIT_FSIZE, with SIGXFSZ ignored): a write that crosses it is cut
// short, the next one fails.
//   file-size-limit PATH   buffers 20 entries of 300 bytes to PATH under a limit of
//                          2000 bytes, then leaves the rest to the exit flush
// Exits 0 when all went as expected.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerTesting.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "file-size-limit") == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2000, 2000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        Logger* logger = LoggerInit();
        LoggerSetOptionsForTesting(logger, kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection);
        LoggerSetBufferFileForTesting(logger, argv[2]);
        const std::string text(300, 'x');
        for (int i = 1; i <= 20; ++i) LogMessageTo(logger, "", 0, "%d %s", i, text.c_str());
        LoggerFlush(logger, false);
        return 0;
    }
    return 64;
}
