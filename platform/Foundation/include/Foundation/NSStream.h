// Byte streams over memory and files. They are synchronous: reads and writes
// happen at the call, and a stream is used by one thread at a time.
// Scheduling a stream in a run loop is accepted, as callers of the platform's
// streams do, but these streams send no events (there is no stream delegate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSData;
class NSError;
class NSRunLoop;

enum class NSStreamStatus { NotOpen = 0, Opening, Open, Reading, Writing, AtEnd, Closed, Error };

// The position in a file stream (NSNumber, bytes from the start); settable to seek.
inline constexpr NSStringConstant NSStreamFileCurrentOffsetKey{"kCFStreamPropertyFileCurrentOffset"};
// The bytes a memory output stream has collected (NSData).
inline constexpr NSStringConstant NSStreamDataWrittenToMemoryStreamKey{"kCFStreamPropertyDataWritten"};

class NSStream : public NSObject {
public:
    // Opening a stream that cannot open (a missing file) sets the Error status and streamError().
    virtual void open() = 0;
    virtual void close() = 0;
    NSStreamStatus streamStatus() const { return status_; }
    std::shared_ptr<NSError> streamError() const { return error_; }
    // nil for keys the stream does not know.
    virtual id propertyForKey(const std::string& key) const;
    // False for keys the stream does not know or values it refuses.
    [[nodiscard]] virtual bool setPropertyForKey(const id& value, const std::string& key);
    void scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
    void removeFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);

protected:
    void setStatus(NSStreamStatus status) { status_ = status; }
    void fail(std::shared_ptr<NSError> error);

private:
    NSStreamStatus status_ = NSStreamStatus::NotOpen;
    std::shared_ptr<NSError> error_;
};

class NSInputStream : public NSStream {
public:
    static std::shared_ptr<NSInputStream> inputStreamWithData(const std::shared_ptr<NSData>& data);
    // nil for an empty path; a missing file fails when opened.
    [[nodiscard]] static std::shared_ptr<NSInputStream> inputStreamWithFileAtPath(const std::string& path);

    // Reads up to maxLength bytes: the number read, 0 at the end, -1 on an error
    // or when the stream is not open.
    virtual long read(uint8_t* buffer, std::size_t maxLength) = 0;
    virtual bool hasBytesAvailable() const = 0;
    std::string className() const override { return "NSInputStream"; }
};

class NSOutputStream : public NSStream {
public:
    static std::shared_ptr<NSOutputStream> outputStreamToMemory();
    // nil for an empty path; a file that cannot be created fails when opened.
    [[nodiscard]] static std::shared_ptr<NSOutputStream> outputStreamToFileAtPath(const std::string& path, bool append);

    // Writes the bytes: the number written, or -1 on an error or when not open.
    virtual long write(const uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasSpaceAvailable() const = 0;
    std::string className() const override { return "NSOutputStream"; }
};
