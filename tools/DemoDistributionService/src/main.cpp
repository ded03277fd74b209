// wayminder-demo-distribution: the demo distribution service as a program, over
// TLS with the test PKI's server certificate. Prints its base URL on the first
// line of standard output and serves until SIGINT or SIGTERM. A start that
// fails (a port that is taken) ends with status 1 and the reason on standard
// error.
#include <cstdio>
#include <exception>
#include <string>

#include "DemoDistributionService/DemoDistributionService.h"
#include "TestServer/ServerProgram.h"

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--pki DIR]\n"
                 "  --port N   the port on 127.0.0.1 (0: any free port; default %d)\n"
                 "  --pki DIR  the folder of the generated test PKI (default: the build's)\n",
                 program, DemoDistributionService::kDefaultPort);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    DemoDistributionService::Options options;
    options.port = DemoDistributionService::kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) return usage(argv[0]);
        const std::string value = argv[++i];
        if (argument == "--port") {
            const auto port = serverPortArgument(value);
            if (!port) return usage(argv[0]);
            options.port = *port;
        } else if (argument == "--pki") {
            options.pkiFolder = value;
        } else {
            return usage(argv[0]);
        }
    }

    // With the trailing "/" of a service address (WAYMINDER_DISTRIBUTION_URL).
    return serveUntilTerminated(
        "wayminder-demo-distribution", [&] { return std::make_unique<DemoDistributionService>(options); }, "/");
}
