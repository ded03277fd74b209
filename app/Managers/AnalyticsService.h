// The app's one door to the analytics tracker. Tracking follows the remote
// configuration: each "ORBConfigurationUpdated" broadcast switches it on when
// the configuration's analyticsenabled is exactly "true" and off otherwise.
// The first switch-on configures the tracker (no uncaught-exception reports,
// hits sent every 20 s, the tracker of the app's property) and sends the
// "Application"/"Started" event, once per process. Screens report themselves
// with one operation each, an app-view hit with a fixed screen name.
//
// Main thread only: the broadcast is posted there, and the process-wide flags
// take no lock.
#pragma once

#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"
#include "Managers/ORBSettingsManager.h"  // ORBConfigurationUpdatedNotification

class NSNotification;

// The app's analytics property: every hit goes to its tracker.
inline constexpr NSStringConstant kORBAnalyticsTrackingId{"UA-12345678-9"};

class AnalyticsService : public NSObject {
public:
    // The first call observes ORBConfigurationUpdatedNotification; later ones do nothing.
    static void start();
    // The observer: the configuration is the result of the broadcast's
    // object, or the stored one when the object holds none; enable when its
    // analyticsenabled is "true", disable otherwise. Without any configuration
    // to read, the last decision stands.
    static void onConfigurationUpdated(const std::shared_ptr<NSNotification>& notification);
    // Opt-out off; the first time also the tracker's configuration and the start event.
    static void enable();
    // Opt-out on.
    static void disable();
    // The event hit "Application"/"Started", without label or value.
    static void applicationStarted();
    // Sets the tracker's screen name and sends an app-view hit.
    static void sendScreenName(const std::shared_ptr<NSString>& name);
    // sendScreenName with "System - <message>".
    static void sendSystemMessage(const std::shared_ptr<NSString>& message);

    static void screenTravels();
    static void screenBarcode();
    static void screenAddAnonymousBooking();
    static void screenCheckinPaxList();
    static void screenCheckinDangerousGoods();
    static void screenCheckinSuccess();
    static void screenCheckinFail();
    static void screenPassDownloadSuccess();
    static void screenPassDownloadInvalidData();
    static void screenPassDownloadFail();
    // The web purchase processes, named by their process code.
    static void screenWebViewProcessIsStarted(const std::shared_ptr<NSString>& process);
    static void screenWebViewProcessIsFinished(const std::shared_ptr<NSString>& process);
    static void screenWebViewProcessStartFailed(const std::shared_ptr<NSString>& process);
    static void screenWebViewProcessFinishFailed(const std::shared_ptr<NSString>& process);

    std::string className() const override { return "AnalyticsService"; }
};
