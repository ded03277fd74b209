/*
 * Carries out three tags that act by side effect: requesting a URL, writing to the data layer, and
 * sending analytics hits. Evaluating any of them runs its evaluateTrackingTag and then yields the
 * default value. The URL tag can be limited to one firing per id, through a process-wide set
 * backed by a property list. The analytics tag routes the library's logging into this program's
 * log, obtains a tracker for the firing, sends either ready-made fields or a transaction built
 * from the data layer, and removes the tracker again.
 */
#include "TagKit/TKTags.h"

#include <algorithm>

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKFields.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "TKRuleParameters.h"
#include "TKScopeExit.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKTypes.h"
#include "TagKit/TKUtil.h"
#include "TagKit/TKValueEscapeUtil.h"

using tk_rules::parameter;
using tk_rules::text;

namespace {

// The ids "_img" has fired, shared by every instance, with the lock that
// guards the check and the recording (and the copy the background write takes).
struct UnrepeatableIds {
    std::mutex lock;
    std::shared_ptr<NSMutableDictionary> ids;
};
UnrepeatableIds& unrepeatable() {
    // Allocated once and not deleted, so the lock and the ids stay usable for threads still
    // running while static objects are destroyed at exit.
    static UnrepeatableIds* const instance = new UnrepeatableIds();
    return *instance;
}
const char* const kUnrepeatablePlist = "tk_img_unrepeatable";

// Under the lock.
void cacheUnrepeatableId(UnrepeatableIds& state, const std::shared_ptr<NSString>& identifier) {
    if (!state.ids) state.ids = NSMutableDictionary::dictionary();
    state.ids->setObjectForKey(text("true"), identifier);
}
// The caller must hold the lock, since a match found in the property list is added to the shared
// ids. Later checks of that id are then answered from memory without reading the file.
bool idProcessed(UnrepeatableIds& state, const std::shared_ptr<NSString>& identifier) {
    if (state.ids && state.ids->objectForKey(identifier)) return true;
    const auto stored = as<NSDictionary>(TKPropertyListUtil::readPropertyList(kUnrepeatablePlist));
    if (stored && stored->objectForKey(identifier)) {
        cacheUnrepeatableId(state, identifier);
        return true;
    }
    return false;
}

// Key i with value i, each as text, up to the shorter of the two lists: a
// longer key list is malformed and is not read past the values.
std::shared_ptr<NSMutableDictionary> valueToStringMap(const TKPValueRef& value) {
    // Null tells the callers that no map was given, which they treat differently from an empty
    // map.
    if (!value || value->type() != tkp::TKPValue::Map) return nullptr;
    auto map = NSMutableDictionary::dictionary();
    const auto& keys = value->mapKeys();
    const auto& values = value->mapValues();
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        // Keys that come out as the same text collapse into one entry.
        map->setObjectForKey(TKTypes::valueToString(values[i]), TKTypes::valueToString(keys[i]));
    }
    return map;
}

// The tag's own boolean field, without conversion: a text "true" is false.
bool checkBooleanProperty(const TKParameters& parameters, const std::string& key) {
    const auto value = parameter(parameters, key);
    return value && value->boolean();
}

}  // namespace

TKPValueRef TKTrackingTag::evaluate(const TKParameters& parameters) {
    evaluateTrackingTag(parameters);
    return TKTypes::defaultValue();
}

// ---- "_img"

TKArbitraryPixel::TKArbitraryPixel() : TKTrackingTag(functionId(), {urlKey()}) {}
const std::string& TKArbitraryPixel::functionId() {
    static const std::string id = "_img";
    return id;
}
const std::string& TKArbitraryPixel::urlKey() {
    static const std::string key = "url";
    return key;
}
std::shared_ptr<TKHitSender> TKArbitraryPixel::getHitSender() { return TKDispatcher::instance(); }

// Forgets the ids held in memory and leaves the property list alone, so an id stored there still
// counts as fired.
void TKArbitraryPixel::clearCache() {
    auto& state = unrepeatable();
    std::lock_guard<std::mutex> guard(state.lock);
    state.ids.reset();
}

