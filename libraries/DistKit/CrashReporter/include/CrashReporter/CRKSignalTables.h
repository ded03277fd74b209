// Names of signals and signal codes as crash reports write them, keyed by this
// system's own signal and code numbers, and the mapping of a Mach exception to a
// signal. Async-safe.
//
// Linux numbers signals and codes its own way: SIGBUS is 7, SIGUSR1 and SIGUSR2
// are 10 and 12, SIGSYS is 31, and there is no SIGEMT or SIGINFO; the ILL and
// FPE codes follow their own order (an integer division by zero is FPE_INTDIV,
// 1). The names are the usual ones whatever the number. Code 0 keeps the names
// "ILL_NOOP", "FPE_NOOP", "SEGV_NOOP" and "BUS_NOOP" and, for SIGABRT, "#0".
#pragma once

#include <cstddef>
#include <cstdint>

// The signal's name; null when the table has none (the writer then writes "#" and the number).
const char* crk_async_signal_signame(int signo);
// The code's name for the signal; null when the table has none.
const char* crk_async_signal_sigcode(int signo, int code);
// Whether the signal information's address means anything: a fault the kernel raised (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGTRAP with a positive code).
bool crk_async_signal_has_fault_address(int signo, int code);

// The signal information a crash report records.
struct crk_log_bsd_signal_info {
    int signo;
    int code;
    uint64_t address;
};
struct crk_log_mach_signal_info {
    uint64_t type;
    const uint64_t* code;
    size_t code_count;
};
struct crk_log_signal_info {
    crk_log_bsd_signal_info* bsd_info;
    crk_log_mach_signal_info* mach_info;  // null unless the crash came as a Mach exception
};

// Mach exception types and the masks that select them.
constexpr uint32_t CRK_EXC_BAD_ACCESS = 1;
constexpr uint32_t CRK_EXC_BAD_INSTRUCTION = 2;
constexpr uint32_t CRK_EXC_ARITHMETIC = 3;
constexpr uint32_t CRK_EXC_EMULATION = 4;
constexpr uint32_t CRK_EXC_SOFTWARE = 5;
constexpr uint32_t CRK_EXC_BREAKPOINT = 6;

// The exceptions a Mach exception server would take: bad access, bad instruction, arithmetic,
// software and breakpoint (0x6E), and guard exceptions too (0x106E) from Darwin 13 on.
uint32_t crk_mach_exception_mask(uint64_t darwin_major_version);

// Maps a Mach exception to a signal (the address is the second code): false when there is no
// mapping (fewer than two codes, a type outside 1 to 6, or an emulation exception, whose signal
// SIGEMT this system does not have). The CPU type is not consulted.
bool crk_async_mach_exception_get_siginfo(uint64_t exception_type, const uint64_t* codes, size_t code_count,
                                          int32_t cpu_type, crk_log_bsd_signal_info* info);
