// The in-process demo server's threads on a core of their own.
//
// A benchmark that answers the app from a demo server in its own process
// counts the server's work as the app's while both share the measured core
// (on a phone the server is elsewhere). With WAYMINDER_BENCH_SERVER_CORE set
// to a core number, `onServerCore` makes the server with the calling thread
// moved to that core for the while: every thread the server starts, then or
// later, inherits the core, and the app's threads keep the cores the program
// was given (give it the server's core beside them, not among them). Without
// the variable, or with a core the process may not use, nothing moves.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// The core named by WAYMINDER_BENCH_SERVER_CORE; -1 when none is named.
inline int namedServerCore() {
    const char* text = std::getenv("WAYMINDER_BENCH_SERVER_CORE");
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long core = std::strtol(text, &end, 10);
    return *end == '\0' && core >= 0 && core < CPU_SETSIZE ? static_cast<int>(core) : -1;
}

// What `make` returns, made on the server's core when one is named.
template <class Make>
auto onServerCore(Make&& make) {
    const int core = namedServerCore();
    cpu_set_t given, server;
    CPU_ZERO(&server);
    if (core >= 0) CPU_SET(core, &server);
    const bool moved = core >= 0 && pthread_getaffinity_np(pthread_self(), sizeof given, &given) == 0 &&
                       pthread_setaffinity_np(pthread_self(), sizeof server, &server) == 0;
    auto made = make();
    if (moved) (void)pthread_setaffinity_np(pthread_self(), sizeof given, &given);
    std::fprintf(stderr, "the demo server's threads: %s\n",
                 moved ? ("on core " + std::to_string(core)).c_str() : "on the program's cores");
    return made;
}

}  // namespace bench
