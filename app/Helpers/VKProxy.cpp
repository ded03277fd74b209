/*
 * Forwards calls through a weak reference, locked into a strong one for each call's duration.
 */
#include "Helpers/VKProxy.h"

#include "Foundation/NSException.h"

VKProxy::~VKProxy() { realObject_.reset(); }

id VKProxy::operator->() const {
    id real = realObject_.lock();
    if (!real) {
        NSException::raise(NSInvalidArgumentException, "VKProxy: no real object to forward to");
    }
    return real;
}
