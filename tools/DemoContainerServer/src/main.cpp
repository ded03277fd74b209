// wayminder-demo-container-server: the tag container server as a program, over
// TLS with the test PKI's server certificate. Prints its base URL on the first
// line of standard output and serves until SIGINT or SIGTERM. A start that
// fails (a port that is taken, an unreadable container file) ends with status
// 1 and the reason on standard error.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "DemoContainerServer/DemoContainerServer.h"
#include "TKResourceFixture.h"
#include "TestServer/ServerProgram.h"
#include "TestServer/ServerProgramOptions.h"

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--pki DIR] [--container ID=FILE]...\n"
                 "  --port N             the port on 127.0.0.1 (0: any free port; default %d)\n"
                 "  --pki DIR            the folder of the generated test PKI (default: the build's)\n"
                 "  --container ID=FILE  serve the answer in FILE (a serialized supplemented\n"
                 "                       resource) for the container id ID; without any, one\n"
                 "                       built-in container, %s, is served\n",
                 program, DemoContainerServer::kDefaultPort, "TK-DEMO");
    return 2;
}

struct ContainerFile {
    std::string id;
    std::string path;
};

// The built-in container: one constant macro, "greeting".
tkp::TKPSupplementedResource demoAnswer() {
    TKResourceFixture fixture;
    fixture.version("1");
    fixture.macro("_c", "greeting", {{"value", fixture.string("Hello from the demo container server")}});
    tkp::TKPSupplementedResource answer;
    *answer.mutable_resource() = fixture.resource();
    answer.set_fingerprint("demo-1");
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    DemoContainerServer::Options options;
    options.tls = true;
    options.port = DemoContainerServer::kDefaultPort;
    std::vector<ContainerFile> files;
    ServerProgramOptions arguments;
    arguments.port("--port", options.port)
        .text("--pki", options.pkiFolder)
        .value("--container", [&](const std::string& value) {
            const auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) return false;
            files.push_back({value.substr(0, equals), value.substr(equals + 1)});
            return true;
        });
    if (arguments.parse(argc, argv)) return usage(argv[0]);

    // With the trailing "/" of a service address (WAYMINDER_CONTAINER_URL).
    return serveUntilTerminated(
        "wayminder-demo-container-server",
        [&] {
            auto server = std::make_unique<DemoContainerServer>(options);
            if (files.empty()) {
                const auto answer = demoAnswer();
                server->setContainer("TK-DEMO", answer.SerializeAsString(), answer.fingerprint());
            }
            for (const auto& file : files) {
                // The fingerprint is read from the answer, so that "no change" answers work for files too.
                const std::string bytes = serverFileText(file.path);
                tkp::TKPSupplementedResource answer;
                if (!answer.ParseFromString(bytes)) {
                    throw std::runtime_error(file.path + " is not a supplemented resource");
                }
                server->setContainer(file.id, bytes, answer.fingerprint());
            }
            return server;
        },
        "/");
}
