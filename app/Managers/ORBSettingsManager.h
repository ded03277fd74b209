// The process-wide keeper of facts about the device: whether and how the
// network can be reached (broadcast as "networkConnection" at each change),
// the app's version texts, and the app's unique user identifier, which the
// services send to the apps API as "deviceid".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSNotification;
class Reachability;

// Posted on the main thread, without object, after networkConnection changed.
inline constexpr NSStringConstant ORBNetworkConnectionNotification{"networkConnection"};
// The keychain key of the unique user identifier.
inline constexpr NSStringConstant ORBUniqueUserIdentifierKey{"ORBUniqueUserIdentificator"};

class ORBSettingsManager : public NSObject {
    struct Private {};

public:
    // The shared instance, made once per process on first use (on the main
    // thread in the app).
    static std::shared_ptr<ORBSettingsManager> sharedORBSettingsManager();
    // A manager of its own: observes kReachabilityChangedNotification, watches
    // the apps API's host and reads its status at once.
    static std::shared_ptr<ORBSettingsManager> make();
    explicit ORBSettingsManager(Private);
    ~ORBSettingsManager() override;

    // The last status: 0 not reachable, 1 over the mobile network, 2 over WiFi.
    int32_t networkConnection() const { return networkConnection_.load(); }
    // The instance form of hasInternetConnection(): status 1 or 2.
    bool isConnected() const;
    // Status 2.
    bool hasWiFiConnection() const;
    std::shared_ptr<Reachability> reachability() const { return reachability_; }

    // The shared instance's answers, as the app asks them.
    static bool hasInternetConnection() { return sharedORBSettingsManager()->isConnected(); }
    static int32_t networkStatus() { return sharedORBSettingsManager()->networkConnection(); }
    // Whether the shared instance's monitor reports the host reachable at this moment.
    static bool isReachable();

    // The observer of kReachabilityChangedNotification: the status of the
    // notice's Reachability, then the "networkConnection" broadcast.
    void reachabilityChanged(const std::shared_ptr<NSNotification>& notification);

    // The main bundle's "CFBundleShortVersionString" and "CFBundleVersion".
    std::shared_ptr<NSString> appVersion() const;
    std::shared_ptr<NSString> bundleVersion() const;
    // "<appVersion> (<bundleVersion>)".
    std::shared_ptr<NSString> appVersionText() const;
    // The main bundle's "GCGitCommitHash": the commit the app was built from
    // (written into Info.plist by the build; "unknown" outside a checkout).
    std::shared_ptr<NSString> commitHash() const;

    // The identifier stored in the keychain under ORBUniqueUserIdentifierKey;
    // made and stored at the first call.
    static std::shared_ptr<NSString> getUniqueUserIdentifier();

    std::string className() const override { return "ORBSettingsManager"; }

private:
    std::atomic<int32_t> networkConnection_{0};
    std::shared_ptr<Reachability> reachability_;
};
