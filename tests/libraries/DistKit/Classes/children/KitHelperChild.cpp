// Answers the kit helpers' once-per-process values as a fresh start of the app
// sees them, one line per argument:
//   anon-id       the anonymous installation id ("(none)" without one)
//   settings-dir  the settings folder
//   service       the keychain service name
//   bundle        the kit's resource bundle's folder ("(nil)" without one)
//   text:<key>    the kit's text for the key
//   text-nil      the kit's text for no key
// Its home folder and main bundle come from WAYMINDER_HOME and WAYMINDER_BUNDLE.
#include <cstdio>
#include <string>

#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string answer;
        if (argument == "anon-id") {
            answer = dk_appAnonID().value_or("(none)");
        } else if (argument == "settings-dir") {
            answer = dk_settingsDir();
        } else if (argument == "service") {
            answer = dk_keychainDistKitServiceName();
        } else if (argument == "bundle") {
            auto bundle = DKKitBundle();
            answer = bundle ? bundle->bundlePath() : "(nil)";
        } else if (argument.starts_with("text:")) {
            answer = DKKitLocalizedString(argument.substr(5));
        } else if (argument == "text-nil") {
            answer = "[" + DKKitLocalizedString(std::nullopt) + "]";
        } else {
            std::fprintf(stderr, "unknown request %s\n", argument.c_str());
            return 2;
        }
        std::printf("%s\n", answer.c_str());
    }
    return 0;
}
