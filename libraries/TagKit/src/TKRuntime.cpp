/*
 * Evaluates a container's rules: selects the tags to run for an event and computes macro values.
 * Rules choose function calls through their predicates, executeFunction expands the arguments of a
 * call and runs its implementation, and an argument that refers to a macro leads back into macro
 * evaluation. Each result carries a static flag, and static results are kept in two caches, one by
 * macro name and one by function call. Failure travels as one shared default object recognised by
 * its address, and a Pending list passed along the recursion stops cycles.
 */
#include "TagKit/TKRuntime.h"

#include <algorithm>
#include <unordered_set>

#include "Foundation/NSException.h"
#include "TKRuleParameters.h"
#include "TKScopeExit.h"
#include "TagKit/TKExperimentMacroHelper.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKPredicates.h"
#include "TagKit/TKTags.h"
#include "TagKit/TKTypes.h"
#include "TagKit/TKValueEscapeUtil.h"

// The macro names being expanded on the current path of one evaluation.
struct TKRuntime::Pending {
    // Outermost macro first. It works as a stack: a name is added before its macro is evaluated
    // and removed afterwards.
    std::vector<std::string> names;
    bool contains(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }
    std::shared_ptr<NSString> description() const {
        std::vector<id> items;
        for (const auto& name : names) items.push_back(NSString::stringWithText(name));
        return NSArray::arrayWithObjects(std::move(items))->description();
    }
};

using tk_rules::parameter;
using tk_rules::text;

namespace {

std::shared_ptr<NSCache> makeCache() {
    auto cache = std::make_shared<NSCache>();
    cache->setTotalCostLimit(TKRuntime::kCacheCostLimit);
    return cache;
}

// The instance name is what macro references use, so buildMacroLookup() files calls under it.
std::string functionNameFromFunctionCall(const TKExpandedFunctionCall& call) {
    return TKTypes::valueToString(call.propertyForKey(TKExpandedFunctionCall::instanceNameKey()))->text();
}

// Compares pointers, not contents: the same call named by two rules is added once, while two equal
// but separate calls both stay. The order of first appearance is kept, which decides the macro
// chosen when several are active.
void appendUnique(std::vector<TKExpandedFunctionCallRef>& to, const std::vector<TKExpandedFunctionCallRef>& from) {
    for (const auto& call : from) {
        if (std::find(to.begin(), to.end(), call) == to.end()) to.push_back(call);
    }
}

}  // namespace

// Stands for failure throughout the runtime. Callers compare the pointer, so a function that
// legitimately returns an equal value is not mistaken for a failure; wrapping this object in a new
// one would lose the mark.
const std::shared_ptr<TKPValueAndStatic>& TKRuntime::defaultValueAndStatic() {
    static const auto* const value =
        new std::shared_ptr<TKPValueAndStatic>(TKPValueAndStatic::valueWithValue(TKTypes::defaultValue(), true));
    return *value;
}

// Reports a nil resource by a log line and nil, where the constructor raises an exception.
std::shared_ptr<TKRuntime> TKRuntime::runtimeWithResource(std::shared_ptr<TKExpandedResource> resource,
                                                          std::shared_ptr<TKDataLayer> dataLayer,
                                                          std::shared_ptr<TKCustomEvaluator> macroEvaluator,
                                                          std::shared_ptr<TKCustomEvaluator> tagEvaluator) {
    if (!resource) {
        TKLog::error(text("resource cannot be nil"));
        return nullptr;
    }
    return std::make_shared<TKRuntime>(std::move(resource), std::move(dataLayer), std::move(macroEvaluator),
                                       std::move(tagEvaluator));
}

