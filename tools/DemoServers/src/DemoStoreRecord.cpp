/*
 * Makes the store's answer for the demo app from its bundle data, raising the version by decimal
 * carry on its text when an update is to be shown.
 */
#include "DemoServers/DemoStoreRecord.h"

std::string higherVersion(const std::string& version) {
    if (version.empty()) return "1";
    const auto last = version.find_last_of("0123456789");
    if (last == std::string::npos) return version + ".1";
    std::string higher = version;
    std::size_t digit = last + 1;
    // Carries from the right and stops at the first digit below 9. For "1.99" both nines become 0,
    // the loop ends at the dot, and the insert below gives "1.100".
    while (digit > 0 && higher[digit - 1] >= '0' && higher[digit - 1] <= '9') {
        --digit;
        if (higher[digit] != '9') {
            ++higher[digit];
            return higher;
        }
        higher[digit] = '0';
    }
    // Every digit of the run was 9: the run grows by a leading 1.
    higher.insert(digit, 1, '1');
    return higher;
}

StoreAppRecord demoStoreRecord(const AppBundleInfo& app, std::int64_t storeId, bool newerVersion) {
    StoreAppRecord record;
    record.bundleId = app.bundleIdentifier;
    record.version = newerVersion ? higherVersion(app.version) : app.version;
    record.releaseNotes = "What is new in version " + record.version + " of the demo.";
    record.trackId = storeId;
    record.trackViewUrl = "https://apps.example/app/id" + std::to_string(storeId);
    return record;
}
