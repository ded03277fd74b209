/*
 * Gathers rules, macros and version data through chained calls and hands them to a new
 * TKExpandedResource; building from an lvalue copies the collected data, so the builder can go on
 * being used, while building from an rvalue moves it out.
 */
#include "TagKit/TKExpandedResourceBuilder.h"

#include "TagKit/TKTypes.h"

TKExpandedResourceBuilder& TKExpandedResourceBuilder::addRule(std::shared_ptr<TKExpandedRule> rule) {
    rules_.push_back(std::move(rule));
    return *this;
}

TKExpandedResourceBuilder& TKExpandedResourceBuilder::addMacro(TKExpandedFunctionCallRef macro) {
    // The name is read before the move on the next line empties the pointer. Macros that share a
    // name are kept in one list, in the order added.
    const auto name = TKTypes::valueToString(macro->propertyForKey(TKExpandedFunctionCall::instanceNameKey()));
    macros_[name->text()].push_back(std::move(macro));
    return *this;
}

// A null version is stored as an empty string.
TKExpandedResourceBuilder& TKExpandedResourceBuilder::setVersion(std::shared_ptr<NSString> version) {
    version_ = version ? version->copy() : NSString::string();
    return *this;
}

TKExpandedResourceBuilder& TKExpandedResourceBuilder::setResourceFormatVersion(int version) {
    resourceFormatVersion_ = version;
    return *this;
}

std::shared_ptr<TKExpandedResource> TKExpandedResourceBuilder::build() const& {
    return std::make_shared<TKExpandedResource>(rules_, macros_, version_, resourceFormatVersion_);
}
std::shared_ptr<TKExpandedResource> TKExpandedResourceBuilder::build() && {
    return std::make_shared<TKExpandedResource>(std::move(rules_), std::move(macros_), std::move(version_),
                                                resourceFormatVersion_);
}