// Builds the URL, sends it and records the id, in that order. A return because of malformed
// additional parameters comes before the recording, so the id stays unused and a later firing can
// still send.
void TKArbitraryPixel::evaluateTrackingTag(const TKParameters& parameters) {
    auto& state = unrepeatable();
    // With an id, the check, the sending and the recording are one step under
    // the lock, so that threads firing one id send it once.
    std::unique_lock<std::mutex> guard(state.lock, std::defer_lock);
    std::shared_ptr<NSString> identifier;
    // The presence of the parameter makes the tag unrepeatable, and its text is the id. Without it
    // the lock is not taken and firings may overlap.
    if (const auto value = parameter(parameters, "unrepeatable")) {
        identifier = TKTypes::valueToString(value);
        guard.lock();
        if (idProcessed(state, identifier)) return;
    }
    auto url = TKTypes::valueToString(parameter(parameters, urlKey()));
    if (const auto additional = parameter(parameters, "additional_params")) {
        const auto list = as<NSArray>(TKTypes::valueToObject(additional));
        if (!list) {
            TKLog::warning(NSString::stringWithFormat(
                "ArbitraryPixel: additional params not a list: not sending partial hit: %@", url));
            return;
        }
        // Extra pairs continue an existing query or start a new one: with a=1 and b=2, "/p"
        // becomes "/p?a=1&b=2" and "/p?x=0" becomes "/p?x=0&a=1&b=2". The order of pairs within
        // one map is that of its enumeration.
        const std::string separator = url->containsString("?") ? "&" : "?";
        std::string pairs;
        for (const id& element : *list) {
            const auto map = as<NSDictionary>(element);
            if (!map) {
                TKLog::warning(NSString::stringWithFormat(
                    "ArbitraryPixel: additional params contains non-map: not sending partial hit: %@", url));
                return;
            }
            map->enumerateKeysAndObjects([&](const id& key, const id& object, bool&) {
                if (!pairs.empty()) pairs += "&";
                // Keys and values are escaped separately, so that an "&" or "=" inside them does
                // not split the pair.
                pairs += TKValueEscapeUtil::urlEncode(TKTypes::objectToString(key))->text() + "=" +
                         TKValueEscapeUtil::urlEncode(TKTypes::objectToString(object))->text();
            });
        }
        url = text(url->text() + separator + pairs);
    }
    // With an id, this runs while the lock is held. The mutex is not recursive, so a sender must
    // not call clearCache or fire an unrepeatable "_img" on the same thread.
    getHitSender()->sendHitToUrl(url);
    if (!identifier) return;
    // A throttled hit counts as fired too.
    cacheUnrepeatableId(state, identifier);
    // state.ids exists here because the recording above creates it when needed. Copying before the
    // unlock keeps the writer away from a dictionary that other threads may change.
    const std::shared_ptr<NSDictionary> snapshot = state.ids->copy();
    guard.unlock();
    // The background write takes a copy made under the lock.
    TKPropertyListUtil::writePropertyListAsync(kUnrepeatablePlist, snapshot);
}

// ---- "_dlw"

TKDataLayerWrite::TKDataLayerWrite(std::shared_ptr<TKDataLayer> dataLayer)
    : TKTrackingTag(functionId(), {valueKey()}), dataLayer_(std::move(dataLayer)) {}
const std::string& TKDataLayerWrite::functionId() {
    static const std::string id = "_dlw";
    return id;
}
const std::string& TKDataLayerWrite::valueKey() {
    static const std::string key = "value";
    return key;
}

// Pushes come first and the clearing second. Unlike the additional parameters of "_img", a value
// that is not a list is passed over silently, and elements that are not dictionaries are skipped
// while the others are still pushed.
void TKDataLayerWrite::evaluateTrackingTag(const TKParameters& parameters) {
    if (const auto value = parameter(parameters, valueKey())) {
        if (const auto list = as<NSArray>(TKTypes::valueToObject(value))) {
            for (const id& element : *list) {
                if (const auto map = as<NSDictionary>(element)) dataLayer_->push(map);
            }
        }
    }
    if (const auto prefixValue = parameter(parameters, "clear_data_layer_prefix")) {
        const auto prefix = TKTypes::valueToString(prefixValue);
        // Nothing is cleared when the conversion hands back the default string.
        if (prefix != TKTypes::defaultString()) dataLayer_->clearPersistentKeysWithPrefix(prefix);
    }
}

// ---- "_ua"

