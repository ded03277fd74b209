/*
 * Implements text with attributes as one string plus a list of runs, each holding a length and an
 * attribute dictionary. Run positions are not stored: methods find them by adding up lengths from
 * the start. The lengths add up to the string's length, an empty string has no runs, and
 * neighbouring runs have different attributes. Look-ups go through runIndexAt, while enumeration
 * clips the runs to a range; substrings are built from that enumeration. Ranges are checked before
 * use and raise when they do not fit.
 */
#include "Foundation/NSAttributedString.h"

#include <algorithm>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSString.h"

namespace {

// One shared empty dictionary stands in for missing attributes, so readers can use a run's
// dictionary without a null test.
const std::shared_ptr<NSDictionary>& noAttributes() {
    static const auto empty = std::make_shared<NSDictionary>();
    return empty;
}

// Two nulls count as the same, so stretches that both lack an attribute are treated as one value.
bool sameValue(const id& a, const id& b) { return a == b || (a && b && a->isEqual(b)); }

}  // namespace

// Mutable strings and dictionaries are copied so that later edits by the caller do not show up
// here; others are shared. A null string becomes an empty one, and the attributes are then dropped
// because no run is made.
NSAttributedString::NSAttributedString(std::shared_ptr<NSString> string,
                                       const std::shared_ptr<NSDictionary>& attributes)
    : string_(!string                           ? NSString::string()
              : isKind<NSMutableString>(string) ? string->copy()
                                                : std::move(string)) {
    if (std::size_t length = string_->length()) {
        runs_.push_back({length, !attributes                               ? noAttributes()
                                 : isKind<NSMutableDictionary>(attributes) ? attributes->copy()
                                                                           : attributes});
    }
}

// The NSObject base is built afresh rather than copied. The run list is duplicated, while the
// string and the dictionaries are shared.
NSAttributedString::NSAttributedString(const NSAttributedString& other)
    : NSObject(), string_(other.string_), runs_(other.runs_) {}

std::shared_ptr<NSAttributedString> NSAttributedString::attributedStringWithString(
    std::string_view text, const std::shared_ptr<NSDictionary>& attributes) {
    return std::make_shared<NSAttributedString>(NSStr(text), attributes);
}

std::size_t NSAttributedString::length() const { return string_->length(); }

void NSAttributedString::checkRange(NSRange range, const char* method) const {
    std::size_t length = this->length();
    // Written as a subtraction so that a huge length cannot overflow. For a length of 5, {5, 0}
    // passes and {4, 2} raises because 2 > 1.
    if (range.location > length || range.length > length - range.location) {
        NSException::raise(NSRangeException, std::string("*** -[NSAttributedString ") + method + "]: range {" +
                                                 std::to_string(range.location) + ", " + std::to_string(range.length) +
                                                 "} out of bounds; string length " + std::to_string(length));
    }
}

std::size_t NSAttributedString::runIndexAt(std::size_t index, std::size_t* runStart) const {
    std::size_t start = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        // With runs of lengths 3 and 2, index 3 fails 3 < 3, start becomes 3, and 3 < 5 selects
        // the second run. Index 5 falls out of the loop and raises, as does any index in an empty
        // string.
        if (index < start + runs_[i].length) {
            *runStart = start;
            return i;
        }
        start += runs_[i].length;
    }
    NSException::raise(NSRangeException, "*** NSAttributedString: index " + std::to_string(index) +
                                             " out of bounds; string length " + std::to_string(length()));
}

std::shared_ptr<NSDictionary> NSAttributedString::attributesAtIndex(std::size_t index, NSRange* effectiveRange) const {
    std::size_t start = 0;
    std::size_t i = runIndexAt(index, &start);
    // The range is optional; a null pointer means the caller wants only the attributes.
    if (effectiveRange) {
        *effectiveRange = NSMakeRange(start, runs_[i].length);
    }
    return runs_[i].attributes;
}

