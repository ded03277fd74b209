// Query strings of parameter trees: a dictionary gives its entries under
// "outer[inner]" (its own keys at the top), an array its elements under
// "outer[]", anything else one pair; each pair renders as field=value, both
// percent-escaped in the encoding with ":/.?&=;+!@$()~", the brackets, "%"
// and "#" escaped as well, and pairs are joined by "&".
#pragma once

#include <memory>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class NSDictionary;

class NKQueryStringPair : public NSObject {
public:
    NKQueryStringPair(id field, id value) : field_(std::move(field)), value_(std::move(value)) {}

    const id& field() const { return field_; }
    const id& value() const { return value_; }
    // "field=value", each the description of the object, escaped.
    std::shared_ptr<NSString> URLEncodedStringValueWithEncoding(NSStringEncoding encoding) const;
    std::string className() const override { return "NKQueryStringPair"; }

private:
    id field_;
    id value_;
};

// The pairs of a value under a key (nil at the top level).
std::vector<std::shared_ptr<NKQueryStringPair>> NKQueryStringPairsFromKeyAndValue(const id& key, const id& value);
// The pairs of every parameter, rendered and joined by "&"; "" for none.
std::shared_ptr<NSString> NKQueryStringFromParametersWithEncoding(const std::shared_ptr<NSDictionary>& parameters,
                                                                  NSStringEncoding encoding);
