// Where a reference stands in its parent's bytes, and the type of the file it
// names. The range counts bytes of the parent's data, not characters: a page
// or style sheet that is not UTF-8 keeps every byte outside its references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSRange.h"

class NSString;

class WebResourcePositionInSource : public NSObject {
public:
    WebResourcePositionInSource(std::int32_t resourceType, NSRange matchRange);
    // With the reference as the engine reads it, when that differs from the
    // bytes at the range (a character reference such as "&amp;" decoded).
    WebResourcePositionInSource(std::int32_t resourceType, NSRange matchRange, std::shared_ptr<NSString> reference);
    std::string className() const override { return "WebResourcePositionInSource"; }

    std::int32_t resourceType() const { return resourceType_; }
    NSRange matchRange() const { return matchRange_; }
    // The decoded reference, or nil: then the bytes at the range are the reference.
    std::shared_ptr<NSString> reference() const { return reference_; }

    // "{POSITION: img {12, 7}}".
    std::shared_ptr<NSString> description() const override;

private:
    std::int32_t resourceType_;
    NSRange matchRange_;
    std::shared_ptr<NSString> reference_;
};
