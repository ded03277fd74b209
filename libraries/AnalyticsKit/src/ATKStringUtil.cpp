/*
 * Turns numbers and amounts into short text, escapes and unescapes text for the wire, and reads
 * query strings into dictionaries. decodeParametersFromUrl takes the query out of a parsed URL and
 * passes it to decodeParametersFromQuery, which runs percentDecode on each name and value.
 * percentEncode writes a space as "+", and percentDecode reads it back the same way. Nothing is
 * kept between calls. Nil input is accepted wherever a string is taken, but the answer differs:
 * some functions return nil, others an empty string or dictionary.
 */
#include "AnalyticsKit/ATKStringUtil.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLCharacters.h"

std::shared_ptr<NSString> ATKStringUtil::urlParams(const std::shared_ptr<NSString>& text) {
    if (!text) {
        return NSString::string();
    }
    // The first "?" is the one that counts: "a?b?c" gives "b?c". Whatever follows stays in the
    // result, a "#" fragment included, and a "?" at the very end gives an empty string.
    const auto question = text->text().find('?');
    if (question == std::string::npos) {
        return NSString::string();
    }
    return NSString::stringWithText(text->text().substr(question + 1));
}

std::shared_ptr<NSString> ATKStringUtil::trim(const std::shared_ptr<NSString>& text) {
    if (!text) {
        return nullptr;
    }
    return text->stringByTrimmingCharactersInSet(*NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

std::shared_ptr<NSString> ATKStringUtil::intString(int64_t value) {
    return NSString::stringWithText(std::to_string(static_cast<long long>(value)));
}

std::shared_ptr<NSString> ATKStringUtil::uintString(uint64_t value) {
    return NSString::stringWithText(std::to_string(static_cast<unsigned long long>(value)));
}

std::shared_ptr<NSString> ATKStringUtil::decimalString(double value, int decimals) {
    // The largest double has 309 digits before the point, so with sign, point and terminator there
    // is room for 88 decimals; snprintf cuts off anything longer.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    // Zeros go only from behind a point: "2.50" becomes "2.5" and "3.00" becomes "3". With no
    // decimals, "100" has no point and keeps its zeros.
    const auto dot = text.rfind('.');
    if (dot != std::string::npos) {
        while (text.size() > dot + 1 && text.back() == '0') {
            text.pop_back();
        }
        if (text.size() == dot + 1) {
            text.pop_back();
        }
    }
    return NSString::stringWithText(std::move(text));
}

std::shared_ptr<NSString> ATKStringUtil::currencyMicrosString(int64_t micros) {
    const char* sign = micros < 0 ? "-" : "";
    // The magnitude as unsigned, so that the smallest 64-bit value has one too.
    const uint64_t magnitude = micros < 0 ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
    const uint64_t whole = magnitude / 1000000;
    const uint64_t fraction = magnitude % 1000000;
    char buffer[64];
    if (fraction == 0) {
        std::snprintf(buffer, sizeof buffer, "%s%" PRIu64, sign, whole);
        return NSString::stringWithUTF8String(buffer);
    }
    char fractionText[8];
    // Padding to six digits keeps the zeros behind the point: 1050000 micros leave a fraction of
    // 50000, written "050000" and trimmed to "05", which gives "1.05". Unpadded it would read
    // "1.5".
    std::snprintf(fractionText, sizeof fractionText, "%06d", static_cast<int>(fraction));
    std::string digits(fractionText);
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    // Below one unit no zero is written before the point: 500000 gives ".5" and -500000 gives
    // "-.5". The digits cannot be empty here, as a zero fraction has already returned.
    if (whole == 0) {
        std::snprintf(buffer, sizeof buffer, "%s.%s", sign, digits.c_str());
    } else {
        std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ".%s", sign, whole, digits.c_str());
    }
    return NSString::stringWithUTF8String(buffer);
}

std::shared_ptr<NSString> ATKStringUtil::percentEncode(const std::shared_ptr<NSString>& text) {
    if (!text) {
        return nullptr;
    }
    // Unlike the phone's library, "%" is escaped too: otherwise a value holding
    // "%20" arrives as a blank and "100%" arrives malformed.
    static constexpr auto kWireCharacters = NSURLAllowedCharacters::unreserved().with("'");
    return NSString::stringWithText(
        NSURLPercentEncoded(text->text(), kWireCharacters, NSURLPercentEncodingSpaceAsPlus));
}

std::shared_ptr<NSString> ATKStringUtil::percentDecode(const std::shared_ptr<NSString>& text) {
    if (!text) {
        return nullptr;
    }
    // When either the unescaping or the UTF-8 conversion yields nothing, the fallback below only
    // turns "+" into spaces and leaves the escapes as they were.
    if (const auto bytes = NSURLPercentDecoded(text->text(), NSURLPercentDecodingPlusAsSpace)) {
        if (auto decoded = NSString::stringWithUTF8Bytes(bytes->data(), bytes->size())) {
            return decoded;
        }
    }
    return text->stringByReplacingOccurrencesOfString("+", " ");
}

std::shared_ptr<NSMutableDictionary> ATKStringUtil::decodeParametersFromQuery(const std::shared_ptr<NSString>& query) {
    auto parameters = NSMutableDictionary::dictionary();
    if (!query) {
        return parameters;
    }
    for (const auto& piece : NSURLQueryPieces(query->text())) {
        if (piece.text.empty()) {
            continue;
        }
        // Names and values are decoded after the split, so an escaped "&" or "=" stays part of its
        // text. A piece without a value is stored with an empty string, and a repeated name keeps
        // its last value.
        auto key = percentDecode(NSString::stringWithText(std::string(piece.name)));
        auto value =
            piece.value ? percentDecode(NSString::stringWithText(std::string(*piece.value))) : NSString::string();
        parameters->setObjectForKey(value, key);
    }
    return parameters;
}

// Nil means there was no usable URL; a valid URL without a query gives an empty dictionary
// instead.
std::shared_ptr<NSMutableDictionary> ATKStringUtil::decodeParametersFromUrl(const std::shared_ptr<NSString>& url) {
    if (!url) {
        return nullptr;
    }
    auto parsed = NSURL::URLWithString(url->text());
    if (!parsed) {
        return nullptr;
    }
    auto query = parsed->query();
    if (!query) {
        return NSMutableDictionary::dictionary();
    }
    return decodeParametersFromQuery(query);
}

// Takes off one ampersand at most, so "&&t" becomes "&t". Text without one comes back as the same
// object, and nil as nil.
std::shared_ptr<NSString> ATKStringUtil::stripLeadingAmpersand(const std::shared_ptr<NSString>& text) {
    if (!text || !text->hasPrefix("&")) {
        return text;
    }
    return text->substringFromIndex(1);
}
