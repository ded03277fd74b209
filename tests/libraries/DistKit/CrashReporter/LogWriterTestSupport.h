// Live reports of the test process written by the crash log writer into memory
// files, and decoded with protobuf-c for the tests to read field by field.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CrashReporter/CRKLogWriter.h"
#include "crash_report.pb-c.h"

// An anonymous file in memory.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd() const { return fd_; }
    std::vector<uint8_t> contents() const;

private:
    int fd_;
};

struct ReportDeleter {
    void operator()(Crk__CrashReport* report) const;
};
using DecodedReport = std::unique_ptr<Crk__CrashReport, ReportDeleter>;

// The message after the 8-byte header, decoded; null when it does not decode.
DecodedReport decodeReport(const std::vector<uint8_t>& bytes);

struct LiveReport {
    std::vector<uint8_t> bytes;
    DecodedReport report;
    uint64_t capturedPc = 0;     // the program counter of the caller's captured state
    std::vector<pid_t> threads;  // the process's threads as listed before the write

    // The position of a thread in the list (its number in the report, the caller being written), or -1.
    int indexOf(pid_t thread) const;
};

// Writes a report of the calling thread (crashed, with its captured state) with the signal
// SIGTRAP, TRAP_TRACE at 0x1234, or the given one, and an optional Mach part.
LiveReport writeLiveReport(crk_log_writer_t* writer, crk_log_mach_signal_info* mach = nullptr);
LiveReport writeLiveReportWithSignal(crk_log_writer_t* writer, crk_log_bsd_signal_info* signal);
// The same into a descriptor, without decoding: the writer's result.
crk_error_t writeLiveReportInto(crk_log_writer_t* writer, int fd, crk_log_bsd_signal_info* signal = nullptr,
                                crk_log_mach_signal_info* mach = nullptr, uint64_t* capturedPc = nullptr);
