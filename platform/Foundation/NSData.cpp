/*
 * Holds a byte buffer and moves it to and from files, with a mutable variant that can grow.
 * Factories build on the constructors, and a null pointer or zero length gives empty data. Reading
 * uses POSIX calls directly and reports failure as null plus an error; writing is passed to
 * NSFileIO.
 */
#include "Foundation/NSData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"

NSData::NSData(const void* bytes, std::size_t length) {
    auto* p = static_cast<const uint8_t*>(bytes);
    if (p && length) bytes_.assign(p, p + length);
}

std::shared_ptr<NSData> NSData::data() { return std::make_shared<NSData>(); }

std::shared_ptr<NSData> NSData::dataWithBytes(const void* bytes, std::size_t length) {
    return std::make_shared<NSData>(bytes, length);
}

std::shared_ptr<NSData> NSData::dataWithString(std::string_view bytes) {
    return std::make_shared<NSData>(bytes.data(), bytes.size());
}

std::shared_ptr<NSData> NSData::dataWithContentsOfFile(const std::string& path, std::shared_ptr<NSError>* error) {
    // An empty path skips open() and is reported as ENOENT.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        NSSetError(error, NSFileIO::errorForPOSIXCode(path.empty() ? ENOENT : errno, path, false));
        return nullptr;
    }
    // Callers pass errno as the argument, so its value is copied before close() can change it.
    auto fail = [&](int code) -> std::shared_ptr<NSData> {
        ::close(fd);
        NSSetError(error, NSFileIO::errorForPOSIXCode(code, path, false));
        return nullptr;
    };
    struct stat info;
    if (::fstat(fd, &info) != 0) return fail(errno);
    // Opening a directory for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) return fail(EISDIR);
    std::vector<uint8_t> bytes;
    // The size is a hint only: files such as those under /proc report 0.
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        if (static_cast<unsigned long long>(info.st_size) >= bytes.max_size()) return fail(EFBIG);
        // The spare byte leaves room for the read that finds the end. A 100-byte file fills 100 of
        // 101 bytes, and the next read returns 0 without growing the buffer.
        bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    while (true) {
        std::size_t used = bytes.size();
        // Grows by doubling, but by at least 64 KiB: from 0 to 65536, from 200000 to 400000.
        if (used == bytes.capacity()) bytes.reserve(std::max<std::size_t>(used * 2, used + (1 << 16)));
        bytes.resize(bytes.capacity());
        ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            bytes.resize(used);
            // A signal interrupted the read before any data came, so it is tried again from the
            // same position.
            if (errno == EINTR) continue;
            return fail(errno);
        }
        // Cuts the buffer back to the bytes really read; a short read is normal and the loop goes
        // on until 0.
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
    static const char digits[] = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Groups four bytes together, so five bytes print as <01020304 05>.
        if (i && i % 4 == 0) out += ' ';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    out += '>';
    return NSString::stringWithText(std::move(out));
}

bool NSData::equals(const NSObject& other) const {
    auto* d = dynamic_cast<const NSData*>(&other);
    return d && d->bytes_ == bytes_;
}

std::size_t NSData::hash() const {
    // The platform hashes at most the first 80 bytes; so do we.
    std::size_t n = bytes_.size() < 80 ? bytes_.size() : 80;
    // Mixing in the length separates buffers that share their first 80 bytes but differ in size.
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes_.data()), n)) ^ bytes_.size();
}

std::shared_ptr<NSMutableData> NSMutableData::data() { return std::make_shared<NSMutableData>(); }

std::shared_ptr<NSMutableData> NSMutableData::dataWithCapacity(std::size_t capacity) {
    auto d = std::make_shared<NSMutableData>();
    d->bytes_.reserve(capacity);
    return d;
}

void NSMutableData::appendBytes(const void* bytes, std::size_t length) {
    auto* p = static_cast<const uint8_t*>(bytes);
    if (p && length) bytes_.insert(bytes_.end(), p, p + length);
}
