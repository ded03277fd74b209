// The test PKI's client identities as the platform imports them, for tests
// that answer client-certificate challenges. Header-only: the including test
// program links Security and TestPKI.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Security/SecIdentity.h"
#include "Security/SecImportExport.h"
#include "TestPKI/TestPKI.h"

// The identity of the test PKI's PKCS#12 file "<name>.p12", opened with its passphrase.
inline SecIdentityRef importTestIdentity(const std::string& name) {
    auto data = NSData::dataWithContentsOfFile(TestPKI::path(name + ".p12"));
    std::shared_ptr<NSArray> items;
    auto options =
        NSDictionary::dictionaryWithPairs({{NSStr(kSecImportExportPassphrase), NSStr(TestPKI::passphrase(name))}});
    EXPECT_EQ(SecPKCS12Import(data, options, &items), errSecSuccess);
    if (!items || items->count() == 0) return nullptr;
    auto item = as<NSDictionary>(items->objectAtIndex(0));
    return as<SecIdentity>(item->objectForKey(std::string_view(kSecImportItemIdentity)));
}
