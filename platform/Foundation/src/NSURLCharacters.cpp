/*
 * Percent-encodes and decodes byte strings and takes URL queries apart. Encoder and decoder share
 * escapeAt, so both agree on what counts as a whole escape. Queries are cut at their separators
 * first and decoded after, so an encoded "&" or "=" inside a name or value never splits it.
 */
#include "Foundation/NSURLCharacters.h"

#include <algorithm>

#include "NSTextCoding.h"

namespace {

constexpr NSURLAllowedCharacters kUnreserved = NSURLAllowedCharacters::unreserved();
constexpr NSURLAllowedCharacters kSubDelimiters = NSURLAllowedCharacters::subDelimiters();
constexpr NSURLAllowedCharacters kPath = NSURLAllowedCharacters::path();
constexpr NSURLAllowedCharacters kQuery = NSURLAllowedCharacters::query();

// The byte of the escape "%XX" at text[at]; -1 when no such escape starts there.
int escapeAt(std::string_view text, std::size_t at) {
    // An escape needs two more characters: "%41" passes at 0 because 2 < 3, while "%4" fails
    // before anything past the end is read. "%2F" gives 2 * 16 + 15 = 47.
    if (at + 2 >= text.size() || text[at] != '%') return -1;
    const int high = NSTextCoding::hexDigitValue(text[at + 1]);
    const int low = NSTextCoding::hexDigitValue(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

bool NSURLIsUnreservedCharacter(unsigned char c) { return kUnreserved.contains(c); }
bool NSURLIsSubDelimiter(unsigned char c) { return kSubDelimiters.contains(c); }
bool NSURLPathAllowsCharacter(unsigned char c) { return kPath.contains(c); }
bool NSURLQueryAllowsCharacter(unsigned char c) { return kQuery.contains(c); }

std::string NSURLPercentEncoded(std::string_view bytes, const NSURLAllowedCharacters& allowed,
                                NSURLPercentEncodingOptions options) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // With KeepEscapes only the "%" is copied here; its two digits take their own turns and
        // must be in the allowed set to pass unchanged. A "%" that starts no escape is still
        // encoded, so "100%" becomes "100%25". The allowed set is asked first, so a space it
        // contains stays a space even under SpaceAsPlus.
        if (allowed.contains(c) || ((options & NSURLPercentEncodingKeepEscapes) && escapeAt(bytes, i) >= 0)) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ' && (options & NSURLPercentEncodingSpaceAsPlus)) {
            out.push_back('+');
        } else {
            out.push_back('%');
            NSTextCoding::appendHex(out, c, true);
        }
    }
    return out;
}

std::optional<std::string> NSURLPercentDecoded(std::string_view text, NSURLPercentDecodingOptions options) {
    std::string out;
    // Decoding never lengthens the text, so this one reservation is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && (options & NSURLPercentDecodingPlusAsSpace)) {
            out.push_back(' ');
        } else if (c != '%') {
            out.push_back(c);
        } else if (const int byte = escapeAt(text, i); byte >= 0) {
            // The decoded byte is not looked at again: "%2541" becomes "%41", and "%2B" stays a
            // plus even under PlusAsSpace.
            out.push_back(static_cast<char>(byte));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else if (options & NSURLPercentDecodingKeepBadEscapes) {
            // Only the "%" is copied; the characters after it are handled as ordinary text.
            out.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// The pieces are views into query, so its characters must outlive them. Empty stretches are kept:
// "a&&b" gives three pieces, and an empty query gives one empty piece.
std::vector<NSURLQueryPiece> NSURLQueryPieces(std::string_view query) {
    std::vector<NSURLQueryPiece> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view text = query.substr(start, end - start);
        const auto equals = text.find('=');
        // Only the first "=" splits, so "a=b=c" has the value "b=c". Without one, the name is the
        // whole text and the value is nullopt, which keeps "a" distinct from "a=".
        pieces.push_back({text, text.substr(0, equals),
                          equals == std::string_view::npos ? std::nullopt
                                                           : std::optional<std::string_view>(text.substr(equals + 1))});
        if (end == query.size()) return pieces;
        start = end + 1;
    }
}

// Pairs keep the order and the duplicates of the query. "a" and "a=" both give an empty value
// here, and "=x" is kept with an empty name.
std::vector<std::pair<std::string, std::string>> NSURLQueryPairs(std::string_view query,
                                                                 NSURLPercentDecodingOptions options) {
    options |= NSURLPercentDecodingKeepBadEscapes;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& piece : NSURLQueryPieces(query)) {
        if (piece.text.empty()) continue;
        // Decoding that keeps bad escapes never fails.
        pairs.emplace_back(*NSURLPercentDecoded(piece.name, options),
                           piece.value ? *NSURLPercentDecoded(*piece.value, options) : std::string());
    }
    return pairs;
}
