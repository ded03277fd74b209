/*
 * Works out the application's home folder from the environment and builds the standard paths
 * beneath it. The public functions pass through preparedHome, which resolves the root again on
 * each call and creates missing standard folders, so asking for a path can touch the disk. Folder
 * creation is best effort: a path is returned even if its folder could not be made.
 */
#include "Foundation/NSPathUtilities.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    // The buffer doubles while the path does not fit, from 4096 bytes up to 2 MiB. Any other
    // error, or a failure at that last size, falls back to "/".
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string userHome() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // pw_dir points into buffer, so it must be copied into the returned string before buffer goes
    // away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) return found->pw_dir;
    return "/tmp";
}

std::string homeRoot() {
    std::string root = environment("WAYMINDER_HOME");
    if (root.empty()) {
        // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
        std::string data = environment("XDG_DATA_HOME");
        root = (!data.empty() && data[0] == '/') ? data + "/wayminder" : userHome() + "/.local/share/wayminder";
    }
    // root cannot be empty here, as the fallback above ends in a fixed suffix, so root[0] is
    // valid. A relative override is anchored to the current directory.
    if (root[0] != '/') root = currentDirectory() + "/" + root;
    return withoutTrailingSlashes(root);
}

void makeDirectories(const std::string& path) {
    // Starting at 1 skips the leading slash: "/a/b" creates "/a", then "/a/b". At the last
    // component slash is npos, so substr yields the whole path and the loop must return before
    // npos + 1 wraps to 0.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

// The home folder with its standard folders in place.
std::string preparedHome() {
    std::string root = homeRoot();
    static const char* const folders[] = {"/Documents", "/Library/Application Support", "/Library/Caches", "/Library/Preferences", "/tmp"};
    for (const char* folder : folders) {
        struct stat info;
        std::string path = root + folder;
        if (::stat(path.c_str(), &info) != 0) makeDirectories(path);
    }
    return root;
}

const char* folderFor(NSSearchPathDirectory directory) {
    switch (directory) {
        case NSLibraryDirectory: return "/Library";
        case NSDocumentDirectory: return "/Documents";
        case NSCachesDirectory: return "/Library/Caches";
        case NSApplicationSupportDirectory: return "/Library/Application Support";
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<NSString> NSHomeDirectory() { return NSString::stringWithText(preparedHome()); }

std::shared_ptr<NSString> NSTemporaryDirectory() { return NSString::stringWithText(preparedHome() + "/tmp/"); }

std::shared_ptr<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask,
                                                             bool expandTilde) {
    const char* folder = folderFor(directory);
    // An unlisted directory or a mask without the user domain gives an empty array, not nil, and
    // creates no folders.
    if (!folder || !(domainMask & NSUserDomainMask)) return NSArray::array();
    std::string home = preparedHome();
    return NSArray::arrayWithObjects({NSString::stringWithText((expandTilde ? home : std::string("~")) + folder)});
}
