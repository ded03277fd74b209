#include "TagKit/TKDispatchUtil.h"

#include "AnalyticsKit/ATKDataStore.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKThread.h"
#include "UIKit/UIDevice.h"

std::shared_ptr<NSThread> TKDispatchUtil::thread() {
    static const std::shared_ptr<NSThread> worker = ATKStartRunLoopThread("TKThread");
    return worker;
}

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

std::shared_ptr<NSString> TKDispatchUtil::userAgentStringWithProduct(const std::shared_ptr<NSString>& product,
                                                                     const std::shared_ptr<NSString>& version,
                                                                     const std::shared_ptr<NSString>& deviceModel,
                                                                     const std::shared_ptr<NSString>& systemName,
                                                                     const std::shared_ptr<NSString>& systemVersion,
                                                                     const std::shared_ptr<NSString>& systemLanguage,
                                                                     const std::shared_ptr<NSString>& systemCountry) {
    // The two User-Agents share their format.
    return ATKHitUtil::userAgentStringWithProduct(product, version, deviceModel, systemName, systemVersion,
                                                  systemLanguage, systemCountry);
}

std::shared_ptr<NSString> TKDispatchUtil::systemLanguageFromLanguages(const std::shared_ptr<NSArray>& languages) {
    return ATKHitUtil::systemLanguageFromLanguages(languages);
}

std::shared_ptr<NSString> TKDispatchUtil::systemCountryFromLocale(const std::shared_ptr<NSLocale>& locale) {
    return ATKHitUtil::systemCountryFromLocale(locale);
}

std::shared_ptr<NSString> TKDispatchUtil::userAgentString() {
    auto device = UIDevice::currentDevice();
    return userAgentStringWithProduct(NSStr("TagKit"), NSStr("3.07"), device->model(), device->systemName(),
                                      device->systemVersion(),
                                      systemLanguageFromLanguages(NSLocale::preferredLanguages()),
                                      systemCountryFromLocale(NSLocale::currentLocale()));
}
