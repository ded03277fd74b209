/*
 * Takes a snapshot of the process's readable address ranges from /proc/self/maps and answers how
 * many bytes can be read from a given address. Reading parses the text into sorted,
 * non-overlapping ranges, joins those that touch and cuts out the sanitizer's shadow. The query is
 * a binary search that relies on this order. Mappings changed after the read are not noticed until
 * it is run again.
 */
#include "CrashReporter/CRKProcessMappings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "CRKInternal.h"

namespace {

// The hexadecimal number at `at`, moving past it; false when there is none.
bool hex_number(const std::string& text, size_t* at, crk_vm_address_t* value) {
    const size_t start = *at;
    crk_vm_address_t result = 0;
    for (; *at < text.size(); ++*at) {
        const char c = text[*at];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        // Sixteen digits fill 64 bits; a seventeenth would shift the top digit out, so it is an
        // error.
        if (*at - start >= 16) return false;
        result = result << 4 | static_cast<crk_vm_address_t>(digit);
    }
    *value = result;
    return *at > start;
}

bool read_whole(const char* path, std::string* text) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated and does not count as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Empty ranges are dropped and touching ones joined: 0x1000-0x2000 followed by 0x2000-0x3000
// becomes 0x1000-0x3000. A query can then span both mappings.
void add(std::vector<crk_nasync_mappings::Range>* ranges, crk_vm_address_t start, crk_vm_address_t end) {
    if (start >= end) return;
    if (!ranges->empty() && ranges->back().end == start)
        ranges->back().end = end;
    else
        ranges->push_back({start, end});
}

}  // namespace

bool crk_nasync_mappings_read(crk_nasync_mappings* mappings) {
    mappings->readable.clear();
    std::string text;
    if (!read_whole("/proc/self/maps", &text)) return false;
    crk_vm_address_t shadow_start = 0, shadow_end = 0;
    const bool shadow = crk_async_sanitizer_shadow_range(&shadow_start, &shadow_end);
    // Each line: "start-end perms offset device inode [path]", in ascending address order.
    for (size_t at = 0; at < text.size();) {
        const size_t line_end = text.find('\n', at) == std::string::npos ? text.size() : text.find('\n', at);
        crk_vm_address_t start, end;
        size_t cursor = at;
        // Every bound is checked against the line's end before a character is read. A malformed
        // line, or one that starts below the last readable range, discards the whole snapshot,
        // because the search needs ascending order.
        if (!hex_number(text, &cursor, &start) || cursor >= line_end || text[cursor++] != '-' ||
            !hex_number(text, &cursor, &end) || cursor + 2 > line_end || text[cursor++] != ' ' || end < start ||
            (!mappings->readable.empty() && start < mappings->readable.back().end)) {
            mappings->readable.clear();
            return false;
        }
        if (text[cursor] == 'r') {
            if (shadow && start < shadow_end && end > shadow_start) {
                // The part below the shadow and the part above it.
                add(&mappings->readable, start, shadow_start > start ? shadow_start : start);
                add(&mappings->readable, shadow_end < end ? shadow_end : end, end);
            } else {
                add(&mappings->readable, start, end);
            }
        }
        at = line_end + 1;
    }
    return true;
}

// Returns zero when the address is in no readable range. For the range 0x1000-0x3000, address
// 0x2800 and length 0x1000 give 0x800, the bytes left before the end.
crk_vm_size_t crk_nasync_mappings_readable_length(const crk_nasync_mappings* mappings, crk_vm_address_t address,
                                                  crk_vm_size_t length) {
    // The last range that starts at or below the address.
    const auto& ranges = mappings->readable;
    size_t low = 0, high = ranges.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        // Ranges before low start at or below the address, and those from high on start above it.
        if (ranges[middle].start <= address)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0) return 0;
    const auto& range = ranges[low - 1];
    if (address >= range.end) return 0;
    return range.end - address < length ? range.end - address : length;
}
