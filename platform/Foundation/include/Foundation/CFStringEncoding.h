// The C-level text encodings and their IANA character-set names, the names
// HTTP headers carry ("Content-Type: ...; charset=utf-8"). Only the encodings
// NSString reads and writes have a name: UTF-8, ASCII and ISO Latin 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Foundation/NSString.h"

using CFStringEncoding = uint32_t;
constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 0x0201;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xffffffffU;

// kCFStringEncodingInvalidId for an encoding NSString does not know.
CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding encoding);
// An encoding NSString does not know (so that reading text with it fails) for
// one without an NSString form.
NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding);
// "utf-8", "us-ascii" or "iso-8859-1"; nil for any other encoding.
std::shared_ptr<NSString> CFStringConvertEncodingToIANACharSetName(CFStringEncoding encoding);
// The encoding a character-set name stands for, by any of its registered
// names and aliases, in any case ("UTF-8", "utf8", "latin1", "ISO_8859-1:1987");
// kCFStringEncodingInvalidId for an unknown name or one without an NSString form.
CFStringEncoding CFStringConvertIANACharSetNameToEncoding(std::string_view name);
