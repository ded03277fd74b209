/*
 * Collects the function calls of one rule in six lists and builds a TKExpandedRule from them; each
 * add method appends to its own list, so calls keep the order they came in and duplicates stay.
 */
#include "TagKit/TKExpandedRuleBuilder.h"

TKExpandedRuleBuilder& TKExpandedRuleBuilder::addPositivePredicate(TKExpandedFunctionCallRef call) {
    positivePredicates_.push_back(std::move(call));
    return *this;
}
TKExpandedRuleBuilder& TKExpandedRuleBuilder::addNegativePredicate(TKExpandedFunctionCallRef call) {
    negativePredicates_.push_back(std::move(call));
    return *this;
}
TKExpandedRuleBuilder& TKExpandedRuleBuilder::addAddTag(TKExpandedFunctionCallRef call) {
    addTags_.push_back(std::move(call));
    return *this;
}
TKExpandedRuleBuilder& TKExpandedRuleBuilder::addRemoveTag(TKExpandedFunctionCallRef call) {
    removeTags_.push_back(std::move(call));
    return *this;
}
TKExpandedRuleBuilder& TKExpandedRuleBuilder::addAddMacro(TKExpandedFunctionCallRef call) {
    addMacros_.push_back(std::move(call));
    return *this;
}
TKExpandedRuleBuilder& TKExpandedRuleBuilder::addRemoveMacro(TKExpandedFunctionCallRef call) {
    removeMacros_.push_back(std::move(call));
    return *this;
}
// The lists go to the constructor by position: predicates, tags, macros, with the positive or
// adding list before its opposite. A change here must match the constructor's parameters.
std::shared_ptr<TKExpandedRule> TKExpandedRuleBuilder::build() const& {
    return std::make_shared<TKExpandedRule>(positivePredicates_, negativePredicates_, addTags_, removeTags_, addMacros_,
                                            removeMacros_);
}
// Chosen when the builder is an rvalue, as in std::move(builder).build(). The lists are moved out,
// so their contents must not be relied on afterwards.
std::shared_ptr<TKExpandedRule> TKExpandedRuleBuilder::build() && {
    return std::make_shared<TKExpandedRule>(std::move(positivePredicates_), std::move(negativePredicates_),
                                            std::move(addTags_), std::move(removeTags_), std::move(addMacros_),
                                            std::move(removeMacros_));
}