unsigned ATKLoggerImpl::gaLogLevelFromGtmLogLevel(int level) {
    switch (level) {
        case kTKLogLevelVerbose:
        case kTKLogLevelDebug:
            return kATKLogLevelVerbose;
        case kTKLogLevelInfo:
            return kATKLogLevelInfo;
        case kTKLogLevelWarning:
            return kATKLogLevelWarning;
        case kTKLogLevelError:
            return kATKLogLevelError;
        default:
            return kATKLogLevelNone;
    }
}
unsigned ATKLoggerImpl::logLevel() const { return gaLogLevelFromGtmLogLevel(TKLog::logLevel()); }
// The level passed in is not stored: logLevel() derives its answer from TKLog on each call, so a
// change made here would have nothing to act on.
void ATKLoggerImpl::setLogLevel(unsigned) {
    TKLog::warning(text("The tracker uses the tag manager's logger. Please use TKManager.logger.logLevel instead."));
}
void ATKLoggerImpl::verbose(const std::shared_ptr<NSString>& message) { TKLog::verbose(message); }
void ATKLoggerImpl::info(const std::shared_ptr<NSString>& message) { TKLog::info(message); }
void ATKLoggerImpl::warning(const std::shared_ptr<NSString>& message) { TKLog::warning(message); }
void ATKLoggerImpl::error(const std::shared_ptr<NSString>& message) { TKLog::error(message); }

TKAnalyticsTag::TKAnalyticsTag(std::shared_ptr<TKDataLayer> dataLayer)
    : TKTrackingTag(functionId(), {}), dataLayer_(std::move(dataLayer)) {}
const std::string& TKAnalyticsTag::functionId() {
    static const std::string id = "_ua";
    return id;
}
const std::string& TKAnalyticsTag::trackerName() {
    static const std::string name = "__TK_DEFAULT_TRACKER__";
    return name;
}
std::shared_ptr<ATKLoggerImpl> TKAnalyticsTag::logger() const {
    std::lock_guard<std::mutex> guard(loggerLock_);
    return logger_;
}

// Installs one logger per tag object, on its first firing; later firings return at the check. The
// lock covers the test and the assignment, so two threads cannot both create one. It is released
// before the call into ATK, so that code reaching logger() from there does not meet a held lock.
void TKAnalyticsTag::setLoggerIfNecessary() {
    std::shared_ptr<ATKLoggerImpl> installed;
    {
        std::lock_guard<std::mutex> guard(loggerLock_);
        if (logger_) return;
        logger_ = std::make_shared<ATKLoggerImpl>();
        installed = logger_;
    }
    ATK::sharedInstance()->setLogger(installed);
}

void TKAnalyticsTag::evaluateTrackingTag(const TKParameters& parameters) {
    setLoggerIfNecessary();
    const auto analytics = ATK::sharedInstance();
    const auto tracker = analytics->trackerWithTrackingId(text(trackerName()));
    // The tracker is removed however the firing ends.
    ScopeExit close([&] { analytics->removeTrackerByName(text(trackerName())); });
    if (!tracker) return;
    // Pass-through wins when both flags are set; the transaction is then not looked at.
    if (checkBooleanProperty(parameters, "analytics_pass_through")) {
        tracker->send(gaFieldsWithAnalyticsFields(parameter(parameters, "analytics_fields")));
    } else if (checkBooleanProperty(parameters, "track_transaction")) {
        sendTransaction(parameters, tracker);
    } else {
        TKLog::warning(text("Ignoring unknown tag."));
    }
}

// Returns a new dictionary on each call, empty when no map was given, so callers can add their own
// fields to one hit without changing another.
std::shared_ptr<NSMutableDictionary> TKAnalyticsTag::gaFieldsWithAnalyticsFields(const TKPValueRef& value) const {
    auto fields = valueToStringMap(value);
    if (!fields) return NSMutableDictionary::dictionary();
    if (const auto aip = as<NSString>(fields->objectForKey(kATKAnonymizeIp))) {
        const auto lowered = aip->lowercaseString()->text();
        // An anonymize setting that is empty, "0" or "false" in any letter case is removed, so the
        // hit goes out without the field instead of with a value meaning off. Other values are
        // passed on.
        if (lowered.empty() || lowered == "0" || lowered == "false") fields->removeObjectForKey(kATKAnonymizeIp);
    }
    return fields;
}

// Null means that the data layer has no value for the key. Values that are not strings are turned
// into text through their description.
std::shared_ptr<NSString> TKAnalyticsTag::dataLayerString(const std::string& key) const {
    const id value = dataLayer_->get(text(key));
    return value ? value->description() : nullptr;
}

