/*
 * Builds the parameter dictionary of an analytics hit. A static create method makes a builder that
 * already carries the hit type, turns its arguments into text or NSNull and stores them under
 * field keys. Callers can then chain set, setAll and setCampaignParametersFromUrl on the result,
 * and a later value for a key replaces the earlier one. The entries live in parameters_, where a
 * field given no value is held as NSNull instead of being left out. get turns that marker back
 * into a null pointer.
 */
#include "AnalyticsKit/ATKDictionaryBuilder.h"

#include <utility>

#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKStringUtil.h"
#include "AnalyticsKit/ATKUsageTracker.h"
#include "Foundation/NSNumber.h"

ATKDictionaryBuilder::ATKDictionaryBuilder() : parameters_(NSMutableDictionary::dictionary()) {}

// Maps a null pointer to NSNull so that the field is still written, as an explicit "no value". An
// empty string isn't null and passes through unchanged.
id ATKDictionaryBuilder::valueForString(const std::shared_ptr<NSString>& string) {
    if (!string) {
        return NSNull::null();
    }
    return string;
}

// Numbers are stored as text, so 42 becomes "42", which keeps them within the string-or-NSNull
// rule that setAll and get apply. An object that isn't an NSNumber, even a string such as "42",
// becomes NSNull.
id ATKDictionaryBuilder::valueForNumber(const id& number) {
    auto value = as<NSNumber>(number);
    if (!value) {
        return NSNull::null();
    }
    return value->stringValue();
}

// Common first step of the create methods. It records no usage itself, so a public entry point has
// to call trackAction before coming here.
std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::withHitType(const char* hitType) {
    auto builder = std::make_shared<ATKDictionaryBuilder>();
    builder->setInternal(NSStr(hitType), kATKHitType);
    return builder;
}

std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::createAppView() {
    ATKUsageTracker::trackAction("createAppView");
    return withHitType(kATKAppView);
}

// The arguments are optional: a null label with a value of 3 stores NSNull under the label field
// and "3" under the value field. No argument is checked or rejected here, so a caller learns
// nothing about a missing category or action.
std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::createEventWithCategory(
    const std::shared_ptr<NSString>& category, const std::shared_ptr<NSString>& action,
    const std::shared_ptr<NSString>& label, const id& value) {
    ATKUsageTracker::trackAction("createEventWithCategory:action:label:value:");
    auto builder = withHitType(kATKEvent);
    builder->setInternal(valueForString(category), kATKEventCategory);
    builder->setInternal(valueForString(action), kATKEventAction);
    builder->setInternal(valueForString(label), kATKEventLabel);
    builder->setInternal(valueForNumber(value), kATKEventValue);
    return builder;
}

std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::createExceptionWithDescription(
    const std::shared_ptr<NSString>& description, const id& fatal) {
    ATKUsageTracker::trackAction("createExceptionWithDescription:withFatal:");
    return gai_exceptionWithDescription(description, fatal);
}

// Does the work of createExceptionWithDescription without the trackAction call.
// ATKUncaughtExceptionHandler uses this entry, so a crash report isn't counted as the app having
// called the public method.
std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::gai_exceptionWithDescription(
    const std::shared_ptr<NSString>& description, const id& fatal) {
    auto builder = withHitType(kATKException);
    builder->setInternal(valueForNumber(fatal), kATKExFatal);
    builder->setInternal(valueForString(description), kATKExDescription);
    return builder;
}

std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::createTimingWithCategory(
    const std::shared_ptr<NSString>& category, const id& intervalMillis, const std::shared_ptr<NSString>& name,
    const std::shared_ptr<NSString>& label) {
    ATKUsageTracker::trackAction("createTimingWithCategory:interval:name:label:");
    auto builder = withHitType(kATKTiming);
    builder->setInternal(valueForString(category), kATKTimingCategory);
    builder->setInternal(valueForString(name), kATKTimingVar);
    builder->setInternal(valueForNumber(intervalMillis), kATKTimingValue);
    builder->setInternal(valueForString(label), kATKTimingLabel);
    return builder;
}

std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::createSocialWithNetwork(
    const std::shared_ptr<NSString>& network, const std::shared_ptr<NSString>& action,
    const std::shared_ptr<NSString>& target) {
    ATKUsageTracker::trackAction("createSocialWithNetwork:action:target:");
    auto builder = withHitType(kATKSocial);
    builder->setInternal(valueForString(network), kATKSocialNetwork);
    builder->setInternal(valueForString(action), kATKSocialAction);
    builder->setInternal(valueForString(target), kATKSocialTarget);
    return builder;
}

// The transaction id and currency code go under the same field keys that
// createItemWithTransactionId uses, so an item is tied to its transaction by passing the same id
// to both.
std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::createTransactionWithId(
    const std::shared_ptr<NSString>& transactionId, const std::shared_ptr<NSString>& affiliation, const id& revenue,
    const id& tax, const id& shipping, const std::shared_ptr<NSString>& currencyCode) {
    ATKUsageTracker::trackAction("createTransactionWithId:affiliation:revenue:tax:shipping:currencyCode:");
    auto builder = withHitType(kATKTransaction);
    builder->setInternal(valueForString(transactionId), kATKTransactionId);
    builder->setInternal(valueForString(affiliation), kATKTransactionAffiliation);
    builder->setInternal(valueForNumber(revenue), kATKTransactionRevenue);
    builder->setInternal(valueForNumber(tax), kATKTransactionTax);
    builder->setInternal(valueForNumber(shipping), kATKTransactionShipping);
    builder->setInternal(valueForString(currencyCode), kATKCurrencyCode);
    return builder;
}

