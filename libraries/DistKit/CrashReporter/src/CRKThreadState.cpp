/*
 * Keeps a thread's registers in one state that can be read and written by register number on three
 * architectures. Init zeroes the state and sets the architecture, on which the later calls switch;
 * the registers then come from a signal context, a parked thread or the capture routine. Numbers
 * 0, 1 and 2 are the program counter, frame pointer and stack pointer on each architecture, and
 * the rest follow the name tables. valid_regs holds one bit per register whose value is known.
 * Reading a register does not consult that bit, so callers must ask has_reg first.
 */
#include "CrashReporter/CRKThreadState.h"

#include <iterator>

#include "CRKInternal.h"
#include "CRKThreadStateLinux.h"
#include "CRKThreadSuspendInternal.h"

namespace {

// One row ties a register number of this code to its DWARF number. Rows are searched linearly in
// both directions, so their order does not matter, but a number must not appear twice in a column.
struct DwarfPair {
    uint32_t regnum;
    uint64_t dwarf;
};

// x0 has number 3 here and 0 in DWARF. fp, lr and sp (1, 32, 2) map to 29, 30 and 31. pc and cpsr
// have no row, so mapping them fails.
constexpr DwarfPair kArm64Dwarf[] = {
    {3, 0},   {4, 1},   {5, 2},   {6, 3},   {7, 4},   {8, 5},   {9, 6},   {10, 7},  {11, 8},  {12, 9},  {13, 10},
    {14, 11}, {15, 12}, {16, 13}, {17, 14}, {18, 15}, {19, 16}, {20, 17}, {21, 18}, {22, 19}, {23, 20}, {24, 21},
    {25, 22}, {26, 23}, {27, 24}, {28, 25}, {29, 26}, {30, 27}, {31, 28}, {1, 29},  {32, 30}, {2, 31},
};
// r7 is the frame pointer and so has number 1, which is why its row breaks the run between r6 and
// r8. cpsr has no row.
constexpr DwarfPair kArm32Dwarf[] = {
    {3, 0},  {4, 1},  {5, 2},   {6, 3},   {7, 4},   {8, 5},  {9, 6},   {1, 7},
    {10, 8}, {11, 9}, {12, 10}, {13, 11}, {14, 12}, {2, 13}, {15, 14}, {0, 15},
};
// The x86-64 psABI numbering; 16, the return-address column, stands for rip.
constexpr DwarfPair kX86_64Dwarf[] = {
    {3, 0},  {6, 1},   {5, 2},   {4, 3},   {8, 4},   {7, 5},   {1, 6},   {2, 7},  {9, 8},
    {10, 9}, {11, 10}, {12, 11}, {13, 12}, {14, 13}, {15, 14}, {16, 15}, {0, 16},
};

// These are register numbers, not hardware names: 22 to 31 are x19 to x28, and 1 is fp. pc, sp and
// lr are absent from this list, so clearing the volatile registers drops them too.
constexpr uint32_t kArm64CalleeSaved[] = {22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 1};
// In hardware names: r4, r5, r6, r7, r8, r10 and r11. r9, number 11, is treated as volatile.
constexpr uint32_t kArm32CalleeSaved[] = {7, 8, 9, 1, 10, 12, 13};
// In hardware names: rbx, rbp and r12 to r15.
constexpr uint32_t kX86_64CalleeSaved[] = {4, 1, 13, 14, 15, 16};

// Indexed by register number. Order and length must agree with the accessors and with
// get_reg_count: 34 names here, 17 for 32-bit ARM and 21 for x86-64.
constexpr const char* kArm64Names[] = {"pc",  "fp",  "sp",  "x0",  "x1",  "x2",  "x3",  "x4",  "x5",
                                       "x6",  "x7",  "x8",  "x9",  "x10", "x11", "x12", "x13", "x14",
                                       "x15", "x16", "x17", "x18", "x19", "x20", "x21", "x22", "x23",
                                       "x24", "x25", "x26", "x27", "x28", "lr",  "cpsr"};
constexpr const char* kArm32Names[] = {"pc", "r7", "sp", "r0",  "r1",  "r2",  "r3", "r4",  "r5",
                                       "r6", "r8", "r9", "r10", "r11", "r12", "lr", "cpsr"};
constexpr const char* kX86_64Names[] = {"rip", "rbp", "rsp", "rax", "rbx", "rcx", "rdx",    "rdi", "rsi", "r8", "r9",
                                        "r10", "r11", "r12", "r13", "r14", "r15", "rflags", "cs",  "fs",  "gs"};

template <size_t N>
constexpr size_t count(const DwarfPair (&)[N]) {
    return N;
}

// An architecture outside the three cases yields a null table of size 0, so the callers' loops do
// not run and the mapping reports failure.
void dwarf_table(const crk_async_thread_state* state, const DwarfPair** table, size_t* size) {
    switch (state->arch) {
        case CRK_ASYNC_THREAD_ARCH_ARM32:
            *table = kArm32Dwarf, *size = count(kArm32Dwarf);
            return;
        case CRK_ASYNC_THREAD_ARCH_ARM64:
            *table = kArm64Dwarf, *size = count(kArm64Dwarf);
            return;
        case CRK_ASYNC_THREAD_ARCH_X86_64:
            *table = kX86_64Dwarf, *size = count(kX86_64Dwarf);
            return;
    }
    *table = nullptr, *size = 0;
}

// A number past the end would index outside the register arrays and name tables. Get, set and name
// lookup have no error result to return, so they treat it as fatal.
void check_regnum(const crk_async_thread_state* state, uint32_t regnum) {
    if (regnum >= crk_async_thread_state_get_reg_count(state))
        crk_async_fatal("register number beyond the architecture's registers");
}

// Numbers 3 to 31 land on x[0] to x[28]. cpsr (33) is 32 bits wide and cannot be returned through
// this pointer type, so callers must handle it before they come here.
uint64_t* arm64_reg(crk_async_thread_state* state, uint32_t regnum) {
    auto& ts = state->arm_state.ts_64;
    switch (regnum) {
        case 0:
            return &ts.pc;
        case 1:
            return &ts.fp;
        case 2:
            return &ts.sp;
        case 32:
            return &ts.lr;
        default:
            return &ts.x[regnum - 3];
    }
}

uint32_t* arm32_reg(crk_async_thread_state* state, uint32_t regnum) {
    auto& ts = state->arm_state.ts_32;
    switch (regnum) {
        case 0:
            return &ts.pc;
        case 1:
            return &ts.r[7];
        case 2:
            return &ts.sp;
        case 15:
            return &ts.lr;
        case 16:
            return &ts.cpsr;
        default:
            // r7 sits at number 1, so the numbers after r6 are shifted by one less: 9 gives r[6],
            // while 10 gives r[8].
            return regnum <= 9 ? &ts.r[regnum - 3] : &ts.r[regnum - 2];
    }
}

}  // namespace

