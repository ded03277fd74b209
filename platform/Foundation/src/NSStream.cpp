/*
 * Reads and writes byte streams over memory blocks and POSIX files. The factory methods at the end
 * pick one of four private classes, and the caller then opens the stream, reads or writes, and
 * closes it. The stream status drives everything: data moves only while it is Open, a system call
 * that fails in open, read or write goes through fail, and an input stream that runs out becomes
 * AtEnd. A stream that has been closed does not open again, because open acts only on the NotOpen
 * state.
 */
#include "Foundation/NSStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

// The defaults for streams without properties: a lookup finds nothing and a change is refused by
// returning false. The run loop calls do nothing here, so a caller has to poll or block.
id NSStream::propertyForKey(const std::string&) const { return nullptr; }
bool NSStream::setPropertyForKey(const id&, const std::string&) { return false; }
void NSStream::scheduleInRunLoop(const std::shared_ptr<NSRunLoop>&, const std::string&) {}
void NSStream::removeFromRunLoop(const std::shared_ptr<NSRunLoop>&, const std::string&) {}

// The Error status makes later reads and writes return -1, since they demand Open. The stored
// error tells the caller why.
void NSStream::fail(std::shared_ptr<NSError> error) {
    error_ = std::move(error);
    status_ = NSStreamStatus::Error;
}

namespace {

std::shared_ptr<NSError> posixError(int code, const std::string& path) {
    return NSError::errorWithDomain(
        NSPOSIXErrorDomain, code,
        NSDictionary::dictionaryWithPairs({{NSStr(NSLocalizedDescriptionKey), NSStr(std::strerror(code))},
                                           {NSStr(NSFilePathErrorKey), NSStr(path)}}));
}

class MemoryInputStream final : public NSInputStream {
public:
    explicit MemoryInputStream(std::shared_ptr<NSData> data) : data_(std::move(data)) {}
    void open() override {
        if (streamStatus() == NSStreamStatus::NotOpen) setStatus(NSStreamStatus::Open);
    }
    void close() override { setStatus(NSStreamStatus::Closed); }
    long read(uint8_t* buffer, std::size_t maxLength) override {
        if (streamStatus() == NSStreamStatus::AtEnd) return 0;
        if (streamStatus() != NSStreamStatus::Open) return -1;
        // A stream made without data acts as an empty one: the first read returns 0 and moves the
        // status to AtEnd.
        std::size_t length = data_ ? data_->length() : 0;
        // position_ stays at or below length, so the subtraction cannot wrap. With 10 bytes and
        // reads of 4, the counts are 4, 4 and 2; the last one sets AtEnd and later reads return 0.
        std::size_t count = std::min(maxLength, length - position_);
        if (count > 0) std::memcpy(buffer, data_->bytes() + position_, count);
        position_ += count;
        if (position_ == length) setStatus(NSStreamStatus::AtEnd);
        return static_cast<long>(count);
    }
    bool hasBytesAvailable() const override {
        return streamStatus() == NSStreamStatus::Open && data_ && position_ < data_->length();
    }

private:
    std::shared_ptr<NSData> data_;
    std::size_t position_ = 0;
};

class FileInputStream final : public NSInputStream {
public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}
    // Releases the descriptor when the owner never called close; after an earlier close, fd_ is -1
    // and nothing is closed twice.
    ~FileInputStream() override { close(); }
    void open() override {
        if (streamStatus() != NSStreamStatus::NotOpen) return;
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return fail(posixError(errno, path_));
        // An offset set through setPropertyForKey before opening had no descriptor to act on, so
        // it is applied here.
        if (offset_ > 0) ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
        setStatus(NSStreamStatus::Open);
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        // A stream that was never opened keeps NotOpen and can still be opened after this call.
        if (streamStatus() != NSStreamStatus::NotOpen) setStatus(NSStreamStatus::Closed);
    }
    long read(uint8_t* buffer, std::size_t maxLength) override {
        if (streamStatus() == NSStreamStatus::AtEnd) return 0;
        if (streamStatus() != NSStreamStatus::Open) return -1;
        ssize_t count;
        // A signal can interrupt the call before data arrives; that is no failure, so the read is
        // tried again.
        do count = ::read(fd_, buffer, maxLength);
        while (count < 0 && errno == EINTR);
        if (count < 0) {
            fail(posixError(errno, path_));
            return -1;
        }
        // A read of 0 bytes means the end of the file only if the caller asked for some; a request
        // for 0 bytes leaves the stream open.
        if (count == 0 && maxLength > 0) setStatus(NSStreamStatus::AtEnd);
        offset_ += static_cast<uint64_t>(count);
        return count;
    }
    // True until a read has met the end, so it can hold when the next read returns 0.
    bool hasBytesAvailable() const override { return streamStatus() == NSStreamStatus::Open; }
    id propertyForKey(const std::string& key) const override {
        if (key == NSStreamFileCurrentOffsetKey) return NSNumber::numberWithUnsignedLongLong(offset_);
        return nullptr;
    }
    bool setPropertyForKey(const id& value, const std::string& key) override {
        auto number = as<NSNumber>(value);
        if (key != NSStreamFileCurrentOffsetKey || !number) return false;
        // The offset is kept even with no descriptor yet, and open applies it later.
        offset_ = number->unsignedLongLongValue();
        if (fd_ >= 0) ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
        // After a seek there may be bytes to read again, so the end mark is lifted; without this
        // read would go on returning 0.
        if (streamStatus() == NSStreamStatus::AtEnd) setStatus(NSStreamStatus::Open);
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
    uint64_t offset_ = 0;
};

class MemoryOutputStream final : public NSOutputStream {
public:
    void open() override {
        if (streamStatus() == NSStreamStatus::NotOpen) setStatus(NSStreamStatus::Open);
    }
    void close() override { setStatus(NSStreamStatus::Closed); }
    long write(const uint8_t* buffer, std::size_t length) override {
        if (streamStatus() != NSStreamStatus::Open) return -1;
        data_->appendBytes(buffer, length);
        return static_cast<long>(length);
    }
    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatus::Open; }
    id propertyForKey(const std::string& key) const override {
        // Hands out a separate NSData built from what has been written so far, not the buffer that
        // later writes append to.
        if (key == NSStreamDataWrittenToMemoryStreamKey) return NSData::dataWithBytes(data_->bytes(), data_->length());
        return nullptr;
    }

private:
    std::shared_ptr<NSMutableData> data_ = NSMutableData::data();
};

