// Linked like the app, and like the app it opens no container. It prints one
// line per fact about the tag manager, after the load-time hooks and before
// anything makes a manager; with the argument "manager" it then makes the
// shared manager and prints the same facts again.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "AnalyticsKit/ATK.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPathUtilities.h"
#include "TagKit/TKManager.h"
#include "TagKit/TKTags.h"

namespace {

bool exists(const std::string& path) { return std::ifstream(path).good() || opendir(path.c_str()) != nullptr; }

bool threadNamed(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool found = false;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        found = found || line == name;
    }
    closedir(tasks);
    return found;
}

void report(const char* stage) {
    const std::string library = NSHomeDirectory()->text() + "/Library";
    std::printf("%s tagmanager.db=%d\n", stage, exists(library + "/tagmanager.db") ? 1 : 0);
    std::printf("%s TagKit folder=%d\n", stage, exists(library + "/Application Support/TagKit") ? 1 : 0);
    std::printf("%s TKThread=%d\n", stage, threadNamed("TKThread") ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    report("start");
    if (argc > 1 && std::strcmp(argv[1], "manager") == 0) {
        const auto manager = TKManager::instance();
        // A push waits until the data layer has restored its saved values
        // from its store, which opens the database.
        manager->dataLayer()->push(NSDictionary::dictionary());
        report("manager");
    }
    const auto logger = ATK::sharedInstance()->logger();
    std::printf("analytics logger is the tag manager's=%d\n",
                std::dynamic_pointer_cast<ATKLoggerImpl>(logger) != nullptr ? 1 : 0);
    std::fflush(stdout);
    // Ends at once: the tracker's thread may still be setting up its store,
    // which the exit's destructors would pull from under it.
    std::_Exit(0);
}
