/*
 * Carries out file and folder operations over POSIX calls: testing, creating, listing, copying,
 * moving, removing and reading attributes. Methods that take an error pointer pass the errno value
 * of a failed call, with the path it concerns, to failed(), which wraps it in a Cocoa error. The
 * recursive helpers report an errno value (0 for success) or fill a CopyFailure, and their public
 * caller turns that into the NSError. Copying and removing treat a symbolic link as an item of its
 * own and do not descend through it, while existence tests and folder listings follow links.
 */
#include "Foundation/NSFileManager.h"
#include "NSFileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSDirectoryEnumerator.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

// Makes an owned string, because the system calls need a terminated c_str().
std::string withoutTrailingSlashes(const std::string& path) {
    return std::string(NSPathSupport::withoutTrailingSlashes(path));
}

using NSFileIO::failed;
using NSPathSupport::appendingComponent;

// Removes a folder tree without following symbolic links; errno on failure.
int removeTree(const std::string& path) {
    // The whole listing is read and the folder closed before anything is deleted, so deletions
    // cannot disturb the iteration and deep trees do not hold one open descriptor per level.
    std::vector<std::string> names;
    // Passing false refuses a link: if the folder was swapped for one after the caller's lstat,
    // the contents of the link's target would be deleted.
    if (int code = NSFileIO::listFolder(path, names, false)) return code;
    for (const auto& name : names) {
        std::string child = appendingComponent(path, name);
        struct stat info;
        if (::lstat(child.c_str(), &info) != 0) {
            // Another process removed the child after the listing, which is the wanted outcome
            // anyway.
            if (errno == ENOENT) continue;
            return errno;
        }
        int code = S_ISDIR(info.st_mode) ? removeTree(child) : (::unlink(child.c_str()) == 0 ? 0 : errno);
        // A child that vanished in between does not count as a failure. Any other error ends the
        // walk and leaves the remaining items in place.
        if (code && code != ENOENT) return code;
    }
    // rmdir accepts only an empty folder, so it has to come last. A file added by another process
    // meanwhile makes it fail with ENOTEMPTY.
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

// Tells where a copy stopped: the errno value, the path it concerns and whether that path was
// being written. A full disk thus names the destination and an unreadable file the source, each
// with the matching wording from errorForPOSIXCode().
struct CopyFailure {
    int code = 0;
    std::string path;
    bool writing = false;
};

timespec modificationTime(const struct stat& info) { return info.st_mtim; }

// Copies one regular file in pieces of 64 KiB (1 << 16 is 65536 bytes). info is the caller's lstat
// of the source and supplies the mode and modification time set at the end.
bool copyFile(const std::string& from, const std::string& to, const struct stat& info, CopyFailure& failure) {
    // O_NOFOLLOW makes the open fail if the source has become a symbolic link since that lstat.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        failure = {errno, from, false};
        return false;
    }
    // O_EXCL refuses a file that has appeared at the destination. Mode 0600 keeps other users out
    // until the real permissions are set after the last byte.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        failure = {errno, to, true};
        ::close(in);
        return false;
    }
    std::vector<uint8_t> buffer(1 << 16);
    bool ok = true;
    while (ok) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        // A signal arrived before anything was read, so the read is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = {errno, from, false};
            ok = false;
        } else if (got == 0) {
            break;
        } else if (!NSFileIO::writeAll(out, buffer.data(), static_cast<std::size_t>(got))) {
            failure = {errno, to, true};
            ok = false;
        }
    }
    if (ok) {
        // The times are set after the last write, which would otherwise renew the modification
        // time. UTIME_OMIT leaves the access time alone. Both calls go through the open
        // descriptor, so a source mode without write permission does not get in the way.
        timespec times[2] = {{0, UTIME_OMIT}, modificationTime(info)};
        ::fchmod(out, info.st_mode & 07777);
        ::futimens(out, times);
    }
    ::close(in);
    // close can report a write error that was delayed, as on network file systems, so success is
    // not known before it. Testing ok keeps an earlier failure from being overwritten.
    if (::close(out) != 0 && ok) {
        failure = {errno, to, true};
        ok = false;
    }
    return ok;
}

