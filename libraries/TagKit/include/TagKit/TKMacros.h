// The built-in macros: one implementation per function id, each turning a
// parameter map into one runtime value. Macros never raise: every failure
// logs where it says so and gives TKTypes::defaultValue().
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKFunctionCall.h"

// The class operations of an advertiser-id class: what the class object of
// the class registered as "TKActualAdIdAccess" (Foundation/NSClassRegistry.h)
// must implement to be used.
class TKAdIdAccessProtocol {
public:
    virtual ~TKAdIdAccessProtocol() = default;
    virtual std::shared_ptr<NSString> retrieveId() const = 0;
    virtual bool retrieveTrackingFlag() const = 0;
};

// The one place an advertiser identifier could enter the system: an optional
// class the host links in and registers under the name "TKActualAdIdAccess"
// before the load-time hooks run. The system supplies none, so by default the
// identifier is empty and tracking off.
class TKAdIdAccess {
public:
    TKAdIdAccess() = delete;
    // The load-time hook: keeps the registered class when its class object
    // implements TKAdIdAccessProtocol, else nothing. Only the first call looks.
    static void load();
    // The class's identifier; the empty string without one.
    static std::shared_ptr<NSString> retrieveId();
    // The class's tracking flag; false without one.
    static bool retrieveTrackingFlag();
};

// Who knows the event being evaluated (the rule runtime).
class TKEventNameSource {
public:
    virtual ~TKEventNameSource() = default;
    virtual std::shared_ptr<NSString> currentEventName() const = 0;
};

// A macro with a fixed id, required keys and cacheability.
class TKSimpleMacro : public TKFunctionCallImplementation {
public:
    bool isCacheable() const override { return cacheable_; }

protected:
    TKSimpleMacro(const std::string& functionId, std::set<std::string> requiredKeys, bool cacheable)
        : TKFunctionCallImplementation(functionId, std::move(requiredKeys)), cacheable_(cacheable) {}

private:
    bool cacheable_;
};

#define TK_DECLARE_MACRO(Name)                                         \
    class Name : public TKSimpleMacro {                                \
    public:                                                            \
        Name();                                                        \
        static const std::string& functionId();                        \
        TKPValueRef evaluate(const TKParameters& parameters) override; \
        std::string className() const override { return #Name; }       \
    };

TK_DECLARE_MACRO(TKAdvertiserId)
TK_DECLARE_MACRO(TKAdvertisingTrackingEnabledMacro)
TK_DECLARE_MACRO(TKAdClickReferrer)
TK_DECLARE_MACRO(TKAppId)
TK_DECLARE_MACRO(TKAppName)
TK_DECLARE_MACRO(TKAppVersion)
TK_DECLARE_MACRO(TKConstantMacro)
TK_DECLARE_MACRO(TKDeviceName)
TK_DECLARE_MACRO(TKEncode)
TK_DECLARE_MACRO(TKKitVersionMacro)
TK_DECLARE_MACRO(TKJoinerMacro)
TK_DECLARE_MACRO(TKLanguage)
TK_DECLARE_MACRO(TKMobileAdUniqueIdMacro)
TK_DECLARE_MACRO(TKOsVersion)
TK_DECLARE_MACRO(TKPlatform)
TK_DECLARE_MACRO(TKRandom)
TK_DECLARE_MACRO(TKRegexGroup)
TK_DECLARE_MACRO(TKResolution)
TK_DECLARE_MACRO(TKRuntimeVersion)
TK_DECLARE_MACRO(TKSdkVersion)
TK_DECLARE_MACRO(TKTime)
TK_DECLARE_MACRO(TKHashMacro)
#undef TK_DECLARE_MACRO

// "_aid": "_adi" under another id.
class TKAdvertiserIdFixed : public TKSimpleMacro {
public:
    TKAdvertiserIdFixed();
    static const std::string& functionId();
    TKPValueRef evaluate(const TKParameters& parameters) override;
    std::string className() const override { return "TKAdvertiserIdFixed"; }
};

class TKContainerVersionMacro : public TKSimpleMacro {
public:
    explicit TKContainerVersionMacro(std::shared_ptr<NSString> version);
    static const std::string& functionId();
    TKPValueRef evaluate(const TKParameters& parameters) override;
    std::string className() const override { return "TKContainerVersionMacro"; }

private:
    std::shared_ptr<NSString> version_;
};

class TKDataLayerMacro : public TKSimpleMacro {
public:
    explicit TKDataLayerMacro(std::shared_ptr<TKDataLayer> dataLayer);
    static const std::string& functionId();
    TKPValueRef evaluate(const TKParameters& parameters) override;
    std::string className() const override { return "TKDataLayerMacro"; }

private:
    std::shared_ptr<TKDataLayer> dataLayer_;
};

// "_e": the source's current event name. The source outlives the macro.
class TKEventMacro : public TKSimpleMacro {
public:
    explicit TKEventMacro(const TKEventNameSource* runtime);
    static const std::string& functionId();
    TKPValueRef evaluate(const TKParameters& parameters) override;
    std::string className() const override { return "TKEventMacro"; }

private:
    const TKEventNameSource* runtime_;
};

// The library version the "_tkv" macro answers.
extern const char* const kTKManagerVersion;
