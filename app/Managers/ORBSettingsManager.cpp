#include "ORBSettingsManager.h"

#include <mutex>

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Reachability/Reachability.h"
#include "ServiceAddress/ServiceAddress.h"
#include "UUIDGenerator.h"
#include "VKKeychainUtils.h"

std::shared_ptr<ORBSettingsManager> ORBSettingsManager::sharedORBSettingsManager() {
    static std::once_flag once;
    static std::shared_ptr<ORBSettingsManager> shared;
    std::call_once(once, [] { shared = make(); });
    return shared;
}

std::shared_ptr<ORBSettingsManager> ORBSettingsManager::make() {
    auto manager = std::make_shared<ORBSettingsManager>(Private{});
    std::weak_ptr<ORBSettingsManager> weak = manager;
    NSNotificationCenter::defaultCenter()->addObserver(
        manager,
        [weak](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weak.lock()) self->reachabilityChanged(notification);
        },
        kReachabilityChangedNotification, nullptr);
    // The host the app talks to: the apps API's.
    auto host = serviceBaseURL(WayminderService::API)->host();
    manager->reachability_ = Reachability::reachabilityWithHostname(host ? host->text() : std::string());
    if (manager->reachability_) {
        (void)manager->reachability_->startNotifier();  // without callbacks the status read below still holds
        manager->networkConnection_ = manager->reachability_->currentReachabilityStatus();
    }
    return manager;
}

ORBSettingsManager::ORBSettingsManager(Private) {}

ORBSettingsManager::~ORBSettingsManager() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

bool ORBSettingsManager::isConnected() const {
    int32_t status = networkConnection_.load();
    return status == ReachableViaWWAN || status == ReachableViaWiFi;
}

bool ORBSettingsManager::hasWiFiConnection() const { return networkConnection_.load() == ReachableViaWiFi; }

bool ORBSettingsManager::isReachable() {
    auto reachability = sharedORBSettingsManager()->reachability_;
    return reachability && reachability->currentReachabilityStatus() != NotReachable;
}

void ORBSettingsManager::reachabilityChanged(const std::shared_ptr<NSNotification>& notification) {
    auto reachability = as<Reachability>(notification ? notification->object() : nullptr);
    if (!reachability) return;
    networkConnection_ = reachability->currentReachabilityStatus();
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNetworkConnectionNotification, nullptr);
}

std::shared_ptr<NSString> ORBSettingsManager::appVersion() const {
    return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

std::shared_ptr<NSString> ORBSettingsManager::bundleVersion() const {
    return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"));
}

std::shared_ptr<NSString> ORBSettingsManager::appVersionText() const {
    return NSString::stringWithFormat("%@ (%@)", appVersion(), bundleVersion());
}

std::shared_ptr<NSString> ORBSettingsManager::commitHash() const {
    return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("GCGitCommitHash"));
}

std::shared_ptr<NSString> ORBSettingsManager::getUniqueUserIdentifier() {
    auto key = NSString::stringWithText(std::string(ORBUniqueUserIdentifierKey));
    if (auto stored = as<NSString>(VKKeychainUtils::load(key))) return stored;
    auto identifier = UUIDGenerator::createUniversallyUniqueIdentifier();
    VKKeychainUtils::save(key, identifier);
    return identifier;
}
