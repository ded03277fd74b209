// The common vocabulary of the security stand-in: status codes and the object
// references. References are shared pointers to objects of the object model, so
// they can sit in arrays and dictionaries and need no release call. The
// platform's allocator arguments do not exist here.
#pragma once

#include <cstdint>
#include <memory>

#include "Foundation/NSObject.h"

using OSStatus = int32_t;

enum : OSStatus {
    errSecSuccess = 0,
    errSecUnimplemented = -4,
    errSecParam = -50,
    errSecAllocate = -108,
    errSecAuthFailed = -25293,  // a wrong passphrase
    errSecDecode = -26275,      // data that cannot be decoded
};

class SecCertificate;
class SecIdentity;
class SecKey;
class SecPolicy;
class SecTrust;

using SecCertificateRef = std::shared_ptr<SecCertificate>;
using SecIdentityRef = std::shared_ptr<SecIdentity>;
using SecKeyRef = std::shared_ptr<SecKey>;
using SecPolicyRef = std::shared_ptr<SecPolicy>;
using SecTrustRef = std::shared_ptr<SecTrust>;
