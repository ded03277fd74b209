#include "Foundation/NSRegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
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
    // Shared with the matchers that threads keep of it (below), so that a
    // matcher never outlives its pattern.
    std::shared_ptr<const icu::RegexPattern> pattern;
    // Steps of the match engine one search may take before it gives up, so that
    // a pattern that backtracks badly cannot hang the caller.
    int32_t matchStepLimit = NSRegularExpressionDefaultMatchStepLimit;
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

// A matcher of one pattern that a thread keeps for its next search, with the
// buffer of UTF-16 text it matches in. Making a matcher allocates its state
// and its backtracking stack, which costs more than matching a short text, so
// each thread keeps the matchers of the last few patterns it searched with;
// a search takes its thread's matcher without a lock, and the text is
// converted into the buffer the last search of that matcher left, without
// allocating once the buffer has grown to the text.
struct RegexThreadMatcher {
    std::shared_ptr<const icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
    std::u16string text;
    // A read-only alias of text, the matcher's input.
    icu::UnicodeString input;
    // Taken by a search under way (a search started from inside another one's
    // visit, on the same pattern, makes a matcher of its own).
    bool busy = false;
};

// Patterns whose matchers a thread keeps at most.
constexpr std::size_t kRegexMatchersPerThread = 4;

struct RegexThreadMatchers {
    std::array<std::unique_ptr<RegexThreadMatcher>, kRegexMatchersPerThread> kept;
    // Where the next new matcher goes when no place is free.
    std::size_t next = 0;
};

thread_local RegexThreadMatchers regexThreadMatchers;

// The text of the string into the buffer, in UTF-16 code units as
// NSString::utf16 gives them: ASCII text is widened byte by byte.
void copyUTF16(const NSString& string, std::u16string& buffer) {
    const std::string& utf8 = string.text();
    buffer.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80) {
            buffer = string.utf16();
            return;
        }
        buffer[i] = static_cast<char16_t>(byte);
    }
}

// This thread's matcher of the pattern for one search, set to the string's
// text; given back when the search ends.
class BorrowedMatcher {
public:
    BorrowedMatcher(const NSRegularExpression::Compiled& compiled, const NSString& string, UErrorCode& status) {
        auto& kept = regexThreadMatchers.kept;
        for (const auto& one : kept) {
            if (one && !one->busy && one->pattern == compiled.pattern) {
                held_ = one.get();
                break;
            }
        }
        if (!held_) {
            auto made = std::make_unique<RegexThreadMatcher>();
            made->pattern = compiled.pattern;
            made->matcher.reset(compiled.pattern->matcher(status));
            if (U_FAILURE(status) || !made->matcher) return;
            made->matcher->setTimeLimit(compiled.matchStepLimit, status);
            if (U_FAILURE(status)) return;
            held_ = made.get();
            // Kept in a free place, else in place of one no search holds;
            // while every kept one is busy, this search's alone.
            std::size_t place = kept.size();
            for (std::size_t i = 0; i < kept.size() && place == kept.size(); ++i)
                if (!kept[i]) place = i;
            for (std::size_t i = 0; i < kept.size() && place == kept.size(); ++i) {
                const std::size_t at = (regexThreadMatchers.next + i) % kept.size();
                if (!kept[at]->busy) place = at;
            }
            if (place < kept.size()) {
                kept[place] = std::move(made);
                regexThreadMatchers.next = (place + 1) % kept.size();
            } else {
                own_ = std::move(made);
            }
        }
        held_->busy = true;
        copyUTF16(string, held_->text);
        held_->input.setTo(false, held_->text.data(), static_cast<int32_t>(held_->text.size()));
        held_->matcher->reset(held_->input);
    }
    ~BorrowedMatcher() {
        if (held_) held_->busy = false;
    }
    BorrowedMatcher(const BorrowedMatcher&) = delete;
    BorrowedMatcher& operator=(const BorrowedMatcher&) = delete;

