// Postal addresses in text, on the detector's tokens:
//
//   address := street [","] [place]
//   street  := number [letter] name* street-word ["."]        "1 Infinite Loop", "221B Baker St."
//            | name* (street-word | name ending in one) number [letter]
//                                                            "Karl Johans gate 22", "Storgata 5"
//   place   := city "," state zip                            "Cupertino, CA 95014"
//            | postal-code city                              "0159 Oslo"
//            | city, at the end of the text, a line or a sentence
//
// Names and cities are capitalised words (up to three); a state is two capital letters; a US ZIP
// code has five digits (and an optional "-1234"), other postal codes four or five.
#include <array>
#include <string_view>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "NSDataDetectorText.h"

namespace NSDataDetectorText {

namespace {

constexpr std::array<std::string_view, 34> streetWords = {
    "street", "st",    "avenue",  "ave",     "road",    "rd",    "boulevard", "blvd", "lane",
    "ln",     "drive", "dr",      "way",     "place",   "pl",    "court",     "ct",   "square",
    "sq",     "loop",  "terrace", "parkway", "highway", "close", "crescent",  "row",  "alley",
    "gate",   "gata",  "vei",     "veg",     "allé",    "plass", "torg",
};

// Street words written onto the end of a name: "Storgata", "Drammensveien", "Hauptstraße".
constexpr std::array<std::string_view, 18> streetEndings = {
    "gate", "gata",   "gaten",   "vei", "veien", "veg",   "vegen", "gade",    "vägen",
    "väg",  "straße", "strasse", "weg", "allé",  "allee", "plass", "plassen", "torget",
};

bool isStreetWord(const Token& token) {
    for (auto word : streetWords)
        if (token.folded == word) return true;
    return false;
}

bool endsInStreetWord(const Token& token) {
    for (auto ending : streetEndings)
        if (token.folded.size() > ending.size() && token.folded.ends_with(ending)) return true;
    return false;
}

class AddressScanner {
public:
    explicit AddressScanner(const Text& text) : t_(text) {}

    // A house number with an optional letter ("221B"); the token after it.
    std::size_t houseNumber(std::size_t i) const {
        if (!t_.isNumber(i, 1, 5)) return i;
        if (t_.is(i + 1, Kind::Word) && t_[i + 1].folded.size() == 1) return i + 2;
        return i + 1;
    }

    // "1 Infinite Loop": the token after the street, or i when there is none.
    std::size_t numberFirst(std::size_t i) const {
        std::size_t j = houseNumber(i);
        if (j == i) return i;
        std::size_t names = 0;
        while (t_.isBlank(j) && t_.is(j + 1, Kind::Word) && names <= 3) {
            const Token& word = t_[j + 1];
            if (names > 0 && isStreetWord(word)) return t_.isPunct(j + 2, ".") ? j + 3 : j + 2;
            if (!word.capitalised) return i;
            ++names;
            j += 2;
        }
        return i;
    }

    // "Karl Johans gate 22", "Storgata 5".
    std::size_t nameFirst(std::size_t i) const {
        if (!t_.is(i, Kind::Word) || !t_[i].capitalised) return i;
        std::size_t j = i;
        for (std::size_t names = 0; names < 4; ++names) {
            const Token& word = t_[j];
            const bool street = (names > 0 && isStreetWord(word)) || (word.capitalised && endsInStreetWord(word));
            if (street && t_.isBlank(j + 1)) {
                std::size_t end = houseNumber(j + 2);
                if (end != j + 2) return end;
            }
            if (!word.capitalised || !t_.isBlank(j + 1) || !t_.is(j + 2, Kind::Word)) return i;
            j += 2;
        }
        return i;
    }

    // Up to three capitalised words separated by blanks; the token after them.
    std::size_t city(std::size_t i) const {
        std::size_t j = i;
        for (int n = 0; n < 3 && t_.is(j, Kind::Word) && t_[j].capitalised; ++n) {
            j += 1;
            if (!(t_.isBlank(j) && t_.is(j + 1, Kind::Word) && t_[j + 1].capitalised)) break;
            j += 1;
        }
        return j;
    }

    struct Place {
        std::size_t end;
        std::shared_ptr<NSString> city, state, zip;
    };

    Place place(std::size_t i) const {
        std::size_t j = t_.skipBlank(t_.isPunct(i, ",") ? i + 1 : i);
        if (j == i) return {i, nullptr, nullptr, nullptr};
        // City, ST 95014
        if (std::size_t c = city(j); c != j && t_.isPunct(c, ",") && t_.isBlank(c + 1) && t_.is(c + 2, Kind::Word) &&
                                     t_[c + 2].allUpper && t_[c + 2].folded.size() == 2 && t_.isBlank(c + 3) &&
                                     t_.isNumber(c + 4, 5, 5)) {
            std::size_t end = c + 5;
            if (t_.isPunct(end, "-") && t_.isNumber(end + 1, 4, 4)) end += 2;
            if (t_.endsCleanly(end)) return {end, t_.string(j, c), t_.string(c + 2, c + 3), t_.string(c + 4, end)};
        }
        // 0159 Oslo
        if (t_.isNumber(j, 4, 5) && t_.isBlank(j + 1)) {
            std::size_t c = city(j + 2);
            if (c != j + 2 && t_.endsCleanly(c)) return {c, t_.string(j + 2, c), nullptr, t_.string(j, j + 1)};
        }
        // A city that ends the sentence or the line.
        if (std::size_t c = city(j); c != j && t_.isPunct(i, ",")) {
            const bool last = c >= t_.size() || (t_.is(c, Kind::Space) && t_[c].lineBreak) ||
                              (t_.isPunct(c, ".!?;)") && (c + 1 >= t_.size() || t_.is(c + 1, Kind::Space)));
            if (last) return {c, t_.string(j, c), nullptr, nullptr};
        }
        return {i, nullptr, nullptr, nullptr};
    }

private:
    const Text& t_;
};

}  // namespace

std::vector<Candidate> findAddresses(const Text& text) {
    std::vector<Candidate> found;
    AddressScanner scanner(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((!text.is(i, Kind::Number) && !text.is(i, Kind::Word)) || !text.startsCleanly(i)) continue;
        std::size_t street = scanner.numberFirst(i);
        if (street == i) street = scanner.nameFirst(i);
        if (street == i || !(text.endsCleanly(street) || text.isPunct(street, ","))) continue;
        auto place = scanner.place(street);
        if (place.end == street && !text.endsCleanly(street)) continue;
        auto components = NSMutableDictionary::dictionary();
        components->setObjectForKey(text.string(i, street), NSTextCheckingStreetKey.view());
        if (place.city) components->setObjectForKey(place.city, NSTextCheckingCityKey.view());
        if (place.state) components->setObjectForKey(place.state, NSTextCheckingStateKey.view());
        if (place.zip) components->setObjectForKey(place.zip, NSTextCheckingZIPKey.view());
        found.push_back(
            {NSTextCheckingResult::addressCheckingResultWithRange(text.range(i, place.end), components), 2});
    }
    return found;
}

}  // namespace NSDataDetectorText
