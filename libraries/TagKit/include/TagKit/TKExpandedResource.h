// A container resource expanded once into an object graph without indexes:
// runtime values, function calls (macros, tags, predicates) as maps from
// property name to value, and rules that hold the calls themselves.
// Calls, rules and resources compare equal only to themselves.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "Serving.pb.h"
#include "TagKit/TKPValue.h"

class TKExpandedFunctionCall;
class TKExpandedFunctionCallBuilder;
class TKExpandedRuleBuilder;
class TKExpandedResourceBuilder;
using TKExpandedFunctionCallRef = std::shared_ptr<TKExpandedFunctionCall>;

class TKExpandedFunctionCall : public NSObject {
public:
    using Properties = std::map<std::string, TKPValueRef>;
    // The builder's earlier name (TagKit/TKExpandedFunctionCallBuilder.h).
    using Builder = TKExpandedFunctionCallBuilder;

    TKExpandedFunctionCall(Properties properties, TKPValueRef pushAfterEvaluate)
        : properties_(std::make_shared<const Properties>(std::move(properties))),
          pushAfterEvaluate_(std::move(pushAfterEvaluate)) {}

    static const std::string& functionKey();
    static const std::string& instanceNameKey();
    static const std::string& notDefaultMacroKey();

    // One version of the whole map. The rule runtime writes static values
    // back while other threads read the call, so a write replaces the map
    // whole and a reader keeps the version it took.
    std::shared_ptr<const Properties> properties() const;
    // The value under a name, or nil.
    TKPValueRef propertyForKey(const std::string& key) const;
    // Replaces (or adds) the value under a name, in a new version of the map.
    void updateCacheablePropertyWithValue(TKPValueRef value, const std::string& key);
    const TKPValueRef& pushAfterEvaluate() const { return pushAfterEvaluate_; }
    void setPushAfterEvaluate(TKPValueRef value) { pushAfterEvaluate_ = std::move(value); }
    // Over the properties: the name's length in characters plus the value's
    // serialised length in bytes.
    std::size_t approximateByteSize() const;
    // A new call with a copy of the properties and the same pushAfterEvaluate.
    TKExpandedFunctionCallRef copy() const;

    std::shared_ptr<NSString> description() const override;
    std::string className() const override { return "TKExpandedFunctionCall"; }

private:
    mutable std::mutex propertiesLock_;
    std::shared_ptr<const Properties> properties_;
    TKPValueRef pushAfterEvaluate_;
};

class TKExpandedRule : public NSObject {
public:
    using Calls = std::vector<TKExpandedFunctionCallRef>;
    // The builder's earlier name (TagKit/TKExpandedRuleBuilder.h).
    using Builder = TKExpandedRuleBuilder;

    TKExpandedRule(Calls positivePredicates, Calls negativePredicates, Calls addTags, Calls removeTags, Calls addMacros,
                   Calls removeMacros);

    const Calls& positivePredicates() const { return positivePredicates_; }
    const Calls& negativePredicates() const { return negativePredicates_; }
    const Calls& addTags() const { return addTags_; }
    const Calls& removeTags() const { return removeTags_; }
    const Calls& addMacros() const { return addMacros_; }
    const Calls& removeMacros() const { return removeMacros_; }

    std::shared_ptr<NSString> description() const override;
    std::string className() const override { return "TKExpandedRule"; }

private:
    Calls positivePredicates_, negativePredicates_, addTags_, removeTags_, addMacros_, removeMacros_;
};

class TKExpandedResource : public NSObject {
public:
    using Rules = std::vector<std::shared_ptr<TKExpandedRule>>;
    using Macros = std::map<std::string, std::vector<TKExpandedFunctionCallRef>>;
    // The builder's earlier name (TagKit/TKExpandedResourceBuilder.h).
    using Builder = TKExpandedResourceBuilder;

    TKExpandedResource(Rules rules, Macros macros, std::shared_ptr<NSString> version, int resourceFormatVersion);

    const Rules& rules() const { return rules_; }
    const Macros& allMacros() const { return macros_; }
    // The calls of one macro name, or null.
    const std::vector<TKExpandedFunctionCallRef>* macrosByName(const std::string& name) const;
    const std::shared_ptr<NSString>& version() const { return version_; }
    int resourceFormatVersion() const { return resourceFormatVersion_; }

    std::shared_ptr<NSString> description() const override;
    std::string className() const override { return "TKExpandedResource"; }

private:
    Rules rules_;
    Macros macros_;
    std::shared_ptr<NSString> version_;
    int resourceFormatVersion_;
};

class TKResourceUtil {
public:
    TKResourceUtil() = delete;

    // Limits of an expanded value, so that later walks over values may
    // recurse: a value nested deeper than this is rejected...
    static constexpr std::size_t kMaximumValueDepth = 100;
    // ...and so is one whose tree (shared sub-values counted at every use)
    // holds more values than this.
    static constexpr std::size_t kMaximumValueNodes = 1000000;
    // Names (of macros, and in macro references) are made from the string form
    // of a value at each use. The values other than scalars that are used as
    // names may together hold at most this many values.
    static constexpr std::size_t kMaximumNameNodes = 10000;

    // Expands a resource. Every defect logs one error line and raises
    // "InvalidResourceException" (reason "Resource is invalid").
    static std::shared_ptr<TKExpandedResource> expandResource(const tkp::TKPResource& resource);
};
