// The rule runtime of one expanded container resource: which tags fire for an
// event, and what a macro's value is. Static results are cached by call and by
// macro name. Bad container content never raises: each failure logs one line
// and gives the undefined result, which every step passes on unchanged.
//
// Locks: evaluateTags takes the data layer's push lock, then the runtime's
// own (recursive) lock; evaluateMacroReference takes neither, and its pushes
// take the push lock alone. See docs/ARCHITECTURE.md.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Foundation/NSCache.h"
#include "Serving.pb.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKFunctionCall.h"
#include "TagKit/TKMacros.h"

// A static macro value with the value pushed after each evaluation.
class TKCachedMacro : public NSObject {
public:
    TKCachedMacro(std::shared_ptr<TKPValueAndStatic> valueAndStatic, TKPValueRef pushAfterEvaluate)
        : valueAndStatic_(std::move(valueAndStatic)), pushAfterEvaluate_(std::move(pushAfterEvaluate)) {}
    const std::shared_ptr<TKPValueAndStatic>& valueAndStatic() const { return valueAndStatic_; }
    const TKPValueRef& pushAfterEvaluate() const { return pushAfterEvaluate_; }
    std::string className() const override { return "TKCachedMacro"; }

private:
    std::shared_ptr<TKPValueAndStatic> valueAndStatic_;
    TKPValueRef pushAfterEvaluate_;
};

// How one macro name is selected: the rules that add or remove its calls,
// and the call used when no rule selects one.
struct TKMacroInfo {
    std::vector<std::shared_ptr<TKExpandedRule>> rules;
    std::map<const TKExpandedRule*, std::vector<TKExpandedFunctionCallRef>> addMacros, removeMacros;
    TKExpandedFunctionCallRef defaultFunctionCall;
};

class TKRuntime : public NSObject, public TKEventNameSource {
public:
    using ImplementationMap = std::map<std::string, std::shared_ptr<TKFunctionCallImplementation>>;

    // nil (with the error "resource cannot be nil") without a resource.
    static std::shared_ptr<TKRuntime> runtimeWithResource(std::shared_ptr<TKExpandedResource> resource,
                                                          std::shared_ptr<TKDataLayer> dataLayer,
                                                          std::shared_ptr<TKCustomEvaluator> macroEvaluator,
                                                          std::shared_ptr<TKCustomEvaluator> tagEvaluator);
    TKRuntime(std::shared_ptr<TKExpandedResource> resource, std::shared_ptr<TKDataLayer> dataLayer,
              std::shared_ptr<TKCustomEvaluator> macroEvaluator, std::shared_ptr<TKCustomEvaluator> tagEvaluator);

    // The undefined result of every failed evaluation, recognised by identity.
    static const std::shared_ptr<TKPValueAndStatic>& defaultValueAndStatic();
    // The limit on macro references nested in one evaluation: deeper fails like a cycle.
    static constexpr std::size_t kMaximumMacroNesting = 100;
    static constexpr std::size_t kCacheCostLimit = 1048576;

    // Fires the tags for the event. A tag's exception passes on to the
    // caller, with the locks released and currentEventName nil again.
    void evaluateTags(const std::shared_ptr<NSString>& eventName);
    std::shared_ptr<TKPValueAndStatic> evaluateMacroReference(const std::string& macroName);
    // Experiment supplementals ("gaExperiment:" names) go to the data layer.
    void setSupplementals(const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>& supplementals);

    std::shared_ptr<NSString> currentEventName() const override;
    void setCurrentEventName(const std::shared_ptr<NSString>& name);

    const std::shared_ptr<TKExpandedResource>& resource() const { return resource_; }
    const std::shared_ptr<TKDataLayer>& dataLayer() const { return dataLayer_; }
    const ImplementationMap& trackingTagMap() const { return trackingTagMap_; }
    const ImplementationMap& predicateMap() const { return predicateMap_; }
    const ImplementationMap& macroMap() const { return macroMap_; }
    const std::map<std::string, TKMacroInfo>& macroLookup() const { return macroLookup_; }
    // Keyed by the call object, and by the macro name (an NSString).
    NSCache& functionCallCache() const { return *functionCallCache_; }
    NSCache& macroEvaluationCache() const { return *macroEvaluationCache_; }

    std::string className() const override { return "TKRuntime"; }

private:
    struct Pending;
    struct Selection {
        std::vector<TKExpandedFunctionCallRef> items;
        bool isStatic;
    };
    using Populator = std::function<void(const TKExpandedRule&, std::vector<TKExpandedFunctionCallRef>& add,
                                         std::vector<TKExpandedFunctionCallRef>& remove)>;

    static void addFunctionImplToDict(ImplementationMap& map,
                                      std::shared_ptr<TKFunctionCallImplementation> implementation);
    void buildMacroLookup();
    Selection calculateGenericToRunForRules(const std::vector<std::shared_ptr<TKExpandedRule>>& rules, Pending& pending,
                                            const Populator& populator);
    std::shared_ptr<TKBooleanAndStatic> evaluatePredicatesInRule(const TKExpandedRule& rule, Pending& pending);
    std::pair<bool, bool> evaluatePredicate(const TKExpandedFunctionCallRef& call, Pending& pending);
    std::shared_ptr<TKPValueAndStatic> evaluateMacroReferenceWithCycleDetection(const std::string& name,
                                                                                Pending& pending);
    std::shared_ptr<TKPValueAndStatic> executeFunction(const TKExpandedFunctionCallRef& call,
                                                       const ImplementationMap& map, Pending& pending);
    std::shared_ptr<TKPValueAndStatic> expandMacrosForValue(const TKPValueRef& value, Pending& pending);
    std::shared_ptr<TKPValueAndStatic> expandMacroReferenceValue(const TKPValueRef& value, Pending& pending);
    void pushUnevaluatedValueToDataLayer(const TKPValueRef& value, Pending& pending);

    std::shared_ptr<TKExpandedResource> resource_;
    std::shared_ptr<TKDataLayer> dataLayer_;
    ImplementationMap trackingTagMap_, predicateMap_, macroMap_;
    std::shared_ptr<NSCache> functionCallCache_, macroEvaluationCache_;
    std::map<std::string, TKMacroInfo> macroLookup_;
    std::recursive_mutex lock_;
    mutable std::mutex eventNameLock_;
    std::shared_ptr<NSString> currentEventName_;
};
