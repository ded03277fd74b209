// A span of UTF-16 code units (or of any indexed sequence): a start and a length,
// and NSNotFound, the index of what is not there.
#pragma once

#include <cstddef>
#include <cstdint>

// Index returned by searches that find nothing.
constexpr std::size_t NSNotFound = static_cast<std::size_t>(INT64_MAX);

struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;

    friend bool operator==(const NSRange& a, const NSRange& b) {
        return a.location == b.location && a.length == b.length;
    }
};

inline NSRange NSMakeRange(std::size_t location, std::size_t length) { return NSRange{location, length}; }
// One past the last index of the range.
inline std::size_t NSMaxRange(NSRange range) { return range.location + range.length; }
inline bool NSLocationInRange(std::size_t location, NSRange range) {
    return location >= range.location && location - range.location < range.length;
}
inline bool NSEqualRanges(NSRange a, NSRange b) { return a == b; }
