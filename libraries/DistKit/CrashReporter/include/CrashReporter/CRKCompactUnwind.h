// The compact unwind information of a Mach-O image ("__TEXT" / "__unwind_info"):
// a two-level index of function offsets, each function described by one 32-bit
// encoding. Finds the encoding for a program counter, decodes it into an
// architecture-neutral entry, and applies the entry to a frame's registers to
// obtain the caller's. The frame cursor's first reader (CRKFrameCursor.h).
// Async-safe: no heap; every read goes through the section's memory object or a
// task memory copy.
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMemoryObject.h"
#include "CrashReporter/CRKThreadState.h"

// The section header: seven little-endian 32-bit words; offsets count from the section start.
struct crk_async_cfe_header {
    uint32_t version;  // 1
    uint32_t common_encodings_offset;
    uint32_t common_encodings_count;
    uint32_t personalities_offset;
    uint32_t personalities_count;
    uint32_t index_offset;
    uint32_t index_count;
};

struct crk_async_cfe_reader {
    const crk_async_mobject* mobj;
    int32_t cpu_type;
    crk_async_cfe_header header;
    const crk_async_byteorder* byteorder;  // always little-endian
    // Found once at set-up: the section's bytes, the common encodings and the first-level index
    // without its end marker (none when a table does not lie in the section: lookups give 5).
    const uint8_t* section;
    uint64_t length;
    const uint8_t* common;
    const uint8_t* index;
    uint64_t first_level_count;
    bool tables_outside;  // a table with entries does not lie in the section: lookups give 5
};

// Second-level page kinds.
constexpr uint32_t CRK_CFE_PAGE_REGULAR = 2;
constexpr uint32_t CRK_CFE_PAGE_COMPRESSED = 3;

enum crk_async_cfe_entry_type : uint32_t {
    CRK_CFE_ENTRY_TYPE_FRAME_PTR = 1,           // the registers are saved below the frame pointer
    CRK_CFE_ENTRY_TYPE_FRAMELESS_IMMD = 2,      // the stack size is in the encoding
    CRK_CFE_ENTRY_TYPE_FRAMELESS_INDIRECT = 3,  // the stack size is an immediate of the function's code
    CRK_CFE_ENTRY_TYPE_DWARF = 4,               // the "__eh_frame" entry at the stack offset describes the frame
    CRK_CFE_ENTRY_TYPE_NONE = 5,
};

constexpr uint32_t CRK_CFE_REG_INVALID = 0xFFFFFFFF;  // no register in a slot; the return address on the stack
constexpr uint32_t CRK_CFE_SAVED_REGISTER_MAX = 10;

struct crk_async_cfe_entry {
    crk_async_cfe_entry_type type;
    int32_t cpu_type;
    // Type 1: the offset from the frame pointer to the first saved register (0 or negative).
    // Type 2: the stack size in bytes. Type 3: the offset in the function of the 32-bit stack-size
    // immediate. Type 4: the offset of the frame description entry in "__eh_frame".
    int64_t stack_offset;
    uint32_t stack_adjust;             // type 3: bytes added to the immediate
    uint32_t return_address_register;  // a thread-state register number, or CRK_CFE_REG_INVALID
    uint32_t register_count;
    uint32_t register_list[CRK_CFE_SAVED_REGISTER_MAX];  // thread-state numbers, CRK_CFE_REG_INVALID for an empty slot
};

// Opens the section for a CPU type: x86, x86-64 and 64-bit ARM only (else 4); 5 when the header
// does not lie in the section, 4 for a version other than 1.
crk_error_t crk_async_cfe_reader_init(crk_async_cfe_reader* reader, const crk_async_mobject* mobj, int32_t cpu_type);
// Finds the entry for pc, an offset from the image's header address: the function's offset and its
// encoding. 8 when no entry starts at or below pc, 5 for tables or pages outside the section, an
// unknown page kind or an encoding index past the page's encodings.
crk_error_t crk_async_cfe_reader_find_pc(const crk_async_cfe_reader* reader, uint64_t pc, uint64_t* function_offset,
                                         uint32_t* encoding);
void crk_async_cfe_reader_free(crk_async_cfe_reader* reader);

// Decodes an encoding for a CPU type: 4 for another CPU type or an unknown mode, 5 for a register
// slot or permutation that names no register.
crk_error_t crk_async_cfe_entry_init(crk_async_cfe_entry* entry, int32_t cpu_type, uint32_t encoding);
void crk_async_cfe_entry_free(crk_async_cfe_entry* entry);
crk_async_cfe_entry_type crk_async_cfe_entry_type_of(const crk_async_cfe_entry* entry);
int64_t crk_async_cfe_entry_stack_offset(const crk_async_cfe_entry* entry);
uint32_t crk_async_cfe_entry_stack_adjustment(const crk_async_cfe_entry* entry);
uint32_t crk_async_cfe_entry_return_address_register(const crk_async_cfe_entry* entry);
uint32_t crk_async_cfe_entry_register_count(const crk_async_cfe_entry* entry);
void crk_async_cfe_entry_register_list(const crk_async_cfe_entry* entry, uint32_t* registers);

// Makes the caller's frame from the current one: 8 when a register the entry needs is not known,
// 4 for DWARF and empty entries, 5 when the stack pointer overflows or the frame is not of the
// entry's processor (x86 entries are decoded, but no x86 frame exists to apply them to), a task
// read's status.
crk_error_t crk_async_cfe_entry_apply(crk_task_t task, crk_vm_address_t function_address,
                                      const crk_async_thread_state* current_frame, const crk_async_cfe_entry* entry,
                                      crk_async_thread_state* new_frame);

// The permutation that packs up to six saved registers, each numbered 1 to 6, into ten bits.
uint32_t crk_async_cfe_register_encode(const uint32_t* registers, uint32_t count);
// 5 for a count of 7 or more or a permutation that names no register.
crk_error_t crk_async_cfe_register_decode(uint32_t permutation, uint32_t count, uint32_t* registers);
