// What the crash manager's tests share. The kit works out its settings folder
// and anonymous installation id once per process, so the whole program (and the
// child launches it spawns) lives in one temporary home; each test starts from
// an empty settings folder, without the crash manager's defaults and without the
// kit's user values in the keychain.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DistKit/DKKeychainUtils.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSUserDefaults.h"
#include "TestSupport/Environment.h"

namespace CrashManagerTestSupport {

inline const TemporaryHome& programHome() {
    static TemporaryHome home;
    return home;
}

// The keychain entries of the given report names under a bundle's service name.
inline void removeReportKeychainEntries(const std::vector<std::string>& reportNames, const std::string& service) {
    for (const auto& name : reportNames) {
        for (const char* key : {".DKCrashMetaUserName", ".DKCrashMetaUserEmail", ".DKCrashMetaUserID"}) {
            (void)DKKeychainUtils::deleteItemForUsername(name + key, service, nullptr);
        }
    }
}

// The keychain entries a test leaves: the kit's user values and those of the given report names.
inline void removeKeychainEntries(const std::vector<std::string>& reportNames) {
    for (const char* key : {"DKKitMetaUserID", "DKKitMetaUserName", "DKKitMetaUserEmail"}) {
        (void)DKKeychainUtils::deleteItemForUsername(std::string(key), dk_keychainDistKitServiceName(), nullptr);
    }
    removeReportKeychainEntries(reportNames, dk_keychainDistKitServiceName());
}

inline void resetKitState(const std::vector<std::string>& reportNames = {}) {
    (void)programHome();
    NSUserDefaults::resetStandardUserDefaults();
    const auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey("DKCrashManagerStatus");
    defaults->removeObjectForKey("DKCrashAutomaticallySendReports");
    (void)defaults->synchronize();
    const std::string folder = dk_settingsDir();
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
    removeKeychainEntries(reportNames);
}

}  // namespace CrashManagerTestSupport