TKRuntime::TKRuntime(std::shared_ptr<TKExpandedResource> resource, std::shared_ptr<TKDataLayer> dataLayer,
                     std::shared_ptr<TKCustomEvaluator> macroEvaluator, std::shared_ptr<TKCustomEvaluator> tagEvaluator)
    : resource_(std::move(resource)), dataLayer_(std::move(dataLayer)) {
    // Has to come before the macro table, which reads the resource's version.
    if (!resource_) NSException::raise("IllegalArgumentException", "resource cannot be nil");
    functionCallCache_ = makeCache();
    // Custom calls are registered twice, here with the tag evaluator and below with the macro
    // evaluator. The ids do not clash because the maps are separate.
    addFunctionImplToDict(trackingTagMap_, std::make_shared<TKCustomFunctionCall>(tagEvaluator));
    addFunctionImplToDict(trackingTagMap_, std::make_shared<TKArbitraryPixel>());
    addFunctionImplToDict(trackingTagMap_, std::make_shared<TKDataLayerWrite>(dataLayer_));
    addFunctionImplToDict(trackingTagMap_, std::make_shared<TKAnalyticsTag>(dataLayer_));
    macroEvaluationCache_ = makeCache();
    for (auto predicate : std::vector<std::shared_ptr<TKFunctionCallImplementation>>{
             std::make_shared<TKContains>(), std::make_shared<TKEndsWith>(), std::make_shared<TKEquals>(),
             std::make_shared<TKGreaterEquals>(), std::make_shared<TKGreaterThan>(), std::make_shared<TKLessEquals>(),
             std::make_shared<TKLessThan>(), std::make_shared<TKRegex>(), std::make_shared<TKStartsWith>()}) {
        addFunctionImplToDict(predicateMap_, std::move(predicate));
    }
    for (auto macro : std::vector<std::shared_ptr<TKFunctionCallImplementation>>{
             std::make_shared<TKAdvertiserId>(),
             std::make_shared<TKAdvertiserIdFixed>(),
             std::make_shared<TKAdvertisingTrackingEnabledMacro>(),
             std::make_shared<TKAdClickReferrer>(),
             std::make_shared<TKAppId>(),
             std::make_shared<TKAppName>(),
             std::make_shared<TKAppVersion>(),
             std::make_shared<TKConstantMacro>(),
             std::make_shared<TKContainerVersionMacro>(resource_->version()),
             std::make_shared<TKCustomFunctionCall>(macroEvaluator),
             std::make_shared<TKDataLayerMacro>(dataLayer_),
             std::make_shared<TKDeviceName>(),
             std::make_shared<TKEncode>(),
             std::make_shared<TKEventMacro>(this),
             std::make_shared<TKKitVersionMacro>(),
             std::make_shared<TKHashMacro>(),
             std::make_shared<TKJoinerMacro>(),
             std::make_shared<TKLanguage>(),
             std::make_shared<TKMobileAdUniqueIdMacro>(),
             std::make_shared<TKOsVersion>(),
             std::make_shared<TKPlatform>(),
             std::make_shared<TKRandom>(),
             std::make_shared<TKRegexGroup>(),
             std::make_shared<TKResolution>(),
             std::make_shared<TKRuntimeVersion>(),
             std::make_shared<TKSdkVersion>(),
             std::make_shared<TKTime>(),
         }) {
        addFunctionImplToDict(macroMap_, std::move(macro));
    }
    // Needs resource_ alone and runs once, so the lookup reflects the rules as they are at
    // construction.
    buildMacroLookup();
}

void TKRuntime::addFunctionImplToDict(ImplementationMap& map,
                                      std::shared_ptr<TKFunctionCallImplementation> implementation) {
    const auto& functionId = implementation->instanceFunctionId();
    if (!functionId) NSException::raise("IllegalArgumentException", "instanceFunctionId should be set");
    // Checked per map. A second implementation with the same id raises during construction instead
    // of silently hiding the first.
    if (map.count(functionId->text())) {
        NSException::raise("IllegalArgumentException", "Duplicate function type name: " + functionId->text());
    }
    map.emplace(functionId->text(), std::move(implementation));
}

// Turns the rules inside out: for each macro name it collects the rules that mention it and what
// each of them adds or removes. Evaluating a macro then needs to judge just those rules.
void TKRuntime::buildMacroLookup() {
    const auto record = [&](const std::shared_ptr<TKExpandedRule>& rule, const TKExpandedFunctionCallRef& call,
                            bool add) {
        auto& info = macroLookup_[functionNameFromFunctionCall(*call)];
        // A rule that both adds and removes calls of one macro is listed once, so its predicates
        // are not evaluated twice. The listed pointer also keeps alive the rule whose address is
        // the key of the two maps below.
        if (std::find(info.rules.begin(), info.rules.end(), rule) == info.rules.end()) info.rules.push_back(rule);
        (add ? info.addMacros : info.removeMacros)[rule.get()].push_back(call);
    };
    for (const auto& rule : resource_->rules()) {
        for (const auto& call : rule->addMacros()) record(rule, call, true);
        for (const auto& call : rule->removeMacros()) record(rule, call, false);
    }
    for (const auto& [name, calls] : resource_->allMacros()) {
        for (const auto& call : calls) {
            // A call marked as not default is skipped. If several unmarked calls share a name, the
            // last one becomes the default, used when no rule selects a call.
            const auto notDefault = call->propertyForKey(TKExpandedFunctionCall::notDefaultMacroKey());
            if (notDefault && TKTypes::valueToBoolean(notDefault)->boolValue()) continue;
            macroLookup_[name].defaultFunctionCall = call;
        }
    }
}

