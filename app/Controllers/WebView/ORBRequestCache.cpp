/*
 * Keeps a masked copy of the body last sent to an address, so that a failed visit can be logged
 * with what was posted. On its way in a body is cut into fields, and the words of each field's
 * name decide whether its value is blanked. The map therefore holds masked text, and the look-up
 * does no masking of its own.
 */
#include "Controllers/WebView/ORBRequestCache.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"

namespace {

// Compared as whole lower-case words, so an entry must be one lower-case run of letters. "cvv2"
// needs no entry of its own, as the digit ends the word "cvv".
constexpr std::array<std::string_view, 12> kCardWords = {"card",   "pan", "cvc", "cvv",      "csc",    "security",
                                                         "expiry", "exp", "pin", "password", "passwd", "iban"};

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// -1 marks a character that is no hex digit, which lets the caller tell "%zz" from a real escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A urlencoded name as the page wrote it: "+" is a blank, "%XX" a byte.
std::string decodedFormName(std::string_view name) {
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '+') {
            decoded += ' ';
        } else if (name[i] == '%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 && hexValue(name[i + 2]) >= 0) {
            // "%63" gives 6 * 16 + 3 = 99, the letter c, so "%63vc" is recognised as "cvc". An
            // incomplete escape such as a final "%4" is kept as it stands.
            decoded += static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

bool isCardWord(const std::string& word) {
    std::string lower;
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto cardWord : kCardWords)
        if (lower == cardWord) return true;
    return false;
}

std::string maskedField(std::string_view field, bool plainText) {
    const auto equals = field.find('=');
    if (equals == std::string_view::npos) return std::string(field);
    const auto name = field.substr(0, equals);
    const bool secret = ORBRequestCache::nameDenotesCardData(plainText ? std::string(name) : decodedFormName(name));
    // The name goes out as it was written, still encoded; decoding serves the test only. The cut
    // is at the first "=", so a value containing more of them is replaced whole.
    return secret ? std::string(name) + "=***" : std::string(field);
}

}  // namespace

ORBRequestCache::ORBRequestCache() : map_(NSMutableDictionary::dictionary()) {}

bool ORBRequestCache::nameDenotesCardData(const std::string& name) {
    std::string word;
    // Runs one step past the end so that the last word is tested too. "cardNumber" breaks at the N
    // and tests "card"; "company" is tested whole and so does not match "pan".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        const bool letter = !end && isLetter(name[i]);
        const bool camelBreak = letter && !word.empty() && std::islower(static_cast<unsigned char>(word.back())) &&
                                std::isupper(static_cast<unsigned char>(name[i]));
        if (!letter || camelBreak) {
            if (!word.empty() && isCardWord(word)) return true;
            word.clear();
        }
        if (letter) word += name[i];
    }
    return false;
}

std::string ORBRequestCache::maskedFormBody(const std::string& body, bool plainText) {
    std::string masked;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find(plainText ? '\n' : '&', start);
        if (end == std::string::npos) end = body.size();
        std::string_view field(body.data() + start, end - start);
        // A text/plain body separates its fields by CR LF: the CR stays with the separator.
        bool carriageReturn = plainText && !field.empty() && field.back() == '\r';
        if (carriageReturn) field.remove_suffix(1);
        masked += maskedField(field, plainText);
        if (carriageReturn) masked += '\r';
        if (end == body.size()) break;
        masked += body[end];
        start = end + 1;
    }
    return masked;
}

void ORBRequestCache::putRequestInCache(const std::shared_ptr<NSURLRequest>& request) {
    auto url = request ? request->URL() : nullptr;
    auto key = url ? url->absoluteString() : nullptr;
    if (!key || key->text().empty()) return;
    auto data = request->HTTPBody();
    if (!data) {
        // Overwrites the body of an earlier request to this address, which would otherwise be
        // logged for this one.
        map_->setObjectForKey(NSStr("null"), key);
        return;
    }
    auto body = NSString::stringWithData(data, NSUTF8StringEncoding);
    if (!body) {
        // An older body must not stand in for one that cannot be read; the look-up then answers
        // "null".
        map_->removeObjectForKey(key);
        return;
    }
    auto type = request->valueForHTTPHeaderField("Content-Type");
    const bool plainText = type && type->hasPrefix("text/plain");
    map_->setObjectForKey(NSString::stringWithText(maskedFormBody(body->text(), plainText)), key);
}

std::shared_ptr<NSString> ORBRequestCache::cachedHTTPBodyForURL(const std::shared_ptr<NSURL>& url) const {
    auto key = url ? url->absoluteString() : nullptr;
    auto body = key ? as<NSString>(map_->objectForKey(key)) : nullptr;
    if (!body || body->text().empty()) return NSStr("null");
    return body;
}
