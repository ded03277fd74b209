// The stored copy of the check-in information web page: the configuration's
// `checkininfourl` with its language, kept in "CheckinInfo/<language>/index.html".
#pragma once

#include <memory>
#include <string>

#include "HTTPClient/WebContent/CacheRequests/WebPageCacheRequest.h"

class CheckinInfoPageCacheRequest : public WebPageCacheRequest {
public:
    std::string className() const override { return "CheckinInfoPageCacheRequest"; }

    std::shared_ptr<NSString> pageExternalUrl() const override;
    std::shared_ptr<NSString> cachedPageRelativeFilePath() const override;
};
