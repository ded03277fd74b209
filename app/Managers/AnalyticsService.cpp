/*
 * Turns configuration broadcasts into the tracker's opt-out switch, and screen names and events
 * into hits. start() registers one observer, and each broadcast then ends in enable(), disable()
 * or no change. Two process-wide variables keep the registration and the first-time setup from
 * being repeated. The send methods do not check the switch themselves; they hand their hits to the
 * tracker and leave the opt-out to the library.
 */
#include "Managers/AnalyticsService.h"

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKDictionaryBuilder.h"
#include "AnalyticsKit/ATKFields.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Managers/AnalyticsServiceTesting.h"
#include "Managers/ORBConfigManager.h"

namespace {

// The process-wide state (main thread only). The registration lasts as long as the process.
id observer;
// Set by the first enable() and left alone by disable(), so switching tracking off and on again
// sends no second start event.
bool configured = false;

std::shared_ptr<ATKTracker> tracker() {
    return ATK::sharedInstance()->trackerWithTrackingId(NSStr(kORBAnalyticsTrackingId));
}

// The format must hold exactly one %@, which takes the argument.
void sendScreen(std::string_view format, const std::shared_ptr<NSString>& argument) {
    AnalyticsService::sendScreenName(NSString::stringWithFormat(format, argument));
}

}  // namespace

void AnalyticsService::start() {
    // A second observer would handle each broadcast twice.
    if (observer) return;
    // The two nulls set no sender filter and no queue, so a broadcast from any sender is handled
    // on the thread that posts it.
    observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBConfigurationUpdatedNotification, nullptr, nullptr, &AnalyticsService::onConfigurationUpdated);
}

void AnalyticsServiceResetForTesting() {
    // Must come before the handle is dropped, since removal needs it; a leftover observer would
    // run beside the one the next start() adds.
    if (observer) NSNotificationCenter::defaultCenter()->removeObserver(observer);
    observer = nullptr;
    configured = false;
}

void AnalyticsService::onConfigurationUpdated(const std::shared_ptr<NSNotification>& notification) {
    // Any object other than an ORBJsonObject whose result is a ConfigurationMO leaves nil here and
    // falls back to the stored row.
    auto result = as<ORBJsonObject>(notification ? notification->object() : nullptr);
    auto configuration = as<ConfigurationMO>(result ? result->result() : nullptr);
    // The nil callback means the stored row is read without starting a fetch.
    if (!configuration) configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    // Without a configuration to read (none stored yet, or a store that cannot
    // be read) the last decision stands: switching tracking off here would
    // purge the hits queued meanwhile for nothing that the configuration said.
    if (!configuration) return;
    auto enabled = configuration->analyticsenabled();
    // The comparison is exact: nil, "TRUE" and "1" all switch tracking off.
    if (enabled && enabled->text() == "true") {
        enable();
    } else {
        disable();
    }
}

void AnalyticsService::enable() {
    auto atk = ATK::sharedInstance();
    // Stands before the early return so that each later switch-on lifts the opt-out too, and
    // before the start event so that tracking is on when it is sent.
    atk->setOptOut(false);
    if (configured) return;
    configured = true;
    atk->setTrackUncaughtExceptions(false);
    atk->setDispatchInterval(20.0);
    (void)tracker();
    applicationStarted();
}

void AnalyticsService::disable() { ATK::sharedInstance()->setOptOut(true); }

void AnalyticsService::applicationStarted() {
    auto startTracker = tracker();
    if (!startTracker) return;  // the tracker library has logged why it has none
    startTracker->send(
        ATKDictionaryBuilder::createEventWithCategory(NSStr("Application"), NSStr("Started"), nullptr, nullptr)
            ->build());
}

void AnalyticsService::sendScreenName(const std::shared_ptr<NSString>& name) {
    auto screenTracker = tracker();
    if (!screenTracker) return;  // the tracker library has logged why it has none
    // The app-view hit is built without a name, so the name must be set on the tracker before the
    // send.
    screenTracker->set(NSStr(kATKScreenName), name);
    screenTracker->send(ATKDictionaryBuilder::createAppView()->build());
    NSLogFormat("AnalyticsKit ::: screen %@", name);
}

void AnalyticsService::sendSystemMessage(const std::shared_ptr<NSString>& message) {
    sendScreen("System - %@", message);
}

void AnalyticsService::screenTravels() { sendScreenName(NSStr("Travels")); }
void AnalyticsService::screenBarcode() { sendScreenName(NSStr("Booking - Barcode")); }
void AnalyticsService::screenAddAnonymousBooking() { sendScreenName(NSStr("Booking - Save Reservation")); }
void AnalyticsService::screenCheckinPaxList() { sendScreenName(NSStr("Checkin - PaxList")); }
void AnalyticsService::screenCheckinDangerousGoods() { sendScreenName(NSStr("Checkin - Dangerous goods")); }
void AnalyticsService::screenCheckinSuccess() { sendScreenName(NSStr("Checkin - Success")); }
void AnalyticsService::screenCheckinFail() { sendScreenName(NSStr("Checkin - Fail")); }
void AnalyticsService::screenPassDownloadSuccess() { sendScreenName(NSStr("PassDownload - Success")); }
void AnalyticsService::screenPassDownloadInvalidData() { sendScreenName(NSStr("PassDownload - Invalid data")); }
void AnalyticsService::screenPassDownloadFail() { sendScreenName(NSStr("PassDownload - Fail")); }

// A process "bags" is reported as the screen "Web 'bags' start - Success".
void AnalyticsService::screenWebViewProcessIsStarted(const std::shared_ptr<NSString>& process) {
    sendScreen("Web '%@' start - Success", process);
}

void AnalyticsService::screenWebViewProcessIsFinished(const std::shared_ptr<NSString>& process) {
    sendScreen("Web '%@' finish - Success", process);
}

void AnalyticsService::screenWebViewProcessStartFailed(const std::shared_ptr<NSString>& process) {
    sendScreen("Web '%@' start - Fail", process);
}

void AnalyticsService::screenWebViewProcessFinishFailed(const std::shared_ptr<NSString>& process) {
    sendScreen("Web '%@' finish - Fail", process);
}
