// Preview links: a link opened in the app switches one container to the
// draft version it names, and a second link switches that off again.
//
// Start: tagmanager.c.<app>://preview/p?id=<container>&tk_auth=<code>&tk_preview=<digits>
// End:   tagmanager.c.<app>://preview/p?id=<container>&tk_preview=
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

class TKPreviewManager : public NSObject {
public:
    // The shared instance, made on first use.
    static std::shared_ptr<TKPreviewManager> instance();

    // Reads a link: a start link turns preview on for its container with the
    // path "/r?" + the link's query; an end link for the container in preview
    // turns it off. True for either; false (and an info line) for anything else.
    bool generatePreviewDataForUrl(const std::shared_ptr<NSURL>& url);
    bool isPreviewingContainer(const std::shared_ptr<NSString>& containerId) const;
    // Preview off, path and container id nil.
    void clear();
    // The value of the query's first parameter; nil when it has no "=".
    static std::shared_ptr<NSString> containerIdForQuery(const std::shared_ptr<NSString>& query);

    // 1 while previewing, else 0.
    int previewMode() const { return previewMode_.load(); }
    // "/r?" + the start link's query while previewing; nil when off.
    std::shared_ptr<NSString> ctfeUrlPath() const;
    // The container named by the last start link (an end link keeps it).
    std::shared_ptr<NSString> containerId() const;

    std::string className() const override { return "TKPreviewManager"; }

private:
    std::atomic<int> previewMode_{0};
    mutable std::mutex lock_;
    std::shared_ptr<NSString> ctfeUrlPath_;
    std::shared_ptr<NSString> containerId_;
};
