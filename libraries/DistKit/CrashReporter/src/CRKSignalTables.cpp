/*
 * Translates signal numbers, signal codes and Mach exceptions into names and BSD signal values.
 * The name lookups scan constant tables and return static strings, or null when nothing matches;
 * the rest are plain switches. Nothing here allocates, locks or changes shared state, so the
 * functions can run inside a signal handler.
 */
#include "CrashReporter/CRKSignalTables.h"

#include <signal.h>

namespace {

struct SignalName {
    int signo;
    const char* name;
};

// First match wins: SIGIOT is SIGABRT.
constexpr SignalName kSignalNames[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},   {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"},
    {SIGABRT, "SIGABRT"},     {SIGIOT, "SIGIOT"},   {SIGFPE, "SIGFPE"},     {SIGKILL, "SIGKILL"}, {SIGBUS, "SIGBUS"},
    {SIGSEGV, "SIGSEGV"},     {SIGSYS, "SIGSYS"},   {SIGPIPE, "SIGPIPE"},   {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},
    {SIGURG, "SIGURG"},       {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"},   {SIGCONT, "SIGCONT"}, {SIGCHLD, "SIGCHLD"},
    {SIGTTIN, "SIGTTIN"},     {SIGTTOU, "SIGTTOU"}, {SIGIO, "SIGIO"},       {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
};

struct CodeName {
    int signo;
    int code;
    const char* name;
};

// Code numbers repeat between signals (SEGV_MAPERR and BUS_ADRALN are both 1), so a match needs
// the signal as well as the code.
constexpr CodeName kCodeNames[] = {
    {SIGILL, 0, "ILL_NOOP"},
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},
    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},
    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
    {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
    {SIGILL, ILL_COPROC, "ILL_COPROC"},
    {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
    {SIGFPE, 0, "FPE_NOOP"},
    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
    {SIGFPE, FPE_FLTUND, "FPE_FLTUND"},
    {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},
    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
    {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},
    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
    {SIGSEGV, 0, "SEGV_NOOP"},
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"},
    {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
    {SIGBUS, 0, "BUS_NOOP"},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
    {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},
    {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT"},
    {SIGTRAP, TRAP_TRACE, "TRAP_TRACE"},
    {SIGABRT, 0, "#0"},
};

}  // namespace

const char* crk_async_signal_signame(int signo) {
    for (const auto& entry : kSignalNames)
        if (entry.signo == signo) return entry.name;
    return nullptr;
}

const char* crk_async_signal_sigcode(int signo, int code) {
    for (const auto& entry : kCodeNames)
        if (entry.signo == signo && entry.code == code) return entry.name;
    return nullptr;
}

// On Linux a code of zero or below marks a signal sent by a process, such as SI_USER (0) or
// SI_TKILL (-6); its siginfo then describes the sender and holds no fault address.
bool crk_async_signal_has_fault_address(int signo, int code) {
    switch (signo) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGTRAP:
            return code > 0;
        default:
            return false;
    }
}

// Exception types serve as bit positions. Major version 12 gets the five base exceptions; 13 and
// later get bit 12 as well.
uint32_t crk_mach_exception_mask(uint64_t darwin_major_version) {
    constexpr uint32_t kMask = (1u << CRK_EXC_BAD_ACCESS) | (1u << CRK_EXC_BAD_INSTRUCTION) |
                               (1u << CRK_EXC_ARITHMETIC) | (1u << CRK_EXC_SOFTWARE) | (1u << CRK_EXC_BREAKPOINT);
    constexpr uint32_t kGuard = 1u << 12;
    return darwin_major_version >= 13 ? kMask | kGuard : kMask;
}

// The first code selects the case and the second becomes the address, so fewer than two codes are
// refused with info untouched. An unknown type also gives false, but by then the address has been
// written: read info only after true.
bool crk_async_mach_exception_get_siginfo(uint64_t exception_type, const uint64_t* codes, size_t code_count,
                                          int32_t /*cpu_type*/, crk_log_bsd_signal_info* info) {
    if (code_count < 2) return false;
    info->address = codes[1];
    switch (exception_type) {
        case CRK_EXC_BAD_ACCESS:
            // A first code other than 1, for instance a protection failure, becomes SIGBUS.
            if (codes[0] == 1) {  // an invalid address
                info->signo = SIGSEGV;
                info->code = SEGV_MAPERR;
            } else {
                info->signo = SIGBUS;
                info->code = BUS_ADRERR;
            }
            return true;
        case CRK_EXC_BAD_INSTRUCTION:
            info->signo = SIGILL;
            info->code = 0;
            return true;
        case CRK_EXC_ARITHMETIC:
            info->signo = SIGFPE;
            info->code = 0;
            return true;
        case CRK_EXC_SOFTWARE:
            info->code = 0;
            // The first code picks the signal here. One without a case of its own falls to the
            // default: 0x10002 gives SIGABRT.
            switch (codes[0]) {
                case 0x10000:
                    info->signo = SIGSYS;
                    break;
                case 0x10001:
                    info->signo = SIGPIPE;
                    break;
                case 0x10003:
                    info->signo = SIGKILL;
                    break;
                default:
                    info->signo = SIGABRT;
                    break;
            }
            return true;
        case CRK_EXC_BREAKPOINT:
            // TRAP_BRKPT is also in the code name table, so this pair resolves to a name.
            info->signo = SIGTRAP;
            info->code = TRAP_BRKPT;
            return true;
        default:
            // Emulation exceptions (4) map to SIGEMT, which Linux does not have.
            return false;
    }
}
