// The child program of the test support's own tests. Its first argument says
// what it does:
//   exit <status>     exits with that status
//   crash             writes through a bad pointer (SIGSEGV)
//   abort             calls abort() (SIGABRT)
//   hang              waits for ever
//   watchdog          hangs under a one-second watchdog
//   environment <name>...  prints "name=value" (or "name unset") for each variable
//   input             prints "reading", reads its standard input to the end, then prints "ended"
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TestSupport/Watchdog.h"

int main(int argc, char** argv) {
    // A deliberate crash leaves no core file behind.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "exit") == 0 && argc > 2) return std::atoi(argv[2]);
    if (std::strcmp(what, "crash") == 0) {
        volatile std::uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
        return 0;
    }
    if (std::strcmp(what, "abort") == 0) std::abort();
    if (std::strcmp(what, "hang") == 0)
        for (;;) ::pause();
    if (std::strcmp(what, "watchdog") == 0) {
        Watchdog watchdog("the child's wait", std::chrono::seconds(1));
        for (;;) ::pause();
    }
    if (std::strcmp(what, "environment") == 0) {
        for (int i = 2; i < argc; ++i) {
            const char* value = std::getenv(argv[i]);
            if (value)
                std::printf("%s=%s\n", argv[i], value);
            else
                std::printf("%s unset\n", argv[i]);
        }
        return 0;
    }
    if (std::strcmp(what, "input") == 0) {
        std::printf("reading\n");
        std::fflush(stdout);
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
        std::printf("ended\n");
        return 0;
    }
    std::fprintf(stderr, "usage: %s exit <status> | crash | abort | hang | watchdog | environment <name>... | input\n",
                 argv[0]);
    return 2;
}
