// The one null object that stands for nil inside collections.
#pragma once

#include "Foundation/NSObject.h"

class NSNull : public NSObject {
public:
    static std::shared_ptr<NSNull> null();
    std::string className() const override { return "NSNull"; }
    NSValueKind valueKind() const noexcept final { return NSValueKind::Null; }
    std::shared_ptr<NSString> description() const override;
};

// True for nil and for the null object.
inline bool isNilOrNull(const id& object) { return !object || isKind<NSNull>(object); }