class FileOutputStream final : public NSOutputStream {
public:
    FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
    ~FileOutputStream() override { close(); }
    void open() override {
        if (streamStatus() != NSStreamStatus::NotOpen) return;
        // Appending starts at the end; the offset can still be set (a download that starts over).
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? 0 : O_TRUNC), 0644);
        if (fd_ < 0) return fail(posixError(errno, path_));
        // The position is moved once, without O_APPEND, because that flag would send each write to
        // the end whatever offset setPropertyForKey had chosen.
        if (append_) ::lseek(fd_, 0, SEEK_END);
        setStatus(NSStreamStatus::Open);
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (streamStatus() != NSStreamStatus::NotOpen) setStatus(NSStreamStatus::Closed);
    }
    long write(const uint8_t* buffer, std::size_t length) override {
        if (streamStatus() != NSStreamStatus::Open) return -1;
        std::size_t done = 0;
        // A write may take fewer bytes than offered, so the rest is offered again until everything
        // is out. On an error the result is -1 even if earlier rounds already put bytes into the
        // file.
        while (done < length) {
            ssize_t count = ::write(fd_, buffer + done, length - done);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                fail(posixError(errno, path_));
                return -1;
            }
            done += static_cast<std::size_t>(count);
        }
        return static_cast<long>(done);
    }
    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatus::Open; }
    id propertyForKey(const std::string& key) const override {
        // The position is asked of the system, so it needs an open descriptor; before open and
        // after close there is no value.
        if (key != NSStreamFileCurrentOffsetKey || fd_ < 0) return nullptr;
        off_t offset = ::lseek(fd_, 0, SEEK_CUR);
        return offset < 0 ? nullptr : NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(offset));
    }
    bool setPropertyForKey(const id& value, const std::string& key) override {
        auto number = as<NSNumber>(value);
        // Unlike the file input stream, this one does not remember an offset for later: the stream
        // must be open when it is set.
        if (key != NSStreamFileCurrentOffsetKey || !number || fd_ < 0) return false;
        return ::lseek(fd_, static_cast<off_t>(number->unsignedLongLongValue()), SEEK_SET) >= 0;
    }

private:
    std::string path_;
    bool append_;
    int fd_ = -1;
};

}  // namespace

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithData(const std::shared_ptr<NSData>& data) {
    // The stream gets an NSData of its own rather than the caller's object.
    return std::make_shared<MemoryInputStream>(data ? NSData::dataWithBytes(data->bytes(), data->length()) : nullptr);
}

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithFileAtPath(const std::string& path) {
    // An empty path gives no stream at all, while a path that cannot be opened gives a stream
    // whose open ends in the Error status.
    if (path.empty()) return nullptr;
    return std::make_shared<FileInputStream>(path);
}

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToMemory() {
    return std::make_shared<MemoryOutputStream>();
}

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToFileAtPath(const std::string& path, bool append) {
    if (path.empty()) return nullptr;
    return std::make_shared<FileOutputStream>(path, append);
}