std::shared_ptr<NSDictionary> NSAttributedString::attributesAtIndex(std::size_t index, NSRange* longestEffectiveRange,
                                                                    NSRange rangeLimit) const {
    checkRange(rangeLimit, "attributesAtIndex:longestEffectiveRange:inRange:");
    std::size_t start = 0;
    std::size_t i = runIndexAt(index, &start);
    // Neighbouring runs always differ, so a run is already the longest range.
    if (longestEffectiveRange) {
        // Clips the run to the limit: a run over 3 to 8 with limit {5, 10} gives {5, 3}. The index
        // need not lie inside the limit, so the two may not meet, and the length is then set to 0
        // instead of wrapping.
        std::size_t from = std::max(start, rangeLimit.location);
        std::size_t to = std::min(start + runs_[i].length, NSMaxRange(rangeLimit));
        *longestEffectiveRange = NSMakeRange(from, to > from ? to - from : 0);
    }
    return runs_[i].attributes;
}

id NSAttributedString::attributeAtIndex(std::string_view name, std::size_t index, NSRange* effectiveRange) const {
    // The range reported is that of the whole run, so it can end where only some other attribute
    // changes. The overload with a limit joins such runs.
    return attributesAtIndex(index, effectiveRange)->objectForKey(name);
}

id NSAttributedString::attributeAtIndex(std::string_view name, std::size_t index, NSRange* longestEffectiveRange,
                                        NSRange rangeLimit) const {
    checkRange(rangeLimit, "attribute:atIndex:longestEffectiveRange:inRange:");
    std::size_t start = 0;
    std::size_t i = runIndexAt(index, &start);
    id key = NSStr(name);
    id value = runs_[i].attributes->objectForKey(key);
    if (longestEffectiveRange) {
        // Starts from the run holding the index and grows both ways over neighbours with the same
        // value for this name, whatever their other attributes. With runs of lengths 2 (bold,
        // red), 3 (bold, blue) and 4 (plain), asking for bold at index 3 starts at 2 to 5 and
        // grows to 0 to 5.
        std::size_t from = start, to = start + runs_[i].length;
        // Growth stops once the limit is reached, since anything beyond it would be cut off below.
        for (std::size_t j = i; j > 0 && from > rangeLimit.location; --j) {
            if (!sameValue(runs_[j - 1].attributes->objectForKey(key), value)) break;
            from -= runs_[j - 1].length;
        }
        for (std::size_t j = i + 1; j < runs_.size() && to < NSMaxRange(rangeLimit); ++j) {
            if (!sameValue(runs_[j].attributes->objectForKey(key), value)) break;
            to += runs_[j].length;
        }
        // Whole runs were added, so the ends may lie outside the limit and are trimmed here.
        from = std::max(from, rangeLimit.location);
        to = std::min(to, NSMaxRange(rangeLimit));
        *longestEffectiveRange = NSMakeRange(from, to > from ? to - from : 0);
    }
    return value;
}

void NSAttributedString::enumerateAttributesInRange(NSRange range, NSAttributedStringEnumerationOptions options,
                                                    const AttributesBlock& block) const {
    checkRange(range, "enumerateAttributesInRange:options:usingBlock:");
    // Pieces are gathered before any block call, so reverse order is just a reversed list.
    std::vector<std::pair<NSRange, const std::shared_ptr<NSDictionary>*>> pieces;
    std::size_t start = 0;
    for (const Run& run : runs_) {
        std::size_t from = std::max(start, range.location);
        std::size_t to = std::min(start + run.length, NSMaxRange(range));
        // Runs outside the range give from >= to and are left out; an empty range therefore makes
        // no calls.
        if (from < to) {
            pieces.push_back({NSMakeRange(from, to - from), &run.attributes});
        }
        start += run.length;
    }
    if (options & NSAttributedStringEnumerationReverse) {
        std::reverse(pieces.begin(), pieces.end());
    }
    bool stop = false;
    for (const auto& [pieceRange, attributes] : pieces) {
        block(*attributes, pieceRange, stop);
        if (stop) break;
    }
}

