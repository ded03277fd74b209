// wayminder-demo-servers: the demo servers of a run in one process (see
// DemoServerSet). Prints one NAME=VALUE line for each variable that points the
// app at them, then "READY", and serves until SIGINT, SIGTERM or the end of its
// standard input, so that it never outlives the program that started it. A
// server that cannot start, or an app bundle without an identifier and
// version, ends it with status 1 and the reason on standard error.
// Every mail the apps API sends (a password reset's) is told in one line on
// standard error, which a run shows in its terminal, and, with --log-dir,
// written to outbox.jsonl. The profiles' "RevalidateAfter" ages apply.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "DemoServers/AppBundleInfo.h"
#include "DemoServers/DemoServerSet.h"
#include "DemoServers/DemoStoreRecord.h"
#include "TestServer/ServerProgram.h"
#include "TestServer/ServerProgramOptions.h"

namespace {

const char* const kProgram = "wayminder-demo-servers";

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --store-id N [--bundle DIR] [--newer-version] [--pki DIR] [--log-dir DIR]\n"
                 "          [--first-port N] [--now yyyy-mm-ddThh:mm:ssZ] [--setting KEY=VALUE]...\n"
                 "  --store-id N      the app's store identifier, which the store lookup answers\n"
                 "  --bundle DIR      the app's bundle folder, whose Info.plist gives the bundle\n"
                 "                    identifier and version (default: %s)\n"
                 "  --newer-version   the store lookup offers a version above the bundle's\n"
                 "  --pki DIR         the folder of the generated test PKI (default: the build's)\n"
                 "  --log-dir DIR     writes each server's requests as JSON lines into DIR\n"
                 "                    (%s, %s, %s, %s, %s), and the apps API's mails into %s\n"
                 "  --first-port N    the apps API's port; the other servers (and its web portal)\n"
                 "                    take the ports after it\n"
                 "                    (default %d, the app's compiled-in addresses; 0: free ports);\n"
                 "                    a port that is taken is replaced by a free one\n"
                 "  --now INSTANT     the apps API's fixed reference instant in UTC, against which\n"
                 "                    the fixtures' dates are rendered (default: the system clock)\n"
                 "  --setting KEY=VALUE\n"
                 "                    the apps API's configuration answers VALUE for the setting KEY\n"
                 "                    (its name, webcontentviewsenabled, or its whole key); repeatable\n"
                 "Prints NAME=VALUE for each variable of the app's environment, then READY, and\n"
                 "serves until SIGINT, SIGTERM or the end of standard input.\n",
                 program, WAYMINDER_APP_BUNDLE_DIR, DemoServerSet::kAppsAPILog, DemoServerSet::kPortalLog,
                 DemoServerSet::kDistributionLog, DemoServerSet::kStoreLookupLog, DemoServerSet::kAnalyticsLog,
                 DemoServerSet::kOutboxLog, DemoBackend::kDefaultPort);
    return 2;
}

// A decimal number as a store identifier; 0 for anything that is none (the caller refuses below 1).
std::int64_t storeIdArgument(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
    DemoServerSet::Options options;
    // A run goes at a person's pace: a profile's age for re-validation is part of the demo.
    options.revalidationAges = true;
    std::string bundle = WAYMINDER_APP_BUNDLE_DIR;
    std::int64_t storeId = 0;
    bool newerVersion = false;
    ServerProgramOptions arguments;
    arguments
        .value(
            "--store-id",
            [&](const std::string& value) {
                storeId = storeIdArgument(value);
                return storeId > 0;
            },
            true)
        .text("--bundle", bundle)
        .flag("--newer-version", newerVersion)
        .text("--pki", options.pkiFolder)
        .text("--log-dir", options.logFolder)
        .port("--first-port", options.firstPort, DemoServerSet::highestFirstPort())
        .value("--now",
               [&](const std::string& value) {
                   options.now = demoInstantNamed(value);
                   return options.now.has_value();
               })
        .value("--setting", [&](const std::string& value) {
            const auto equals = value.find('=');
            if (equals == 0 || equals == std::string::npos) return false;
            options.settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            return true;
        });
    if (arguments.parse(argc, argv)) return usage(argv[0]);

    return serveProgram(
        kProgram,
        [&] {
            options.storeRecord = demoStoreRecord(readAppBundleInfo(bundle), storeId, newerVersion);
            auto servers = std::make_unique<DemoServerSet>(options);
            servers->appsAPI().observeMail([](const DemoMail& mail) {
                std::fprintf(stderr, "%s: mail to %s for %s: \"%s\", new password %s\n", kProgram, mail.address.c_str(),
                             mail.userName.c_str(), mail.subject.c_str(), mail.password.c_str());
            });
            return servers;
        },
        [](DemoServerSet& servers) {
            for (const auto& note : servers.portNotes()) std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
            for (const auto& [name, value] : servers.environment()) std::printf("%s=%s\n", name.c_str(), value.c_str());
            std::printf("READY\n");
        },
        ServeUntil::TerminationOrEndOfInput);
}
