/*
 * Reads and writes whole files through POSIX calls and reports failures as Cocoa errors that wrap
 * the errno value. Reading and writing both loop until the data is complete, because one system
 * call may move just part of it. errno is copied before close or unlink, which may overwrite it,
 * and the copy goes to fileError. createDirectories works on its own and answers with a bool
 * alone.
 */
#include "Foundation/NSFileIOPrivate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

std::shared_ptr<NSError> fileError(long code, const std::string& description, const std::string& path, int posixError) {
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSStr(description), NSLocalizedDescriptionKey);
    info->setObjectForKey(NSStr(path), NSFilePathErrorKey);
    // A zero posixError leaves the underlying error out of the dictionary.
    if (posixError) {
        info->setObjectForKey(NSError::errorWithDescription(NSPOSIXErrorDomain, posixError, std::strerror(posixError)), NSUnderlyingErrorKey);
    }
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, info);
}

std::string fileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns with errno still set by the failed write, so the caller must copy it before any other
// call. A short write moves the window on: with 10 bytes to go and 4 accepted, the next round
// offers the remaining 6.
bool writeAll(int fd, const uint8_t* bytes, std::size_t length) {
    while (length) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace NSFileIOPrivate {

std::shared_ptr<NSData> readFile(const std::string& path, std::shared_ptr<NSError>* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        NSSetError(error, fileError(e == ENOENT ? 260 : 256,
                                    "The file \u201c" + fileName(path) + "\u201d couldn\u2019t be opened" +
                                        (e == ENOENT ? " because there is no such file." : "."),
                                    path, e));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int e = errno ? errno : EISDIR;
        ::close(fd);
        NSSetError(error, fileError(256, "The file \u201c" + fileName(path) + "\u201d couldn\u2019t be opened.", path, e));
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    // The size is just a hint for the allocation. The loop below reads until end of file, so a
    // file that grows or shrinks meanwhile still gives the bytes actually read.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            NSSetError(error, fileError(256, "The file \u201c" + fileName(path) + "\u201d couldn\u2019t be read.", path, e));
            return nullptr;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return std::make_shared<NSData>(std::move(bytes));
}

bool writeFile(const std::string& path, const void* bytes, std::size_t length, bool atomically, std::shared_ptr<NSError>* error) {
    auto failure = [&](int e) {
        NSSetError(error, fileError(512, "The file \u201c" + fileName(path) + "\u201d couldn\u2019t be saved.", path, e));
        return false;
    };
    const auto* data = static_cast<const uint8_t*>(bytes);
    // O_TRUNC empties the old file before the first byte is written, so a failure here can leave
    // it empty or partial.
    if (!atomically) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return failure(errno);
        bool ok = writeAll(fd, data, length);
        int e = errno;
        // close can report a delayed write error. It counts as a failure, but does not replace an
        // earlier errno from writeAll.
        if (::close(fd) != 0 && ok) {
            ok = false;
            e = errno;
        }
        return ok ? true : failure(e);
    }
    auto slash = path.rfind('/');
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // "a/b.plist" gives folder "a" and pattern "a/.b.plist.XXXXXX"; "b.plist" gives "." and
    // ".b.plist.XXXXXX"; "/b.plist" gives "/" as the folder.
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + fileName(path) + ".XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable, null-terminated buffer,
    // which then holds the real name for rename and unlink. It creates the file readable by its
    // owner alone, hence the fchmod to 0644.
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return failure(errno);
    ::fchmod(fd, 0644);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // pointing at incomplete content.
    bool ok = writeAll(fd, data, length) && ::fsync(fd) == 0;
    int e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(pattern.data(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(pattern.data());
        return failure(e);
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is not reported, since the new content is already in
    // place under its final name.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool createDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    auto slash = path.find_last_not_of('/');
    if (slash == std::string::npos) return false;
    // Trailing slashes are skipped to find the parent: "/a/b/" recurses with "/a", whose own
    // parent is the root, so the recursion stops there.
    auto parent = path.rfind('/', slash);
    if (parent != std::string::npos && parent > 0 && !createDirectories(path.substr(0, parent), mode)) return false;
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    // Something else may have created the path since the first stat. That counts as success if it
    // is a directory.
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace NSFileIOPrivate