std::shared_ptr<NSString> TKRuntime::currentEventName() const {
    // The name has its own lock, so reading it does not wait for a whole evaluation under lock_.
    std::lock_guard<std::mutex> guard(eventNameLock_);
    return currentEventName_;
}

void TKRuntime::setCurrentEventName(const std::shared_ptr<NSString>& name) {
    std::lock_guard<std::mutex> guard(eventNameLock_);
    currentEventName_ = name ? name->copy() : nullptr;
}

void TKRuntime::evaluateTags(const std::shared_ptr<NSString>& eventName) {
    // The one lock order: the data layer's push lock, then the runtime's.
    // A tag may push ("_dlw"), and a pushing thread holds the push lock while
    // the tag manager's listener comes here; taking the runtime's lock first
    // would invert the two.
    std::unique_lock<std::recursive_mutex> pushLock;
    if (dataLayer_) pushLock = dataLayer_->lendPushLock();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    setCurrentEventName(eventName);
    // A tag may raise (a listener loop through "_dlw", an exception of the
    // analytics tag): the event name is cleared and the locks are released
    // on the way out, and the exception continues to the caller.
    ScopeExit clear([this] { setCurrentEventName(nullptr); });
    // Selection is finished before the first tag runs, so what one tag pushes to the data layer
    // does not change which tags run for this event.
    Pending selectionPending;
    const auto selected =
        calculateGenericToRunForRules(resource_->rules(), selectionPending,
                                      [](const TKExpandedRule& rule, std::vector<TKExpandedFunctionCallRef>& add,
                                         std::vector<TKExpandedFunctionCallRef>& remove) {
                                          appendUnique(add, rule.addTags());
                                          appendUnique(remove, rule.removeTags());
                                      });
    for (const auto& tag : selected.items) {
        // Each tag starts with an empty path: macros expanded for one tag must not look like a
        // cycle to the next. The tag's result is not used.
        Pending pending;
        executeFunction(tag, trackingTagMap_, pending);
    }
}

// Collects additions and removals over all rules first and subtracts afterwards, so a removal wins
// whatever the order of the rules. If one rule adds A and B and another removes A, the selection
// is B.
TKRuntime::Selection TKRuntime::calculateGenericToRunForRules(const std::vector<std::shared_ptr<TKExpandedRule>>& rules,
                                                              Pending& pending, const Populator& populator) {
    std::vector<TKExpandedFunctionCallRef> add, remove;
    bool isStatic = true;
    for (const auto& rule : rules) {
        const auto condition = evaluatePredicatesInRule(*rule, pending);
        if (condition->boolean()) populator(*rule, add, remove);
        // Rules that do not hold count too. If a condition may change later, so may the selection,
        // and a macro built on it must not be cached.
        isStatic = isStatic && condition->isStatic();
    }
    std::unordered_set<const TKExpandedFunctionCall*> removed;
    for (const auto& call : remove) removed.insert(call.get());
    std::vector<TKExpandedFunctionCallRef> selected;
    for (const auto& call : add) {
        if (!removed.count(call.get())) selected.push_back(call);
    }
    return {std::move(selected), isStatic};
}

// A rule holds when no negative predicate is true and all positive ones are. With a false negative
// and the positives true and false, the second positive decides and the rule fails.
std::shared_ptr<TKBooleanAndStatic> TKRuntime::evaluatePredicatesInRule(const TKExpandedRule& rule, Pending& pending) {
    bool allStatic = true;
    for (const auto& predicate : rule.negativePredicates()) {
        const auto [value, isStatic] = evaluatePredicate(predicate, pending);
        // One deciding predicate is enough to fail the rule, so its flag alone counts: if it is
        // static the rule stays false, however the others change. The same goes for a positive
        // predicate that is false.
        if (value) return TKBooleanAndStatic::booleanWithBoolean(nullptr, isStatic);
        allStatic = allStatic && isStatic;
    }
    for (const auto& predicate : rule.positivePredicates()) {
        const auto [value, isStatic] = evaluatePredicate(predicate, pending);
        if (!value) return TKBooleanAndStatic::booleanWithBoolean(nullptr, isStatic);
        allStatic = allStatic && isStatic;
    }
    // A rule that holds depends on all its predicates, so it is static only if each of them was.
    return TKBooleanAndStatic::booleanWithBool(true, allStatic);
}