crk_async_thread_arch crk_async_thread_arch_host() {
#if defined(__x86_64__)
    return CRK_ASYNC_THREAD_ARCH_X86_64;
#elif defined(__aarch64__)
    return CRK_ASYNC_THREAD_ARCH_ARM64;
#elif defined(__arm__)
    return CRK_ASYNC_THREAD_ARCH_ARM32;
#else
#error "the crash reporter supports x86-64, 64-bit ARM and 32-bit ARM"
#endif
}

// Zeroing also clears valid_regs, so no register counts as known until one is set. An unsupported
// CPU type returns CRK_ENOTSUP, with the state already wiped.
crk_error_t crk_async_thread_state_init(crk_async_thread_state* state, int32_t cpu_type) {
    __builtin_memset(state, 0, sizeof *state);
    state->stack_direction = CRK_ASYNC_THREAD_STACK_DIRECTION_DOWN;
    switch (cpu_type) {
        case CRK_CPU_TYPE_ARM64:
            state->arch = CRK_ASYNC_THREAD_ARCH_ARM64;
            state->arm_state.flavor = CRK_ARM_THREAD_STATE64;
            state->arm_state.count = CRK_ARM_THREAD_STATE64_COUNT;
            state->greg_size = 8;
            return CRK_ESUCCESS;
        case CRK_CPU_TYPE_ARM:
            state->arch = CRK_ASYNC_THREAD_ARCH_ARM32;
            state->arm_state.flavor = CRK_ARM_THREAD_STATE32;
            state->arm_state.count = CRK_ARM_THREAD_STATE32_COUNT;
            // The size of a general register in bytes, 4 here against 8 on the 64-bit
            // architectures.
            state->greg_size = 4;
            return CRK_ESUCCESS;
        case CRK_CPU_TYPE_X86_64:
            state->arch = CRK_ASYNC_THREAD_ARCH_X86_64;
            state->greg_size = 8;
            return CRK_ESUCCESS;
        default:
            return CRK_ENOTSUP;
    }
}

