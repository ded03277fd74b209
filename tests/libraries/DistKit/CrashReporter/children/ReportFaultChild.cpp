// A program that faults the crash log writer at every record boundary of a report
// of itself. For each boundary n, from 0 on, a fork of it writes the report into
// "<folder>/report-<n>" and, when the writer reports its n-th record written,
// stores a byte to a page without access: nothing handles the fault, so the fork
// ends by SIGSEGV, as a crashed process whose report writing faults does. The
// first fork that reaches no such boundary writes the whole report and exits 0.
// Prints "records <n>" (the whole report's record count) and exits 0 when every
// fork ended so; any other end exits 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKLogWriter.h"
#include "CrashReporter/CRKSharedState.h"
#include "CrashReporter/CRKSymbolLookup.h"
#include "CrashReporter/CRKThreadState.h"

namespace {

uint32_t faultAt = 0;
volatile char* noAccess = nullptr;

void faultAtTheBoundary(uint32_t records) {
    if (records == faultAt) *noAccess = 1;
}

struct Write {
    crk_log_writer_t* writer;
    crk_async_image_list* images;
    crk_async_file_t* file;
};

crk_error_t writeWithState(crk_async_thread_state* state, void* context) {
    auto* write = static_cast<Write*>(context);
    crk_log_bsd_signal_info bsd{SIGSEGV, SEGV_MAPERR, 0x10};
    crk_log_signal_info signal{&bsd, nullptr};
    return crk_log_writer_write(write->writer, pl_mach_thread_self(), write->images, write->file, &signal, state);
}

// The fork's part: the report up to the fault (or whole); exits 0 when it was written whole.
[[noreturn]] void writeReport(crk_log_writer_t* writer, crk_async_image_list* images, const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) _exit(3);
    crk_async_file_t file;
    crk_async_file_init(&file, fd, CRK_LOG_WRITER_MAX_REPORT_BYTES);
    Write write{writer, images, &file};
    if (crk_async_thread_state_current(writeWithState, &write) != CRK_ESUCCESS) _exit(4);
    _exit(crk_async_file_close(&file) ? 0 : 5);
}

}  // namespace

int main(int argc, char** argv) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc < 2 || crk_nasync_load_shared_state() != CRK_ESUCCESS) return 2;
    const std::string folder = argv[1];
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 2;
    noAccess = static_cast<volatile char*>(page);

    crk_log_writer_t writer;
    if (crk_log_writer_init(&writer, "com.example.fault", "1.0", CRK_SYMBOL_STRATEGY_SYMBOL_TABLE, false) !=
        CRK_ESUCCESS)
        return 2;
    writer.record_written = faultAtTheBoundary;
    crk_async_image_list images;
    crk_nasync_image_list_init(&images, crk_task_self());
    if (crk_nasync_image_list_synchronise(&images) != 0) return 2;

    // The process has one thread, so each fork is a whole copy of it.
    for (faultAt = 0;; ++faultAt) {
        std::fflush(nullptr);
        const pid_t fork_pid = fork();
        if (fork_pid < 0) return 1;
        if (fork_pid == 0) writeReport(&writer, &images, folder + "/report-" + std::to_string(faultAt));
        int status = 0;
        if (waitpid(fork_pid, &status, 0) != fork_pid) return 1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGSEGV) {
            std::printf("the fork at record %u ended with status %d\n", faultAt, status);
            return 1;
        }
    }
    // The fork that faulted after the last record left the whole report too.
    std::printf("records %u\n", faultAt - 1);
    return 0;
}