// Copies a file, a link or a whole folder and stops at the first failure. What was already copied
// stays in place for copyItemAtPath() to clear away.
bool copyTree(const std::string& from, const std::string& to, CopyFailure& failure) {
    struct stat info;
    if (::lstat(from.c_str(), &info) != 0) {
        failure = {errno, from, false};
        return false;
    }
    if (S_ISREG(info.st_mode)) return copyFile(from, to, info, failure);
    if (S_ISLNK(info.st_mode)) {
        // st_size is the length of the link's target, but some file systems, such as /proc, report
        // 0, hence the 255. The extra byte makes truncation visible, because readlink cuts a long
        // target without an error.
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        // A 10-byte target gets an 11-byte buffer, so a length of 11 means the link changed after
        // the lstat and may be cut. That is reported as EIO.
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            failure = {length < 0 ? errno : EIO, from, false};
            return false;
        }
        // readlink adds no terminator, so the string is built from the returned length. The target
        // is kept as written, and a relative one therefore resolves from the link's new place.
        if (::symlink(std::string(target.data(), static_cast<std::size_t>(length)).c_str(), to.c_str()) != 0) {
            failure = {errno, to, true};
            return false;
        }
        return true;
    }
    // Sockets, pipes and devices end up here. They have no contents to copy, and reading a pipe
    // could block without end.
    if (!S_ISDIR(info.st_mode)) {
        failure = {ENOTSUP, from, false};
        return false;
    }
    std::vector<std::string> names;
    if (int code = NSFileIO::listFolder(from, names, false)) {
        failure = {code, from, false};
        return false;
    }
    // 0700 lets this process fill the folder whatever the source's mode is; with 0555 the children
    // could not be created.
    if (::mkdir(to.c_str(), 0700) != 0) {
        failure = {errno, to, true};
        return false;
    }
    for (const auto& name : names) {
        if (!copyTree(appendingComponent(from, name), appendingComponent(to, name), failure)) return false;
    }
    // Mode and time come after the children, since each new entry renews the folder's modification
    // time and a read-only mode would refuse the entries.
    timespec times[2] = {{0, UTIME_OMIT}, modificationTime(info)};
    ::chmod(to.c_str(), info.st_mode & 07777);
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    return true;
}

// An absolute path with symbolic links resolved as far as the path exists.
std::string resolvedPath(const std::string& path) {
    std::string absolute = withoutTrailingSlashes(path);
    if (char* real = ::realpath(absolute.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out;
    }
    // realpath fails if any part is missing, so the last component is set aside and the parent
    // tried. With just /tmp existing, /tmp/a/b resolves /tmp and then gets a and b appended.
    std::size_t slash = absolute.rfind('/');
    // A bare name that does not exist yet belongs to the current folder.
    if (slash == std::string::npos) return resolvedPath(".") + "/" + absolute;
    // The parent is the root, which needs no resolving, so the recursion ends.
    if (slash == 0) return absolute;
    return appendingComponent(resolvedPath(absolute.substr(0, slash)), absolute.substr(slash + 1));
}

// Returns the permission bits, or -1 when none are given, which writeFile() and
// createDirectoryAtPath() take as a request for the defaults. The mask drops file type bits and
// keeps a given value from turning negative.
int permissionsFrom(const std::shared_ptr<NSDictionary>& attributes) {
    if (!attributes) return -1;
    auto number = as<NSNumber>(attributes->objectForKey(std::string_view(NSFilePosixPermissions)));
    return number ? static_cast<int>(number->unsignedLongLongValue() & 07777) : -1;
}

}  // namespace

namespace NSFileIO {

int listFolder(const std::string& path, std::vector<std::string>& names, bool followLink) {
    // O_DIRECTORY refuses anything but a folder. Opening first and listing through the descriptor
    // ties the link check and the listing to the same folder.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // Saved first, because close may change errno.
        int code = errno;
        ::close(fd);
        return code;
    }
    // readdir returns null both at the end and on an error, and errno alone tells the two apart,
    // so it must be zero before the loop.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    // Read before closedir, which may set errno itself. closedir also closes fd, so there is no
    // separate close on this path.
    int code = errno;
    ::closedir(dir);
    // readdir promises no order. Sorting by bytes makes listings repeatable and puts "B" before
    // "a".
    std::sort(names.begin(), names.end());
    return code;
}

