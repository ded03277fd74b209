// The register set of one stack frame: the general registers of 32-bit ARM,
// 64-bit ARM or x86-64, and a bit set of the registers that are known. Every
// register has an architecture-neutral number (0 the program counter, 1 the
// frame pointer, 2 the stack pointer), a name and a DWARF register number.
// Every operation is async-safe.
//
//   number  64-bit ARM (34)  32-bit ARM (17)  x86-64 (21)
//   0       pc               pc               rip
//   1       fp               r7               rbp
//   2       sp               sp               rsp
//   3-9     x0-x6            r0-r6            rax rbx rcx rdx rdi rsi r8
//   10-14   x7-x11           r8-r12           r9-r13
//   15      x12              lr               r14
//   16      x13              cpsr             r15
//   17-20   x14-x17          -                rflags cs fs gs
//   21-31   x18-x28          -                -
//   32, 33  lr, cpsr         -                -
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstdint>

#include "CrashReporter/CRKAsync.h"

// The CPU types that images and thread states are told apart by (the numbering that reports use).
constexpr int32_t CRK_CPU_TYPE_X86 = 7;
constexpr int32_t CRK_CPU_TYPE_X86_64 = 0x1000007;
constexpr int32_t CRK_CPU_TYPE_ARM = 12;
constexpr int32_t CRK_CPU_TYPE_ARM64 = 0x100000C;

enum crk_async_thread_arch : uint32_t {
    CRK_ASYNC_THREAD_ARCH_ARM32 = 1,
    CRK_ASYNC_THREAD_ARCH_ARM64 = 2,
    CRK_ASYNC_THREAD_ARCH_X86_64 = 3,
};

enum crk_async_thread_stack_direction : uint32_t {
    CRK_ASYNC_THREAD_STACK_DIRECTION_UP = 1,
    CRK_ASYNC_THREAD_STACK_DIRECTION_DOWN = 2,
};

// Register numbers with a fixed role.
constexpr uint32_t CRK_REG_IP = 0;
constexpr uint32_t CRK_REG_FP = 1;
constexpr uint32_t CRK_REG_SP = 2;

// x86-64 register numbers.
enum : uint32_t {
    CRK_X86_64_RIP = 0,
    CRK_X86_64_RBP = 1,
    CRK_X86_64_RSP = 2,
    CRK_X86_64_RAX = 3,
    CRK_X86_64_RBX = 4,
    CRK_X86_64_RCX = 5,
    CRK_X86_64_RDX = 6,
    CRK_X86_64_RDI = 7,
    CRK_X86_64_RSI = 8,
    CRK_X86_64_R8 = 9,
    CRK_X86_64_R12 = 13,
    CRK_X86_64_R13 = 14,
    CRK_X86_64_R14 = 15,
    CRK_X86_64_R15 = 16,
    CRK_X86_64_RFLAGS = 17,
    CRK_X86_64_CS = 18,
    CRK_X86_64_FS = 19,
    CRK_X86_64_GS = 20,
    CRK_X86_64_REG_COUNT = 21,
};

// The unified ARM state: flavor 9 (count 17) is 32-bit ARM, flavor 6 (count 68) 64-bit ARM.
constexpr uint32_t CRK_ARM_THREAD_STATE32 = 9;
constexpr uint32_t CRK_ARM_THREAD_STATE32_COUNT = 17;
constexpr uint32_t CRK_ARM_THREAD_STATE64 = 6;
constexpr uint32_t CRK_ARM_THREAD_STATE64_COUNT = 68;

struct crk_arm_thread_state32 {
    uint32_t r[13];
    uint32_t sp, lr, pc, cpsr;
};
struct crk_arm_thread_state64 {
    uint64_t x[29];
    uint64_t fp, lr, sp, pc;
    uint32_t cpsr, pad;
};
struct crk_arm_unified_thread_state {
    uint32_t flavor;
    uint32_t count;
    union {
        crk_arm_thread_state32 ts_32;
        crk_arm_thread_state64 ts_64;
    };
};
// x86-64 registers in register-number order.
struct crk_x86_64_thread_state {
    uint64_t regs[CRK_X86_64_REG_COUNT];
};

struct crk_async_thread_state {
    uint32_t stack_direction;
    uint64_t greg_size;
    uint64_t valid_regs;
    crk_async_thread_arch arch;
    union {
        crk_arm_unified_thread_state arm_state;
        crk_x86_64_thread_state x86_64_state;
    };
};

// The architecture of the build.
crk_async_thread_arch crk_async_thread_arch_host();

// Zeroes the state and sets it up for a CPU type: 0x100000C 64-bit ARM, 12 32-bit ARM,
// 0x1000007 x86-64; the stack grows down and no register is known. Any other type: 4.
crk_error_t crk_async_thread_state_init(crk_async_thread_state* state, int32_t cpu_type);
// The registers of a signal's context on this build's architecture, all known.
crk_error_t crk_async_thread_state_mcontext_init(crk_async_thread_state* state, const ucontext_t* context);
// The registers of a suspended (parked) thread of the own process (CRKThreadSuspend.h); 6 when
// the thread is not parked.
crk_error_t crk_async_thread_state_mach_thread_init(crk_async_thread_state* state, pid_t thread);
void crk_async_thread_state_copy(crk_async_thread_state* dest, const crk_async_thread_state* source);

bool crk_async_thread_state_has_reg(const crk_async_thread_state* state, uint32_t regnum);
void crk_async_thread_state_clear_reg(crk_async_thread_state* state, uint32_t regnum);
void crk_async_thread_state_clear_all_regs(crk_async_thread_state* state);
// A number beyond the architecture's last register is a caller error that ends the process.
uint64_t crk_async_thread_state_get_reg(const crk_async_thread_state* state, uint32_t regnum);
void crk_async_thread_state_set_reg(crk_async_thread_state* state, uint32_t regnum, uint64_t value);
size_t crk_async_thread_state_get_reg_count(const crk_async_thread_state* state);
const char* crk_async_thread_state_get_reg_name(const crk_async_thread_state* state, uint32_t regnum);
uint32_t crk_async_thread_state_get_stack_direction(const crk_async_thread_state* state);
size_t crk_async_thread_state_get_greg_size(const crk_async_thread_state* state);
// Marks unknown every known register that a callee does not preserve.
void crk_async_thread_state_clear_volatile_regs(crk_async_thread_state* state);
[[nodiscard]] bool crk_async_thread_state_map_reg_to_dwarf(const crk_async_thread_state* state, uint32_t regnum,
                                                           uint64_t* dwarf_reg);
[[nodiscard]] bool crk_async_thread_state_map_dwarf_to_reg(const crk_async_thread_state* state, uint64_t dwarf_reg,
                                                           uint32_t* regnum);

// Captures the calling thread's registers: the callee-saved registers as they are at the call,
// the caller's frame pointer, the stack pointer the caller had at the call, and the return address
// of this call as the program counter; then calls the callback with them and returns its result.
using crk_async_thread_state_current_callback = crk_error_t (*)(crk_async_thread_state* state, void* context);
extern "C" crk_error_t crk_async_thread_state_current(crk_async_thread_state_current_callback callback, void* context);
