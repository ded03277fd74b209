#include "TagKit/TKTesting.h"

#include <memory>

#include "TagKit/TKClickReferrer.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKManager.h"
#include "TagKit/TKPreviewManager.h"
#include "TagKit/TKResourceStorage.h"
#include "TagKit/TKTags.h"
#include "TagKit/TKUtil.h"

void TKResetForTesting() {
    TKManager::clearManagerInstance();
    TKPreviewManager::instance()->clear();
    TKClickReferrerUtil::clearCache();
    TKDispatcherResetForTesting();
    // A write still queued would land in the files of whatever home comes next.
    TKPropertyListUtil::waitForAsyncWrites();
    TKResourceStorageImpl::waitForFileJobsForTesting();
    TKArbitraryPixel::clearCache();
    TKLog::setLogger(std::make_shared<TKDefaultLogger>());
}
