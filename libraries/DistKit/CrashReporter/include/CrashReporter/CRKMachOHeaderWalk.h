// A walk over a Mach-O header that lies in the own memory, read directly as a
// loaded image's header is: its magic (28 or 32 bytes up to the commands, either
// byte order), the file type, the image UUID command and a section by segment and
// section name. For the report formatter's selector hint and the distribution
// kit's executable UUID, used before or after a crash, never during one: not
// async-safe. The walk stays within the header's stated command count and size
// and ends at a command whose size is below 8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct crk_macho_header_section {
    uint64_t address;  // as linked: add the image's slide for the loaded address
    uint64_t size;
};

// Whether a Mach-O header of either width and byte order lies at the address (its magic).
bool crk_nasync_macho_header_is_macho(const void* header);
// The file type (2 for an executable); 0 when no Mach-O header lies there.
uint32_t crk_nasync_macho_header_filetype(const void* header);
// The 16 bytes of the image UUID command, as 32 lower-case hexadecimal digits; the empty string
// without such a command (or without a Mach-O header).
std::string crk_nasync_macho_header_uuid(const void* header);
// The first section with that segment and section name (16 bytes each compared), by the header's width.
std::optional<crk_macho_header_section> crk_nasync_macho_header_section(const void* header, const char* segment,
                                                                        const char* section);
