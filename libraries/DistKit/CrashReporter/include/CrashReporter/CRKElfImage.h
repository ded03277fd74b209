// The description of one ELF image loaded in the own process. It is made when
// the image list learns of the image (not async-safe: it reads the image's file
// and copies its name) and read async-safely after: header address, size, load
// bias (the slide), name, byte order, CPU type and subtype, the build id as UUID,
// the call frame information (.eh_frame and the search table of .eh_frame_hdr),
// the dynamic symbol table, and the file's full symbol table when it has one,
// mapped read-only so that a crash-time lookup names static functions without I/O.
// Setting up reads the image's headers and tables only; how much of each segment
// can be read comes from the process's mapping table (CRKProcessMappings.h).
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMemoryObject.h"
#include "CrashReporter/CRKProcessMappings.h"

struct crk_async_elf_segment {
    crk_vm_address_t address;  // task address (load bias applied)
    crk_vm_size_t size;        // bytes in memory
    uint32_t flags;            // PF_R, PF_W, PF_X
    bool trusted;              // every page was readable when the image was set up
};

struct crk_async_elf {
    static constexpr unsigned kMaxSegments = 16;

    crk_task_t task;
    crk_vm_address_t header_address;  // the lowest PT_LOAD, where the ELF header lies
    crk_vm_size_t size;               // to the end of the highest PT_LOAD
    int64_t slide;                    // the load bias
    char* name;
    const crk_async_byteorder* byteorder;
    bool m64;
    uint16_t machine;
    int32_t cpu_type;
    int32_t cpu_subtype;
    bool has_uuid;
    uint8_t uuid[16];
    uint8_t header[64];  // the ELF header as set up, to tell that the same image is still there
    uint32_t header_size;

    crk_async_elf_segment segments[kMaxSegments];
    uint32_t segment_count;

    // Call frame information; a size of 0 means none.
    crk_vm_address_t eh_frame_address;
    crk_vm_size_t eh_frame_size;
    crk_vm_address_t eh_frame_hdr_address;
    crk_vm_size_t eh_frame_hdr_size;
    // The sorted search table of .eh_frame_hdr, when it is consistent.
    bool has_search_table;
    uint8_t search_table_encoding;
    crk_vm_address_t search_table_address;
    uint64_t search_table_count;

    // The dynamic symbol table (count 0: none).
    crk_vm_address_t dynsym_address;
    uint64_t dynsym_count;
    crk_vm_address_t dynstr_address;
    crk_vm_size_t dynstr_size;

    // The file's .symtab and .strtab, mapped read-only (null: none).
    void* file_mapping;
    size_t file_mapping_size;
    const uint8_t* symtab;
    uint64_t symtab_count;
    const char* strtab;
    uint64_t strtab_size;
};

// Describes the ELF image whose header lies at the address. 5 for another magic or a header
// that cannot be read, 4 for a machine other than x86, x86-64, ARM and 64-bit ARM, 9 for
// program headers, notes, dynamic entries or an .eh_frame_hdr that are inconsistent. On
// failure nothing is kept. A segment is as long as the process's mapping table says it can be
// read: the table given, else one read for the purpose (a null table, where it cannot be read:
// a byte of every page is probed). Not async-safe.
crk_error_t crk_nasync_elf_init(crk_async_elf* image, crk_task_t task, const char* name,
                                crk_vm_address_t header_address);
crk_error_t crk_nasync_elf_init(crk_async_elf* image, crk_task_t task, const char* name,
                                crk_vm_address_t header_address, const crk_nasync_mappings* mappings);
void crk_nasync_elf_free(crk_async_elf* image);

bool crk_async_elf_contains_address(const crk_async_elf* image, crk_vm_address_t address);
// True when the image's ELF header still reads as it did at set-up (an image unloaded since the
// last synchronisation of the image list is no longer there).
// An image found present is remembered by the task's read cache for the rest of the walk.
bool crk_async_elf_is_present(const crk_async_elf* image, crk_task_t task);
// True when the task's read cache remembers the image as present.
bool crk_async_elf_known_present(const crk_async_elf* image, crk_task_t task);
// Checks the headers of several images (at most the cache's kPresentImages) with one read, and
// remembers in the task's read cache those that are present; the others are left for
// crk_async_elf_is_present to decide. Without a cache: nothing.
void crk_async_elf_find_present(const crk_async_elf* const* images, size_t count, crk_task_t task);
// Copies length bytes at address when they lie whole in a segment that stays readable while its
// image is listed, of an image the task's read cache remembers as present: true. Else false and
// nothing is copied (the caller reads through the task instead).
bool crk_async_elf_read_known_present(crk_task_t task, crk_vm_address_t address, void* destination,
                                      crk_vm_size_t length);
// A window on a range of the image: inside one of its segments without probing once the image is
// found present, else probed (CRKMemoryObject.h).
crk_error_t crk_async_elf_map(const crk_async_elf* image, crk_task_t task, crk_vm_address_t address,
                              crk_vm_size_t length, crk_async_mobject* mobj);

// Names the function that contains the program counter from the symbol tables (the file's full
// table, then the dynamic one): the defined function or data symbol with the highest address at
// or below pc - slide (the first met among equals, unless a later one's size reaches pc and the
// first's does not) gives callback(address + slide, name). 8 when there is none or pc lies past
// that symbol's size (a symbol of size 0 reaches any address), 5 when its name cannot be read.
// Async-safe.
using crk_async_found_symbol_cb = void (*)(crk_vm_address_t address, const char* name, void* context);
crk_error_t crk_async_elf_find_symbol_by_pc(const crk_async_elf* image, crk_vm_address_t pc,
                                            crk_async_found_symbol_cb callback, void* context);
