// File helpers shared by the property-list, defaults and archiving code:
// whole-file reads and atomic replacement. Not part of the public surface.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class NSData;
class NSError;

namespace NSFileIOPrivate {

// The whole file, or nil and an error (NSCocoaErrorDomain 260 when it does not exist, 256 otherwise).
std::shared_ptr<NSData> readFile(const std::string& path, std::shared_ptr<NSError>* error);

// Replaces the file at path so that a reader sees either the old or the whole
// new content: a temporary file in the same folder, flushed to disk, then renamed.
// Without atomically the file is written in place. False and an error (512) on failure.
bool writeFile(const std::string& path, const void* bytes, std::size_t length, bool atomically, std::shared_ptr<NSError>* error);

// Creates the folder and any missing parents with the given permissions. True when it exists afterwards.
bool createDirectories(const std::string& path, unsigned mode);

}  // namespace NSFileIOPrivate
