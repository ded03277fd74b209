// What a container's rules can call: the base of every macro, predicate and
// tag, the custom function call that reaches the host's evaluators, and the
// records that pair a result with its static flag (a static result depends
// only on the container, so the rule runtime may cache it).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "TagKit/TKPValue.h"
#include "TagKit/TKUtil.h"

// Parameter name to its expanded value.
using TKParameters = std::map<std::string, TKPValueRef>;

class TKFunctionCallImplementation : public NSObject {
public:
    // The property keys that name a function call's parts.
    static const std::string& functionKey();
    static const std::string& instanceNameKey();
    static const std::string& notDefaultMacroKey();

    const std::shared_ptr<NSString>& instanceFunctionId() const { return instanceFunctionId_; }
    const std::set<std::string>& requiredKeys() const { return requiredKeys_; }

    // Whether every required key is among the names present.
    bool hasRequiredKeys(const std::set<std::string>& present) const;

    // Whether a result computed only from static parameters may be cached.
    virtual bool isCacheable() const = 0;
    virtual TKPValueRef evaluate(const TKParameters& parameters) = 0;

protected:
    // The only way to make one: every concrete class passes its id and keys.
    TKFunctionCallImplementation(const std::string& functionId, std::set<std::string> requiredKeys);

private:
    std::shared_ptr<NSString> instanceFunctionId_;
    std::set<std::string> requiredKeys_;
};

// What the host application supplies to handle custom macros and tags.
class TKCustomEvaluator {
public:
    virtual ~TKCustomEvaluator() = default;
    // The call's name and its arguments as plain objects; answers a plain object.
    virtual id evaluate(const std::shared_ptr<NSString>& name, const std::shared_ptr<NSDictionary>& parameters) = 0;
};

// "_func": hands the call to the host's evaluator. Never cacheable.
class TKCustomFunctionCall : public TKFunctionCallImplementation {
public:
    explicit TKCustomFunctionCall(std::shared_ptr<TKCustomEvaluator> evaluator);

    static const std::string& functionId();
    static const std::string& functionCallNameKey();
    static const std::string& additionalParametersKey();

    const std::shared_ptr<TKCustomEvaluator>& functionCallEvaluator() const { return evaluator_; }
    void setFunctionCallEvaluator(std::shared_ptr<TKCustomEvaluator> evaluator) { evaluator_ = std::move(evaluator); }

    bool isCacheable() const override { return false; }
    // Exceptions of the evaluator, and a non-map "additional_params", give a
    // warning and TKTypes::defaultValue().
    TKPValueRef evaluate(const TKParameters& parameters) override;
    std::string className() const override { return "TKCustomFunctionCall"; }

private:
    std::shared_ptr<TKCustomEvaluator> evaluator_;
};

// A result with its static flag. Immutable.
class TKObjectAndStatic : public NSObject {
public:
    TKObjectAndStatic(id object, bool isStatic) : object_(std::move(object)), isStatic_(isStatic) {}
    const id& object() const { return object_; }
    bool isStatic() const { return isStatic_; }

private:
    id object_;
    bool isStatic_;
};

class TKBooleanAndStatic : public TKObjectAndStatic {
public:
    TKBooleanAndStatic(std::shared_ptr<TKBoolean> boolean, bool isStatic)
        : TKObjectAndStatic(boolean, isStatic), boolean_(std::move(boolean)) {}
    static std::shared_ptr<TKBooleanAndStatic> booleanWithBoolean(std::shared_ptr<TKBoolean> boolean, bool isStatic) {
        return std::make_shared<TKBooleanAndStatic>(std::move(boolean), isStatic);
    }
    static std::shared_ptr<TKBooleanAndStatic> booleanWithBool(bool value, bool isStatic) {
        return booleanWithBoolean(TKBoolean::booleanWithBool(value), isStatic);
    }
    const std::shared_ptr<TKBoolean>& boolean() const { return boolean_; }

private:
    std::shared_ptr<TKBoolean> boolean_;
};

class TKPValueAndStatic : public TKObjectAndStatic {
public:
    TKPValueAndStatic(TKPValueRef value, bool isStatic);
    static std::shared_ptr<TKPValueAndStatic> valueWithValue(TKPValueRef value, bool isStatic) {
        return std::make_shared<TKPValueAndStatic>(std::move(value), isStatic);
    }
    const TKPValueRef& value() const { return value_; }

private:
    TKPValueRef value_;
};

class TKSetAndStatic : public TKObjectAndStatic {
public:
    TKSetAndStatic(std::shared_ptr<NSSet> set, bool isStatic)
        : TKObjectAndStatic(set, isStatic), set_(std::move(set)) {}
    static std::shared_ptr<TKSetAndStatic> setWithSet(std::shared_ptr<NSSet> set, bool isStatic) {
        return std::make_shared<TKSetAndStatic>(std::move(set), isStatic);
    }
    const std::shared_ptr<NSSet>& set() const { return set_; }

private:
    std::shared_ptr<NSSet> set_;
};
