/*
 * Splits a text into tokens once, at construction, and then answers questions about them by token
 * index. The tokens lie end to end and cover the whole text, so a span of tokens maps straight
 * back to a UTF-16 range. The two boundary checks look at the neighbours just outside a span.
 */
#include "NSDataDetectorText.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "Foundation/NSString.h"

namespace NSDataDetectorText {

namespace {

// Decimal digits outside ASCII are not letters, so they end up as Punct. Diacritics count as Word
// so that a combining accent does not split its word.
Kind kindOf(UChar32 c) {
    if (c >= '0' && c <= '9') return Kind::Number;
    if (u_isalpha(c) || u_hasBinaryProperty(c, UCHAR_DIACRITIC)) return Kind::Word;
    if (u_isUWhiteSpace(c)) return Kind::Space;
    return Kind::Punct;
}

}  // namespace

Text::Text(const std::u16string& text) : units_(text) {
    const auto length = static_cast<int32_t>(units_.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U16_NEXT(units_.data(), i, length, c);
        Token token{kindOf(c), static_cast<std::size_t>(start), 0, {}};
        if (token.kind != Kind::Punct) {
            // Extend the run while the characters are of the same kind.
            while (i < length) {
                // Looks ahead on a copy of the index, so the character that ends the run stays for
                // the next token.
                int32_t next = i;
                UChar32 d;
                U16_NEXT(units_.data(), next, length, d);
                if (kindOf(d) != token.kind) break;
                i = next;
            }
        }
        token.end = static_cast<std::size_t>(i);
        icu::UnicodeString piece(false, units_.data() + start, i - start);
        switch (token.kind) {
            case Kind::Word: {
                token.capitalised = u_isupper(piece.char32At(0)) || u_istitle(piece.char32At(0));
                token.allUpper = true;
                for (int32_t k = 0; k < piece.length(); k = piece.moveIndex32(k, 1))
                    if (!u_isupper(piece.char32At(k))) token.allUpper = false;
                // foldCase changes piece itself, so the case tests above have to run first.
                piece.foldCase().toUTF8String(token.folded);
                break;
            }
            case Kind::Space:
                token.lineBreak =
                    piece.indexOf(u'\n') >= 0 || piece.indexOf(u'\r') >= 0 || piece.indexOf(u'\u2028') >= 0;
                break;
            case Kind::Number:
            case Kind::Punct:
                piece.toUTF8String(token.folded);
                break;
        }
        tokens_.push_back(std::move(token));
    }
}

bool Text::startsCleanly(std::size_t i) const {
    if (i == 0) return true;
    const Token& before = tokens_[i - 1];
    if (before.kind == Kind::Word || before.kind == Kind::Number) return false;
    // "1.5.2015" seen from its "5", "v2-3", "+47 ..." seen from its "47".
    return !(isPunct(i - 1, "./-:+_@") && i >= 2 && (is(i - 2, Kind::Number) || is(i - 2, Kind::Word)));
}

// A word or number right after the span blocks the end, and so does a separator with one behind
// it: "12" in "12:30" fails, "12" in "12. May" passes.
bool Text::endsCleanly(std::size_t i) const {
    if (i >= tokens_.size()) return true;
    const Token& after = tokens_[i];
    if (after.kind == Kind::Word || after.kind == Kind::Number) return false;
    return !(isPunct(i, "./-:_@") && i + 1 < tokens_.size() && (is(i + 1, Kind::Number) || is(i + 1, Kind::Word)));
}

// Needs first < last, since range reads token last - 1.
std::shared_ptr<NSString> Text::string(std::size_t first, std::size_t last) const {
    const NSRange r = range(first, last);
    return NSString::stringWithCharacters(units_.data() + r.location, r.length);
}

}  // namespace NSDataDetectorText
