/*
 * Stores a tracker's parameters and builds the final dictionary of a hit. A model starts from
 * defaults read from the main bundle, and values set later replace them. copyWithOverride makes
 * the snapshot for one hit, and buildDictionary completes it with computed values, forced
 * parameters and a cache buster. The bundle tables and the client ID provider are shared by the
 * whole process, each under its own mutex; parameters_ is not locked here, so the owner must guard
 * it.
 */
#include "AnalyticsKit/ATKTrackerModel.h"

#include <atomic>
#include <mutex>
#include <random>

#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKStringUtil.h"
#include "AnalyticsKit/ATKTesting.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNull.h"

namespace {

struct ClientIdSlot {
    std::mutex mutex;
    std::function<std::shared_ptr<NSString>()> provider;
};

ClientIdSlot& clientIdSlot() {
    static ClientIdSlot slot;
    return slot;
}

std::shared_ptr<NSString> currentClientId() {
    std::function<std::shared_ptr<NSString>()> provider;
    {
        auto& slot = clientIdSlot();
        std::lock_guard lock(slot.mutex);
        // The provider is copied out and called after the lock is released, so a slow one blocks
        // nobody and one that calls setClientIdProvider does not deadlock.
        provider = slot.provider;
    }
    return provider ? provider() : nullptr;
}

// The methods that compute the required parameters nobody stored.
id computedValue(const std::string& key) {
    if (key == kATKLanguage) {
        return ATKHitUtil::systemLanguage();
    }
    if (key == kATKClientId) {
        return currentClientId();
    }
    if (key == kATKScreenResolution) {
        return ATKHitUtil::systemScreenResolution();
    }
    return nullptr;
}

std::shared_ptr<NSString> nonEmptyInfoString(const char* key) {
    auto value = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(key));
    return value && value->length() != 0 ? value : nullptr;
}

std::atomic<uint64_t>& cacheBuster() {
    // Two random 32-bit halves make up the starting value, so separate runs are unlikely to repeat
    // each other's numbers.
    static std::atomic<uint64_t> counter = [] {
        std::random_device random;
        const uint64_t high = random();
        const uint64_t low = random();
        return (high << 32) | (low & 0xFFFFFFFFu);
    }();
    return counter;
}

// The parameters read from the main bundle, worked out at the first use.
struct BundleTables {
    std::mutex mutex;
    std::shared_ptr<NSDictionary> defaults;
    std::shared_ptr<NSArray> required;
};

BundleTables& bundleTables() {
    // Allocated and never freed, so the tables stay usable while other static objects are being
    // destroyed at exit.
    static auto* tables = new BundleTables;
    return *tables;
}

std::shared_ptr<NSDictionary> makeDefaultParameters() {
    auto defaults = NSMutableDictionary::dictionary();
    auto bundle = NSBundle::mainBundle();
    // An empty CFBundleName counts as missing, and the bundle identifier then takes its place. If
    // both are missing, the key is left out, as happens below for a missing version or identifier.
    auto name = nonEmptyInfoString("CFBundleName");
    if (!name) {
        name = nonEmptyInfoString("CFBundleIdentifier");
    }
    if (name) {
        defaults->setObjectForKey(name, kATKAppName);
    } else {
        ATK_LOG_WARNING("could not load application name or identifier.");
    }
    if (auto version = as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString"))) {
        defaults->setObjectForKey(version, kATKAppVersion);
    }
    if (auto identifier = bundle->bundleIdentifier()) {
        defaults->setObjectForKey(identifier, kATKAppId);
    }
    defaults->setObjectForKey(NSStr(kATKVersion), kATKVersionField);
    return std::static_pointer_cast<NSDictionary>(defaults);
}

}  // namespace

ATKTrackerModel::ATKTrackerModel() : parameters_(NSMutableDictionary::dictionaryWithDictionary(*defaultParameters())) {}

std::shared_ptr<NSDictionary> ATKTrackerModel::defaultParameters() {
    auto& tables = bundleTables();
    std::lock_guard lock(tables.mutex);
    // Checked and filled under the lock, so threads arriving together share one table. It stays in
    // use until ATKTrackerModelResetForTesting drops it.
    if (!tables.defaults) {
        tables.defaults = makeDefaultParameters();
    }
    return tables.defaults;
}

