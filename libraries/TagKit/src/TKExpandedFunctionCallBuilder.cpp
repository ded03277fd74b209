/*
 * Gathers the properties of a function call and its push-after-evaluate value, then builds the
 * call from them; the setters return the builder so that calls can be chained.
 */
#include "TagKit/TKExpandedFunctionCallBuilder.h"

TKExpandedFunctionCallBuilder& TKExpandedFunctionCallBuilder::addPropertyWithValue(TKPValueRef value,
                                                                                   const std::string& key) {
    // A repeated key replaces the earlier value.
    properties_[key] = std::move(value);
    return *this;
}

TKExpandedFunctionCallBuilder& TKExpandedFunctionCallBuilder::setPushAfterEvaluate(TKPValueRef value) {
    pushAfterEvaluate_ = std::move(value);
    return *this;
}

// Copies, so the builder can be used again.
TKExpandedFunctionCallRef TKExpandedFunctionCallBuilder::build() const& {
    return std::make_shared<TKExpandedFunctionCall>(properties_, pushAfterEvaluate_);
}
// Chosen for std::move(builder).build(): the contents move into the call, and the builder should
// not be reused.
TKExpandedFunctionCallRef TKExpandedFunctionCallBuilder::build() && {
    return std::make_shared<TKExpandedFunctionCall>(std::move(properties_), std::move(pushAfterEvaluate_));
}
