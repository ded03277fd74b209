// Regular expressions in ICU syntax. Matching works on UTF-16 code units, and
// every range in and out counts them. An expression is immutable and may be
// used from several threads at once. A search that exceeds the expression's
// amount of work (a pattern that backtracks without end) stops as if nothing
// further matched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSError;
class NSString;
class NSTextCheckingResult;

using NSRegularExpressionOptions = unsigned long;
enum : NSRegularExpressionOptions {
    NSRegularExpressionCaseInsensitive = 1 << 0,
    NSRegularExpressionAllowCommentsAndWhitespace = 1 << 1,
    NSRegularExpressionIgnoreMetacharacters = 1 << 2,
    NSRegularExpressionDotMatchesLineSeparators = 1 << 3,
    NSRegularExpressionAnchorsMatchLines = 1 << 4,
    NSRegularExpressionUseUnixLineSeparators = 1 << 5,
    NSRegularExpressionUseUnicodeWordBoundaries = 1 << 6,
};

using NSMatchingOptions = unsigned long;
enum : NSMatchingOptions {
    // Matches must begin at the start of the range (each one where the last ended).
    NSMatchingAnchored = 1 << 2,
    // Look-behind, look-ahead and \b may see text outside the range.
    NSMatchingWithTransparentBounds = 1 << 3,
    // ^ and $ do not match at the range's bounds unless they are the text's.
    NSMatchingWithoutAnchoringBounds = 1 << 4,
};

// The error code of a pattern that does not compile (domain NSCocoaErrorDomain).
constexpr long NSRegularExpressionPatternError = 2048;

// The steps of the match engine one search may take before it gives up, unless
// the expression sets its own limit. A step is a slice of the engine's work, on
// the order of a millisecond, so this allows a few seconds.
inline constexpr std::int32_t NSRegularExpressionDefaultMatchStepLimit = 20000;

class NSRegularExpression : public NSObject {
public:
    // nil and an NSCocoaErrorDomain error (code 2048, user info "NSInvalidValue"
    // = the pattern) when the pattern does not compile.
    [[nodiscard]] static std::shared_ptr<NSRegularExpression> regularExpressionWithPattern(
        std::string_view pattern, NSRegularExpressionOptions options, std::shared_ptr<NSError>* error);
    // The same with the steps one search may take (see NSRegularExpressionDefaultMatchStepLimit):
    // a pattern run on text from outside may set a small limit, so that its worst case costs
    // milliseconds. A limit below 1 raises NSInvalidArgumentException.
    [[nodiscard]] static std::shared_ptr<NSRegularExpression> regularExpressionWithPattern(
        std::string_view pattern, NSRegularExpressionOptions options, std::int32_t matchStepLimit,
        std::shared_ptr<NSError>* error);
    ~NSRegularExpression() override;

    const std::string& pattern() const { return pattern_; }
    NSRegularExpressionOptions options() const { return options_; }
    std::int32_t matchStepLimit() const;
    std::size_t numberOfCaptureGroups() const;

    // Ranges outside the string raise NSRangeException.
    std::shared_ptr<NSTextCheckingResult> firstMatchInString(const NSString& string, NSMatchingOptions options,
                                                             NSRange range) const;
    std::shared_ptr<NSTextCheckingResult> firstMatchInString(const NSString& string) const;
    // The first match's whole range; {NSNotFound, 0} when nothing matches.
    NSRange rangeOfFirstMatchInString(const NSString& string, NSMatchingOptions options, NSRange range) const;
    // An NSArray of NSTextCheckingResult.
    std::shared_ptr<NSArray> matchesInString(const NSString& string, NSMatchingOptions options, NSRange range) const;
    std::shared_ptr<NSArray> matchesInString(const NSString& string) const;
    std::size_t numberOfMatchesInString(const NSString& string, NSMatchingOptions options, NSRange range) const;
    std::size_t numberOfMatchesInString(const NSString& string) const;
    // Each match replaced by the template: "$0".."$9" (more digits while they
    // name a group) insert a group ("" when it took no part), "\" takes the next
    // character literally.
    std::shared_ptr<NSString> stringByReplacingMatchesInString(const NSString& string, NSMatchingOptions options,
                                                               NSRange range, std::string_view templ) const;
    std::shared_ptr<NSString> stringByReplacingMatchesInString(const NSString& string, std::string_view templ) const;

    std::string className() const override { return "NSRegularExpression"; }
    std::shared_ptr<NSString> description() const override;

    struct Compiled;
    NSRegularExpression(std::string pattern, NSRegularExpressionOptions options, std::unique_ptr<Compiled> compiled);

private:
    std::string pattern_;
    NSRegularExpressionOptions options_;
    std::unique_ptr<Compiled> compiled_;
};
