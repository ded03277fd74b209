// The files of a pass archive, read whole from bytes in memory: libzip reads
// the archive's directory and each file's stored bytes, and zlib inflates
// them. The checksums of the files are not compared here: a file that
// manifest.json hashes is checked by its SHA-1, so the reader of the pass
// compares the CRC only for the others (PKPassChecksumMatches).

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// All the files that an archive may unpack to, together.
inline constexpr std::size_t kPKPassArchiveLimit = 32u << 20;

struct PKPassArchiveFile {
    std::string bytes;
    uint32_t crc = 0;  // what the archive says the CRC-32 of the bytes is
};

using PKPassArchiveFiles = std::map<std::string, PKPassArchiveFile>;

// The files by name (folders left out); nullopt with the reason in *fault
// when the bytes are no ZIP archive (libzip refuses one that holds a name
// twice), a file is encrypted, compressed otherwise than stored or deflated,
// or does not inflate to the size the archive gives, or the files would
// unpack to more than kPKPassArchiveLimit bytes.
std::optional<PKPassArchiveFiles> PKPassReadArchive(const void* bytes, std::size_t length, std::string* fault);

// Whether the file's bytes have the CRC-32 the archive gives for them.
bool PKPassChecksumMatches(const PKPassArchiveFile& file);