void crk_async_thread_state_arm64_linux_init(crk_async_thread_state* state, const crk_linux_arm64_mcontext* context) {
    crk_async_thread_state_init(state, CRK_CPU_TYPE_ARM64);
    auto& ts = state->arm_state.ts_64;
    // Linux keeps x0 to x30 in one array. The first 29 go to x; entries 29 and 30 are the frame
    // pointer and link register, which have fields of their own.
    for (int i = 0; i < 29; ++i) ts.x[i] = context->regs[i];
    ts.fp = context->regs[29];
    ts.lr = context->regs[30];
    ts.sp = context->sp;
    ts.pc = context->pc;
    // The condition flags are bits 28 to 31, so they survive the narrowing to 32 bits.
    ts.cpsr = static_cast<uint32_t>(context->pstate);
    // Sets bits 0 to 33, one for each of the 34 registers, since the context supplies them all.
    state->valid_regs = (uint64_t{1} << 34) - 1;
}

// Converts the context a signal handler receives, for the architecture of this build. 32-bit ARM
// builds get CRK_ENOTSUP and an untouched state.
crk_error_t crk_async_thread_state_mcontext_init(crk_async_thread_state* state, const ucontext_t* context) {
#if defined(__x86_64__)
    const greg_t* g = context->uc_mcontext.gregs;
    crk_async_thread_state_init(state, CRK_CPU_TYPE_X86_64);
    uint64_t* r = state->x86_64_state.regs;
    // The kernel's gregs order differs from the register numbers used here, so registers are
    // copied by name rather than as a block.
    r[CRK_X86_64_RIP] = static_cast<uint64_t>(g[REG_RIP]);
    r[CRK_X86_64_RBP] = static_cast<uint64_t>(g[REG_RBP]);
    r[CRK_X86_64_RSP] = static_cast<uint64_t>(g[REG_RSP]);
    r[CRK_X86_64_RAX] = static_cast<uint64_t>(g[REG_RAX]);
    r[CRK_X86_64_RBX] = static_cast<uint64_t>(g[REG_RBX]);
    r[CRK_X86_64_RCX] = static_cast<uint64_t>(g[REG_RCX]);
    r[CRK_X86_64_RDX] = static_cast<uint64_t>(g[REG_RDX]);
    r[CRK_X86_64_RDI] = static_cast<uint64_t>(g[REG_RDI]);
    r[CRK_X86_64_RSI] = static_cast<uint64_t>(g[REG_RSI]);
    const int high[] = {REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 8; ++i) r[CRK_X86_64_R8 + i] = static_cast<uint64_t>(g[high[i]]);
    r[CRK_X86_64_RFLAGS] = static_cast<uint64_t>(g[REG_EFL]);
    // cs, gs and fs share one word, 16 bits each from the bottom.
    uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    // The top 16 bits of the word are not read.
    r[CRK_X86_64_CS] = segments & 0xFFFF;
    r[CRK_X86_64_GS] = (segments >> 16) & 0xFFFF;
    r[CRK_X86_64_FS] = (segments >> 32) & 0xFFFF;
    // With 21 registers this is 0x1FFFFF.
    state->valid_regs = (uint64_t{1} << CRK_X86_64_REG_COUNT) - 1;
    return CRK_ESUCCESS;
#elif defined(__aarch64__)
    const auto& mc = context->uc_mcontext;
    // Copied field by field into the layout that the shared ARM64 routine reads, so that the
    // mapping to register numbers exists in one place.
    crk_linux_arm64_mcontext copy{};
    copy.fault_address = mc.fault_address;
    for (int i = 0; i < 31; ++i) copy.regs[i] = mc.regs[i];
    copy.sp = mc.sp;
    copy.pc = mc.pc;
    copy.pstate = mc.pstate;
    crk_async_thread_state_arm64_linux_init(state, &copy);
    return CRK_ESUCCESS;
#else
    (void)state;
    (void)context;
    return CRK_ENOTSUP;
#endif
}

