/*
 * Finds resources, Info.plist values and localized texts in bundle folders. A look-up builds an
 * ordered list of localizations from the environment's languages and the .lproj folders present,
 * then takes the first file that exists. Bundles, their info dictionary and their localization
 * list are cached under bundleMutex, while parsed string tables and resolved tables have mutexes
 * of their own. bundleMutex is not recursive, so methods that call infoDictionary() or
 * localizations() must not hold it. Localized texts fall back to the given value and then to the
 * key.
 */
#include "Foundation/NSBundle.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString+StringsFileFormat.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "NSFileIO.h"

namespace {

// Used by infoDictionary when the main bundle's Info.plist names no identifier.
const char* const kDefaultIdentifier = "com.quillfare.wayminder";

std::mutex& bundleMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty means no override. Callers hold bundleMutex while they read or change it.
std::string& mainBundleOverride() {
    static std::string path;
    return path;
}

std::string withoutTrailingSlash(const std::string& path) {
    return std::string(NSPathSupport::withoutTrailingSlashes(path));
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// "Resources" beside the executable. The executable's path is read once: it
// stays the same for the life of the process, and the main bundle is asked for
// on every nib, image and string lookup.
const std::string& resourcesBesideExecutable() {
    static const std::string resources = [] {
        char buffer[4096];
        // readlink adds no terminating zero, so the text is built from the returned length. On
        // failure the path becomes ".", which has no slash, and the result is "./Resources". An
        // executable at /opt/app/tool gives /opt/app/Resources.
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        std::string exe = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(".");
        auto slash = exe.rfind('/');
        std::string folder = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
        return folder + "/Resources";
    }();
    return resources;
}

std::string defaultMainBundlePath() {
    // The environment variable is read at every call and wins over the executable's folder; set
    // but empty, it counts as unset.
    if (const char* env = std::getenv("WAYMINDER_BUNDLE"); env && *env) return withoutTrailingSlash(env);
    return resourcesBesideExecutable();
}

// Names in a folder, sorted; only folders or only files.
std::vector<std::string> listFolder(const std::string& path, bool folders) {
    std::vector<std::string> names;
    NSFileIO::listFolder(path, names, true);
    // Keeps the entries whose being a folder matches the request; the full path is needed because
    // the listing gives bare names.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) { return isDirectory(path + "/" + name) != folders; }),
                names.end());
    return names;
}

// Parsed ".strings" tables by path, re-read when the file changes.
struct CachedTable {
    long long mtime = 0;
    long long size = -1;
    std::shared_ptr<NSDictionary> table;
};

std::shared_ptr<NSDictionary> loadStringsFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    // Seconds and nanoseconds are combined into one number so that two writes within the same
    // second can be told apart. The size is compared as well, for changes that leave the time as
    // it was.
    long long mtime = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    static std::mutex mutex;
    static std::map<std::string, CachedTable> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = cache.find(path);
        if (found != cache.end() && found->second.mtime == mtime && found->second.size == info.st_size)
            return found->second.table;
    }
    // Reading and parsing happen outside the lock, so a slow file does not hold up other look-ups;
    // two threads may parse the same file, and the later one's table is kept. The time and size
    // were taken before reading, so a file changed in between no longer matches at the next call
    // and is read again.
    auto data = NSData::dataWithContentsOfFile(path);
    auto table = data ? dictionaryWithStringsFileData(data) : nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // A null table is stored too, so a file that could not be read is not tried again until its
    // time or size changes.
    cache[path] = CachedTable{mtime, static_cast<long long>(info.st_size), table};
    return table;
}

}  // namespace

NSBundle::NSBundle(std::string path) : path_(withoutTrailingSlash(std::move(path))) {}

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    static std::shared_ptr<NSBundle> main;
    std::lock_guard<std::mutex> lock(bundleMutex());
    std::string path = mainBundleOverride().empty() ? defaultMainBundlePath() : mainBundleOverride();
    // The bundle is replaced only when the path has changed, and the new one starts with empty
    // caches. Callers still holding the old one keep it alive through their own pointer.
    if (!main || main->path_ != path) {
        main = std::make_shared<NSBundle>(path);
        main->isMain_ = true;
    }
    return main;
}