std::shared_ptr<NSDictionary> ATKTrackerModel::forcedParameters() {
    static const std::shared_ptr<NSDictionary> table = NSDictionary::dictionaryWithPairs({
        {NSStr(kATKClientVersion), NSStr(kATKHitFormatClientVersionString)},
        {NSStr(kATKApVersionChecker), NSStr(kATKHitFormatVersionString)},
    });
    return table;
}

std::shared_ptr<NSArray> ATKTrackerModel::requiredParameters() {
    // Must be fetched before the lock below: defaultParameters takes the same mutex, which is not
    // recursive, so calling it with the lock held would deadlock.
    const auto defaults = defaultParameters();
    auto& tables = bundleTables();
    std::lock_guard lock(tables.mutex);
    if (!tables.required) {
        std::vector<id> keys = {NSStr(kATKLanguage), NSStr(kATKClientId), NSStr(kATKScreenResolution)};
        const auto defaultKeys = defaults->allKeys();
        for (const id& key : *defaultKeys) {
            keys.push_back(key);
        }
        tables.required = NSArray::arrayWithObjects(std::move(keys));
    }
    return tables.required;
}

void ATKTrackerModelResetForTesting() {
    {
        auto& tables = bundleTables();
        std::lock_guard lock(tables.mutex);
        tables.defaults = nullptr;
        tables.required = nullptr;
    }
    ATKTrackerModel::setClientIdProvider(nullptr);
}

void ATKTrackerModel::setClientIdProvider(std::function<std::shared_ptr<NSString>()> provider) {
    auto& slot = clientIdSlot();
    std::lock_guard lock(slot.mutex);
    slot.provider = std::move(provider);
}

id ATKTrackerModel::objectForKeyedSubscript(const std::shared_ptr<NSString>& key) const {
    if (!key) {
        return nullptr;
    }
    // A stored NSNull counts as a value too, so a parameter set to nil stays empty and is not
    // computed.
    if (id stored = parameters_->objectForKey(key)) {
        return stored;
    }
    return computedValue(key->text());
}

void ATKTrackerModel::setObjectForKeyedSubscript(const id& value, const std::shared_ptr<NSString>& key) {
    if (!key) {
        return;
    }
    // Nil is stored as NSNull and the key is not removed. copyWithOverride starts from the
    // defaults again, so a removed key would get its default back there.
    parameters_->setObjectForKey(value ? value : NSNull::null(), key);
}

std::shared_ptr<ATKTrackerModel> ATKTrackerModel::copyWithOverride(
    const std::shared_ptr<NSDictionary>& overrides) const {
    auto copy = std::make_shared<ATKTrackerModel>();
    // Later entries win: first the defaults from the constructor, then this model's values, then
    // those of the single hit. The overrides touch only the copy, so they do not carry over to the
    // next hit.
    copy->parameters_->addEntriesFromDictionary(*parameters_);
    if (overrides) {
        copy->parameters_->addEntriesFromDictionary(*overrides);
    }
    return copy;
}

std::shared_ptr<NSMutableDictionary> ATKTrackerModel::buildDictionary() const {
    auto hit = NSMutableDictionary::dictionary();
    auto required = requiredParameters();
    // Gives each required key an entry, with NSNull where the value is missing or empty. The
    // lookup goes through objectForKeyedSubscript, which is how language, client ID and screen
    // resolution get computed.
    for (const id& key : *required) {
        id value = objectForKeyedSubscript(as<NSString>(key));
        auto text = as<NSString>(value);
        if (!value || (text && text->length() == 0)) {
            value = NSNull::null();
        }
        hit->setObjectForKey(value, key);
    }
    // The order decides who wins: stored values replace the looked-up ones, and the forced
    // parameters replace anything a caller stored under their keys.
    hit->addEntriesFromDictionary(*parameters_);
    hit->addEntriesFromDictionary(*forcedParameters());
    // fetch_add returns the old value, so a counter at 41 gives "42". Being atomic, it hands
    // different numbers to hits built at the same time.
    hit->setObjectForKey(ATKStringUtil::uintString(cacheBuster().fetch_add(1) + 1), kATKCacheBuster);
    return hit;
}
