/*
 * Derives the web address and the relative storage path of one page from the same languageId(), so
 * each language is fetched and kept separately.
 */
#include "HTTPClient/WebContent/CacheRequests/CheckinInfoPageCacheRequest.h"

#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"

std::shared_ptr<NSString> CheckinInfoPageCacheRequest::pageExternalUrl() const {
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    auto url = configuration ? configuration->checkininfourl() : nullptr;
    // A missing configuration and an absent or empty address all give null, which callers must
    // expect.
    if (url == nullptr || url->text().empty()) return nullptr;
    return replacePlaceholder("LANGUAGE", urlValue(languageId()), url);
}

std::shared_ptr<NSString> CheckinInfoPageCacheRequest::cachedPageRelativeFilePath() const {
    // The language becomes a folder name exactly as languageId() returns it.
    return NSString::stringWithFormat("%@/%@/%@", NSString::stringWithText("CheckinInfo"), languageId(),
                                      NSString::stringWithText("index.html"));
}