std::pair<bool, bool> TKRuntime::evaluatePredicate(const TKExpandedFunctionCallRef& call, Pending& pending) {
    const auto result = executeFunction(call, predicateMap_, pending);
    return {TKTypes::valueToBoolean(result->value())->boolValue(), result->isStatic()};
}

// Entry point for a macro wanted by name, starting with an empty path. References met during
// expansion use the variant below with the path so far.
std::shared_ptr<TKPValueAndStatic> TKRuntime::evaluateMacroReference(const std::string& macroName) {
    Pending pending;
    return evaluateMacroReferenceWithCycleDetection(macroName, pending);
}

// Order of work: cache, rule selection, function call, then the macro's push to the data layer. An
// unknown name, or a macro with neither a selected nor a default call, gives the shared default
// object and pushes nothing.
std::shared_ptr<TKPValueAndStatic> TKRuntime::evaluateMacroReferenceWithCycleDetection(const std::string& name,
                                                                                       Pending& pending) {
    const auto key = text(name);
    if (const auto cached = as<TKCachedMacro>(macroEvaluationCache_->objectForKey(key))) {
        // The push belongs to each evaluation, so it is repeated on a cache hit. That is why the
        // cache entry stores the push next to the value.
        pushUnevaluatedValueToDataLayer(cached->pushAfterEvaluate(), pending);
        return cached->valueAndStatic();
    }
    const auto found = macroLookup_.find(name);
    if (found == macroLookup_.end()) {
        TKLog::error(text("Invalid macro: " + name));
        return defaultValueAndStatic();
    }
    const auto& info = found->second;
    // The same path is passed on because predicates may refer to macros as well; a macro whose own
    // rule depends on it is thereby caught as a cycle.
    const auto selection = calculateGenericToRunForRules(
        info.rules, pending,
        [&info](const TKExpandedRule& rule, std::vector<TKExpandedFunctionCallRef>& add,
                std::vector<TKExpandedFunctionCallRef>& remove) {
            if (const auto adds = info.addMacros.find(&rule); adds != info.addMacros.end()) {
                appendUnique(add, adds->second);
            }
            if (const auto removes = info.removeMacros.find(&rule); removes != info.removeMacros.end()) {
                appendUnique(remove, removes->second);
            }
        });
    TKExpandedFunctionCallRef call;
    if (selection.items.empty()) {
        call = info.defaultFunctionCall;
    } else {
        if (selection.items.size() > 1) TKLog::warning(text("Multiple macros active for macroName " + name));
        // With several active calls the first one added wins, after the warning.
        call = selection.items.front();
    }
    if (!call) return defaultValueAndStatic();
    const auto result = executeFunction(call, macroMap_, pending);
    // Both halves must be fixed: a static function result picked by a changeable condition could
    // be a different one next time.
    const bool isStatic = selection.isStatic && result->isStatic();
    // The failure object is passed through unwrapped, because the callers recognise it by its
    // address.
    const auto value =
        result == defaultValueAndStatic() ? result : TKPValueAndStatic::valueWithValue(result->value(), isStatic);
    if (value->isStatic()) {
        const auto& push = call->pushAfterEvaluate();
        // The cost counts toward the cache's total limit. A name of 4 characters with a value of
        // 10 bytes and a push of 20 bytes costs 34.
        const std::size_t cost = key->length() + value->value()->serializedSize() + (push ? push->serializedSize() : 0);
        macroEvaluationCache_->setObjectForKey(std::make_shared<TKCachedMacro>(value, push), key, cost);
    }
    pushUnevaluatedValueToDataLayer(call->pushAfterEvaluate(), pending);
    return value;
}