void NSAttributedString::enumerateAttributeInRange(std::string_view name, NSRange range,
                                                   NSAttributedStringEnumerationOptions options,
                                                   const AttributeBlock& block) const {
    checkRange(range, "enumerateAttribute:inRange:options:usingBlock:");
    id key = NSStr(name);
    // Joining is the default; the option turns it off and yields one piece per run.
    bool join = !(options & NSAttributedStringEnumerationLongestEffectiveRangeNotRequired);
    std::vector<std::pair<NSRange, id>> pieces;
    std::size_t start = 0;
    for (const Run& run : runs_) {
        std::size_t from = std::max(start, range.location);
        std::size_t to = std::min(start + run.length, NSMaxRange(range));
        if (from < to) {
            id value = run.attributes->objectForKey(key);
            // Pieces are gathered front to back without gaps, so extending the last one is enough.
            // If {0, 2} and {2, 3} have the same value, the block sees {0, 5}. This has to happen
            // before the list is reversed. Stretches without the attribute are kept too, and reach
            // the block with a null value.
            if (join && !pieces.empty() && sameValue(pieces.back().second, value)) {
                pieces.back().first.length += to - from;
            } else {
                pieces.push_back({NSMakeRange(from, to - from), std::move(value)});
            }
        }
        start += run.length;
    }
    if (options & NSAttributedStringEnumerationReverse) {
        std::reverse(pieces.begin(), pieces.end());
    }
    bool stop = false;
    for (const auto& [pieceRange, value] : pieces) {
        block(value, pieceRange, stop);
        if (stop) break;
    }
}

std::shared_ptr<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const {
    checkRange(range, "attributedSubstringFromRange:");
    auto result = std::make_shared<NSAttributedString>(string_->substringWithRange(range));
    // The constructor gave the new text one run without attributes; it is replaced by the clipped
    // runs so that the lengths still add up. For an empty range both steps leave the list empty.
    result->runs_.clear();
    enumerateAttributesInRange(range, 0, [&](const std::shared_ptr<NSDictionary>& attributes, NSRange piece, bool&) {
        result->runs_.push_back({piece.length, attributes});
    });
    return result;
}

bool NSAttributedString::isEqualToAttributedString(const NSAttributedString* other) const {
    if (!other) return false;
    if (this == other) return true;
    // Because neighbouring runs differ, equal text with equal attributes is split at the same
    // places, so a different number of runs already means unequal.
    if (!string_->isEqualToString(other->string_) || runs_.size() != other->runs_.size()) return false;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].length != other->runs_[i].length || !runs_[i].attributes->isEqual(other->runs_[i].attributes)) {
            return false;
        }
    }
    return true;
}

bool NSAttributedString::equals(const NSObject& other) const {
    const auto* text = dynamic_cast<const NSAttributedString*>(&other);
    return text && isEqualToAttributedString(text);
}

// Attributes are left out of the hash. Equal attributed strings still hash alike because their
// text is equal; texts that differ only in attributes share a hash and are told apart by equals.
std::size_t NSAttributedString::hash() const { return string_->hash(); }

std::shared_ptr<NSAttributedString> NSAttributedString::copy() const {
    return std::make_shared<NSAttributedString>(*this);
}

std::shared_ptr<NSMutableAttributedString> NSAttributedString::mutableCopy() const {
    return std::make_shared<NSMutableAttributedString>(*this);
}

std::shared_ptr<NSString> NSAttributedString::description() const {
    // Each run's text followed by its attributes, as the platform prints them.
    std::string text;
    std::size_t start = 0;
    for (const Run& run : runs_) {
        // start adds up the lengths of the runs already printed, which is where this run's text
        // begins.
        text += string_->substringWithRange(NSMakeRange(start, run.length))->text();
        text += run.attributes->description()->text();
        start += run.length;
    }
    return NSStr(text);
}
