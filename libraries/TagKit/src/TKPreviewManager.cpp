/*
 * Recognises preview links and remembers which container is being previewed. A link is logged,
 * then tried against a start pattern and an end pattern; a match changes the mode, the path and
 * the container id, which live in one shared instance behind one lock. The resource code then asks
 * whether its container is in preview. A link that fits neither pattern leaves the state as it
 * was.
 */
#include "TagKit/TKPreviewManager.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSRegularExpression.h"
#include "TagKit/TKLog.h"

namespace {

// Links come from outside the app: a search that needs more steps than this
// (a few milliseconds) counts as no match.
constexpr std::int32_t kPreviewLinkMatchStepLimit = 8;

const NSRegularExpression& startPreviewPattern() {
    static const auto pattern = NSRegularExpression::regularExpressionWithPattern(
        R"(^tagmanager.c.\S+:\/\/preview\/p\?id=\S+&tk_auth=\S+&tk_preview=\d+$)", 0, kPreviewLinkMatchStepLimit,
        nullptr);
    return *pattern;
}

const NSRegularExpression& endPreviewPattern() {
    static const auto pattern = NSRegularExpression::regularExpressionWithPattern(
        R"(^tagmanager.c.\S+:\/\/preview\/p\?id=\S+&tk_preview=$)", 0, kPreviewLinkMatchStepLimit, nullptr);
    return *pattern;
}

bool matches(const NSRegularExpression& pattern, const NSString& text) {
    return pattern.firstMatchInString(text) != nullptr;
}

}  // namespace

std::shared_ptr<TKPreviewManager> TKPreviewManager::instance() {
    static const auto shared = std::make_shared<TKPreviewManager>();
    return shared;
}

bool TKPreviewManager::generatePreviewDataForUrl(const std::shared_ptr<NSURL>& url) {
    if (!url) return false;
    const auto link = url->absoluteString();
    const auto message = NSString::stringWithFormat("Preview Url = %@", link);
    TKLog::info(message);
    const auto query = url->query() ? url->query() : NSString::string();
    if (matches(startPreviewPattern(), *link)) {
        std::lock_guard<std::mutex> guard(lock_);
        previewMode_ = 1;
        ctfeUrlPath_ = NSString::stringWithFormat("/r?%@", query);
        containerId_ = containerIdForQuery(query);
        return true;
    }
    if (matches(endPreviewPattern(), *link)) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto named = containerIdForQuery(query);
        // The link ends the preview only if it names the container being previewed; one for
        // another container falls through to the log line below and gives false. The id is kept,
        // so it is the mode that tells whether a preview is running.
        if (named && containerId_ && named->isEqual(containerId_)) {
            previewMode_ = 0;
            ctfeUrlPath_ = nullptr;
            return true;
        }
    }
    TKLog::info(NSString::stringWithFormat("Not a tag manager %@", message));
    return false;
}

bool TKPreviewManager::isPreviewingContainer(const std::shared_ptr<NSString>& containerId) const {
    std::lock_guard<std::mutex> guard(lock_);
    return previewMode_ == 1 && containerId && containerId_ && containerId_->isEqual(containerId);
}

void TKPreviewManager::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    previewMode_ = 0;
    ctfeUrlPath_ = nullptr;
    containerId_ = nullptr;
}

// Takes the value of the first parameter without checking its name, which the patterns above
// expect to be id. "id=X&tk_preview=" splits into "id=X" and "tk_preview=", and "X" comes back. An
// empty query holds no "=" and gives nil.
std::shared_ptr<NSString> TKPreviewManager::containerIdForQuery(const std::shared_ptr<NSString>& query) {
    if (!query) return nullptr;
    const auto parameters = query->componentsSeparatedByString("&");
    const auto first = as<NSString>(parameters->firstObject());
    if (!first) return nullptr;
    const auto pieces = first->componentsSeparatedByString("=");
    if (pieces->count() < 2) return nullptr;
    return as<NSString>(pieces->objectAtIndex(1));
}

std::shared_ptr<NSString> TKPreviewManager::ctfeUrlPath() const {
    std::lock_guard<std::mutex> guard(lock_);
    return ctfeUrlPath_;
}

std::shared_ptr<NSString> TKPreviewManager::containerId() const {
    std::lock_guard<std::mutex> guard(lock_);
    return containerId_;
}
