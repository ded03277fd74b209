// The data detector's view of a text: runs of ASCII digits, runs of letters, runs of white space
// and single other characters, each with its UTF-16 range, so that the date and address
// grammars walk tokens instead of characters.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSTextCheckingResult.h"

namespace NSDataDetectorText {

enum class Kind { Number, Word, Space, Punct };

struct Token {
    Kind kind;
    std::size_t start;  // UTF-16 offsets into the text
    std::size_t end;
    std::string folded;        // words: case-folded UTF-8; numbers: the digits; punctuation: the character
    bool capitalised = false;  // words whose first letter is upper case
    bool allUpper = false;     // words of upper-case letters only
    bool lineBreak = false;    // white space holding a line break
};

class Text {
public:
    explicit Text(const std::u16string& text);

    const std::u16string& units() const { return units_; }
    const std::vector<Token>& tokens() const { return tokens_; }
    std::size_t size() const { return tokens_.size(); }
    const Token& operator[](std::size_t i) const { return tokens_[i]; }

    bool is(std::size_t i, Kind kind) const { return i < tokens_.size() && tokens_[i].kind == kind; }
    bool isPunct(std::size_t i, std::string_view characters) const {
        return is(i, Kind::Punct) && characters.find(tokens_[i].folded) != std::string_view::npos;
    }
    bool isWord(std::size_t i, std::string_view folded) const {
        return is(i, Kind::Word) && tokens_[i].folded == folded;
    }
    // A run of digits of a length in [minDigits, maxDigits].
    bool isNumber(std::size_t i, std::size_t minDigits, std::size_t maxDigits) const {
        return is(i, Kind::Number) && tokens_[i].folded.size() >= minDigits && tokens_[i].folded.size() <= maxDigits;
    }
    int number(std::size_t i) const { return std::stoi(tokens_[i].folded); }
    // White space on one line.
    bool isBlank(std::size_t i) const { return is(i, Kind::Space) && !tokens_[i].lineBreak; }
    // Skips one blank when there is one.
    std::size_t skipBlank(std::size_t i) const { return isBlank(i) ? i + 1 : i; }

    // Whether a detection may begin at token i: not in the middle of a word, a number or a
    // dotted or dashed group of numbers.
    bool startsCleanly(std::size_t i) const;
    // Whether a detection that ends before token i ends on a boundary (the same rule from the
    // other side).
    bool endsCleanly(std::size_t i) const;

    // The UTF-16 range from the start of token first to the end of token last - 1.
    NSRange range(std::size_t first, std::size_t last) const {
        return NSMakeRange(tokens_[first].start, tokens_[last - 1].end - tokens_[first].start);
    }
    std::shared_ptr<NSString> string(std::size_t first, std::size_t last) const;

private:
    std::u16string units_;
    std::vector<Token> tokens_;
};

// One found thing, before the overlaps between kinds are settled.
struct Candidate {
    std::shared_ptr<NSTextCheckingResult> result;
    int rank;  // breaks ties between candidates of the same range: lower wins
};

}  // namespace NSDataDetectorText

namespace NSDataDetectorText {

// Dates and times in the current locale's forms and English, read in the default time zone or
// the zone written after them.
std::vector<Candidate> findDates(const Text& text);
// Postal addresses: a street with its number, then an optional postal code and city.
std::vector<Candidate> findAddresses(const Text& text);

}  // namespace NSDataDetectorText
