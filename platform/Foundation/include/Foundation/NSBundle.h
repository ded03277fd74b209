// A folder of resources: the app's own (the main bundle) or a nested one
// such as "Something.bundle". Resources sit at the top of the folder or in
// "<language>.lproj" folders; the information dictionary is "Info.plist".
//
// The main bundle's folder is, in this order: the path set with
// setMainBundlePath, the environment variable WAYMINDER_BUNDLE, or the folder
// "Resources" next to the executable.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSObject.h"

class NSArray;
class NSDictionary;
class NSURL;

class NSBundle : public NSObject {
public:
    explicit NSBundle(std::string path);

    static std::shared_ptr<NSBundle> mainBundle();
    // Points the main bundle at a folder (tests); an empty path returns to the default.
    static void setMainBundlePath(const std::string& path);
    // The bundle at a folder, or nil when there is no such folder. One object per path.
    [[nodiscard]] static std::shared_ptr<NSBundle> bundleWithPath(const std::string& path);

    const std::string& bundlePath() const { return path_; }
    const std::string& resourcePath() const { return path_; }

    // Info.plist (XML or binary), read once; never nil. The main bundle answers
    // "com.quillfare.wayminder" for CFBundleIdentifier when Info.plist has none.
    std::shared_ptr<NSDictionary> infoDictionary() const;
    // InfoPlist.strings of the preferred localisation, or nil when there is none.
    std::shared_ptr<NSDictionary> localizedInfoDictionary() const;
    // The localised value when there is one, else the Info.plist value.
    id objectForInfoDictionaryKey(std::string_view key) const;
    std::shared_ptr<NSString> bundleIdentifier() const;

    // The path of an existing file or folder, or nil. name may carry its extension
    // when type is empty. Looked up in the folder (or its subdirectory), then in
    // "<language>.lproj/<subdirectory>" and "<subdirectory>/<language>.lproj" for
    // the preferred languages, "Base" and the development region
    // (CFBundleDevelopmentRegion, else "en").
    std::shared_ptr<NSString> pathForResource(std::string_view name, std::string_view type,
                                              std::string_view subdirectory = {}) const;
    // The file URL of what pathForResource finds (a folder's URL ends in "/"), or nil.
    std::shared_ptr<NSURL> URLForResource(std::string_view name, std::string_view extension,
                                          std::string_view subdirectory = {}) const;
    // Paths of every file with the extension (every file for an empty type), in
    // the folder and in the best localisation, sorted by name.
    std::shared_ptr<NSArray> pathsForResourcesOfType(std::string_view type, std::string_view subdirectory = {}) const;

    // Names of the "<language>.lproj" folders, sorted (listed once per bundle).
    std::shared_ptr<NSArray> localizations() const;
    // The bundle's localisations in the user's order of preference (best first).
    std::shared_ptr<NSArray> preferredLocalizations() const;

    // The text for key in the table ("Localizable" when table is empty) of the
    // best localisation that has the table. A missing key gives value, or the
    // key itself when value is empty.
    std::shared_ptr<NSString> localizedStringForKey(std::string_view key, std::string_view value,
                                                    std::string_view table) const;

    // The user's languages from the environment (LANGUAGE, a colon-separated
    // list, then LANG): "nb_NO.UTF-8" gives "nb-NO" and "nb".
    static std::vector<std::string> preferredLanguages();

    std::string className() const override { return "NSBundle"; }
    std::shared_ptr<NSString> description() const override;

private:
    // lproj folder names to search, best first.
    std::vector<std::string> searchLocalizations() const;
    std::shared_ptr<NSDictionary> stringsTable(const std::string& table) const;
    std::string path_;
    bool isMain_ = false;
    mutable std::shared_ptr<NSDictionary> info_;
    mutable std::shared_ptr<NSArray> localizations_;
};

// The main bundle's text for key in the default table, the key itself when missing.
std::shared_ptr<NSString> NSLocalizedString(std::string_view key, std::string_view comment);
std::shared_ptr<NSString> NSLocalizedStringFromTable(std::string_view key, std::string_view table,
                                                     std::string_view comment);
std::shared_ptr<NSString> NSLocalizedStringFromTableInBundle(std::string_view key, std::string_view table,
                                                             const NSBundle& bundle, std::string_view comment);