void NSBundle::setMainBundlePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(bundleMutex());
    // An empty path removes the override, which brings back the default path. The change takes
    // effect at the next mainBundle() call.
    mainBundleOverride() = path.empty() ? std::string() : withoutTrailingSlash(path);
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path) {
    // Trimmed before the map look-up so that paths differing only in a trailing slash share one
    // bundle.
    std::string folder = withoutTrailingSlash(path);
    if (folder.empty() || !isDirectory(folder)) return nullptr;
    static std::map<std::string, std::shared_ptr<NSBundle>> bundles;
    std::lock_guard<std::mutex> lock(bundleMutex());
    // Inserts an empty slot for a new folder, filled on the next line. The map keeps each bundle
    // alive, so asking again returns the same object with its caches.
    auto& bundle = bundles[folder];
    if (!bundle) bundle = std::make_shared<NSBundle>(folder);
    return bundle;
}

std::shared_ptr<NSDictionary> NSBundle::infoDictionary() const {
    std::lock_guard<std::mutex> lock(bundleMutex());
    // Read once per bundle; later changes to Info.plist are not seen by this object.
    if (info_) return info_;
    std::shared_ptr<NSDictionary> info;
    if (auto data = NSData::dataWithContentsOfFile(path_ + "/Info.plist")) {
        info = as<NSDictionary>(NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable));
    }
    // A missing or unusable file becomes an empty dictionary, so callers can look up keys without
    // a null test.
    if (!info) info = NSDictionary::dictionary();
    if (isMain_ && !info->objectForKey("CFBundleIdentifier")) {
        // The identifier is added to a mutable copy, and an immutable copy of that is what gets
        // cached.
        auto withIdentifier = info->mutableCopy();
        withIdentifier->setObjectForKey(NSStr(kDefaultIdentifier), "CFBundleIdentifier");
        info = withIdentifier->copy();
    }
    info_ = info;
    return info_;
}

std::shared_ptr<NSDictionary> NSBundle::localizedInfoDictionary() const { return stringsTable("InfoPlist"); }

id NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    // A translated value from the InfoPlist strings table wins over the one in Info.plist.
    if (auto localized = localizedInfoDictionary()) {
        if (id value = localized->objectForKey(key)) return value;
    }
    return infoDictionary()->objectForKey(key);
}

std::shared_ptr<NSString> NSBundle::bundleIdentifier() const {
    return as<NSString>(infoDictionary()->objectForKey("CFBundleIdentifier"));
}

// Lists languages in order of preference, LANGUAGE before LANG, without duplicates. With LANGUAGE
// "de_AT:fr" and LANG "en_US.UTF-8" the result is de-AT, de, fr, en-US, en.
std::vector<std::string> NSBundle::preferredLanguages() {
    std::vector<std::string> languages;
    auto add = [&](const std::string& language) {
        if (!language.empty() && std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    };
    auto addEntry = [&](std::string entry) {
        // Cuts off the encoding and modifier, so "de_AT.UTF-8" becomes "de_AT". This comes before
        // the test below so that "C.UTF-8" is dropped like "C".
        entry = entry.substr(0, entry.find_first_of(".@"));
        if (entry.empty() || entry == "C" || entry == "POSIX") return;
        std::replace(entry.begin(), entry.end(), '_', '-');
        add(entry);
        // Adds the bare language after the regional one. Without a region this is the same name
        // again, which add ignores.
        add(entry.substr(0, entry.find('-')));
    };
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string text = list;
        std::size_t start = 0;
        // The last piece ends at the text's size, and start then moves one past it to end the
        // loop. Empty pieces, as in "de::fr", are dropped by addEntry.
        while (start <= text.size()) {
            std::size_t end = text.find(':', start);
            if (end == std::string::npos) end = text.size();
            addEntry(text.substr(start, end - start));
            start = end + 1;
        }
    }
    if (const char* lang = std::getenv("LANG"); lang && *lang) addEntry(lang);
    return languages;
}

std::shared_ptr<NSArray> NSBundle::localizations() const {
    // The folder's content is fixed while the app runs: list it once.
    std::lock_guard<std::mutex> lock(bundleMutex());
    if (localizations_) return localizations_;
    std::vector<id> names;
    for (const std::string& folder : listFolder(path_, true)) {
        // The length test requires a name before the suffix: "de.lproj" gives "de", while a folder
        // called just ".lproj" is skipped.
        if (folder.size() > 6 && folder.compare(folder.size() - 6, 6, ".lproj") == 0)
            names.push_back(NSStr(folder.substr(0, folder.size() - 6)));
    }
    localizations_ = std::make_shared<NSArray>(std::move(names));
    return localizations_;
}

