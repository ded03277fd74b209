// Builds an expanded rule from its six lists of calls, each in the order added.
#pragma once

#include <memory>

#include "TagKit/TKExpandedResource.h"

class TKExpandedRuleBuilder {
public:
    TKExpandedRuleBuilder& addPositivePredicate(TKExpandedFunctionCallRef call);
    TKExpandedRuleBuilder& addNegativePredicate(TKExpandedFunctionCallRef call);
    TKExpandedRuleBuilder& addAddTag(TKExpandedFunctionCallRef call);
    TKExpandedRuleBuilder& addRemoveTag(TKExpandedFunctionCallRef call);
    TKExpandedRuleBuilder& addAddMacro(TKExpandedFunctionCallRef call);
    TKExpandedRuleBuilder& addRemoveMacro(TKExpandedFunctionCallRef call);
    // From an rvalue the lists are taken over, not copied.
    std::shared_ptr<TKExpandedRule> build() const&;
    std::shared_ptr<TKExpandedRule> build() &&;

private:
    TKExpandedRule::Calls positivePredicates_, negativePredicates_, addTags_, removeTags_, addMacros_, removeMacros_;
};
