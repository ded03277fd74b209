// The files of a pass archive, read whole with libzip from bytes in memory.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

// All the files that an archive may unpack to, together.
inline constexpr std::size_t kPKPassArchiveLimit = 32u << 20;

// The files by name (folders left out); nullopt with the reason in *fault
// when the bytes are no ZIP archive (libzip refuses one that holds a name
// twice), a file cannot be read whole (damaged, encrypted, a checksum that
// does not match), or the files would unpack to more than
// kPKPassArchiveLimit bytes.
std::optional<std::map<std::string, std::string>> PKPassReadArchive(const void* bytes, std::size_t length,
                                                                    std::string* fault);