// Orders the localizations to try: preferred languages, then Base, the development region and
// English. Only those the bundle has are listed, each once, so a bundle without .lproj folders
// gives an empty list.
std::vector<std::string> NSBundle::searchLocalizations() const {
    std::vector<std::string> available;
    // localizations() and, further down, infoDictionary() each take bundleMutex and release it
    // before returning, so this method must run without holding it.
    auto names = localizations();
    for (const id& name : *names) available.push_back(as<NSString>(name)->text());
    std::vector<std::string> order;
    auto consider = [&](const std::string& name) {
        if (std::find(available.begin(), available.end(), name) != available.end() &&
            std::find(order.begin(), order.end(), name) == order.end()) {
            order.push_back(name);
        }
    };
    for (const std::string& language : preferredLanguages()) {
        consider(language);
        // Folders may be named with either separator: for "pt-BR", pt-BR.lproj is tried first and
        // then pt_BR.lproj.
        std::string underscored = language;
        std::replace(underscored.begin(), underscored.end(), '-', '_');
        consider(underscored);
    }
    consider("Base");
    auto region = as<NSString>(infoDictionary()->objectForKey("CFBundleDevelopmentRegion"));
    if (region) consider(region->text());
    consider("en");
    return order;
}

std::shared_ptr<NSArray> NSBundle::preferredLocalizations() const {
    std::vector<id> names;
    for (const std::string& name : searchLocalizations()) names.push_back(NSStr(name));
    return std::make_shared<NSArray>(std::move(names));
}

std::shared_ptr<NSString> NSBundle::pathForResource(std::string_view name, std::string_view type,
                                                    std::string_view subdirectory) const {
    std::string file(name);
    if (!type.empty()) {
        // The type may be given with or without its dot: "nib" and ".nib" both turn "Main" into
        // "Main.nib".
        if (type.front() == '.') type.remove_prefix(1);
        file += ".";
        file += type;
    }
    if (name.empty()) return nullptr;
    std::string sub;
    if (!subdirectory.empty()) sub.append("/").append(subdirectory);
    std::string candidate = path_ + sub + "/" + file;
    // A file outside the .lproj folders wins over every localized one.
    if (exists(candidate)) return NSStr(candidate);
    for (const std::string& localization : searchLocalizations()) {
        // With subdirectory "Sounds" and localization "de", de.lproj/Sounds is tried first and
        // then Sounds/de.lproj, before moving on to the next localization.
        candidate = path_ + "/" + localization + ".lproj" + sub + "/" + file;
        if (exists(candidate)) return NSStr(candidate);
        // Without a subdirectory both layouts give the same path, so the second check is skipped.
        if (sub.empty()) continue;
        candidate = path_ + sub + "/" + localization + ".lproj/" + file;
        if (exists(candidate)) return NSStr(candidate);
    }
    return nullptr;
}

std::shared_ptr<NSURL> NSBundle::URLForResource(std::string_view name, std::string_view extension,
                                                std::string_view subdirectory) const {
    auto path = pathForResource(name, extension, subdirectory);
    return path ? NSURL::fileURLWithPath(path->text()) : nullptr;
}

std::shared_ptr<NSArray> NSBundle::pathsForResourcesOfType(std::string_view type, std::string_view subdirectory) const {
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    std::string suffix;
    if (!type.empty()) suffix.append(".").append(type);
    std::string sub;
    if (!subdirectory.empty()) sub.append("/").append(subdirectory);
    std::vector<std::string> folders{path_ + sub};
    auto localizationsFound = searchLocalizations();
    // Only the best localization is listed besides the unlocalized folder. A file that exists only
    // in a less preferred language is therefore left out, although pathForResource would find it.
    if (!localizationsFound.empty()) folders.push_back(path_ + "/" + localizationsFound.front() + ".lproj" + sub);
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        for (const std::string& file : listFolder(folder, false)) {
            // An empty type accepts every file. Otherwise the name must be longer than the suffix,
            // so a file called just ".png" does not count as a png.
            if (suffix.empty() || (file.size() > suffix.size() &&
                                   file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)) {
                paths.push_back(folder + "/" + file);
            }
        }
    }
    // Each folder's list is sorted on its own; this puts the combined list in order by full path.
    std::sort(paths.begin(), paths.end());
    std::vector<id> out;
    for (auto& path : paths) out.push_back(NSStr(path));
    return std::make_shared<NSArray>(std::move(out));
}

