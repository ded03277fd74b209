#include "CDKDamagedStore.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "CoreData/CoreDataErrors.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace fs = std::filesystem;

namespace {

// The companions first: a store file left behind alone by an interruption is
// opened (or moved aside) at the next start, while companions left behind
// without their store would be read into the new store made in its place.
constexpr const char* kMembers[] = {"-wal", "-shm", "-journal", ""};
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
constexpr std::size_t kSetsKept = 3;

// Whether anything (a file, a folder, a link, even a dangling one) is at the
// path; an error other than "not there" is handed back in `failure`.
bool presentAt(const fs::path& path, std::string& failure) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return false;
    if (error) {
        failure = path.string() + ": " + error.message();
        return false;
    }
    return true;
}

std::string utcStamp(double secondsSince1970) {
    const auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
    return std::string(text, length);
}

// The name a set of files moved aside goes by: its store file's name.
std::string setName(const std::string& fileName) {
    for (const char* suffix : kCompanionSuffixes) {
        const std::string tail(suffix);
        if (fileName.size() > tail.size() && fileName.compare(fileName.size() - tail.size(), tail.size(), tail) == 0)
            return fileName.substr(0, fileName.size() - tail.size());
    }
    return fileName;
}

// Removes the sets moved aside beyond the newest kSetsKept; the stamps sort by time.
void pruneOldSets(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::set<std::string> sets;
    for (const auto& name : names) sets.insert(setName(name));
    if (sets.size() <= kSetsKept) return;
    std::set<std::string> old(sets.begin(), std::prev(sets.end(), kSetsKept));
    for (const auto& name : names) {
        if (!old.count(setName(name))) continue;
        std::error_code ignored;
        fs::remove_all(folder / name, ignored);  // one that stays is tried again at the next recovery
    }
}

}  // namespace

CDKSetAside CDKMoveStoreAside(const std::string& path, double secondsSince1970) {
    CDKSetAside result;
    const fs::path store(path);
    const fs::path folder = store.parent_path();
    const std::string file = store.filename().string();

    std::vector<std::string> present;
    for (const char* suffix : kMembers) {
        if (presentAt(path + suffix, result.failure)) present.emplace_back(suffix);
        if (!result.failure.empty()) {
            result.outcome = CDKSetAside::Outcome::Failed;
            return result;
        }
    }
    if (present.empty()) return result;

    // A name that no file of an earlier set uses.
    const std::string prefix = file + ".damaged-";
    std::string name = prefix + utcStamp(secondsSince1970);
    for (int n = 2;; ++n) {
        bool taken = false;
        std::string ignored;
        for (const char* suffix : kMembers) taken = taken || presentAt(folder / (name + suffix), ignored);
        if (!taken) break;
        name = prefix + utcStamp(secondsSince1970) + "_" + std::to_string(n);
    }

    std::vector<std::string> moved;
    for (const auto& suffix : present) {
        std::error_code error;
        fs::rename(path + suffix, folder / (name + suffix), error);
        if (error) {
            result.outcome = CDKSetAside::Outcome::Failed;
            result.failure = path + suffix + ": " + error.message();
            for (const auto& back : moved) {
                std::error_code ignored;
                fs::rename(folder / (name + back), path + back, ignored);
            }
            return result;
        }
        moved.push_back(suffix);
    }
    result.outcome = CDKSetAside::Outcome::Moved;
    result.name = name;
    pruneOldSets(folder, prefix);
    return result;
}

std::string CDKDescribeStoreError(const std::shared_ptr<NSError>& error) {
    if (!error) return "no error was given";
    std::string text = error->localizedDescription()->text();
    auto underlying = as<NSError>(error->userInfo()->objectForKey(std::string_view(NSUnderlyingErrorKey)));
    if (underlying && underlying->domain() == std::string(NSSQLiteErrorDomain)) {
        text += " (SQLite error " + std::to_string(underlying->code()) + ": " +
                underlying->localizedDescription()->text() + ")";
    }
    return text;
}
