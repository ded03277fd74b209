/*
 * Fills the process-wide crk_shared once, ahead of use: executable path, non-blocking probe pipe,
 * page size and parking. The result is kept in a static, so later calls return the first outcome,
 * even a failure. Ready is stored last, after the other fields are filled.
 */
#include "CrashReporter/CRKSharedState.h"

#include <fcntl.h>
#include <unistd.h>

#include "CRKInternal.h"
#include "CRKThreadSuspendInternal.h"

crk_shared_state crk_shared;

crk_error_t crk_nasync_load_shared_state() {
    static const crk_error_t result = [] {
        long page = sysconf(_SC_PAGESIZE);
        if (page <= 0 || (page & (page - 1)) != 0) return CRK_EINTERNAL;
        ssize_t n = readlink("/proc/self/exe", crk_shared.executable_path, sizeof crk_shared.executable_path - 1);
        // readlink adds no terminator; on failure the path becomes empty.
        crk_shared.executable_path[n > 0 ? n : 0] = '\0';
        if (pipe2(crk_shared.probe_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return CRK_EINTERNAL;
        crk_shared.page_size = static_cast<crk_vm_size_t>(page);
        crk_error_t parked = crk_nasync_park_install();
        if (parked != CRK_ESUCCESS) return parked;
        crk_shared.ready.store(true);
        return CRK_ESUCCESS;
    }();
    return result;
}

const char* crk_nasync_executable_path() { return crk_shared.executable_path; }
