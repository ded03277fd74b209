// A stand-in that passes everything on to a real object it does not own.
//
// `proxy->method(...)` calls method on the real object. The proxy never keeps
// the real object alive, and forgets it when the proxy goes.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class VKProxy : public NSObject {
public:
    explicit VKProxy(const id& realObject) : realObject_(realObject) {}
    ~VKProxy() override;

    // nil once the real object is gone.
    id realObject() const { return realObject_.lock(); }
    void setRealObject(const id& realObject) { realObject_ = realObject; }

    // The real object, for one call through it; raises
    // NSInvalidArgumentException when there is none (no one to answer).
    id operator->() const;

    std::string className() const override { return "VKProxy"; }

private:
    std::weak_ptr<NSObject> realObject_;
};
