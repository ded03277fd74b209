// Import of PKCS#12 files (an identity with its certificate chain).
#pragma once

#include "Foundation/NSStringConstant.h"
#include "Security/SecBase.h"

class NSArray;
class NSData;
class NSDictionary;

// Option: the passphrase (NSString).
inline constexpr NSStringConstant kSecImportExportPassphrase{"passphrase"};
// Keys of each imported item: the SecIdentity, its chain (NSArray of
// SecCertificate, the identity's certificate first), a SecTrust for that chain
// (basic X.509 policy), the friendly name (NSString) and the local key id (NSData).
inline constexpr NSStringConstant kSecImportItemIdentity{"identity"};
inline constexpr NSStringConstant kSecImportItemCertChain{"chain"};
inline constexpr NSStringConstant kSecImportItemTrust{"trust"};
inline constexpr NSStringConstant kSecImportItemLabel{"label"};
inline constexpr NSStringConstant kSecImportItemKeyID{"keyid"};

// Imports the PKCS#12 bytes with the options' passphrase. *items receives an
// array with one dictionary per identity. errSecAuthFailed for a wrong
// passphrase, errSecDecode for bytes that are not PKCS#12 or hold no identity,
// errSecParam for nil data or items.
OSStatus SecPKCS12Import(const std::shared_ptr<NSData>& pkcs12, const std::shared_ptr<NSDictionary>& options,
                         std::shared_ptr<NSArray>* items);