// The same errno value maps differently for reading and writing: ENOENT becomes
// NSFileReadNoSuchFileError in one case and NSFileNoSuchFileError in the other. The original code
// is kept in an NSPOSIXErrorDomain error under NSUnderlyingErrorKey.
std::shared_ptr<NSError> errorForPOSIXCode(int code, const std::string& path, bool writing) {
    long cocoa;
    const char* format;
    if (!writing) {
        switch (code) {
            case ENOENT:
            case ENOTDIR:
                cocoa = NSFileReadNoSuchFileError;
                format = "The file \u201c%s\u201d couldn\u2019t be opened because there is no such file.";
                break;
            case EACCES:
            case EPERM:
                cocoa = NSFileReadNoPermissionError;
                format =
                    "The file \u201c%s\u201d couldn\u2019t be opened because you don\u2019t have permission to view "
                    "it.";
                break;
            case ENAMETOOLONG:
                cocoa = NSFileReadInvalidFileNameError;
                format = "The file name \u201c%s\u201d is invalid.";
                break;
            case EFBIG:
            case EOVERFLOW:
            case ENOMEM:
                cocoa = NSFileReadTooLargeError;
                format = "The file \u201c%s\u201d couldn\u2019t be opened because it is too large.";
                break;
            default:
                cocoa = NSFileReadUnknownError;
                format = "The file \u201c%s\u201d couldn\u2019t be opened.";
        }
    } else {
        switch (code) {
            case ENOENT:
            case ENOTDIR:
                cocoa = NSFileNoSuchFileError;
                format = "The file \u201c%s\u201d doesn\u2019t exist.";
                break;
            case EACCES:
            case EPERM:
                cocoa = NSFileWriteNoPermissionError;
                format = "You don\u2019t have permission to save the file \u201c%s\u201d.";
                break;
            case ENAMETOOLONG:
                cocoa = NSFileWriteInvalidFileNameError;
                format = "The file name \u201c%s\u201d is invalid.";
                break;
            case EEXIST:
            case ENOTEMPTY:
                cocoa = NSFileWriteFileExistsError;
                format =
                    "The file \u201c%s\u201d couldn\u2019t be saved because a file with the same name already exists.";
                break;
            case ENOSPC:
            case EDQUOT:
                cocoa = NSFileWriteOutOfSpaceError;
                format = "The file \u201c%s\u201d couldn\u2019t be saved because there isn\u2019t enough space.";
                break;
            case EROFS:
                cocoa = NSFileWriteVolumeReadOnlyError;
                format = "The file \u201c%s\u201d couldn\u2019t be saved because the volume is read only.";
                break;
            default:
                cocoa = NSFileWriteUnknownError;
                format = "The file \u201c%s\u201d couldn\u2019t be saved.";
        }
    }
    // The message shows the last component, while NSFilePathErrorKey holds the full path.
    std::string name(NSPathSupport::lastComponent(path));
    // Each format holds exactly one %s, whose two characters give way to the name, so this size
    // has room for the text and its terminator. A new format must keep to that.
    std::vector<char> message(std::strlen(format) + name.size() + 1);
    std::snprintf(message.data(), message.size(), format, name.c_str());
    char buffer[256];
    // The GNU form of strerror_r returns the text and may leave buffer untouched, so the returned
    // pointer is the one to use.
    const char* reason = ::strerror_r(code, buffer, sizeof buffer);
    auto underlying = NSError::errorWithDescription(NSPOSIXErrorDomain, code, reason);
    return NSError::errorWithDomain(NSCocoaErrorDomain, cocoa,
                                    NSDictionary::dictionaryWithPairs({
                                        {NSStr(NSFilePathErrorKey), NSStr(path)},
                                        {NSStr(NSLocalizedDescriptionKey), NSStr(message.data())},
                                        {NSStr(NSUnderlyingErrorKey), underlying},
                                    }));
}

bool failed(std::shared_ptr<NSError>* error, int code, const std::string& path, bool writing) {
    NSSetError(error, errorForPOSIXCode(code, path, writing));
    return false;
}

}  // namespace NSFileIO

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
    // Never destroyed: worker threads may still use it while the process runs its exit handlers.
    static const auto& manager = *new std::shared_ptr<NSFileManager>(std::make_shared<NSFileManager>());
    return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path) { return fileExistsAtPath(path, nullptr); }

// stat follows links, so a link whose target is gone counts as missing.
bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) {
    struct stat info;
    bool exists = !path.empty() && ::stat(path.c_str(), &info) == 0;
    // exists is tested first because info is not filled in when stat fails. A missing item reports
    // false.
    if (isDirectory) *isDirectory = exists && S_ISDIR(info.st_mode);
    return exists;
}

