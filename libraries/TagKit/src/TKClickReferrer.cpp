#include "TagKit/TKClickReferrer.h"

#include "Foundation/NSURL.h"
#include "Foundation/NSURLCharacters.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKUtil.h"
#include "TagKit/TKValueEscapeUtil.h"

namespace {

const char* const kPlistName = "ClickReferrer";

// The cache is filled on the pushing thread (under the data layer's push
// lock) and read by "_awcr" on whatever thread evaluates macros, so it has a
// lock of its own. nullptr means no cache: the file is read at each lookup.
struct ReferrerCache {
    std::mutex lock;
    std::shared_ptr<NSMutableDictionary> entries;
};

ReferrerCache& cache() {
    static ReferrerCache* const instance = new ReferrerCache();
    return *instance;
}

std::shared_ptr<NSDictionary> readStored() {
    return as<NSDictionary>(TKPropertyListUtil::readPropertyList(kPlistName));
}

}  // namespace

void TKAdClickReferrerListener::changed(const std::shared_ptr<NSDictionary>& update) {
    if (!update) return;
    id address = update->objectForKey("tk.url");
    if (!address) {
        if (auto tk = as<NSDictionary>(update->objectForKey("tk"))) address = tk->objectForKey("url");
    }
    const auto text = as<NSString>(address);
    if (!text) return;
    const auto url = NSURL::URLWithString(text);
    if (!url) return;
    const auto query = url->query();
    if (!query) return;
    const auto referrer =
        as<NSString>(TKClickReferrerUtil::parseComponentsFromQueryParameters(query)->objectForKey("referrer"));
    if (referrer) TKClickReferrerUtil::addClickReferrer(referrer);
}

std::shared_ptr<NSDictionary> TKClickReferrerUtil::parseComponentsFromQueryParameters(
    const std::shared_ptr<NSString>& query) {
    auto components = NSMutableDictionary::dictionary();
    if (!query) return components;
    for (const auto& piece : NSURLQueryPieces(query->text())) {
        // A piece is a name and a value around exactly one "=".
        if (piece.value && piece.value->find('=') == std::string_view::npos) {
            const auto name = TKValueEscapeUtil::urlDecode(NSStr(piece.name));
            const auto value = TKValueEscapeUtil::urlDecode(NSStr(*piece.value));
            // A piece that does not percent-decode is skipped like a malformed
            // one: a nil here would raise inside the data layer's listener,
            // under its push lock, out of the host's push.
            if (name && value) {
                components->setObjectForKey(value, name);
                continue;
            }
        }
        TKLog::warning(NSString::stringWithFormat("Invalid component: %@", NSStr(piece.text)));
    }
    return components;
}

std::shared_ptr<NSString> TKClickReferrerUtil::extractComponent(const std::shared_ptr<NSString>& name,
                                                                const std::shared_ptr<NSString>& referrer) {
    if (!referrer) return nullptr;
    if (!name) return referrer->length() > 0 ? referrer : nullptr;
    return as<NSString>(parseComponentsFromQueryParameters(referrer)->objectForKey(name));
}

void TKClickReferrerUtil::addClickReferrer(const std::shared_ptr<NSString>& referrer) {
    const auto conversionId = extractComponent(NSString::stringWithText("conv"), referrer);
    if (!conversionId || conversionId->length() == 0) return;
    auto& state = cache();
    std::shared_ptr<NSDictionary> snapshot;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.entries) {
            const auto stored = readStored();
            state.entries =
                stored ? NSMutableDictionary::dictionaryWithDictionary(*stored) : NSMutableDictionary::dictionary();
        }
        state.entries->setObjectForKey(referrer, conversionId);
        snapshot = state.entries->copy();
    }
    TKPropertyListUtil::writePropertyListAsync(kPlistName, snapshot);
}

std::shared_ptr<NSString> TKClickReferrerUtil::clickReferrerForConversionId(
    const std::shared_ptr<NSString>& conversionId, const std::shared_ptr<NSString>& component) {
    auto& state = cache();
    std::shared_ptr<NSString> referrer;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.entries && conversionId) referrer = as<NSString>(state.entries->objectForKey(conversionId));
        if (!referrer) {
            const auto stored = readStored();
            referrer = stored && conversionId ? as<NSString>(stored->objectForKey(conversionId)) : nullptr;
            if (!referrer) referrer = NSString::string();
            if (state.entries && conversionId) state.entries->setObjectForKey(referrer, conversionId);
        }
    }
    return extractComponent(component, referrer);
}

void TKClickReferrerUtil::clearCache() {
    auto& state = cache();
    std::lock_guard<std::mutex> guard(state.lock);
    state.entries.reset();
}
