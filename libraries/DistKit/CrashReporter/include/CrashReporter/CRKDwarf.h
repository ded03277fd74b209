// DWARF call frame information in a section of an image: exception-handling
// frames (.eh_frame, with the GNU pointer encodings) or debug frames. Finds the
// frame description entry (FDE) that covers a program counter, by the sorted
// search table of .eh_frame_hdr or by a walk of the section, and parses it and
// its common information entry (CIE). Every operation has a 32-bit and a 64-bit
// variant (machine_ptr uint32_t or uint64_t), chosen by the image's word size.
// Async-safe: every read goes through a memory object (CRKMemoryObject.h).
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMemoryObject.h"

// Pointer encodings (DW_EH_PE_*): the low nibble is the format, bits 4-6 the application.
enum : uint8_t {
    DW_EH_PE_absptr = 0x00,
    DW_EH_PE_uleb128 = 0x01,
    DW_EH_PE_udata2 = 0x02,
    DW_EH_PE_udata4 = 0x03,
    DW_EH_PE_udata8 = 0x04,
    DW_EH_PE_sleb128 = 0x09,
    DW_EH_PE_sdata2 = 0x0A,
    DW_EH_PE_sdata4 = 0x0B,
    DW_EH_PE_sdata8 = 0x0C,
    DW_EH_PE_pcrel = 0x10,
    DW_EH_PE_textrel = 0x20,
    DW_EH_PE_datarel = 0x30,
    DW_EH_PE_funcrel = 0x40,
    DW_EH_PE_aligned = 0x50,
    DW_EH_PE_indirect = 0x80,
    DW_EH_PE_omit = 0xFF,
};

struct crk_async_dwarf_fde_info_t {
    uint64_t fde_offset;  // from the section start, of the content after the length field
    uint64_t fde_length;
    uint64_t cie_offset;  // from the section start
    uint64_t pc_start;
    uint64_t pc_end;  // the entry covers [pc_start, pc_end)
    uint64_t fde_instruction_offset;
    uint64_t fde_instruction_length;
};

struct crk_async_dwarf_cie_info_t {
    uint64_t cie_offset;  // from the section start, after the length field
    uint64_t cie_length;
    uint64_t cie_id;
    uint8_t cie_version;
    uint8_t address_size;  // version 4 only
    uint8_t segment_size;  // version 4 only
    uint64_t code_alignment_factor;
    int64_t data_alignment_factor;
    uint64_t return_address_register;
    bool has_eh_augmentation;  // the augmentation string starts with "z"
    struct {
        bool has_lsda_encoding;
        uint8_t lsda_encoding;
        bool has_personality_address;
        uint64_t personality_address;
        bool has_pointer_encoding;
        uint8_t pointer_encoding;
        bool signal_frame;
    } eh_augmentation;
    uint64_t initial_instructions_offset;
    uint64_t initial_instructions_length;
};

// The common information entries that FDE parses of one walk met, kept for the rest of the walk
// (task memory does not change while a walk lasts, CRKAsync.h): the frames of an image share a
// few entries, which are then parsed once. Lent to a walk through its read cache.
struct crk_async_dwarf_cie_cache {
    static constexpr unsigned kEntries = 8;
    struct Entry {
        bool valid;
        uint8_t width;  // the machine pointer's size the entry was parsed for
        const crk_async_byteorder* byteorder;
        crk_vm_address_t section;  // the window parsed in
        crk_vm_size_t section_length;
        crk_vm_address_t cie_address;
        crk_async_dwarf_cie_info_t info;
    } entries[kEntries];
    unsigned next;  // the slot the next entry takes
};
void crk_async_dwarf_cie_cache_init(crk_async_dwarf_cie_cache* cache);

