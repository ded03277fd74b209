/*
 * Finds links, phone numbers, dates and postal addresses in a string. The matching method cuts out
 * the requested range, lets a finder for each wanted type add ranked candidates to one list, sorts
 * that list and keeps candidates that do not overlap. Links and phone numbers come from regular
 * expressions compiled once per process, dates and addresses from a shared list of tokens. Finders
 * work in positions relative to the cut text, and only the kept results are moved back to
 * positions in the caller's string. The first-match and counting methods are built on the full
 * search.
 */
#include "Foundation/NSDataDetector.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "NSDataDetectorText.h"

namespace NSDataDetectorText {
namespace {

// The types that have a finder. dataDetectorWithTypes refuses bits outside this mask.
constexpr NSTextCheckingTypes kDetectedTypes =
    NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber | NSTextCheckingTypeAddress | NSTextCheckingTypeDate;

// Printable ASCII without white space, quotes and angle brackets: what a URL in text is made of.
#define URL_CHARACTER "[!#-;=?-~]"

// Filled by position in expressions(), so the order of these fields has to match the order of the
// compile calls there.
struct Expressions {
    std::shared_ptr<NSRegularExpression> schemeURL, wwwHost, email, internationalPhone, bracketedPhone, groupedPhone;
};

// The patterns are constants of this code, so one that does not compile is a programming error and
// raises instead of being reported to the caller.
std::shared_ptr<NSRegularExpression> compile(const char* pattern) {
    std::shared_ptr<NSError> error;
    auto expression = NSRegularExpression::regularExpressionWithPattern(pattern, 0, &error);
    if (!expression) NSException::raise(NSInternalInconsistencyException, std::string("data detector: ") + pattern);
    return expression;
}

const Expressions& expressions() {
    // Built on first use, which the language makes safe between threads, and never deleted, so it
    // stays usable while other static objects are destroyed at exit.
    static const Expressions* shared = new Expressions{
        compile("(?<![\\w.+\\-])[A-Za-z][A-Za-z0-9+.\\-]*://" URL_CHARACTER "+"),
        compile("(?<![\\w.@/:\\-])[Ww][Ww][Ww]\\.[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+(?::\\d{1,5})?"
                "(?:[/?#]" URL_CHARACTER "*)?"),
        compile("(?<![\\w.%+\\-@])[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}"
                "(?![A-Za-z0-9\\-@])"),
        // Possessive groups: a long run of digits is cut into groups one way only.
        compile("(?<![\\w+@/])(?:\\+|\\b00)\\d{1,3}+(?:[ .\\-]?+(?:\\(\\d{1,4}+\\)|\\d{1,4}+)){1,7}+(?!\\w)"),
        compile("(?<![\\w+(])\\(\\d{2,5}\\)[ .\\-]?\\d{2,4}+(?:[ .\\-]?+\\d{2,4}+){1,3}+(?!\\w)"),
        compile("(?<![\\w+.\\-/:,])\\d{2,4}([ .\\-])\\d{2,4}(?:\\1\\d{2,4}){1,3}(?!\\w|[.\\-/:,]\\d)"),
    };
    return *shared;
}

#undef URL_CHARACTER

// Each match of an expression as its range and text.
template <typename Visit>
void eachMatch(const NSRegularExpression& expression, const NSString& text, Visit visit) {
    auto matches = expression.matchesInString(text);
    for (std::size_t i = 0; i < matches->count(); ++i) {
        // Ranges count UTF-16 units, hence the cut from utf16() and not from a UTF-8 text.
        const NSRange range = as<NSTextCheckingResult>(matches->objectAtIndex(i))->range();
        visit(range, text.utf16().substr(range.location, range.length));
    }
}

// Leaves out the closing punctuation of the sentence around a URL, and closing brackets that
// the URL did not open.
std::size_t trimmedLength(const std::u16string& url) {
    std::size_t length = url.size();
    while (length > 0) {
        const char16_t last = url[length - 1];
        // Counts within the part still kept, so the balance is judged afresh after each cut.
        // "a/b)." loses the full stop, then the bracket because 0 opening ones stand against 1
        // closing, and stops at "b". "x_(y)" keeps its bracket, 1 against 1.
        auto count = [&](char16_t c) { return std::count(url.begin(), url.begin() + length, c); };
        if (std::u16string_view(u".,;:!?'\"*").find(last) != std::u16string_view::npos ||
            (last == u')' && count(u'(') < count(u')')) || (last == u']' && count(u'[') < count(u']')))
            --length;
        else
            break;
    }
    return length;
}

// Narrows each UTF-16 unit to one char, so only ASCII text comes through unchanged.
std::string ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

void findLinks(const NSString& text, std::vector<Candidate>& found) {
    // The prefix completes the URL but is not in the text, so the range covers just the trimmed
    // part as written. Text that NSURL rejects gives no candidate. Rank 0 puts a link before other
    // kinds that cover the same range.
    auto add = [&](NSRange range, const std::u16string& written, const std::string& prefix) {
        const std::size_t length = trimmedLength(written);
        if (length == 0) return;
        auto url = NSURL::URLWithString(prefix + ascii(written.substr(0, length)));
        if (!url) return;
        found.push_back(
            {NSTextCheckingResult::linkCheckingResultWithRange(NSMakeRange(range.location, length), url), 0});
    };
    eachMatch(*expressions().schemeURL, text, [&](NSRange r, const std::u16string& s) { add(r, s, ""); });
    eachMatch(*expressions().wwwHost, text, [&](NSRange r, const std::u16string& s) { add(r, s, "http://"); });
    // An e-mail pattern can also match inside a URL with a user name. Both are added here, and
    // matchesInString drops the one that starts inside the other.
    eachMatch(*expressions().email, text, [&](NSRange r, const std::u16string& s) { add(r, s, "mailto:"); });
}

// The runs of digits of a written number.
std::vector<std::size_t> digitGroups(const std::u16string& written) {
    std::vector<std::size_t> groups;
    std::size_t run = 0;
    for (char16_t c : written) {
        if (c >= u'0' && c <= u'9') {
            ++run;
        } else if (run) {
            groups.push_back(run);
            run = 0;
        }
    }
    // A number usually ends in a digit, with no separator after it to close the last run. "(020)
    // 123-45" gives 3, 3, 2.
    if (run) groups.push_back(run);
    return groups;
}

void findPhoneNumbers(const NSString& text, std::vector<Candidate>& found) {
    // Counts digits only, so separators and brackets do not help to reach the minimum. Above 15
    // digits the text is not taken for a phone number. Rank 3 is the last of the four kinds.
    auto add = [&](NSRange range, const std::u16string& written, std::size_t minDigits) {
        auto groups = digitGroups(written);
        std::size_t digits = 0;
        for (auto g : groups) digits += g;
        if (digits < minDigits || digits > 15) return;
        found.push_back({NSTextCheckingResult::phoneNumberCheckingResultWithRange(
                             range, NSString::stringWithCharacters(written.data(), written.size())),
                         3});
    };
    // The international form needs 8 digits because its country code is counted too; the other two
    // need 7.
    eachMatch(*expressions().internationalPhone, text, [&](NSRange r, const std::u16string& s) { add(r, s, 8); });
    eachMatch(*expressions().bracketedPhone, text, [&](NSRange r, const std::u16string& s) { add(r, s, 7); });
    eachMatch(*expressions().groupedPhone, text, [&](NSRange r, const std::u16string& s) {
        // Bare groups of digits are the most ambiguous form, so two look-alikes are sorted out by
        // group sizes. 2015-03-07 gives 4, 2, 2 and is dropped as a date; 10 000 000 gives 2, 3, 3
        // and is dropped as thousands; 555 123 4567 gives 3, 3, 4 and passes both tests.
        auto groups = digitGroups(s);
        // 07.03.2015, 2015-03-07: a date, not a number.
        if (groups.size() == 3 && std::count_if(groups.begin(), groups.end(), [](auto g) { return g <= 2; }) >= 2)
            return;
        // 10 000 000: thousands.
        if (groups[0] <= 3 && std::all_of(groups.begin() + 1, groups.end(), [](auto g) { return g == 3; })) return;
        add(r, s, 7);
    });
}

// Builds a new result of the same kind with the range moved, carrying over the payload of that
// kind. A new detected type needs its own case here.
std::shared_ptr<NSTextCheckingResult> shifted(const std::shared_ptr<NSTextCheckingResult>& result, std::size_t offset) {
    if (offset == 0) return result;
    NSRange range = result->range();
    range.location += offset;
    switch (result->resultType()) {
        case NSTextCheckingTypeLink:
            return NSTextCheckingResult::linkCheckingResultWithRange(range, result->URL());
        case NSTextCheckingTypePhoneNumber:
            return NSTextCheckingResult::phoneNumberCheckingResultWithRange(range, result->phoneNumber());
        case NSTextCheckingTypeAddress:
            return NSTextCheckingResult::addressCheckingResultWithRange(range, result->addressComponents());
        // Only dates are left: the finders produce no other kinds than the four.
        default:
            return NSTextCheckingResult::dateCheckingResultWithRange(range, result->date(), result->timeZone(),
                                                                     result->duration());
    }
}

}  // namespace
}  // namespace NSDataDetectorText

