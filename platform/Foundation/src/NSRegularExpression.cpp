#include "Foundation/NSRegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <functional>
#include <mutex>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTextCheckingResult.h"

// A compiled pattern is immutable and shared; every match operation borrows a
// matcher made from it for its own use.
struct NSRegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Steps of the match engine one search may take before it gives up, so that
    // a pattern that backtracks badly cannot hang the caller.
    int32_t matchStepLimit = NSRegularExpressionDefaultMatchStepLimit;
    // Matchers that a finished search gave back, for the next one: making a
    // matcher allocates its state and its backtracking stack, which costs more
    // than matching a short text. A search takes one out under the lock, so
    // searches on several threads never share one.
    mutable std::mutex idleLock;
    mutable std::vector<std::unique_ptr<icu::RegexMatcher>> idle;
};

namespace {

uint32_t icuFlags(NSRegularExpressionOptions options) {
    uint32_t flags = 0;
    if (options & NSRegularExpressionCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & NSRegularExpressionAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & NSRegularExpressionIgnoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & NSRegularExpressionDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & NSRegularExpressionAnchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & NSRegularExpressionUseUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & NSRegularExpressionUseUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

// At most this many idle matchers are kept per expression (one per thread that
// searches at the same moment, in practice).
constexpr std::size_t kIdleMatchersKept = 8;

// A matcher of the expression for one search, given back when it ends.
class BorrowedMatcher {
public:
    BorrowedMatcher(const NSRegularExpression::Compiled& compiled, const icu::UnicodeString& input, UErrorCode& status)
        : compiled_(compiled) {
        {
            std::lock_guard<std::mutex> lock(compiled_.idleLock);
            if (!compiled_.idle.empty()) {
                matcher_ = std::move(compiled_.idle.back());
                compiled_.idle.pop_back();
            }
        }
        if (!matcher_) matcher_.reset(compiled_.pattern->matcher(status));
        if (matcher_) matcher_->reset(input);
    }
    ~BorrowedMatcher() {
        if (!matcher_) return;
        // Let go of the text, which belongs to the search that ends.
        static const icu::UnicodeString nothing;
        matcher_->reset(nothing);
        std::lock_guard<std::mutex> lock(compiled_.idleLock);
        if (compiled_.idle.size() < kIdleMatchersKept) compiled_.idle.push_back(std::move(matcher_));
    }
    BorrowedMatcher(const BorrowedMatcher&) = delete;
    BorrowedMatcher& operator=(const BorrowedMatcher&) = delete;

    icu::RegexMatcher* get() const { return matcher_.get(); }

private:
    const NSRegularExpression::Compiled& compiled_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

using MatchVisitor = std::function<bool(std::vector<NSRange>&&)>;

// Calls visit with the group ranges of each match in range, until it returns
// false; with wholeMatchOnly, only the range of the whole match.
void forEachMatch(const NSRegularExpression::Compiled& compiled, const std::u16string& text, NSMatchingOptions options,
                  NSRange range, const MatchVisitor& visit, bool wholeMatchOnly = false) {
    if (range.location > text.size() || range.length > text.size() - range.location)
        NSException::raise(NSRangeException,
                           "-[NSRegularExpression enumerateMatchesInString:options:range:usingBlock:]: Range {" +
                               std::to_string(range.location) + ", " + std::to_string(range.length) +
                               "} out of bounds; string length " + std::to_string(text.size()));
    // The input must outlive the matcher's use of it, which ends with the borrow.
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    const BorrowedMatcher borrowed(compiled, input, status);
    icu::RegexMatcher* matcher = borrowed.get();
    if (U_FAILURE(status) || !matcher) return;
    matcher->region(static_cast<int64_t>(range.location), static_cast<int64_t>(NSMaxRange(range)), status);
    matcher->useTransparentBounds(options & NSMatchingWithTransparentBounds);
    matcher->useAnchoringBounds(!(options & NSMatchingWithoutAnchoringBounds));
    matcher->setTimeLimit(compiled.matchStepLimit, status);
    if (U_FAILURE(status)) return;
    const int32_t groups = wholeMatchOnly ? 0 : matcher->groupCount();
    const bool anchored = options & NSMatchingAnchored;
    std::size_t expected = range.location;
    // An anchored search tries the start of the range alone (lookingAt), rather
    // than searching on from every later position for a match it would refuse.
    // Later matches are searched for from where the last ended.
    bool first = true;
    while ((anchored && first ? matcher->lookingAt(status) : matcher->find(status)) && U_SUCCESS(status)) {
        first = false;
        const int32_t start = matcher->start(status);
        if (anchored && static_cast<std::size_t>(start) != expected) break;
        std::vector<NSRange> ranges;
        ranges.reserve(static_cast<std::size_t>(groups) + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            int32_t s = matcher->start(g, status);
            int32_t e = matcher->end(g, status);
            if (U_FAILURE(status) || s < 0)
                ranges.push_back(NSMakeRange(NSNotFound, 0));
            else
                ranges.push_back(NSMakeRange(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)));
        }
        expected = NSMaxRange(ranges[0]);
        if (!visit(std::move(ranges))) break;
    }
}

}  // namespace

NSRegularExpression::NSRegularExpression(std::string pattern, NSRegularExpressionOptions options,
                                         std::unique_ptr<Compiled> compiled)
    : pattern_(std::move(pattern)), options_(options), compiled_(std::move(compiled)) {}

NSRegularExpression::~NSRegularExpression() = default;

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(
    std::string_view pattern, NSRegularExpressionOptions options, std::shared_ptr<NSError>* error) {
    return regularExpressionWithPattern(pattern, options, NSRegularExpressionDefaultMatchStepLimit, error);
}

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(
    std::string_view pattern, NSRegularExpressionOptions options, std::int32_t matchStepLimit,
    std::shared_ptr<NSError>* error) {
    if (matchStepLimit < 1)
        NSException::raise(NSInvalidArgumentException,
                           "+[NSRegularExpression regularExpressionWithPattern:options:matchStepLimit:error:]: "
                           "match step limit " +
                               std::to_string(matchStepLimit) + " is not positive");
    const std::u16string units = NSString(std::string(pattern)).utf16();
    const icu::UnicodeString source(false, units.data(), static_cast<int32_t>(units.size()));
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = std::make_unique<Compiled>();
    compiled->matchStepLimit = matchStepLimit;
    compiled->pattern.reset(icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled->pattern || !NSString::isValidUTF8(pattern.data(), pattern.size())) {
        std::string text(pattern);
        NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSRegularExpressionPatternError,
                                                   NSDictionary::dictionaryWithPairs(
                                                       {{NSStr("NSInvalidValue"), NSStr(text)},
                                                        {NSStr(NSLocalizedDescriptionKey),
                                                         NSStr("The value \u201C" + text + "\u201D is invalid.")}})));
        return nullptr;
    }
    return std::make_shared<NSRegularExpression>(std::string(pattern), options, std::move(compiled));
}