namespace {

// A strings table a bundle found, for which languages (LANGUAGE and LANG as
// they were, "\x01" when unset) and when (run-loop clock).
struct ResolvedStringsTable {
    // Stored with the table because they decide the search order; a change in either makes the
    // entry stale.
    std::string language;
    std::string lang;
    NSTimeInterval checkedAt = 0;
    std::shared_ptr<NSDictionary> table;
};

// How long (run-loop clock seconds) the tables found are trusted.
constexpr NSTimeInterval kStringsTableCheckInterval = 1;

struct ResolvedStringsTables {
    std::mutex mutex;
    // By bundle folder, then table name.
    std::map<std::string, std::map<std::string, ResolvedStringsTable, std::less<>>, std::less<>> byBundle;
};

// Never destroyed: a thread may still look up a text while the process exits.
ResolvedStringsTables& resolvedStringsTables() {
    static auto& tables = *new ResolvedStringsTables;
    return tables;
}

const char* bundleEnvironmentKey(const char* name) {
    const char* value = std::getenv(name);
    // The marker keeps an unset variable distinct from one set to an empty text, while both can be
    // stored and compared as plain strings.
    return value ? value : "\x01";
}

}  // namespace

// The table found is kept: a look-up makes no file system call. The files are
// looked at again (a changed, added or removed ".strings" file is seen) once a
// second of the run-loop clock, a test's manual clock included, has passed
// since the table was looked for; the languages are read at every look-up.
std::shared_ptr<NSDictionary> NSBundle::stringsTable(const std::string& table) const {
    const char* language = bundleEnvironmentKey("LANGUAGE");
    const char* lang = bundleEnvironmentKey("LANG");
    const NSTimeInterval now = NSRunLoopClock::now();
    auto& kept = resolvedStringsTables();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        auto bundle = kept.byBundle.find(path_);
        if (bundle != kept.byBundle.end()) {
            auto found = bundle->second.find(table);
            // An entry is used only if both languages match and it is less than one second old:
            // checked at 10.0, it serves 10.5 but not 11.0. The test now >= checkedAt rejects
            // entries from the future, which appear when a manual clock is set back.
            if (found != bundle->second.end() && found->second.language == language && found->second.lang == lang &&
                now >= found->second.checkedAt && now - found->second.checkedAt < kStringsTableCheckInterval)
                return found->second.table;
        }
    }
    std::shared_ptr<NSDictionary> resolved;
    // Runs without kept.mutex, because the search takes other locks and may read files. The first
    // localization with a usable table supplies all its texts; keys it lacks are not looked for in
    // the next one.
    for (const std::string& localization : searchLocalizations()) {
        resolved = loadStringsFile(path_ + "/" + localization + ".lproj/" + table + ".strings");
        if (resolved) break;
    }
    // A table directly in the bundle folder is the last resort, whereas pathForResource tries that
    // folder first.
    if (!resolved) resolved = loadStringsFile(path_ + "/" + table + ".strings");
    std::lock_guard<std::mutex> lock(kept.mutex);
    // Stored even when null, so a missing table is not searched for again within the interval. If
    // two threads searched at once, the later result stays.
    kept.byBundle[path_][table] = ResolvedStringsTable{language, lang, now, resolved};
    return resolved;
}

std::shared_ptr<NSString> NSBundle::localizedStringForKey(std::string_view key, std::string_view value,
                                                          std::string_view table) const {
    auto strings = stringsTable(table.empty() ? std::string("Localizable") : std::string(table));
    if (strings) {
        if (auto text = as<NSString>(strings->objectForKey(key))) return text;
    }
    // Without a translation the caller gets the value or, if that is empty, the key itself. With
    // an empty value, a missing "Cancel" entry shows as "Cancel".
    return NSStr(value.empty() ? key : value);
}

std::shared_ptr<NSString> NSBundle::description() const { return NSStr("NSBundle <" + path_ + ">"); }

// The unnamed last argument plays no part in the look-up. The empty table name selects
// "Localizable", and the empty value makes the key the fallback.
std::shared_ptr<NSString> NSLocalizedString(std::string_view key, std::string_view) {
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "");
}

std::shared_ptr<NSString> NSLocalizedStringFromTable(std::string_view key, std::string_view table, std::string_view) {
    return NSBundle::mainBundle()->localizedStringForKey(key, "", table);
}

// Like the functions above, but searches the given bundle instead of the main one.
std::shared_ptr<NSString> NSLocalizedStringFromTableInBundle(std::string_view key, std::string_view table,
                                                             const NSBundle& bundle, std::string_view) {
    return bundle.localizedStringForKey(key, "", table);
}
