// The registers of a 64-bit ARM Linux signal context, in the kernel's order, so that
// the 64-bit ARM state can be made from one on any build (an aarch64 build reads
// its live contexts through it; other builds test it on synthetic contexts).
#pragma once

#include <cstdint>

#include "CrashReporter/CRKThreadState.h"

struct crk_linux_arm64_mcontext {
    uint64_t fault_address;
    uint64_t regs[31];  // x0-x28, fp (x29), lr (x30)
    uint64_t sp;
    uint64_t pc;
    uint64_t pstate;
};

void crk_async_thread_state_arm64_linux_init(crk_async_thread_state* state, const crk_linux_arm64_mcontext* context);
