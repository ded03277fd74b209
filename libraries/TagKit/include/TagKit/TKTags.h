// The tags a container's rules fire: the URL pixel "_img", the data-layer
// write "_dlw" and the analytics tag "_ua", on their common base. A tag acts
// instead of computing a value: it always evaluates to TKTypes::defaultValue().
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "AnalyticsKit/ATKLogger.h"
#include "AnalyticsKit/ATKTracker.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKDispatcher.h"
#include "TagKit/TKFunctionCall.h"

class TKTrackingTag : public TKFunctionCallImplementation {
public:
    // Fires the tag; answers the default value.
    TKPValueRef evaluate(const TKParameters& parameters) final;
    bool isCacheable() const final { return false; }

protected:
    using TKFunctionCallImplementation::TKFunctionCallImplementation;
    virtual void evaluateTrackingTag(const TKParameters& parameters) = 0;
};

// "_img": sends its URL (with "additional_params" appended as a query)
// through the tag hit sender, at most once per "unrepeatable" id, also
// across restarts (the property list "tk_img_unrepeatable").
class TKArbitraryPixel : public TKTrackingTag {
public:
    TKArbitraryPixel();
    static const std::string& functionId();
    static const std::string& urlKey();
    std::string className() const override { return "TKArbitraryPixel"; }

    // The sender hits go to: TKDispatcher::instance().
    static std::shared_ptr<TKHitSender> getHitSender();
    // Forgets the ids in memory; the property list stays.
    static void clearCache();

protected:
    void evaluateTrackingTag(const TKParameters& parameters) override;
};

// "_dlw": pushes each map of its "value" list into the data layer, then
// clears the persisted keys under "clear_data_layer_prefix".
class TKDataLayerWrite : public TKTrackingTag {
public:
    explicit TKDataLayerWrite(std::shared_ptr<TKDataLayer> dataLayer);
    static const std::string& functionId();
    static const std::string& valueKey();
    const std::shared_ptr<TKDataLayer>& dataLayer() const { return dataLayer_; }
    std::string className() const override { return "TKDataLayerWrite"; }

protected:
    void evaluateTrackingTag(const TKParameters& parameters) override;

private:
    std::shared_ptr<TKDataLayer> dataLayer_;
};

// The analytics tracker's logger once a container's "_ua" tag has fired: its
// lines go to TKLog.
class ATKLoggerImpl : public ATKLogger {
public:
    unsigned logLevel() const override;
    // Ignored, with a warning: the tag manager's logger decides.
    void setLogLevel(unsigned level) override;
    void verbose(const std::shared_ptr<NSString>& message) override;
    void info(const std::shared_ptr<NSString>& message) override;
    void warning(const std::shared_ptr<NSString>& message) override;
    void error(const std::shared_ptr<NSString>& message) override;
    static unsigned gaLogLevelFromGtmLogLevel(int level);
    std::string className() const override { return "ATKLoggerImpl"; }
};

// "_ua": a pass-through hit, or a transaction with its items read from the
// data layer, sent through a tracker opened and removed at each firing.
class TKAnalyticsTag : public TKTrackingTag {
public:
    explicit TKAnalyticsTag(std::shared_ptr<TKDataLayer> dataLayer);
    static const std::string& functionId();
    // The tracker name (and tracking id) of every firing.
    static const std::string& trackerName();
    std::string className() const override { return "TKAnalyticsTag"; }

    std::shared_ptr<ATKLoggerImpl> logger() const;
    const std::shared_ptr<TKDataLayer>& dataLayer() const { return dataLayer_; }

protected:
    void evaluateTrackingTag(const TKParameters& parameters) override;

private:
    using StringMap = std::map<std::string, std::string>;

    void setLoggerIfNecessary();
    std::shared_ptr<NSMutableDictionary> gaFieldsWithAnalyticsFields(const TKPValueRef& value) const;
    void sendTransaction(const TKParameters& parameters, const std::shared_ptr<ATKTracker>& tracker);
    std::shared_ptr<NSString> dataLayerString(const std::string& key) const;
    std::shared_ptr<NSArray> transactionItems() const;

    std::shared_ptr<TKDataLayer> dataLayer_;
    mutable std::mutex loggerLock_;
    std::shared_ptr<ATKLoggerImpl> logger_;
};
