// Message digests: each function hashes len bytes at data into md, which must
// have room for the digest length, and returns md (nullptr when md is null,
// or data is null while len is not 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using CC_LONG = uint32_t;

constexpr std::size_t CC_MD5_DIGEST_LENGTH = 16;
constexpr std::size_t CC_SHA1_DIGEST_LENGTH = 20;
constexpr std::size_t CC_SHA256_DIGEST_LENGTH = 32;
constexpr std::size_t CC_SHA384_DIGEST_LENGTH = 48;
constexpr std::size_t CC_SHA512_DIGEST_LENGTH = 64;

unsigned char* CC_MD5(const void* data, CC_LONG len, unsigned char* md);
unsigned char* CC_SHA1(const void* data, CC_LONG len, unsigned char* md);
unsigned char* CC_SHA256(const void* data, CC_LONG len, unsigned char* md);
unsigned char* CC_SHA384(const void* data, CC_LONG len, unsigned char* md);
unsigned char* CC_SHA512(const void* data, CC_LONG len, unsigned char* md);

// Two hexadecimal digits per byte, "%02x" or "%02X" style.
std::string CCHexLowerCase(const unsigned char* bytes, std::size_t length);
std::string CCHexUpperCase(const unsigned char* bytes, std::size_t length);