std::shared_ptr<NSDataDetector> NSDataDetector::dataDetectorWithTypes(NSTextCheckingTypes types,
                                                                      std::shared_ptr<NSError>* error) {
    // An empty set is refused, and so is a set with even one unsupported bit; the supported ones
    // are not picked out of it.
    if (types == 0 || (types & ~NSDataDetectorText::kDetectedTypes) != 0) {
        NSSetError(error, NSError::errorWithDescription(
                              NSCocoaErrorDomain, NSRegularExpressionPatternError,
                              "The data detector types " + std::to_string(types) +
                                  " are not a combination of link, phone number, address and date."));
        return nullptr;
    }
    return std::make_shared<NSDataDetector>(types);
}

// The matching options have no effect here.
std::shared_ptr<NSArray> NSDataDetector::matchesInString(const NSString& string, NSMatchingOptions,
                                                         NSRange range) const {
    const std::size_t length = string.length();
    // Written as a subtraction because location + length could wrap round for huge values. The
    // first test makes sure that length - location does not go below zero.
    if (range.location > length || range.length > length - range.location)
        NSException::raise(NSRangeException, "-[NSDataDetector matchesInString:options:range:]: range {" +
                                                 std::to_string(range.location) + ", " + std::to_string(range.length) +
                                                 "} out of bounds; string length " + std::to_string(length));
    // Working on a copy of the range means that text outside it cannot influence a match, not even
    // through the look-behind parts of the patterns.
    const std::u16string units = string.utf16().substr(range.location, range.length);
    auto text = NSString::stringWithCharacters(units.data(), units.size());
    std::vector<NSDataDetectorText::Candidate> found;
    if (types_ & NSTextCheckingTypeLink) NSDataDetectorText::findLinks(*text, found);
    if (types_ & NSTextCheckingTypePhoneNumber) NSDataDetectorText::findPhoneNumbers(*text, found);
    if (types_ & (NSTextCheckingTypeDate | NSTextCheckingTypeAddress)) {
        // Splitting into tokens is done once and shared by the date and address finders.
        NSDataDetectorText::Text tokens(units);
        if (types_ & NSTextCheckingTypeDate) {
            auto dates = NSDataDetectorText::findDates(tokens);
            found.insert(found.end(), dates.begin(), dates.end());
        }
        if (types_ & NSTextCheckingTypeAddress) {
            auto addresses = NSDataDetectorText::findAddresses(tokens);
            found.insert(found.end(), addresses.begin(), addresses.end());
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const NSDataDetectorText::Candidate& a, const NSDataDetectorText::Candidate& b) {
                         // The earliest start comes first, then the longest, then the lowest rank:
                         // link 0, date 1, address 2, phone number 3. The loop below depends on
                         // this order.
                         const NSRange ra = a.result->range(), rb = b.result->range();
                         if (ra.location != rb.location) return ra.location < rb.location;
                         if (ra.length != rb.length) return ra.length > rb.length;
                         return a.rank < b.rank;
                     });
    std::vector<id> results;
    std::size_t end = 0;
    for (const NSDataDetectorText::Candidate& candidate : found) {
        const NSRange r = candidate.result->range();
        // A candidate that starts inside the last kept one loses. Of {0, 10}, {4, 3} and {10, 2}
        // the first and third stay, since a match may begin right where the previous one ends.
        if (r.location < end) continue;
        results.push_back(NSDataDetectorText::shifted(candidate.result, range.location));
        // Only the stored result is shifted; r and end stay relative to the cut text, like the
        // candidates still to come.
        end = NSMaxRange(r);
    }
    return NSArray::arrayWithObjects(std::move(results));
}

std::shared_ptr<NSArray> NSDataDetector::matchesInString(const NSString& string) const {
    return matchesInString(string, 0, NSMakeRange(0, string.length()));
}

std::shared_ptr<NSTextCheckingResult> NSDataDetector::firstMatchInString(const NSString& string,
                                                                         NSMatchingOptions options,
                                                                         NSRange range) const {
    // The whole range has to be searched, because which match is first is known only after the
    // candidates of all types are sorted.
    auto matches = matchesInString(string, options, range);
    return matches->count() ? as<NSTextCheckingResult>(matches->objectAtIndex(0)) : nullptr;
}

std::size_t NSDataDetector::numberOfMatchesInString(const NSString& string, NSMatchingOptions options,
                                                    NSRange range) const {
    return matchesInString(string, options, range)->count();
}
