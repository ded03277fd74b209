/*
 * Holds bytes in a vector and moves them between memory and files. Reads take in a regular file
 * whole before an object is made, so a caller gets the full content or null with an error. Writes
 * go through NSFileIO::writeFile, which either overwrites the file in place or fills a temporary
 * file beside it and renames that over the target. Failures pass through NSFileIO::failed with the
 * errno value of the call that went wrong, so that value has to be taken before any clean-up call
 * can change it.
 */
#include "Foundation/NSData.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "NSFileIO.h"
#include "NSTextCoding.h"

NSData::NSData(const void* bytes, std::size_t length) {
    auto* p = static_cast<const uint8_t*>(bytes);
    // A null pointer or a zero length leaves the vector empty, so empty data has one form however
    // it was made.
    if (p && length) bytes_.assign(p, p + length);
}

std::shared_ptr<NSData> NSData::data() { return std::make_shared<NSData>(); }

std::shared_ptr<NSData> NSData::dataWithBytes(const void* bytes, std::size_t length) {
    return std::make_shared<NSData>(bytes, length);
}

std::shared_ptr<NSData> NSData::dataWithString(std::string_view bytes) {
    return std::make_shared<NSData>(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------
// Whole-file reading and writing. Everything in Foundation that reads or
// replaces a file as a whole (property lists, defaults, archives, bundles,
// the file manager) comes through here.

namespace {

// Makes 16 hexadecimal digits for a temporary name. Uniqueness is likely but not promised:
// writeFile opens with O_EXCL and draws again on a clash.
std::string randomSuffix() {
    static std::atomic<uint64_t> counter{0};
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        // Used when the kernel cannot give random bytes at once. The counter sits in the upper 32
        // bits so that two calls in one process differ even when the clock reads the same, and the
        // process id separates processes.
        value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (counter++ << 32) ^
                static_cast<uint64_t>(::getpid());
    }
    // 16 digits and the closing zero byte.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

timespec timespecForReferenceDate(double sinceReferenceDate) {
    double seconds = sinceReferenceDate + NSTimeIntervalSince1970;
    // Rounding down, not towards zero, keeps the nanoseconds positive for times before 1970: -0.25
    // becomes -1 second and 750000000 nanoseconds.
    double whole = std::floor(seconds);
    timespec out;
    out.tv_sec = static_cast<time_t>(whole);
    out.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    // tv_nsec has to stay below one billion or futimens refuses it, so a fraction that rounds up
    // to a full second is held just under it.
    if (out.tv_nsec >= 1000000000L) out.tv_nsec = 999999999L;
    return out;
}

// Makes a rename in the folder of path durable.
void syncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "file" gives ".", "/file" gives "/" and "/a/file" gives "/a".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename has already happened, so a folder that cannot be opened or synced
    // does not turn the write into a failure.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

namespace NSFileIO {

bool writeAll(int fd, const void* bytes, std::size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (length) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken. A signal
        // before any byte was written gives EINTR, and the same piece is tried again.
        ssize_t written = ::write(fd, p, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeFile(const std::string& path, const void* bytes, std::size_t length, bool atomically, int mode,
               const double* modificationDate, std::shared_ptr<NSError>* error) {
    if (!bytes) length = 0;
    if (path.empty()) return failed(error, ENOENT, path, true);
    if (path.back() == '/') return failed(error, EISDIR, path, true);
    // The first entry is the access time, which is left alone; the second is the modification
    // time, set only when the caller gave one.
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (modificationDate) times[1] = timespecForReferenceDate(*modificationDate);

    // In place: O_TRUNC empties the file before the first byte is written, so an error midway
    // leaves partial content. An existing file keeps its permissions because it is the same file.
    if (!atomically) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return failed(error, errno, path, true);
        bool ok = writeAll(fd, bytes, length);
        // Saved now because fchmod, futimens and close below may overwrite errno.
        int code = errno;
        if (ok && mode >= 0) ::fchmod(fd, static_cast<mode_t>(mode));
        if (ok && modificationDate) ::futimens(fd, times);
        // Some file systems report a failed write only at close. An earlier write error takes
        // precedence, as it is the first cause.
        if (::close(fd) != 0 && ok) {
            ok = false;
            code = errno;
        }
        return ok || failed(error, code, path, true);
    }

    // A replaced file keeps its permissions; a new one gets 0666 less the umask.
    if (mode < 0) {
        struct stat existing;
        if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            mode = static_cast<int>(existing.st_mode & 07777);
    }
    std::size_t slash = path.rfind('/');
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // For "a/b" the prefix is "a/"; without a slash it is empty, meaning the current folder.
    std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temporary = prefix + ".tmp-" + randomSuffix();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; other errors would come back each time.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failed(error, errno, path, true);
    // The code is passed by value, so errno is read before close and unlink run. The target is
    // untouched on each of these paths.
    auto abandon = [&](int code) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return failed(error, code, path, true);
    };
    if (!writeAll(fd, bytes, length)) return abandon(errno);
    if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) return abandon(errno);
    // Comes after the last write, since writing would set the modification time anew.
    if (modificationDate && ::futimens(fd, times) != 0) return abandon(errno);
    // The content has to reach the disk before the rename does, or a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(fd) != 0) return abandon(errno);
    int closed = ::close(fd);
    // Marks the descriptor as closed, so that abandon does not close a number another thread may
    // have been given since.
    fd = -1;
    if (closed != 0) return abandon(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(errno);
    syncFolderOf(path);
    return true;
}

}  // namespace NSFileIO

std::shared_ptr<NSData> NSData::dataWithContentsOfFile(const std::string& path, std::shared_ptr<NSError>* error) {
    // Not blocking: opening a pipe nobody writes to would wait for ever.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        NSFileIO::failed(error, path.empty() ? ENOENT : errno, path, false);
        return nullptr;
    }
    auto fail = [&](int code) -> std::shared_ptr<NSData> {
        ::close(fd);
        NSFileIO::failed(error, code, path, false);
        return nullptr;
    };
    struct stat info;
    if (::fstat(fd, &info) != 0) return fail(errno);
    if (S_ISDIR(info.st_mode)) return fail(EISDIR);
    // Pipes, sockets and devices have no whole content to read (or an endless one).
    if (!S_ISREG(info.st_mode)) return fail(EINVAL);
    std::vector<uint8_t> bytes;
    // The size is a hint only: files such as those under /proc report 0.
    if (info.st_size > 0) {
        if (static_cast<unsigned long long>(info.st_size) >= bytes.max_size()) return fail(EFBIG);
        // One byte more than the size leaves room for the read that finds the end. A file of 10
        // bytes reserves 11: the first read gets 10, the second asks for the spare room and gets
        // 0, and the buffer need not grow.
        bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    while (true) {
        std::size_t used = bytes.size();
        // Grows by doubling, but by at least 65536 bytes, which also gives a file of reported size
        // 0 its first buffer.
        if (used == bytes.capacity()) bytes.reserve(std::max<std::size_t>(used * 2, used + (1 << 16)));
        bytes.resize(bytes.capacity());
        ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            // Drops the unfilled tail, so that on a retry the size again counts only bytes really
            // read.
            bytes.resize(used);
            if (errno == EINTR) continue;
            return fail(errno);
        }
        bytes.resize(used + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    ::close(fd);
    return std::make_shared<NSData>(std::move(bytes));
}

bool NSData::writeToFile(const std::string& path, bool atomically, std::shared_ptr<NSError>* error) const {
    return NSFileIO::writeFile(path, bytes_.data(), bytes_.size(), atomically, -1, nullptr, error);
}

std::shared_ptr<NSString> NSData::description() const {
    std::string out = "<";
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Five bytes come out as a group of four, a space and a group of one; no space follows the
        // last group.
        if (i && i % 4 == 0) out += ' ';
        NSTextCoding::appendHex(out, bytes_[i], false);
    }
    out += '>';
    return NSString::stringWithText(std::move(out));
}

bool NSData::equals(const NSObject& other) const {
    // The cast also accepts subclasses, so mutable and immutable data with the same bytes are
    // equal.
    auto* d = dynamic_cast<const NSData*>(&other);
    return d && d->bytes_ == bytes_;
}

std::size_t NSData::hash() const {
    // The platform hashes at most the first 80 bytes; so do we.
    std::size_t n = bytes_.size() < 80 ? bytes_.size() : 80;
    // Equal data have the same prefix and size and so the same hash. Data of one length that
    // differ only after byte 80 collide, and equals has to tell them apart.
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes_.data()), n)) ^
           bytes_.size();
}

std::shared_ptr<NSMutableData> NSMutableData::data() { return std::make_shared<NSMutableData>(); }

std::shared_ptr<NSMutableData> NSMutableData::dataWithCapacity(std::size_t capacity) {
    auto d = std::make_shared<NSMutableData>();
    d->bytes_.reserve(capacity);
    return d;
}

void NSMutableData::appendBytes(const void* bytes, std::size_t length) {
    auto* p = static_cast<const uint8_t*>(bytes);
    // The source must not lie in this object's own buffer, because vector::insert does not allow a
    // range taken from the vector itself.
    if (p && length) bytes_.insert(bytes_.end(), p, p + length);
}
