// Import of PKCS#12 files (an identity with its certificate chain).
#pragma once

#include <string>

#include "Security/SecBase.h"

class NSArray;
class NSData;
class NSDictionary;

// Option: the passphrase (NSString).
extern const std::string kSecImportExportPassphrase;
// Keys of each imported item: the SecIdentity, its chain (NSArray of
// SecCertificate, the identity's certificate first), a SecTrust for that chain
// (basic X.509 policy), the friendly name (NSString) and the local key id (NSData).
extern const std::string kSecImportItemIdentity;
extern const std::string kSecImportItemCertChain;
extern const std::string kSecImportItemTrust;
extern const std::string kSecImportItemLabel;
extern const std::string kSecImportItemKeyID;

// Imports the PKCS#12 bytes with the options' passphrase. *items receives an
// array with one dictionary per identity. errSecAuthFailed for a wrong
// passphrase, errSecDecode for bytes that are not PKCS#12 or hold no identity,
// errSecParam for nil data or items.
OSStatus SecPKCS12Import(const std::shared_ptr<NSData>& pkcs12, const std::shared_ptr<NSDictionary>& options,
                         std::shared_ptr<NSArray>* items);
