/*
 * Answers questions about a Mach-O header that can be read directly through a local pointer:
 * whether it is one, its file type, its UUID, and where a named section lies. The query functions
 * all go through view, which reads the magic to settle width and byte order and yields nothing for
 * any other magic. The UUID and section queries then hand a callback to find, which steps through
 * the load commands. Nothing here can tell how much memory is readable, so the caller must
 * guarantee the header and the sizeofcmds bytes after it.
 */
#include "CrashReporter/CRKMachOHeaderWalk.h"

#include <cstring>

#include "CRKInternal.h"
#include "CrashReporter/CRKMachOImage.h"

namespace {

struct header_view {
    const uint8_t* base;
    bool m64;
    bool swapped;

    uint32_t u32(const uint8_t* at) const {
        const uint32_t value = crk_load<uint32_t>(at);
        return swapped ? __builtin_bswap32(value) : value;
    }
    uint64_t u64(const uint8_t* at) const {
        const uint64_t value = crk_load<uint64_t>(at);
        return swapped ? __builtin_bswap64(value) : value;
    }
    const uint8_t* commands() const { return base + (m64 ? 32 : 28); }
    uint32_t ncmds() const { return u32(base + 16); }
    uint32_t sizeofcmds() const { return u32(base + 20); }

    // Calls visit(command, type, size) for each command until it returns true; that command, or none.
    template <typename Visit>
    const uint8_t* find(Visit visit) const {
        const uint8_t* command = commands();
        const uint8_t* end = command + sizeofcmds();
        for (uint32_t i = 0; i < ncmds() && end - command >= 8; ++i) {
            const uint32_t type = u32(command), size = u32(command + 4);
            // A size of 0 would keep the walk on the same command, and one beyond the remaining
            // bytes would carry it past end, so either stops the search as if nothing matched.
            if (size < 8 || size > static_cast<uint64_t>(end - command)) return nullptr;
            if (visit(command, type, size)) return command;
            command += size;
        }
        return nullptr;
    }
};

std::optional<header_view> view(const void* header) {
    if (!header) return std::nullopt;
    const uint32_t magic = crk_load<uint32_t>(header);
    const auto* base = static_cast<const uint8_t*>(header);
    // The magic is loaded unswapped, so a CIGAM value means that the fields are in the opposite
    // byte order to the host.
    switch (magic) {
        case CRK_MH_MAGIC:
            return header_view{base, false, false};
        case CRK_MH_MAGIC_64:
            return header_view{base, true, false};
        case CRK_MH_CIGAM:
            return header_view{base, false, true};
        case CRK_MH_CIGAM_64:
            return header_view{base, true, true};
        default:
            return std::nullopt;
    }
}

}  // namespace

bool crk_nasync_macho_header_is_macho(const void* header) { return view(header).has_value(); }

uint32_t crk_nasync_macho_header_filetype(const void* header) {
    const auto walk = view(header);
    return walk ? walk->u32(walk->base + 12) : 0;
}

std::string crk_nasync_macho_header_uuid(const void* header) {
    const auto walk = view(header);
    if (!walk) return {};
    const uint8_t* command = walk->find([](const uint8_t*, uint32_t type, uint32_t size) {
        return type == CRK_LC_UUID && size >= sizeof(crk_macho_uuid_command);
    });
    if (!command) return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // The UUID is a byte array, so it is read without swapping; a byte 0xA5 becomes "a5",
        // giving 32 digits without dashes.
        const uint8_t byte = command[8 + i];
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::optional<crk_macho_header_section> crk_nasync_macho_header_section(const void* header, const char* segment,
                                                                        const char* section) {
    const auto walk = view(header);
    if (!walk) return std::nullopt;
    const uint32_t segment_type = walk->m64 ? CRK_LC_SEGMENT_64 : CRK_LC_SEGMENT;
    const size_t command_size = walk->m64 ? sizeof(crk_macho_segment_command_64) : sizeof(crk_macho_segment_command_32);
    const size_t section_size = walk->m64 ? sizeof(crk_macho_section_64) : sizeof(crk_macho_section_32);
    std::optional<crk_macho_header_section> found;
    walk->find([&](const uint8_t* command, uint32_t type, uint32_t size) {
        if (type != segment_type || size < command_size) return false;
        // In both widths nsects is followed by one last 32-bit field, flags, hence 8 bytes back
        // from the end of the command.
        const uint32_t nsects = walk->u32(command + command_size - 8);
        const uint8_t* headers = command + command_size;
        // An nsects too large for the command is cut off by size: 64-bit headers take 80 bytes
        // after a 72-byte command, so a size of 232 yields at most two.
        for (uint64_t i = 0; i < nsects && command_size + (i + 1) * section_size <= size; ++i) {
            const uint8_t* candidate = headers + i * section_size;
            // Names fill up to 16 bytes with no terminator. The segment name is taken from the
            // section header because object files gather sections of several segments under one
            // unnamed segment command.
            if (std::strncmp(reinterpret_cast<const char*>(candidate), section, 16) != 0 ||
                std::strncmp(reinterpret_cast<const char*>(candidate + 16), segment, 16) != 0)
                continue;
            found = walk->m64 ? crk_macho_header_section{walk->u64(candidate + 32), walk->u64(candidate + 40)}
                              : crk_macho_header_section{walk->u32(candidate + 32), walk->u32(candidate + 36)};
            return true;
        }
        return false;
    });
    return found;
}
