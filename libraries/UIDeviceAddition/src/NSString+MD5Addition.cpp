/*
 * Hashes the string's bytes in one call, then spells the sixteen digest bytes as text, high digit
 * first.
 */
#include "UIDeviceAddition/NSString+MD5Addition.h"

#include <cstdio>

#include "CommonCrypto/CommonDigest.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSString> stringFromMD5(const NSString& string) {
    const std::string& text = string.text();
    if (text.empty()) return nullptr;
    unsigned char digest[CC_MD5_DIGEST_LENGTH];
    CC_MD5(text.data(), static_cast<CC_LONG>(text.size()), digest);
    char hex[2 * CC_MD5_DIGEST_LENGTH + 1];
    // Each call also writes a NUL that the next one overwrites; the last, at i = 15, lands in
    // hex[32].
    for (std::size_t i = 0; i < CC_MD5_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return NSString::stringWithText(std::string(hex, 2 * CC_MD5_DIGEST_LENGTH));
}
