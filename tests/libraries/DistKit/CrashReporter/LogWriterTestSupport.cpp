/*
 * Writes a crash report of the calling thread into a memory file and decodes it again for the
 * tests. The path runs from the public helpers through write, which lists the threads, to
 * writeLiveReportInto, which captures the registers and runs the log writer inside the capture's
 * callback. The output has to be flushed before the file is read back. When writing fails, the
 * result has its thread list but a null report, so tests check the report first.
 */
#include "LogWriterTestSupport.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "CrashReporter/CRKThreadState.h"
#include "CrashReporterTestSupport.h"

MemoryFile::MemoryFile() : fd_(memfd_create("crash-report", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
}
MemoryFile::~MemoryFile() { close(fd_); }

// Reads with pread at offsets of its own, so the position that writing left in the descriptor
// neither matters nor changes.
std::vector<uint8_t> MemoryFile::contents() const {
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(fd_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        at += n;
    }
    return bytes;
}

void ReportDeleter::operator()(Crk__CrashReport* report) const { crk__crash_report__free_unpacked(report, nullptr); }

DecodedReport decodeReport(const std::vector<uint8_t>& bytes) {
    // Anything shorter than the header has no message to unpack.
    if (bytes.size() < 8) return nullptr;
    return DecodedReport(crk__crash_report__unpack(nullptr, bytes.size() - 8, bytes.data() + 8));
}

int LiveReport::indexOf(pid_t thread) const {
    auto found = std::find(threads.begin(), threads.end(), thread);
    return found == threads.end() ? -1 : static_cast<int>(found - threads.begin());
}

namespace {

struct Capture {
    crk_log_writer_t* writer;
    crk_async_file_t* file;
    crk_log_signal_info* signal;
    uint64_t pc;
};

crk_error_t writeWithState(crk_async_thread_state* state, void* context) {
    auto* capture = static_cast<Capture*>(context);
    capture->pc = crk_async_thread_state_get_reg(state, CRK_REG_IP);
    return crk_log_writer_write(capture->writer, pl_mach_thread_self(), processImages(), capture->file, capture->signal,
                                state);
}

}  // namespace

crk_error_t writeLiveReportInto(crk_log_writer_t* writer, int fd, crk_log_bsd_signal_info* signal,
                                crk_log_mach_signal_info* mach, uint64_t* capturedPc) {
    crk_log_bsd_signal_info trap{SIGTRAP, TRAP_TRACE, 0x1234};
    crk_log_signal_info info{signal ? signal : &trap, mach};
    crk_async_file_t file;
    crk_async_file_init(&file, fd, CRK_LOG_WRITER_MAX_REPORT_BYTES);
    Capture capture{writer, &file, &info, 0};
    crk_error_t result = crk_async_thread_state_current(writeWithState, &capture);
    // A failed flush replaces the writer's result, since the bytes would be incomplete even if the
    // writer succeeded.
    if (!crk_async_file_flush(&file)) return CRK_OUTPUT_ERR;
    if (capturedPc) *capturedPc = capture.pc;
    return result;
}

namespace {

LiveReport write(crk_log_writer_t* writer, crk_log_bsd_signal_info* signal, crk_log_mach_signal_info* mach) {
    LiveReport live;
    pid_t threads[CRK_LOG_WRITER_MAX_THREADS];
    // Listed before the write, because indexOf uses positions in this list as thread numbers in
    // the report.
    uint32_t count = crk_async_list_threads(threads, CRK_LOG_WRITER_MAX_THREADS);
    live.threads.assign(threads, threads + count);
    MemoryFile memory;
    if (writeLiveReportInto(writer, memory.fd(), signal, mach, &live.capturedPc) != CRK_ESUCCESS) return live;
    live.bytes = memory.contents();
    live.report = decodeReport(live.bytes);
    return live;
}

}  // namespace

LiveReport writeLiveReport(crk_log_writer_t* writer, crk_log_mach_signal_info* mach) {
    return write(writer, nullptr, mach);
}

LiveReport writeLiveReportWithSignal(crk_log_writer_t* writer, crk_log_bsd_signal_info* signal) {
    return write(writer, signal, nullptr);
}
