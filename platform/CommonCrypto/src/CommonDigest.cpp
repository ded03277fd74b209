/*
 * Computes message digests with OpenSSL's one-shot EVP_Digest and turns bytes into hexadecimal
 * text; the public functions only choose the algorithm or the digit set for two shared helpers.
 */
#include "CommonCrypto/CommonDigest.h"

#include <openssl/evp.h>

namespace {

unsigned char* digest(const EVP_MD* type, const void* data, CC_LONG len, unsigned char* md) {
    if (!md || (!data && len) || !type) return nullptr;
    static const unsigned char empty = 0;
    // Null data with length 0 is a valid empty message. OpenSSL then gets a non-null pointer, and
    // the byte behind it does not count because len is 0.
    if (!data) data = &empty;
    unsigned int size = 0;
    if (EVP_Digest(data, len, md, &size, type, nullptr) != 1) return nullptr;
    return md;
}

std::string hex(const unsigned char* bytes, std::size_t length, const char* digits) {
    std::string out;
    if (!bytes) return out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // The high four bits come first: byte 0x3a gives digits[3] and then digits[10], which is
        // "3a" with the lower-case set.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

unsigned char* CC_MD5(const void* data, CC_LONG len, unsigned char* md) { return digest(EVP_md5(), data, len, md); }
unsigned char* CC_SHA1(const void* data, CC_LONG len, unsigned char* md) { return digest(EVP_sha1(), data, len, md); }
unsigned char* CC_SHA256(const void* data, CC_LONG len, unsigned char* md) {
    return digest(EVP_sha256(), data, len, md);
}
unsigned char* CC_SHA384(const void* data, CC_LONG len, unsigned char* md) {
    return digest(EVP_sha384(), data, len, md);
}
unsigned char* CC_SHA512(const void* data, CC_LONG len, unsigned char* md) {
    return digest(EVP_sha512(), data, len, md);
}

std::string CCHexLowerCase(const unsigned char* bytes, std::size_t length) {
    return hex(bytes, length, "0123456789abcdef");
}
std::string CCHexUpperCase(const unsigned char* bytes, std::size_t length) {
    return hex(bytes, length, "0123456789ABCDEF");
}