std::shared_ptr<ATKDictionaryBuilder> ATKDictionaryBuilder::createItemWithTransactionId(
    const std::shared_ptr<NSString>& transactionId, const std::shared_ptr<NSString>& name,
    const std::shared_ptr<NSString>& sku, const std::shared_ptr<NSString>& category, const id& price,
    const id& quantity, const std::shared_ptr<NSString>& currencyCode) {
    ATKUsageTracker::trackAction("createItemWithTransactionId:name:sku:category:price:quantity:currencyCode:");
    auto builder = withHitType(kATKItem);
    builder->setInternal(valueForString(transactionId), kATKTransactionId);
    builder->setInternal(valueForString(name), kATKItemName);
    builder->setInternal(valueForString(sku), kATKItemSku);
    builder->setInternal(valueForString(category), kATKItemCategory);
    builder->setInternal(valueForNumber(price), kATKItemPrice);
    builder->setInternal(valueForNumber(quantity), kATKItemQuantity);
    builder->setInternal(valueForString(currencyCode), kATKCurrencyCode);
    return builder;
}

// A null value doesn't remove the key but stores NSNull over whatever was there. A null key is
// logged and ignored, leaving the dictionary as it was. The returned reference is for chaining and
// doesn't keep the builder alive, so the caller must hold on to the shared_ptr from the create
// method.
ATKDictionaryBuilder& ATKDictionaryBuilder::set(const std::shared_ptr<NSString>& value,
                                                const std::shared_ptr<NSString>& key) {
    ATKUsageTracker::trackAction("set:forKey:");
    if (!key) {
        ATKLogPlain(kATKLogLevelWarning, "nil key not allowed in setString");
        return *this;
    }
    parameters_->setObjectForKey(valueForString(value), key);
    return *this;
}

ATKDictionaryBuilder& ATKDictionaryBuilder::setAll(const std::shared_ptr<NSDictionary>& parameters) {
    ATKUsageTracker::trackAction("setAll:");
    if (!parameters) {
        return *this;
    }
    // Entries are checked one at a time: a return inside the lambda skips that entry alone, and
    // the rest are still copied. A dictionary with one bad entry among three therefore adds two.
    parameters->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        if (!isKind<NSString>(key)) {
            ATKLogPlain(kATKLogLevelWarning, "Unexpected key type: %@", key->className());
            return;
        }
        // Numbers are refused here, unlike in the create methods, which convert them. Callers must
        // pass numeric values as text, or NSNull to mark a field as having no value.
        if (!isKind<NSString>(value) && !isKind<NSNull>(value)) {
            ATKLogPlain(kATKLogLevelWarning, "Unexpected value type: %@", value->className());
            return;
        }
        parameters_->setObjectForKey(value, key);
    });
    return *this;
}

// Absent keys and keys holding NSNull both give null, so a caller can't tell "never set" from "set
// to nothing" through this method.
std::shared_ptr<NSString> ATKDictionaryBuilder::get(const std::shared_ptr<NSString>& key) {
    ATKUsageTracker::trackAction("dictionaryGet:");
    if (!key) {
        return nullptr;
    }
    id value = parameters_->objectForKey(key);
    if (!value || isKind<NSNull>(value)) {
        return nullptr;
    }
    if (auto string = as<NSString>(value)) {
        return string;
    }
    ATKLogPlain(kATKLogLevelWarning, "Unexpected type in Builder: %@", value->className());
    return nullptr;
}

ATKDictionaryBuilder& ATKDictionaryBuilder::setCampaignParametersFromUrl(const std::shared_ptr<NSString>& urlString) {
    ATKUsageTracker::trackAction("setCampaignParametersFromUrl:");
    std::shared_ptr<NSString> query = urlString ? urlString : NSString::string();
    auto params = ATKStringUtil::urlParams(query);
    // When urlParams finds nothing, the whole input is parsed as the query. That lets a caller
    // pass either a full URL or a bare parameter string. Null input was replaced by an empty
    // string above, so the parsing calls get a real object.
    if (params->length() != 0) {
        query = params;
    }
    auto input = ATKStringUtil::decodeParametersFromQuery(query);
    // The hit field comes first and the name looked up in the parsed query second; the loop
    // depends on that order.
    static const std::pair<const char*, const char*> campaignKeys[] = {
        {kATKGclid, kATKInputCampaignAdClickId},       {kATKDclid, kATKInputCampaignDisplayClickId},
        {kATKGmob_t, kATKInputCampaignAdmobTicketId},  {kATKCampaignSource, kATKInputCampaignSource},
        {kATKCampaignMedium, kATKInputCampaignMedium}, {kATKCampaignName, kATKInputCampaignName},
        {kATKCampaignKeyword, kATKInputCampaignTerm},  {kATKCampaignContent, kATKInputCampaignContent},
        {kATKCampaignId, kATKInputCampaignId},
    };
    // Each field in the table is written on every call, with NSNull where the query lacks it.
    // Values from an earlier campaign are thus cleared: if the first URL gave a medium and the
    // second gives just a source, the old medium doesn't survive.
    for (const auto& [field, inputKey] : campaignKeys) {
        id value = input->objectForKey(inputKey);
        setInternal(value ? value : NSNull::null(), field);
    }
    return *this;
}
