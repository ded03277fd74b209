/*
 * Supplies the single worker thread on which TagKit's store and dispatcher work runs, and forwards
 * database paths and the user agent string to AnalyticsKit.
 */
#include "TagKit/TKDispatchUtil.h"

#include "AnalyticsKit/ATKDataStore.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKThread.h"
#include "UIKit/UIDevice.h"

// The static starts the thread at the first call, and just once even when several threads call
// together.
std::shared_ptr<NSThread> TKDispatchUtil::thread() {
    static const std::shared_ptr<NSThread> worker = ATKStartRunLoopThread("TKThread");
    return worker;
}

// Work handed over from the worker runs inline: waiting there for its own queue would deadlock.
// Such work therefore overtakes whatever is already queued.
void TKDispatchUtil::background(std::function<void()> block, bool wait) {
    if (NSThread::currentThread() == thread()) {
        block();
        return;
    }
    performOnThread(thread(), std::move(block), wait);
}

std::shared_ptr<NSString> TKDispatchUtil::databaseFullPath(const std::string& name) {
    return ATKDataStore::databaseFullPath(name);
}

std::shared_ptr<NSURL> TKDispatchUtil::databaseFullURL(const std::string& name) {
    return ATKDataStore::databaseFullURL(name);
}

std::shared_ptr<NSString> TKDispatchUtil::userAgentString() {
    auto device = UIDevice::currentDevice();
    return ATKHitUtil::userAgentStringWithProduct(NSStr("TagKit"), NSStr("3.07"), device->model(), device->systemName(),
                                                  device->systemVersion(), ATKHitUtil::systemLanguage(),
                                                  ATKHitUtil::systemCountry());
}
