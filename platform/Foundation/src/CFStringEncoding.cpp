/*
 * Translates between CFStringEncoding constants, NSStringEncoding values and IANA charset names
 * for three encodings: UTF-8, ASCII and ISO Latin-1. The functions share no state, and whatever
 * they do not know comes back as a failure value: kCFStringEncodingInvalidId, kNoNSStringEncoding
 * or nil. Three of them are plain switches; the lookup by name goes through ICU, so it accepts
 * more spellings than the reverse direction produces.
 */
#include "Foundation/CFStringEncoding.h"

#include <unicode/ucnv.h>

#include <string>

namespace {
// The value NSString rejects as an unknown encoding.
constexpr NSStringEncoding kNoNSStringEncoding = 0xffffffffU;
}  // namespace

CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding encoding) {
    switch (encoding) {
        case NSUTF8StringEncoding:
            return kCFStringEncodingUTF8;
        case NSASCIIStringEncoding:
            return kCFStringEncodingASCII;
        case NSISOLatin1StringEncoding:
            return kCFStringEncodingISOLatin1;
        default:
            return kCFStringEncodingInvalidId;
    }
}

NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding) {
    switch (encoding) {
        case kCFStringEncodingUTF8:
            return NSUTF8StringEncoding;
        case kCFStringEncodingASCII:
            return NSASCIIStringEncoding;
        case kCFStringEncodingISOLatin1:
            return NSISOLatin1StringEncoding;
        default:
            return kNoNSStringEncoding;
    }
}

std::shared_ptr<NSString> CFStringConvertEncodingToIANACharSetName(CFStringEncoding encoding) {
    switch (encoding) {
        case kCFStringEncodingUTF8:
            return NSStr("utf-8");
        case kCFStringEncodingASCII:
            return NSStr("us-ascii");
        case kCFStringEncodingISOLatin1:
            return NSStr("iso-8859-1");
        default:
            return nullptr;
    }
}

CFStringEncoding CFStringConvertIANACharSetNameToEncoding(std::string_view name) {
    // ICU's alias table knows the registered names and their common variants;
    // its first alias of a name is the converter's own name.
    std::string text(name);
    // ucnv_getAlias reads a C string, so a name with an embedded NUL would be cut there and its
    // first part could match by accident.
    if (text.empty() || text.find('\0') != std::string::npos) return kCFStringEncodingInvalidId;
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(text.c_str(), 0, &status);
    // An unknown name can yield a null alias without a failure status, so both are tested.
    if (U_FAILURE(status) || !canonical) return kCFStringEncodingInvalidId;
    std::string_view converter(canonical);
    if (converter == "UTF-8") return kCFStringEncodingUTF8;
    if (converter == "US-ASCII") return kCFStringEncodingASCII;
    // For example, "latin1" resolves to the converter name "ISO-8859-1" and ends here.
    if (converter == "ISO-8859-1") return kCFStringEncodingISOLatin1;
    return kCFStringEncodingInvalidId;
}