// An existing folder is an error (EEXIST) without withIntermediateDirectories and a success with
// it.
bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          const std::shared_ptr<NSDictionary>& attributes,
                                          std::shared_ptr<NSError>* error) {
    if (path.empty()) return failed(error, ENOENT, path, true);
    int permissions = permissionsFrom(attributes);
    std::string target = withoutTrailingSlashes(path);
    if (!withIntermediateDirectories) {
        if (::mkdir(target.c_str(), 0777) != 0) return failed(error, errno, path, true);
        // The umask cuts the mode given to mkdir, so chmod is needed to set the exact bits asked
        // for.
        if (permissions >= 0) ::chmod(target.c_str(), static_cast<mode_t>(permissions));
        return true;
    }
    struct stat info;
    // stat follows links, so a link to a folder is accepted as well.
    if (::stat(target.c_str(), &info) == 0) return S_ISDIR(info.st_mode) || failed(error, EEXIST, path, true);
    std::vector<std::string> made;
    // Walks the prefixes from the front, starting at 1 to pass over the root's slash: /a/b gives
    // /a, then /a/b, where npos marks the last round.
    for (std::size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
        std::string prefix = target.substr(0, slash);
        bool last = slash == std::string::npos;
        // A doubled slash yields a prefix that ends in a slash, as /a/ in /a//b, and names a
        // folder already dealt with.
        if (!prefix.empty() && prefix.back() != '/') {
            if (::mkdir(prefix.c_str(), 0777) == 0) {
                // Folders that existed before are not noted, so their permissions stay as they
                // were.
                made.push_back(prefix);
            } else if (errno != EEXIST) {
                return failed(error, errno, path, true);
            } else if (::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
                // EEXIST from mkdir is fine while a folder stands there, perhaps made by another
                // process a moment ago. A file in the way is not.
                return failed(error, EEXIST, path, true);
            }
        }
        if (last) break;
    }
    // Deepest first, so that restrictive permissions do not stand in the way.
    if (permissions >= 0) {
        for (auto it = made.rbegin(); it != made.rend(); ++it) ::chmod(it->c_str(), static_cast<mode_t>(permissions));
    }
    return true;
}

bool NSFileManager::createFileAtPath(const std::string& path, const std::shared_ptr<NSData>& data,
                                     const std::shared_ptr<NSDictionary>& attributes) {
    std::shared_ptr<NSDate> date =
        attributes ? as<NSDate>(attributes->objectForKey(std::string_view(NSFileModificationDate))) : nullptr;
    // writeFile() gets the address of this variable, or a null pointer when no date was given, so
    // that 0 is not mistaken for a requested date.
    double interval = date ? date->timeIntervalSinceReferenceDate() : 0;
    // Null data makes an empty file. The null error pointer means the caller learns just that the
    // write failed, not why.
    return NSFileIO::writeFile(path, data ? data->bytes() : nullptr, data ? data->length() : 0, true,
                               permissionsFrom(attributes), date ? &interval : nullptr, nullptr);
}

std::shared_ptr<NSData> NSFileManager::contentsAtPath(const std::string& path) {
    return NSData::dataWithContentsOfFile(path, nullptr);
}

bool NSFileManager::removeItemAtPath(const std::string& path, std::shared_ptr<NSError>* error) {
    struct stat info;
    // lstat looks at the item itself, so a link is removed without touching its target, even when
    // that target is missing.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return failed(error, path.empty() ? ENOENT : errno, path, true);
    int code =
        S_ISDIR(info.st_mode) ? removeTree(withoutTrailingSlashes(path)) : (::unlink(path.c_str()) == 0 ? 0 : errno);
    return code == 0 || failed(error, code, path, true);
}

bool NSFileManager::copyItemAtPath(const std::string& path, const std::string& toPath,
                                   std::shared_ptr<NSError>* error) {
    struct stat info;
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return failed(error, path.empty() ? ENOENT : errno, path, false);
    if (toPath.empty()) return failed(error, ENOENT, toPath, true);
    struct stat existing;
    // lstat also sees a link without a target, so that counts as an existing item too.
    if (::lstat(toPath.c_str(), &existing) == 0) return failed(error, EEXIST, toPath, true);
    if (S_ISDIR(info.st_mode)) {
        // Copying a folder into itself would never end.
        std::string from = resolvedPath(path);
        std::string to = resolvedPath(toPath);
        // The added slash limits the match to whole components: from /a/b, the destination /a/b/c
        // is refused while /a/bc is allowed.
        if (to == from || to.compare(0, from.size() + 1, from + "/") == 0) return failed(error, EINVAL, toPath, true);
    }
    CopyFailure failure;
    std::string source = withoutTrailingSlashes(path);
    std::string destination = withoutTrailingSlashes(toPath);
    if (copyTree(source, destination, failure)) return true;
    // Leave nothing half-copied behind.
    struct stat made;
    if (::lstat(destination.c_str(), &made) == 0) {
        if (S_ISDIR(made.st_mode)) {
            removeTree(destination);
        } else {
            ::unlink(destination.c_str());
        }
    }
    // The path reported is the item that stopped the copy, which may lie deep inside the tree.
    return failed(error, failure.code, failure.path, failure.writing);
}

