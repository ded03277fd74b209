// Shared pieces of the crash reporter's sources: the process's shared state and
// the end of the process on a programming error.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#include "CrashReporter/CRKAsync.h"

struct crk_shared_state {
    std::atomic<bool> ready{false};
    crk_vm_size_t page_size = 0;
    int probe_pipe[2] = {-1, -1};  // read end, write end; both non-blocking
    std::atomic<bool> probe_busy{false};
    int park_signal = 0;
    char executable_path[PATH_MAX] = {};
};
extern crk_shared_state crk_shared;

// Writes "CrashReporter: <message>" to standard error and aborts. Async-safe.
[[noreturn]] void crk_async_fatal(const char* message);

// The page size; a use before the shared state is set up ends the process.
inline crk_vm_size_t crk_async_require_page_size() {
    crk_vm_size_t size = crk_shared.page_size;
    if (size == 0) crk_async_fatal("used before crk_nasync_load_shared_state()");
    return size;
}

// Under AddressSanitizer: true and the range of its shadow memory, which can be read, but an
// instrumented read of it faults (its own shadow lies in the unmapped gap). Else false.
bool crk_async_sanitizer_shadow_range(crk_vm_address_t* start, crk_vm_address_t* end);

// Unaligned loads and stores of plain values, as DWARF and ELF data need.
template <typename T>
inline T crk_load(const void* address) {
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}
