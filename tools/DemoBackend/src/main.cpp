// wayminder-demo-backend: the demo apps API as a program. Prints its base URL
// on the first line of standard output and its web portal's on the second,
// and serves until SIGINT or SIGTERM.
// A start that fails (a port that is taken, an unreadable fixture) ends with
// status 1 and the reason on standard error.
#include <cstdio>
#include <exception>
#include <string>

#include "DemoBackend/DemoBackend.h"
#include "TestServer/ServerProgram.h"
#include "TestServer/ServerProgramOptions.h"

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--portal-port N] [--pki DIR] [--fixtures DIR]\n"
                 "          [--now yyyy-mm-ddThh:mm:ssZ] [--client-certificates both|new-only|none]\n"
                 "  --port N        the port on 127.0.0.1 (0: any free port; default %d)\n"
                 "  --portal-port N the web portal's port (default 0: any free port)\n"
                 "  --pki DIR       the folder of the generated test PKI (default: the build's)\n"
                 "  --fixtures DIR  the folder of the fixture files (default: the source tree's)\n"
                 "  --now INSTANT   a fixed reference instant in UTC for the fixtures' dates\n"
                 "                  (default: the system clock)\n",
                 program, DemoBackend::kDefaultPort);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    DemoBackend::Options options;
    options.port = DemoBackend::kDefaultPort;
    ServerProgramOptions arguments;
    arguments.port("--port", options.port)
        .port("--portal-port", options.portalPort)
        .text("--pki", options.pkiFolder)
        .text("--fixtures", options.fixturesFolder)
        .value("--now",
               [&](const std::string& value) {
                   const auto instant = demoInstantNamed(value);
                   if (instant) options.now = *instant;
                   return instant.has_value();
               })
        .value("--client-certificates", [&](const std::string& value) {
            const auto policy = demoClientCertificatesNamed(value);
            if (policy) options.clientCertificates = *policy;
            return policy.has_value();
        });
    if (arguments.parse(argc, argv)) return usage(argv[0]);

    return serveProgram(
        "wayminder-demo-backend", [&] { return std::make_unique<DemoBackend>(options); },
        [](DemoBackend& backend) { std::printf("%s\n%s\n", backend.baseURL().c_str(), backend.portalURL().c_str()); });
}