// The registers come from the parking mechanism, so it must be able to supply them for this
// thread; otherwise the result is CRK_EINTERNAL.
crk_error_t crk_async_thread_state_mach_thread_init(crk_async_thread_state* state, pid_t thread) {
    return crk_async_park_copy_state(thread, state) ? CRK_ESUCCESS : CRK_EINTERNAL;
}

// Copies the valid bits along with the values. The two states must not overlap, as memcpy
// requires.
void crk_async_thread_state_copy(crk_async_thread_state* dest, const crk_async_thread_state* source) {
    __builtin_memcpy(dest, source, sizeof *dest);
}

bool crk_async_thread_state_has_reg(const crk_async_thread_state* state, uint32_t regnum) {
    // The remainder keeps the shift below 64, since shifting a 64-bit value by more is undefined.
    return (state->valid_regs & (uint64_t{1} << (regnum % 64))) != 0;
}

void crk_async_thread_state_clear_reg(crk_async_thread_state* state, uint32_t regnum) {
    state->valid_regs &= ~(uint64_t{1} << (regnum % 64));
}

// The stored values stay in place; they merely stop counting as known.
void crk_async_thread_state_clear_all_regs(crk_async_thread_state* state) { state->valid_regs = 0; }

// Returns what is stored even if the register is marked unknown; after init that is 0 until
// something is written.
uint64_t crk_async_thread_state_get_reg(const crk_async_thread_state* state, uint32_t regnum) {
    check_regnum(state, regnum);
    // The constness is dropped so that get and set can share the pointer helpers; nothing is
    // written through it here.
    auto* mutable_state = const_cast<crk_async_thread_state*>(state);
    switch (state->arch) {
        case CRK_ASYNC_THREAD_ARCH_ARM64:
            if (regnum == 33) return state->arm_state.ts_64.cpsr;
            return *arm64_reg(mutable_state, regnum);
        case CRK_ASYNC_THREAD_ARCH_ARM32:
            return *arm32_reg(mutable_state, regnum);
        case CRK_ASYNC_THREAD_ARCH_X86_64:
            return state->x86_64_state.regs[regnum];
    }
    return 0;
}

// Stores the value and marks the register as known. On 32-bit ARM, and for cpsr on 64-bit ARM, the
// low 32 bits are kept.
void crk_async_thread_state_set_reg(crk_async_thread_state* state, uint32_t regnum, uint64_t value) {
    check_regnum(state, regnum);
    switch (state->arch) {
        case CRK_ASYNC_THREAD_ARCH_ARM64:
            if (regnum == 33)
                state->arm_state.ts_64.cpsr = static_cast<uint32_t>(value);
            else
                *arm64_reg(state, regnum) = value;
            break;
        case CRK_ASYNC_THREAD_ARCH_ARM32:
            *arm32_reg(state, regnum) = static_cast<uint32_t>(value);
            break;
        case CRK_ASYNC_THREAD_ARCH_X86_64:
            state->x86_64_state.regs[regnum] = value;
            break;
    }
    // check_regnum has limited regnum to 33 at most, so the shift needs no remainder.
    state->valid_regs |= uint64_t{1} << regnum;
}

// These counts bound check_regnum and must stay at or below 64, the number of bits in valid_regs.
size_t crk_async_thread_state_get_reg_count(const crk_async_thread_state* state) {
    switch (state->arch) {
        case CRK_ASYNC_THREAD_ARCH_ARM32:
            return 17;
        case CRK_ASYNC_THREAD_ARCH_ARM64:
            return 34;
        case CRK_ASYNC_THREAD_ARCH_X86_64:
            return CRK_X86_64_REG_COUNT;
    }
    return 0;
}

const char* crk_async_thread_state_get_reg_name(const crk_async_thread_state* state, uint32_t regnum) {
    check_regnum(state, regnum);
    switch (state->arch) {
        case CRK_ASYNC_THREAD_ARCH_ARM32:
            return kArm32Names[regnum];
        case CRK_ASYNC_THREAD_ARCH_ARM64:
            return kArm64Names[regnum];
        case CRK_ASYNC_THREAD_ARCH_X86_64:
            return kX86_64Names[regnum];
    }
    return nullptr;
}