// Renames where possible, which leaves contents and attributes untouched, and copies then removes
// when the two paths lie on different file systems.
bool NSFileManager::moveItemAtPath(const std::string& path, const std::string& toPath,
                                   std::shared_ptr<NSError>* error) {
    struct stat info;
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return failed(error, path.empty() ? ENOENT : errno, path, false);
    if (toPath.empty()) return failed(error, ENOENT, toPath, true);
    // With RENAME_NOREPLACE the kernel tests and renames in one step, so an item at toPath is not
    // replaced and the call fails with EEXIST.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE) == 0) return true;
    int code = errno;
    // Moving a folder into itself gives EINVAL too. The plain rename below then fails in the same
    // way and that error is reported.
    if (code == EINVAL || code == ENOSYS) {
        // The file system cannot refuse to replace; look first.
        struct stat existing;
        if (::lstat(toPath.c_str(), &existing) == 0) return failed(error, EEXIST, toPath, true);
        if (::rename(path.c_str(), toPath.c_str()) == 0) return true;
        code = errno;
    }
    // The source is removed only after a complete copy. If the removal fails, the copy stays and
    // the method returns false.
    if (code == EXDEV) return copyItemAtPath(path, toPath, error) && removeItemAtPath(path, error);
    // When something already occupies the destination, that is the path to name; otherwise the
    // source is.
    return failed(error, code, code == EEXIST ? toPath : path, true);
}

std::shared_ptr<NSArray> NSFileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                  std::shared_ptr<NSError>* error) {
    std::vector<std::string> names;
    // Passing true follows a link, so a link to a folder lists that folder.
    int code = path.empty() ? ENOENT : NSFileIO::listFolder(path, names, true);
    if (code) {
        failed(error, code, path, false);
        return nullptr;
    }
    std::vector<id> objects;
    objects.reserve(names.size());
    for (auto& name : names) objects.push_back(NSString::stringWithText(std::move(name)));
    return NSArray::arrayWithObjects(std::move(objects));
}

std::shared_ptr<NSDirectoryEnumerator> NSFileManager::enumeratorAtPath(const std::string& path) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return nullptr;
    return std::make_shared<NSDirectoryEnumerator>(path);
}

std::shared_ptr<NSDictionary> NSFileManager::attributesOfItemAtPath(const std::string& path,
                                                                    std::shared_ptr<NSError>* error) {
    struct stat info;
    // lstat describes a link itself, which is how the type can come out as NSFileTypeSymbolicLink.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        failed(error, path.empty() ? ENOENT : errno, path, false);
        return nullptr;
    }
    // A named pipe matches none of the tests below and keeps this value.
    NSStringConstant type = NSFileTypeUnknown;
    if (S_ISREG(info.st_mode))
        type = NSFileTypeRegular;
    else if (S_ISDIR(info.st_mode))
        type = NSFileTypeDirectory;
    else if (S_ISLNK(info.st_mode))
        type = NSFileTypeSymbolicLink;
    else if (S_ISSOCK(info.st_mode))
        type = NSFileTypeSocket;
    else if (S_ISCHR(info.st_mode))
        type = NSFileTypeCharacterSpecial;
    else if (S_ISBLK(info.st_mode))
        type = NSFileTypeBlockSpecial;
    // Nanoseconds become the fraction: 100 seconds and 500000000 nanoseconds give 100.5. A double
    // holds present-day times to about a quarter of a microsecond.
    double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return NSDictionary::dictionaryWithPairs({
        {NSStr(NSFileSize), NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(info.st_size))},
        {NSStr(NSFileModificationDate), NSDate::dateWithTimeIntervalSince1970(modified)},
        {NSStr(NSFileType), NSStr(type)},
        {NSStr(NSFilePosixPermissions),
         NSNumber::numberWithUnsignedShort(static_cast<unsigned short>(info.st_mode & 07777))},
    });
}

std::shared_ptr<NSArray> NSFileManager::URLsForDirectory(NSSearchPathDirectory directory,
                                                         NSSearchPathDomainMask domainMask) {
    std::vector<id> urls;
    auto paths = NSSearchPathForDirectoriesInDomains(directory, domainMask, true);
    // The URLs keep the order of the search paths, and each is marked as a folder by the second
    // argument.
    for (const auto& path : *paths) {
        urls.push_back(NSURL::fileURLWithPath(as<NSString>(path)->text(), true));
    }
    return NSArray::arrayWithObjects(std::move(urls));
}