// Runs a tag, predicate or macro; the map decides which kind is looked up. A missing function id,
// an unknown function, an argument that fails to expand or a missing key gives the shared default
// object, and the implementation is not called.
std::shared_ptr<TKPValueAndStatic> TKRuntime::executeFunction(const TKExpandedFunctionCallRef& call,
                                                              const ImplementationMap& map, Pending& pending) {
    const auto properties = call->properties();
    const auto function = properties->find(TKExpandedFunctionCall::functionKey());
    if (function == properties->end() || !function->second) {
        TKLog::error(text("No function id in properties"));
        return defaultValueAndStatic();
    }
    const auto& functionId = function->second->functionId();
    const auto implementation = map.find(functionId->text());
    if (implementation == map.end()) {
        TKLog::error(text(functionId->text() + " has no backing implementation."));
        return defaultValueAndStatic();
    }
    // A hit skips both expansion and evaluation. Only results whose arguments were all static are
    // stored, so the key needs no argument values.
    if (const auto cached = as<TKPValueAndStatic>(functionCallCache_->objectForKey(call))) return cached;
    TKParameters parameters;
    std::set<std::string> names;
    bool allStatic = true;
    // One version of the map: another thread may write a static value back meanwhile.
    for (const auto& [name, value] : *properties) {
        const auto expanded = expandMacrosForValue(value, pending);
        // One failed argument fails the whole call; the function is not run with a gap in its
        // parameters.
        if (expanded == defaultValueAndStatic()) return expanded;
        // A value without references expands to itself: nothing to write back.
        if (expanded->isStatic() && expanded->value() != value) {
            call->updateCacheablePropertyWithValue(expanded->value(), name);
        }
        parameters.emplace(name, expanded->value());
        names.insert(name);
        allStatic = allStatic && expanded->isStatic();
    }
    const auto& impl = implementation->second;
    if (!impl->hasRequiredKeys(names)) {
        std::vector<id> required, present;
        for (const auto& key : impl->requiredKeys()) required.push_back(text(key));
        for (const auto& key : names) present.push_back(text(key));
        TKLog::error(NSString::stringWithFormat("Incorrect keys for function %@ required %@ had %@", functionId,
                                                NSSet::setWithArray(*NSArray::arrayWithObjects(std::move(required))),
                                                NSSet::setWithArray(*NSArray::arrayWithObjects(std::move(present)))));
        return defaultValueAndStatic();
    }
    // Static arguments are not enough: the implementation must also declare its result repeatable.
    // The same flag goes into the result, so a macro on top of an uncacheable function is not
    // cached either.
    const bool cacheable = allStatic && impl->isCacheable();
    const auto result = TKPValueAndStatic::valueWithValue(impl->evaluate(parameters), cacheable);
    if (cacheable) functionCallCache_->setObjectForKey(result, call, result->value()->serializedSize());
    return result;
}

// Returns the value with its macro references replaced. Lists, maps and templates are rebuilt item
// by item through recursion, and one item that fails makes the whole value fail.
std::shared_ptr<TKPValueAndStatic> TKRuntime::expandMacrosForValue(const TKPValueRef& value, Pending& pending) {
    // Where nothing refers to a macro, the same object comes back as static, which also ends the
    // recursion.
    if (!value->containsReferences()) return TKPValueAndStatic::valueWithValue(value, true);
    // Returns nil on success and the failure object otherwise, so the callers below can return it
    // at once.
    const auto expandAll = [&](const std::vector<TKPValueRef>& items,
                               std::vector<TKPValueRef>& out) -> std::shared_ptr<TKPValueAndStatic> {
        out.reserve(items.size());
        for (const auto& item : items) {
            const auto expanded = expandMacrosForValue(item, pending);
            if (expanded == defaultValueAndStatic()) return expanded;
            out.push_back(expanded->value());
        }
        return nullptr;
    };
    // Copies type, escapings and the reference flag, but not the contents, which are added in
    // expanded form. Without this the rebuilt value would lose its escapings.
    const auto carried = [&value]() {
        TKPValue::Builder builder;
        if (value->hasType()) builder.setType(value->type());
        for (auto escaping : value->escapings()) builder.addEscaping(escaping);
        if (value->hasContainsReferences()) builder.setContainsReferences(value->containsReferences());
        return builder;
    };
    switch (value->type()) {
        case tkp::TKPValue::List: {
            std::vector<TKPValueRef> items;
            if (auto failed = expandAll(value->listItems(), items)) return failed;
            // Rebuilt containers are marked as not static even if their items were, so they are
            // expanded anew each time and are not written back into the call.
            return TKPValueAndStatic::valueWithValue(carried().addListItems(std::move(items)).build(), false);
        }
        case tkp::TKPValue::Map: {
            // Keys and values are parallel lists joined by index; unequal lengths would make the
            // loop below read past the shorter one.
            if (value->mapKeys().size() != value->mapValues().size()) {
                TKLog::error(NSString::stringWithFormat("Invalid serving value%@", value->description()));
                return defaultValueAndStatic();
            }
            std::vector<TKPValueRef> keys, values;
            keys.reserve(value->mapKeys().size());
            values.reserve(value->mapValues().size());
            for (std::size_t i = 0; i < value->mapKeys().size(); ++i) {
                const auto key = expandMacrosForValue(value->mapKeys()[i], pending);
                if (key == defaultValueAndStatic()) return key;
                const auto mapped = expandMacrosForValue(value->mapValues()[i], pending);
                if (mapped == defaultValueAndStatic()) return mapped;
                keys.push_back(key->value());
                values.push_back(mapped->value());
            }
            return TKPValueAndStatic::valueWithValue(
                carried().addMapKeys(std::move(keys)).addMapValues(std::move(values)).build(), false);
        }
        case tkp::TKPValue::TemplateValue: {
            std::vector<TKPValueRef> tokens;
            if (auto failed = expandAll(value->templateTokens(), tokens)) return failed;
            return TKPValueAndStatic::valueWithValue(carried().addTemplateTokens(std::move(tokens)).build(), false);
        }
        case tkp::TKPValue::MacroReference:
            return expandMacroReferenceValue(value, pending);
        // Reached when the value is flagged as containing references but has a type that is not
        // expanded here.
        default:
            TKLog::error(NSString::stringWithFormat("Unknown type: %d", static_cast<int>(value->type())));
            return defaultValueAndStatic();
    }
}

