// Builds an expanded resource: its rules, its macros filed by name, its version
// ("" until set) and its resource format version (0 until set).
#pragma once

#include <memory>

#include "TagKit/TKExpandedResource.h"

class TKExpandedResourceBuilder {
public:
    TKExpandedResourceBuilder& addRule(std::shared_ptr<TKExpandedRule> rule);
    // Filed under the string form of its "instance_name" property.
    TKExpandedResourceBuilder& addMacro(TKExpandedFunctionCallRef macro);
    TKExpandedResourceBuilder& setVersion(std::shared_ptr<NSString> version);
    TKExpandedResourceBuilder& setResourceFormatVersion(int version);
    // From an rvalue the rules and macros are taken over, not copied.
    std::shared_ptr<TKExpandedResource> build() const&;
    std::shared_ptr<TKExpandedResource> build() &&;

private:
    TKExpandedResource::Rules rules_;
    TKExpandedResource::Macros macros_;
    std::shared_ptr<NSString> version_ = NSString::string();
    int resourceFormatVersion_ = 0;
};
