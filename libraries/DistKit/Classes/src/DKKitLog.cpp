/*
 * Formats log lines and hands them to NSLog; DKKitLogWrite does not consult DKKitLogEnabled, so
 * that check is left to the caller.
 */
#include "DistKit/DKKitLog.h"

#include "DistKit/DKKitManager.h"
#include "Foundation/NSLog.h"

bool DKKitLogEnabled() {
    const auto manager = DKKitManager::sharedKitManager();
    return manager->isDebugLogEnabled() && !manager->isAppStoreEnvironment();
}

std::string DKKitLogLine(std::string_view function, int line, std::string_view level, std::string_view text) {
    std::string out = "[DistKit] ";
    out.append(function);
    out += "/" + std::to_string(line) + " ";
    if (!level.empty()) {
        out.append(level);
        out += ": ";
    }
    out.append(text);
    return out;
}

void DKKitLogWrite(std::string_view function, int line, std::string_view level, std::string_view text) {
    NSLog(DKKitLogLine(function, line, level, text));
}
