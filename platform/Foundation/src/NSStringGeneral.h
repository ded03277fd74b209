// The general forms of NSString's searches, replacements, trims, substrings
// and case mapping: each works through UTF-16 and, for searches, through the
// folded text that canonical equivalence and the compare options give. The
// methods take shorter roads on the UTF-8 bytes where those give the same
// result; the tests hold both to the same inputs. Not part of the public
// surface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"

namespace NSStringGeneral {

// True when the text is well-formed UTF-8 without combining marks whose every
// code point stays as it is under composition (so the text is in its composed
// form and no neighbour composes with it). On two such texts, a search without
// case or diacritic folding finds exactly what a plain comparison of code
// units finds.
bool isPlainText(std::string_view utf8);
bool isPlainText(std::u16string_view utf16);

// The matches of needle in s[range] over the folded text: the first (or last,
// with NSBackwardsSearch), or with all set every non-overlapping one from the
// front.
std::vector<NSRange> foldedMatches(const std::u16string& s, NSRange range, std::u16string_view needle,
                                   NSStringCompareOptions options, bool all);

// The text with every folded match of target in range replaced, through
// UTF-16; *count receives the number of replacements.
std::string replacedByFolding(std::string_view text, std::string_view target, std::string_view replacement,
                              NSStringCompareOptions options, NSRange range, std::size_t* count);

// rangeOfCharacterFromSet over the UTF-16 form.
NSRange characterRange(std::string_view text, const NSCharacterSet& set, NSStringCompareOptions options);

// The UTF-16 units of range, back in UTF-8.
std::string substring(std::string_view text, NSRange range);

// The text without the members of set at either end, decoded from the front.
std::string trimmed(std::string_view text, const NSCharacterSet& set);

// Unicode upper-casing (root locale) through a UTF-16 copy.
std::string upperCased(std::string_view text);

}  // namespace NSStringGeneral
