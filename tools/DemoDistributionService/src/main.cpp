// wayminder-demo-distribution: the demo distribution service as a program, over
// TLS with the test PKI's server certificate. Prints its base URL on the first
// line of standard output and serves until SIGINT or SIGTERM. A start that
// fails (a port that is taken) ends with status 1 and the reason on standard
// error, as does a versions file that cannot be read or is not a catalogue.
//
// Commands on standard input, one per line, play the developers' side of the
// feedback threads:
//   threads                     lists "<thread token> <app id> <message count>"
//   answer <thread token> <text>  adds a developer's answer; prints its id
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "DemoDistributionService/DemoDistributionService.h"
#include "TestServer/ServerProgram.h"
#include "TestServer/ServerProgramOptions.h"

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--pki DIR] [--versions FILE]\n"
                 "  --port N          the port on 127.0.0.1 (0: any free port; default %d)\n"
                 "  --pki DIR         the folder of the generated test PKI (default: the build's)\n"
                 "  --versions FILE   the builds of the beta update check, a JSON object of app\n"
                 "                    identifiers, each {\"versions\": [...], \"company\": ...}\n",
                 program, DemoDistributionService::kDefaultPort);
    return 2;
}

// Reads the commands until standard input ends. The thread holds the service, so that a
// command arriving during the shutdown still finds it.
void readCommands(std::shared_ptr<DemoDistributionService> service) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "threads") {
            for (const auto& thread : service->feedbackThreads().threads()) {
                std::printf("%s %s %zu\n", thread.token.c_str(), thread.appIdentifier.c_str(), thread.messages.size());
            }
        } else if (command == "answer") {
            std::string token, text;
            words >> token;
            std::getline(words >> std::ws, text);
            const auto id = token.empty() || text.empty() ? std::nullopt
                                                          : service->feedbackThreads().addDeveloperAnswer(token, text);
            if (id) {
                std::printf("answered %lld\n", static_cast<long long>(*id));
            } else {
                std::printf("no such thread (usage: answer <thread token> <text>)\n");
            }
        } else if (!command.empty()) {
            std::printf("unknown command: %s\n", command.c_str());
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    DemoDistributionService::Options options;
    options.port = DemoDistributionService::kDefaultPort;
    std::string versions;
    ServerProgramOptions arguments;
    arguments.port("--port", options.port).text("--pki", options.pkiFolder).text("--versions", versions);
    if (arguments.parse(argc, argv)) return usage(argv[0]);

    // With the trailing "/" of a service address (WAYMINDER_DISTRIBUTION_URL).
    return serveUntilTerminated(
        "wayminder-demo-distribution",
        [&] {
            auto service = std::make_shared<DemoDistributionService>(options);
            if (!versions.empty()) service->versions().loadFile(versions);
            std::thread(readCommands, service).detach();
            return service;
        },
        "/");
}
