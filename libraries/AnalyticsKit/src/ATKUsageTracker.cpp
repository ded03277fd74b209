/*
 * Records, as one-character codes, which public calls the app has used. Each tracked call goes
 * into two process-wide records: a sequence in call order, repeats included, and a list of
 * distinct codes per target. getUsageSequence hands out and empties the first,
 * getUsageClearingTarget the second, and neither affects the other. One mutex guards both.
 */
#include "AnalyticsKit/ATKUsageTracker.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include "AnalyticsKit/ATKTesting.h"

namespace {

struct UsageState {
    std::mutex mutex;
    std::string sequence;
    std::unordered_map<const void*, std::string> codesByTarget;
};

UsageState& state() {
    static UsageState usage;
    return usage;
}

// Stands for the class itself among the targets.
const void* classTarget() {
    // Only the address matters: no tracker can share it, so it is a unique key in codesByTarget.
    static const char marker = 0;
    return &marker;
}

char codeForSelector(std::string_view selector) {
    static const std::unordered_map<std::string_view, char> codes = {
        {"set:forKey:", 'A'},
        {"setAll:", 'B'},
        {"dictionaryGet:", 'C'},
        {"setCampaignParametersFromUrl:", 'D'},
        {"get:", 'J'},
        {"set:value:", 'K'},
        {"send:", 'L'},
        {"setTrackUncaughtExceptions:", 'e'},
        {"trackUncaughtExceptions", 'f'},
        {"createTransactionWithId:affiliation:revenue:tax:shipping:currencyCode:", 'g'},
        {"createExceptionWithDescription:withFatal:", 'h'},
        {"createTimingWithCategory:interval:name:label:", 'j'},
        {"createSocialWithNetwork:action:target:", 'k'},
        {"createAppView", '-'},
        {"trackerWithName:trackingId:", 'n'},
        {"defaultTracker", 'o'},
        {"setDefaultTracker:", 'p'},
        {"setOptOut:", 'q'},
        {"optOut", 'r'},
        {"dispatch", 's'},
        {"setDispatchInterval:", 't'},
        {"createEventWithCategory:action:label:value:", 'y'},
        {"createItemWithTransactionId:name:sku:category:price:quantity:currencyCode:", 'z'},
        {"setDryRun:", '2'},
        {"dryRun", '3'},
        {"setLogger:", '4'},
        {"removeTrackerByName:", '7'},
    };
    const auto found = codes.find(selector);
    return found == codes.end() ? '\0' : found->second;
}

}  // namespace

void ATKUsageTrackerResetForTesting() {
    auto& usage = state();
    std::lock_guard lock(usage.mutex);
    usage.sequence.clear();
    usage.codesByTarget.clear();
}

ATKUsageTracker::~ATKUsageTracker() {
    auto& usage = state();
    std::lock_guard lock(usage.mutex);
    // The keys are bare addresses. If the entry stayed, a new tracker placed at the same address
    // would inherit its codes.
    usage.codesByTarget.erase(this);
}

void ATKUsageTracker::trackAction(std::string_view selector) { trackTarget(classTarget(), selector); }

void ATKUsageTracker::trackTarget(const void* target, std::string_view selector) {
    const char code = codeForSelector(selector);
    // A selector missing from the table is ignored without a message, so a new public call needs
    // an entry there before it is counted.
    if (code == '\0') {
        return;
    }
    auto& usage = state();
    std::lock_guard lock(usage.mutex);
    std::string& codes = usage.codesByTarget[target];
    // After "set:value:" twice and "send:" once, the target's list holds "KL" while the sequence
    // holds "KKL".
    if (codes.find(code) == std::string::npos) {
        codes.push_back(code);
    }
    usage.sequence.push_back(code);
}

std::shared_ptr<NSString> ATKUsageTracker::getUsageSequence() {
    auto& usage = state();
    std::string sequence;
    {
        std::lock_guard lock(usage.mutex);
        // The swap takes and empties the sequence in one step, so a code recorded at the same
        // moment lands either in this result or in the next.
        sequence.swap(usage.sequence);
    }
    if (sequence.empty()) {
        return NSString::string();
    }
    // The dot comes only with codes, as in ".KKL"; an empty sequence gives an empty string.
    return NSString::stringWithText("." + sequence);
}

std::shared_ptr<NSString> ATKUsageTracker::getUsageClearingTarget(const void* target) {
    auto& usage = state();
    std::string codes;
    {
        std::lock_guard lock(usage.mutex);
        // Call only with the lock held. Adds the codes of one target that are not in the result
        // yet, then empties its list but keeps the entry.
        auto take = [&](const void* key) {
            const auto found = usage.codesByTarget.find(key);
            if (found != usage.codesByTarget.end()) {
                for (char code : found->second) {
                    if (codes.find(code) == std::string::npos) {
                        codes.push_back(code);
                    }
                }
                found->second.clear();
            }
        };
        take(target);
        // The class-wide codes are handed over together with the target's own, so whichever target
        // asks first receives them and clears them for the others.
        if (target != classTarget()) {
            take(classTarget());
        }
    }
    // Sorting by character value makes the result independent of call order: "K", "e" and "2"
    // always come out as "2Ke".
    std::sort(codes.begin(), codes.end());
    return NSString::stringWithText(std::move(codes));
}
