// Settings that outlive the process: a dictionary of property-list values kept
// in a binary property list, plus registered fallback values that are never
// written. The standard defaults live in
// <home>/Library/Preferences/<main bundle identifier>.plist, where <home> is
// NSHomeDirectory(). All methods are thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSArray;
class NSData;
class NSDictionary;
class NSMutableDictionary;

class NSUserDefaults : public NSObject {
public:
    // Defaults kept in the given file (read now when it exists).
    explicit NSUserDefaults(std::string path);
    ~NSUserDefaults() override;

    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Writes pending changes of the standard defaults and forgets them; the next
    // standardUserDefaults() starts again from the environment.
    static void resetStandardUserDefaults();
    // Tests: the standard defaults are kept in this file from now on.
    static void setStandardUserDefaultsPath(const std::string& path);

    // Values that answer for keys without a stored value; later registrations
    // replace earlier ones key by key. They are never written to the file.
    void registerDefaults(const NSDictionary& defaults);

    // The stored value, else the registered one, else nil.
    id objectForKey(std::string_view key) const;
    // A string, or a number's description; nil for other values.
    std::shared_ptr<NSString> stringForKey(std::string_view key) const;
    std::shared_ptr<NSArray> arrayForKey(std::string_view key) const;
    std::shared_ptr<NSDictionary> dictionaryForKey(std::string_view key) const;
    std::shared_ptr<NSData> dataForKey(std::string_view key) const;
    // Numbers by their value; strings "YES" and "true" (any case) are YES,
    // other strings by their leading integer ("1" is YES, "NO" and "0" are NO).
    bool boolForKey(std::string_view key) const;
    // Numbers by their value, strings by their leading number; 0 otherwise.
    long integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

    // Stores a copy of the value; nil removes the key. A value that is not a
    // property list raises NSInvalidArgumentException.
    void setObjectForKey(const id& value, std::string_view key);
    void setBoolForKey(bool value, std::string_view key);
    void setIntegerForKey(long value, std::string_view key);
    void setDoubleForKey(double value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Writes pending changes to the file atomically. False when the write fails.
    [[nodiscard]] bool synchronize();

    // Registered and stored values together (stored ones win).
    std::shared_ptr<NSDictionary> dictionaryRepresentation() const;

    const std::string& filePath() const { return path_; }

    std::string className() const override { return "NSUserDefaults"; }

private:
    // The stored and registered values and their lock (NSUserDefaults.cpp).
    struct Core;

    const std::string path_;
    const std::unique_ptr<Core> core_;
};
