// What the update manager's test programs share: one temporary home for the
// whole program (the kit works its folders out once per process, and child
// launches share it), and the reset of the manager's defaults and usage file.
#pragma once

#include <filesystem>
#include <string>

#include "DistKit/DKKitHelper.h"
#include "Foundation/NSUserDefaults.h"
#include "TestSupport/Environment.h"

namespace UpdateTestSupport {

inline const TemporaryHome& programHome() {
    static TemporaryHome home;
    return home;
}

// The usage file of the manager in the program's home.
inline std::string usageFile() {
    return programHome().home() + "/Library/Application Support/" + DKKitSettingsFolderName + "/DKUpdateManager.plist";
}

// Defaults read again from the file, without the manager's keys; no usage file.
inline void resetUpdateState() {
    (void)programHome();
    NSUserDefaults::resetStandardUserDefaults();
    const auto defaults = NSUserDefaults::standardUserDefaults();
    for (const char* key :
         {"DKUpdateDateOfLastCheck", "DKUpdateArrayOfLastCheck", "DKUpdateInstalledUUID", "DKUpdateInstalledVersionID",
          "DKUpdateCurrentCompanyName", "DKUpdateUsageTimeForUUID", "DKUpdateDateOfVersionInstallation"}) {
        defaults->removeObjectForKey(key);
    }
    (void)defaults->synchronize();
    std::filesystem::remove(usageFile());
}

}  // namespace UpdateTestSupport
