// Lower-level file access shared by Foundation's classes. Code outside the
// file manager reads and writes whole files with NSData's members, which rest on these.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class NSError;

namespace NSFileIO {
// The NSCocoaErrorDomain error for a failed system call (errno value code) on path.
std::shared_ptr<NSError> errorForPOSIXCode(int code, const std::string& path, bool writing);
// Sets *error (when asked for) to that error and returns false, for a caller's return statement.
bool failed(std::shared_ptr<NSError>* error, int code, const std::string& path, bool writing);
// Writes bytes to path. Atomically: into a new file in the same folder, synced,
// then renamed over path and the folder synced, so a reader sees the old file
// or the whole new one, also after a crash. mode < 0 keeps the permissions of
// the file being replaced, or gives a new one 0666 less the umask;
// modificationDate (seconds since 2001) is applied when given.
bool writeFile(const std::string& path, const void* bytes, std::size_t length, bool atomically, int mode,
               const double* modificationDate, std::shared_ptr<NSError>* error);
// Writes all bytes to an open file, retrying after interruptions; false with errno set.
bool writeAll(int fd, const void* bytes, std::size_t length);
// The names in a folder (no "." or ".."), sorted, into names (given empty);
// 0 or the errno of the failure. Without followLink a folder that is a
// symbolic link is refused.
int listFolder(const std::string& path, std::vector<std::string>& names, bool followLink);
}  // namespace NSFileIO