namespace crk::async {

// Reads GNU-encoded pointers, with optional bases for the relative applications.
template <typename machine_ptr>
class gnu_ehptr_reader {
public:
    explicit gnu_ehptr_reader(const crk_async_byteorder* byteorder) : byteorder_(byteorder) {}
    void set_frame_section_base(machine_ptr base, machine_ptr offset);
    void set_text_base(machine_ptr base);
    void set_data_base(machine_ptr base);
    void set_func_base(machine_ptr base);
    // Reads the pointer at location + offset: 8 for DW_EH_PE_omit, 4 for an application whose base
    // is not set or an unknown format, 5 outside the object; the task read's status when indirect.
    // An indirect pointer is read past the task's read cache: it lies in an image's data, away
    // from the stack the cache serves a walk, and is read once per CIE (CIE cache below).
    crk_error_t read(const crk_async_mobject* mobj, crk_vm_address_t location, crk_vm_off_t offset, uint8_t encoding,
                     machine_ptr* result, crk_vm_size_t* size) const;

private:
    struct base {
        bool valid = false;
        machine_ptr address = 0;
    };
    const crk_async_byteorder* byteorder_;
    base frame_section_base_;
    machine_ptr frame_section_offset_ = 0;
    base text_base_, data_base_, func_base_;
};

// Finds FDEs in one section.
template <typename machine_ptr>
class dwarf_frame_reader {
public:
    crk_error_t init(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder, bool m64, bool debug_frame);
    // Walks the section from the offset: the FDE with start <= pc < end, 8 at a zero length or
    // the section's end, 4 for the 64-bit format, 5 for entries that overrun. On success the FDE's
    // CIE, parsed on the way, is stored through cie_info when it is given.
    crk_error_t find_fde(crk_vm_off_t offset, machine_ptr pc, crk_async_dwarf_fde_info_t* fde_info,
                         crk_async_dwarf_cie_info_t* cie_info = nullptr) const;
    // The same answer through the sorted search table of an .eh_frame_hdr (window hdr, table of
    // count entries at table_address with the given encoding). 9 when the table is
    // inconsistent with the section (the caller then walks it).
    crk_error_t find_fde_in_table(const crk_async_mobject* hdr, uint8_t table_encoding, crk_vm_address_t table_address,
                                  uint64_t count, machine_ptr pc, crk_async_dwarf_fde_info_t* fde_info,
                                  crk_async_dwarf_cie_info_t* cie_info = nullptr) const;

private:
    const crk_async_mobject* mobj_ = nullptr;
    const crk_async_byteorder* byteorder_ = nullptr;
    bool m64_ = false;
    bool debug_frame_ = false;
};

}  // namespace crk::async

// Parses the FDE whose length field lies at fde_address, with its CIE (stored through cie_info
// when it is given: as crk_async_dwarf_cie_info_init parses it without pointer bases). A CIE
// already parsed in the window by the same walk is taken from the CIE cache of the window's
// task, when it has one.
template <typename machine_ptr>
crk_error_t crk_async_dwarf_fde_info_init(crk_async_dwarf_fde_info_t* info, const crk_async_mobject* mobj,
                                          const crk_async_byteorder* byteorder, crk_vm_address_t fde_address,
                                          bool debug_frame, crk_async_dwarf_cie_info_t* cie_info = nullptr);
inline uint64_t crk_async_dwarf_fde_info_instructions_offset(const crk_async_dwarf_fde_info_t* info) {
    return info->fde_instruction_offset;
}
inline uint64_t crk_async_dwarf_fde_info_instructions_length(const crk_async_dwarf_fde_info_t* info) {
    return info->fde_instruction_length;
}
inline void crk_async_dwarf_fde_info_free(crk_async_dwarf_fde_info_t*) {}

// Parses the CIE whose length field lies at cie_address.
template <typename machine_ptr>
crk_error_t crk_async_dwarf_cie_info_init(crk_async_dwarf_cie_info_t* info, const crk_async_mobject* mobj,
                                          const crk_async_byteorder* byteorder,
                                          const crk::async::gnu_ehptr_reader<machine_ptr>* ptr_reader,
                                          crk_vm_address_t cie_address);
inline uint64_t crk_async_dwarf_cie_info_initial_instructions_offset(const crk_async_dwarf_cie_info_t* info) {
    return info->initial_instructions_offset;
}
inline uint64_t crk_async_dwarf_cie_info_initial_instructions_length(const crk_async_dwarf_cie_info_t* info) {
    return info->initial_instructions_length;
}
inline void crk_async_dwarf_cie_info_free(crk_async_dwarf_cie_info_t*) {}

// LEB128 values: 5 for a byte outside the object, 4 for more than 64 bits of payload (a tenth
// continuation byte). The task variants read through a 16 KiB window at the address.
crk_error_t crk_async_dwarf_read_uleb128(const crk_async_mobject* mobj, crk_vm_address_t location, crk_vm_off_t offset,
                                         uint64_t* result, crk_vm_size_t* size);
crk_error_t crk_async_dwarf_read_sleb128(const crk_async_mobject* mobj, crk_vm_address_t location, crk_vm_off_t offset,
                                         int64_t* result, crk_vm_size_t* size);
crk_error_t crk_async_dwarf_read_task_uleb128(crk_task_t task, crk_vm_address_t location, crk_vm_off_t offset,
                                              uint64_t* result, crk_vm_size_t* size);
crk_error_t crk_async_dwarf_read_task_sleb128(crk_task_t task, crk_vm_address_t location, crk_vm_off_t offset,
                                              int64_t* result, crk_vm_size_t* size);
// A value of 1, 2, 4 or 8 bytes (else 5), through the byte order.
crk_error_t crk_async_dwarf_read_uintmax64(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                           crk_vm_address_t base_addr, crk_vm_off_t offset, uint8_t data_size,
                                           uint64_t* dest);
