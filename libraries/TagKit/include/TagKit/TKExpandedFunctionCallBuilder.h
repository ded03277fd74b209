// Builds an expanded function call: its properties by name and the value it
// pushes to the data layer after it is evaluated.
#pragma once

#include <memory>

#include "TagKit/TKExpandedResource.h"

class TKExpandedFunctionCallBuilder {
public:
    // A later value under the same name replaces the earlier.
    TKExpandedFunctionCallBuilder& addPropertyWithValue(TKPValueRef value, const std::string& key);
    TKExpandedFunctionCallBuilder& setPushAfterEvaluate(TKPValueRef value);
    // Built from a builder that is done with (std::move(builder).build()),
    // the call takes the properties over instead of copying them.
    TKExpandedFunctionCallRef build() const&;
    TKExpandedFunctionCallRef build() &&;

private:
    TKExpandedFunctionCall::Properties properties_;
    TKPValueRef pushAfterEvaluate_;
};
