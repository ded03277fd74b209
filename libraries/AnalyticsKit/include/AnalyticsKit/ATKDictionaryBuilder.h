// Builds hit maps: one class operation per hit type and generic setters. A
// value of NSNull means "send nothing for this key", even when the tracker
// holds a value for it. Every entry point but build records its usage code.
#pragma once

#include <memory>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"

class ATKDictionaryBuilder : public NSObject {
public:
    ATKDictionaryBuilder();

    // The string itself; nil becomes NSNull.
    static id valueForString(const std::shared_ptr<NSString>& string);
    // A number's decimal text (its stringValue); anything else, or nil, becomes NSNull.
    static id valueForNumber(const id& number);

    static std::shared_ptr<ATKDictionaryBuilder> createAppView();
    // Number arguments take any object, so that a caller handing over a value
    // of another kind gets NSNull stored rather than text.
    static std::shared_ptr<ATKDictionaryBuilder> createEventWithCategory(const std::shared_ptr<NSString>& category,
                                                                         const std::shared_ptr<NSString>& action,
                                                                         const std::shared_ptr<NSString>& label,
                                                                         const id& value);
    static std::shared_ptr<ATKDictionaryBuilder> createExceptionWithDescription(
        const std::shared_ptr<NSString>& description, const id& fatal);
    static std::shared_ptr<ATKDictionaryBuilder> createTimingWithCategory(const std::shared_ptr<NSString>& category,
                                                                          const id& intervalMillis,
                                                                          const std::shared_ptr<NSString>& name,
                                                                          const std::shared_ptr<NSString>& label);
    static std::shared_ptr<ATKDictionaryBuilder> createSocialWithNetwork(const std::shared_ptr<NSString>& network,
                                                                         const std::shared_ptr<NSString>& action,
                                                                         const std::shared_ptr<NSString>& target);
    static std::shared_ptr<ATKDictionaryBuilder> createTransactionWithId(const std::shared_ptr<NSString>& transactionId,
                                                                         const std::shared_ptr<NSString>& affiliation,
                                                                         const id& revenue, const id& tax,
                                                                         const id& shipping,
                                                                         const std::shared_ptr<NSString>& currencyCode);
    static std::shared_ptr<ATKDictionaryBuilder> createItemWithTransactionId(
        const std::shared_ptr<NSString>& transactionId, const std::shared_ptr<NSString>& name,
        const std::shared_ptr<NSString>& sku, const std::shared_ptr<NSString>& category, const id& price,
        const id& quantity, const std::shared_ptr<NSString>& currencyCode);
    // The exception hit of the uncaught-exception reporter, without usage code.
    static std::shared_ptr<ATKDictionaryBuilder> gai_exceptionWithDescription(
        const std::shared_ptr<NSString>& description, const id& fatal);

    // Value first, key second. No key: a warning, nothing stored.
    ATKDictionaryBuilder& set(const std::shared_ptr<NSString>& value, const std::shared_ptr<NSString>& key);
    // Copies every entry whose key is a string and whose value is a string or NSNull; warns about the others.
    ATKDictionaryBuilder& setAll(const std::shared_ptr<NSDictionary>& parameters);
    // The stored string; nil for NSNull, absence or a value of another kind (which warns).
    std::shared_ptr<NSString> get(const std::shared_ptr<NSString>& key);
    // Stores all nine campaign keys from the query of a URL (or a bare query);
    // an absent input key stores NSNull.
    ATKDictionaryBuilder& setCampaignParametersFromUrl(const std::shared_ptr<NSString>& urlString);
    // The builder's own map, not a copy: later changes of the builder show in it.
    std::shared_ptr<NSMutableDictionary> build() const { return parameters_; }

    std::string className() const override { return "ATKDictionaryBuilder"; }

private:
    void setInternal(const id& value, std::string_view key) { parameters_->setObjectForKey(value, key); }
    static std::shared_ptr<ATKDictionaryBuilder> withHitType(const char* hitType);

    std::shared_ptr<NSMutableDictionary> parameters_;
};