uint32_t crk_async_thread_state_get_stack_direction(const crk_async_thread_state* state) {
    return state->stack_direction;
}

size_t crk_async_thread_state_get_greg_size(const crk_async_thread_state* state) { return state->greg_size; }

// For stepping from a function to its caller: a call may overwrite the volatile registers, so
// their values no longer say anything about the caller's frame.
void crk_async_thread_state_clear_volatile_regs(crk_async_thread_state* state) {
    const uint32_t* saved = nullptr;
    size_t saved_count = 0;
    switch (state->arch) {
        case CRK_ASYNC_THREAD_ARCH_ARM32:
            saved = kArm32CalleeSaved, saved_count = std::size(kArm32CalleeSaved);
            break;
        case CRK_ASYNC_THREAD_ARCH_ARM64:
            saved = kArm64CalleeSaved, saved_count = std::size(kArm64CalleeSaved);
            break;
        case CRK_ASYNC_THREAD_ARCH_X86_64:
            saved = kX86_64CalleeSaved, saved_count = std::size(kX86_64CalleeSaved);
            break;
    }
    // For x86-64 the mask has bits 1, 4 and 13 to 16, or 0x1E012.
    uint64_t keep = 0;
    for (size_t i = 0; i < saved_count; ++i) keep |= uint64_t{1} << saved[i];
    // The AND can only remove bits, so a callee-saved register that was already unknown stays
    // unknown.
    state->valid_regs &= keep;
}

// Returns false and leaves dwarf_reg untouched when the register has no row. On x86-64, rdx (6)
// gives 1, while rflags gives false.
bool crk_async_thread_state_map_reg_to_dwarf(const crk_async_thread_state* state, uint32_t regnum,
                                             uint64_t* dwarf_reg) {
    const DwarfPair* table;
    size_t size;
    dwarf_table(state, &table, &size);
    for (size_t i = 0; i < size; ++i) {
        if (table[i].regnum == regnum) {
            *dwarf_reg = table[i].dwarf;
            return true;
        }
    }
    return false;
}

// The DWARF number is compared at its full 64 bits, so a huge value cannot be cut down into a
// false match. On x86-64, 16 gives register 0, rip.
bool crk_async_thread_state_map_dwarf_to_reg(const crk_async_thread_state* state, uint64_t dwarf_reg,
                                             uint32_t* regnum) {
    const DwarfPair* table;
    size_t size;
    dwarf_table(state, &table, &size);
    for (size_t i = 0; i < size; ++i) {
        if (table[i].dwarf == dwarf_reg) {
            *regnum = table[i].regnum;
            return true;
        }
    }
    return false;
}

// Builds the state from what the capture routine recorded (CRKThreadStateCapture_*.S) and calls the
// callback. x86-64: the 21 registers in register-number order; 64-bit ARM: x0-x28, fp, lr, sp, pc.
extern "C" crk_error_t crk_async_thread_state_current_finish(const uint64_t* registers,
                                                             crk_async_thread_state_current_callback callback,
                                                             void* context) {
    // The state lives in this frame, so the callback must copy it to keep it after returning.
    crk_async_thread_state state;
#if defined(__x86_64__)
    crk_async_thread_state_init(&state, CRK_CPU_TYPE_X86_64);
    for (uint32_t i = 0; i < CRK_X86_64_REG_COUNT; ++i) state.x86_64_state.regs[i] = registers[i];
    state.valid_regs = (uint64_t{1} << CRK_X86_64_REG_COUNT) - 1;
#elif defined(__aarch64__)
    // The capture holds no pstate, so the zero fill supplies it and cpsr reads as 0. Entries 0 to
    // 30 match the kernel's array; sp and pc follow at 31 and 32.
    crk_linux_arm64_mcontext mc{};
    for (int i = 0; i < 31; ++i) mc.regs[i] = registers[i];
    mc.sp = registers[31];
    mc.pc = registers[32];
    crk_async_thread_state_arm64_linux_init(&state, &mc);
#else
    (void)registers;
    return CRK_ENOTSUP;
#endif
    // The callback's result is passed back unchanged as the result of the capture.
    return callback(&state, context);
}