// The path is checked before the macro is evaluated. If a refers to b and b back to a, the path is
// a, b when the second a turns up, and the evaluation stops there.
std::shared_ptr<TKPValueAndStatic> TKRuntime::expandMacroReferenceValue(const TKPValueRef& value, Pending& pending) {
    const auto& name = value->macroReference()->text();
    if (pending.contains(name)) {
        TKLog::error(NSString::stringWithFormat(
            "Macro cycle detected.  Current macro reference: %@.  Previous macro reference: %@.",
            value->macroReference(), pending.description()));
        return defaultValueAndStatic();
    }
    // A chain of distinct references (a refers to b, b to c, ...) is no cycle,
    // but thousands deep it would exhaust the stack: past a fixed depth it
    // fails like a cycle.
    if (pending.names.size() >= kMaximumMacroNesting) {
        TKLog::error(NSString::stringWithFormat(
            "Macro references nested too deeply.  Current macro reference: %@.  Previous macro reference: %@.",
            value->macroReference(), pending.description()));
        return defaultValueAndStatic();
    }
    pending.names.push_back(name);
    // Removes the name on return and on an exception alike. Since the list holds the current path
    // and not all macros seen, a value may use the same macro twice side by side.
    ScopeExit pop([&pending] { pending.names.pop_back(); });
    const auto result = evaluateMacroReferenceWithCycleDetection(name, pending);
    std::vector<int32_t> escapings(value->escapings().begin(), value->escapings().end());
    // Escaping happens at the reference, after evaluation, so the macro cache holds the unescaped
    // value and each reference can apply its own escapings to it.
    return TKValueEscapeUtil::applyEscapings(escapings, result);
}

// Expands the value attached to a macro and pushes it. A map is pushed whole, a list element by
// element, with elements that are not maps logged and skipped; another kind of value is dropped
// without a message.
void TKRuntime::pushUnevaluatedValueToDataLayer(const TKPValueRef& value, Pending& pending) {
    if (!value || !dataLayer_) return;
    // Shares the path of the current evaluation, so a push that refers back to a macro still being
    // expanded ends as a cycle and pushes nothing.
    const auto expanded = expandMacrosForValue(value, pending);
    if (expanded == defaultValueAndStatic()) return;
    const id object = TKTypes::valueToObject(expanded->value());
    if (const auto map = as<NSDictionary>(object)) {
        dataLayer_->push(map);
    } else if (const auto list = as<NSArray>(object)) {
        for (const id& element : *list) {
            if (const auto item = as<NSDictionary>(element)) {
                dataLayer_->push(item);
            } else {
                TKLog::warning(text("pushAfterEvaluate: value not a Map or List"));
            }
        }
    }
}

void TKRuntime::setSupplementals(const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>& supplementals) {
    // Supplementals take effect through the data layer alone, so without one there is nothing to
    // do.
    if (!dataLayer_) return;
    for (const auto& supplemental : supplementals) {
        // Searching backwards from position 0 tests the prefix and nothing else: "gaExperiment:1"
        // passes, "my gaExperiment:1" does not. Supplementals with other names are skipped.
        if (supplemental.name().rfind("gaExperiment:", 0) == 0) {
            TKExperimentMacroHelper::handleExperimentSupplemental(dataLayer_, supplemental);
        }
    }
}
