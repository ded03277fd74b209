// The comparisons a rule's predicates call: five on texts, four on numbers.
// A parameter map that holds the default value under any key, a missing
// "arg0" or "arg1", or an argument that does not convert, is false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSNumber.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"
#include "TagKit/TKFunctionCall.h"

// Container patterns run while the rule runtime holds its lock, so one that
// backtracks without end would stall every later event. They get a small
// amount of work per search (a few tens of milliseconds); a search that runs
// out counts as no match.
class TKContainerPattern {
public:
    TKContainerPattern() = delete;
    static constexpr std::int32_t kMatchStepLimit = 40;
    // nil when the pattern does not compile.
    static std::shared_ptr<NSRegularExpression> compile(const std::string& pattern, bool ignoreCase);
};

class TKPredicate : public TKFunctionCallImplementation {
public:
    static const std::string& arg0Key();
    static const std::string& arg1Key();

    bool isCacheable() const override { return true; }
    TKPValueRef evaluate(const TKParameters& parameters) override;

protected:
    explicit TKPredicate(const std::string& functionId);
    virtual bool evaluateNoDefaultValues(const TKPValueRef& arg0, const TKPValueRef& arg1,
                                         const TKParameters& parameters) = 0;
};

class TKStringPredicate : public TKPredicate {
protected:
    using TKPredicate::TKPredicate;
    bool evaluateNoDefaultValues(const TKPValueRef& arg0, const TKPValueRef& arg1,
                                 const TKParameters& parameters) final;
    virtual bool evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1,
                                  const TKParameters& parameters) = 0;
};

class TKNumberPredicate : public TKPredicate {
protected:
    using TKPredicate::TKPredicate;
    bool evaluateNoDefaultValues(const TKPValueRef& arg0, const TKPValueRef& arg1,
                                 const TKParameters& parameters) final;
    // The numeric order of the two numbers: negative, zero or positive.
    virtual bool holds(int order) const = 0;
};

#define TK_DECLARE_STRING_PREDICATE(Name)                                                                   \
    class Name : public TKStringPredicate {                                                                 \
    public:                                                                                                 \
        Name();                                                                                             \
        static const std::string& functionId();                                                             \
        std::string className() const override { return #Name; }                                            \
                                                                                                            \
    protected:                                                                                              \
        bool evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1, \
                              const TKParameters& parameters) override;                                     \
    };

TK_DECLARE_STRING_PREDICATE(TKContains)
TK_DECLARE_STRING_PREDICATE(TKEndsWith)
TK_DECLARE_STRING_PREDICATE(TKEquals)
TK_DECLARE_STRING_PREDICATE(TKStartsWith)

class TKRegex : public TKStringPredicate {
public:
    TKRegex();
    static const std::string& functionId();
    static const std::string& ignoreCaseKey();
    std::string className() const override { return "TKRegex"; }

protected:
    bool evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1,
                          const TKParameters& parameters) override;
};

#define TK_DECLARE_NUMBER_PREDICATE(Name)                        \
    class Name : public TKNumberPredicate {                      \
    public:                                                      \
        Name();                                                  \
        static const std::string& functionId();                  \
        std::string className() const override { return #Name; } \
                                                                 \
    protected:                                                   \
        bool holds(int order) const override;                    \
    };

TK_DECLARE_NUMBER_PREDICATE(TKGreaterEquals)
TK_DECLARE_NUMBER_PREDICATE(TKGreaterThan)
TK_DECLARE_NUMBER_PREDICATE(TKLessEquals)
TK_DECLARE_NUMBER_PREDICATE(TKLessThan)

#undef TK_DECLARE_STRING_PREDICATE
#undef TK_DECLARE_NUMBER_PREDICATE