// A missing product list gives null, which sendTransaction takes as a transaction without items.
// Wrong types raise under the name that sendTransaction catches. The whole list is checked before
// it is returned, so the caller can cast each element without testing it.
std::shared_ptr<NSArray> TKAnalyticsTag::transactionItems() const {
    const id products = dataLayer_->get(text("transactionProducts"));
    if (!products) return nullptr;
    const auto list = as<NSArray>(products);
    if (!list) NSException::raise("IllegalArgumentException", "transactionProducts should be of type NSArray");
    for (const id& element : *list) {
        if (!as<NSDictionary>(element)) {
            NSException::raise("IllegalArgumentException",
                               "Each element of transactionProducts should be of type NSDictionary");
        }
    }
    return list;
}

// Collects one transaction hit and one hit per product, then sends them together at the end. A
// missing id, a badly typed product list or a product without a name therefore stops the whole
// transaction before anything has been sent.
void TKAnalyticsTag::sendTransaction(const TKParameters& parameters, const std::shared_ptr<ATKTracker>& tracker) {
    static const StringMap defaultTransactionMap = {
        {"transactionId", "&ti"},       {"transactionAffiliation", "&ta"}, {"transactionTax", "&tt"},
        {"transactionShipping", "&ts"}, {"transactionTotal", "&tr"},       {"transactionCurrency", "&cu"},
    };
    static const StringMap defaultItemMap = {
        {"name", "&in"},  {"sku", "&ic"},      {"category", "&iv"},
        {"price", "&ip"}, {"quantity", "&iq"}, {"currency", "&cu"},
    };
    // Maps data layer keys to hit fields. A map given in the parameters replaces the defaults
    // entirely: one holding just transactionTotal drops the other five fields, and an empty one
    // copies nothing.
    const auto fieldMap = [&](const std::string& key, const StringMap& fallback) {
        StringMap map;
        const auto given = valueToStringMap(parameter(parameters, key));
        if (!given) return fallback;
        // The casts need no check because valueToStringMap stores both keys and values as text.
        given->enumerateKeysAndObjects(
            [&](const id& k, const id& v, bool&) { map[as<NSString>(k)->text()] = as<NSString>(v)->text(); });
        return map;
    };
    const auto trackingId = TKTypes::valueToString(parameter(parameters, "account"));
    const auto transactionId = dataLayerString("transactionId");
    if (!transactionId) {
        TKLog::error(text("Cannot find transactionId in data layer."));
        return;
    }
    std::vector<std::shared_ptr<NSDictionary>> hits;
    try {
        auto transaction = gaFieldsWithAnalyticsFields(parameter(parameters, "analytics_fields"));
        // Set after the analytics fields, so the account and the hit type override entries of the
        // same name there. The mapped data layer values follow and can override in turn.
        transaction->setObjectForKey(trackingId, kATKTrackingId);
        transaction->setObjectForKey(text("transaction"), kATKHitType);
        for (const auto& [dataLayerKey, hitKey] : fieldMap("transaction_datalayer_map", defaultTransactionMap)) {
            if (const auto value = dataLayerString(dataLayerKey)) transaction->setObjectForKey(value, hitKey);
        }
        hits.push_back(transaction);
        const auto itemMap = fieldMap("transaction_item_datalayer_map", defaultItemMap);
        if (const auto products = transactionItems()) {
            for (const id& element : *products) {
                const auto product = as<NSDictionary>(element);
                if (!product->objectForKey("name")) {
                    TKLog::error(text("Unable to send transaction item hit due to missing 'name' field."));
                    return;
                }
                auto item = gaFieldsWithAnalyticsFields(parameter(parameters, "analytics_fields"));
                item->setObjectForKey(text("item"), kATKHitType);
                // The shared transaction id ties each item to its transaction.
                item->setObjectForKey(transactionId, kATKTransactionId);
                for (const auto& [productKey, hitKey] : itemMap) {
                    if (const id value = product->objectForKey(productKey)) item->setObjectForKey(value, hitKey);
                }
                hits.push_back(item);
            }
        }
    } catch (const NSExceptionError& error) {
        // Wrong product types are logged and end the firing quietly. Other exceptions go on to the
        // caller, and the tracker is still removed on the way out.
        if (error.name() != "IllegalArgumentException") throw;
        TKLog::error(NSString::stringWithText("Unable to send transaction: " + error.reason()));
        return;
    }
    // Reached once all hits are built; the transaction goes first, followed by the items in list
    // order.
    for (const auto& hit : hits) tracker->send(hit);
}
