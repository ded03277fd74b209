/*
 * Works out where the program's home folder lies, creates its standard folders and answers path
 * queries from it. The public functions go through preparedHome, which takes the location from
 * homeRoot and fills in missing folders on disk. NSPathSupport holds the text-level path helpers,
 * and its homePath gives the same location without touching the disk. Nothing is cached, so a
 * changed environment variable or working directory can change the next answer.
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
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    // Only ERANGE, a buffer that is too small, is worth another try. Doubling from 4096 bytes, the
    // last size tried is 2 MiB; after that, or on another error, the root folder stands in.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string homeRoot() {
    std::string root = environment("WAYMINDER_HOME");
    if (root.empty()) {
        // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
        std::string data = environment("XDG_DATA_HOME");
        std::string home = NSPathSupport::userHome();
        root = (!data.empty() && data[0] == '/') ? data + "/wayminder"
                                                 : (home.empty() ? "/tmp" : home) + "/.local/share/wayminder";
    }
    // A relative WAYMINDER_HOME or HOME ends up here: "data" under "/srv" becomes "/srv/data". The
    // root cannot be empty at this point, so reading its first character is fine.
    if (root[0] != '/') root = currentDirectory() + "/" + root;
    // The helper returns a view into the local string, so it has to be copied before returning.
    return std::string(NSPathSupport::withoutTrailingSlashes(root));
}

// The home folder with its standard folders in place.
std::string preparedHome() {
    std::string root = homeRoot();
    static const char* const folders[] = {"/Documents", "/Library/Application Support", "/Library/Caches",
                                          "/Library/Preferences", "/tmp"};
    for (const char* folder : folders) {
        struct stat info;
        std::string path = root + folder;
        // A folder that cannot be made shows up as an error where it is used.
        if (::stat(path.c_str(), &info) != 0)
            (void)NSFileManager::defaultManager()->createDirectoryAtPath(path, true, nullptr, nullptr);
    }
    return root;
}

const char* folderFor(NSSearchPathDirectory directory) {
    switch (directory) {
        case NSLibraryDirectory:
            return "/Library";
        case NSDocumentDirectory:
            return "/Documents";
        case NSCachesDirectory:
            return "/Library/Caches";
        case NSApplicationSupportDirectory:
            return "/Library/Application Support";
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<NSString> NSHomeDirectory() { return NSString::stringWithText(preparedHome()); }

std::shared_ptr<NSString> NSTemporaryDirectory() { return NSString::stringWithText(preparedHome() + "/tmp/"); }

std::shared_ptr<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool expandTilde) {
    const char* folder = folderFor(directory);
    // Unsupported requests leave before preparedHome, so they create no folders.
    if (!folder || !(domainMask & NSUserDomainMask)) return NSArray::array();
    std::string home = preparedHome();
    // Without tilde expansion the caches folder reads "~/Library/Caches", though the real folders
    // have still been prepared.
    return NSArray::arrayWithObjects({NSString::stringWithText((expandTilde ? home : std::string("~")) + folder)});
}

namespace NSPathSupport {

std::string homePath() { return homeRoot(); }

// A lone "/" survives, so "///" becomes "/". The result points into the caller's storage.
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Collapses runs of slashes and drops a trailing one: "//a///b/" becomes "/a/b". Components such
// as ".." are left alone.
std::string cleaned(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string_view lastComponent(std::string_view path) {
    path = withoutTrailingSlashes(path);
    // Without this case the root would yield an empty name, since nothing follows its slash.
    if (path == "/") return path;
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string appendingComponent(std::string_view path, std::string_view component) {
    // Joining onto an empty path would put a slash in front and turn a relative component into an
    // absolute one.
    if (path.empty()) return cleaned(component);
    std::string joined(path);
    joined.push_back('/');
    joined.append(component);
    return cleaned(joined);
}

std::string userHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return cleaned(home);
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A user with no entry gives a zero result but a null found. The entry's strings live in the
    // buffer, so cleaned copies the folder before the buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return cleaned(found->pw_dir);
    return {};
}

}  // namespace NSPathSupport