std::int32_t NSRegularExpression::matchStepLimit() const { return compiled_->matchStepLimit; }

std::size_t NSRegularExpression::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    return U_SUCCESS(status) && matcher ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

std::shared_ptr<NSTextCheckingResult> NSRegularExpression::firstMatchInString(const NSString& string,
                                                                              NSMatchingOptions options,
                                                                              NSRange range) const {
    std::shared_ptr<NSTextCheckingResult> first;
    forEachMatch(*compiled_, string.utf16(), options, range, [&](std::vector<NSRange>&& ranges) {
        first = std::make_shared<NSTextCheckingResult>(std::move(ranges));
        return false;
    });
    return first;
}

NSRange NSRegularExpression::rangeOfFirstMatchInString(const NSString& string, NSMatchingOptions options,
                                                       NSRange range) const {
    NSRange first = NSMakeRange(NSNotFound, 0);
    forEachMatch(
        *compiled_, string.utf16(), options, range,
        [&](std::vector<NSRange>&& ranges) {
            first = ranges[0];
            return false;
        },
        true);
    return first;
}

std::shared_ptr<NSTextCheckingResult> NSRegularExpression::firstMatchInString(const NSString& string) const {
    return firstMatchInString(string, 0, NSMakeRange(0, string.length()));
}

std::shared_ptr<NSArray> NSRegularExpression::matchesInString(const NSString& string, NSMatchingOptions options,
                                                              NSRange range) const {
    std::vector<id> results;
    forEachMatch(*compiled_, string.utf16(), options, range, [&](std::vector<NSRange>&& ranges) {
        results.push_back(std::make_shared<NSTextCheckingResult>(std::move(ranges)));
        return true;
    });
    return std::make_shared<NSArray>(std::move(results));
}

std::shared_ptr<NSArray> NSRegularExpression::matchesInString(const NSString& string) const {
    return matchesInString(string, 0, NSMakeRange(0, string.length()));
}

std::size_t NSRegularExpression::numberOfMatchesInString(const NSString& string, NSMatchingOptions options,
                                                         NSRange range) const {
    std::size_t count = 0;
    forEachMatch(*compiled_, string.utf16(), options, range, [&](std::vector<NSRange>&&) {
        ++count;
        return true;
    });
    return count;
}

std::size_t NSRegularExpression::numberOfMatchesInString(const NSString& string) const {
    return numberOfMatchesInString(string, 0, NSMakeRange(0, string.length()));
}

std::shared_ptr<NSString> NSRegularExpression::stringByReplacingMatchesInString(const NSString& string,
                                                                                NSMatchingOptions options,
                                                                                NSRange range,
                                                                                std::string_view templ) const {
    const std::u16string text = string.utf16();
    const std::u16string pattern = NSString(std::string(templ)).utf16();
    std::u16string out;
    std::size_t copied = 0;
    forEachMatch(*compiled_, text, options, range, [&](std::vector<NSRange>&& ranges) {
        out.append(text, copied, ranges[0].location - copied);
        const std::size_t groups = ranges.size() - 1;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            char16_t c = pattern[i];
            if (c == u'\\') {
                if (i + 1 < pattern.size()) out.push_back(pattern[++i]);
                continue;
            }
            if (c != u'$' || i + 1 >= pattern.size() || pattern[i + 1] < u'0' || pattern[i + 1] > u'9') {
                out.push_back(c);
                continue;
            }
            std::size_t group = static_cast<std::size_t>(pattern[++i] - u'0');
            while (i + 1 < pattern.size() && pattern[i + 1] >= u'0' && pattern[i + 1] <= u'9' &&
                   group * 10 + static_cast<std::size_t>(pattern[i + 1] - u'0') <= groups) {
                group = group * 10 + static_cast<std::size_t>(pattern[++i] - u'0');
            }
            if (group <= groups && ranges[group].location != NSNotFound)
                out.append(text, ranges[group].location, ranges[group].length);
        }
        copied = NSMaxRange(ranges[0]);
        return true;
    });
    out.append(text, copied, std::u16string::npos);
    return NSString::stringWithCharacters(out.data(), out.size());
}

std::shared_ptr<NSString> NSRegularExpression::stringByReplacingMatchesInString(const NSString& string,
                                                                                std::string_view templ) const {
    return stringByReplacingMatchesInString(string, 0, NSMakeRange(0, string.length()), templ);
}

std::shared_ptr<NSString> NSRegularExpression::description() const {
    return NSString::stringWithFormat("<NSRegularExpression: %p> %s 0x%lx", this, pattern_, options_);
}