    icu::RegexMatcher* get() const { return held_ ? held_->matcher.get() : nullptr; }

private:
    RegexThreadMatcher* held_ = nullptr;
    std::unique_ptr<RegexThreadMatcher> own_;
};

[[noreturn]] void raiseOutOfBounds(NSRange range, std::size_t length) {
    NSException::raise(NSRangeException,
                       "-[NSRegularExpression enumerateMatchesInString:options:range:usingBlock:]: Range {" +
                           std::to_string(range.location) + ", " + std::to_string(range.length) +
                           "} out of bounds; string length " + std::to_string(length));
}

// Calls visit(ranges, count) with the group ranges of each match in range
// (ranges[0] the whole match), until it returns false; with wholeMatchOnly,
// only the range of the whole match.
template <class Visit>
void forEachMatch(const NSRegularExpression::Compiled& compiled, const NSString& string, NSMatchingOptions options,
                  NSRange range, const Visit& visit, bool wholeMatchOnly = false) {
    const std::size_t length = string.length();
    if (range.location > length || range.length > length - range.location) raiseOutOfBounds(range, length);
    UErrorCode status = U_ZERO_ERROR;
    const BorrowedMatcher borrowed(compiled, string, status);
    icu::RegexMatcher* matcher = borrowed.get();
    if (U_FAILURE(status) || !matcher) return;
    // The reset to the text made the whole text the region.
    if (range.location != 0 || range.length != length)
        matcher->region(static_cast<int64_t>(range.location), static_cast<int64_t>(NSMaxRange(range)), status);
    const bool transparent = options & NSMatchingWithTransparentBounds;
    if (matcher->hasTransparentBounds() != transparent) matcher->useTransparentBounds(transparent);
    const bool anchoring = !(options & NSMatchingWithoutAnchoringBounds);
    if (matcher->hasAnchoringBounds() != anchoring) matcher->useAnchoringBounds(anchoring);
    if (U_FAILURE(status)) return;
    const int32_t groups = wholeMatchOnly ? 0 : matcher->groupCount();
    NSRange whole = NSMakeRange(NSNotFound, 0);
    std::vector<NSRange> ranges;
    if (groups > 0) ranges.resize(static_cast<std::size_t>(groups) + 1);
    NSRange* found = groups > 0 ? ranges.data() : &whole;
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
        for (int32_t g = 0; g <= groups; ++g) {
            int32_t s = matcher->start(g, status);
            int32_t e = matcher->end(g, status);
            if (U_FAILURE(status) || s < 0)
                found[g] = NSMakeRange(NSNotFound, 0);
            else
                found[g] = NSMakeRange(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
        }
        expected = NSMaxRange(found[0]);
        if (!visit(static_cast<const NSRange*>(found), static_cast<std::size_t>(groups) + 1)) break;
    }
}

std::shared_ptr<NSTextCheckingResult> resultOf(const NSRange* ranges, std::size_t count) {
    return std::make_shared<NSTextCheckingResult>(std::vector<NSRange>(ranges, ranges + count));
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
    forEachMatch(*compiled_, string, options, range, [&](const NSRange* ranges, std::size_t count) {
        first = resultOf(ranges, count);
        return false;
    });
    return first;
}

NSRange NSRegularExpression::rangeOfFirstMatchInString(const NSString& string, NSMatchingOptions options,
                                                       NSRange range) const {
    NSRange first = NSMakeRange(NSNotFound, 0);
    forEachMatch(
        *compiled_, string, options, range,
        [&](const NSRange* ranges, std::size_t) {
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
    forEachMatch(*compiled_, string, options, range, [&](const NSRange* ranges, std::size_t count) {
        results.push_back(resultOf(ranges, count));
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
    forEachMatch(
        *compiled_, string, options, range,
        [&](const NSRange*, std::size_t) {
            ++count;
            return true;
        },
        true);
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
    forEachMatch(*compiled_, string, options, range, [&](const NSRange* ranges, std::size_t count) {
        out.append(text, copied, ranges[0].location - copied);
        const std::size_t groups = count - 1;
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
