// wayminder-demo-store-lookup: the demo store lookup as a program, over plain
// http. Prints its base URL (with the trailing "/" of a service address) on
// the first line of standard output and serves until SIGINT or SIGTERM. A
// catalogue or notes file that cannot be read, or a port that is taken, ends
// with status 1 and the reason on standard error.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "DemoAppStoreLookup/DemoAppStoreLookup.h"
#include "TestServer/ServerProgram.h"
#include "TestServer/ServerProgramOptions.h"

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--catalogue FILE] [--notes FILE] [--notes-path PATH]\n"
                 "  --port N          the port on 127.0.0.1 (0: any free port; default %d)\n"
                 "  --catalogue FILE  the app records, a JSON array of objects with bundleId, version,\n"
                 "                    releaseNotes, trackId and trackViewUrl (default: none)\n"
                 "  --notes FILE      a remote notes property list to serve\n"
                 "  --notes-path PATH where it is served (default /versions.plist)\n",
                 program, DemoAppStoreLookup::kDefaultPort);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    DemoAppStoreLookup::Options options;
    options.port = DemoAppStoreLookup::kDefaultPort;
    std::string catalogue;
    std::string notes;
    std::string notesPath = "/versions.plist";
    ServerProgramOptions arguments;
    arguments.port("--port", options.port).text("--catalogue", catalogue).text("--notes", notes);
    arguments.value("--notes-path", [&](const std::string& value) {
        if (value.empty() || value[0] != '/') return false;
        notesPath = value;
        return true;
    });
    if (arguments.parse(argc, argv)) return usage(argv[0]);

    return serveUntilTerminated(
        "wayminder-demo-store-lookup",
        [&] {
            auto lookup = std::make_unique<DemoAppStoreLookup>(options);
            if (!catalogue.empty()) lookup->loadCatalogue(catalogue);
            if (!notes.empty()) lookup->setRemoteNotes(notesPath, serverFileText(notes));
            return lookup;
        },
        "/");
}
