// The description of one Mach-O image that lies in the task's memory, read
// without trusting it: the header, the load commands, segments and sections, the
// symbol and string tables, and strings of the image read lazily. Every read goes
// through a memory object (CRKMemoryObject.h), so an address outside the window
// gives no pointer, never a fault.
//
// Linux loads no Mach-O image: such images are laid out in memory by whoever
// wants them read (the tests lay out images the build compiles and links), and
// join the image list (CRKImageList.h) beside the ELF images.
//
// Image set-up (crk_nasync_macho_init) copies the image's name on the heap and
// is not async-safe; everything named crk_async_ is.
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMemoryObject.h"

// Values of the file format.
constexpr uint32_t CRK_MH_MAGIC = 0xfeedface;     // 32-bit, in the host's byte order
constexpr uint32_t CRK_MH_CIGAM = 0xcefaedfe;     // 32-bit, swapped
constexpr uint32_t CRK_MH_MAGIC_64 = 0xfeedfacf;  // 64-bit, in the host's byte order
constexpr uint32_t CRK_MH_CIGAM_64 = 0xcffaedfe;  // 64-bit, swapped
constexpr uint32_t CRK_MH_EXECUTE = 2;            // file type of an executable
constexpr uint32_t CRK_LC_SEGMENT = 0x1;
constexpr uint32_t CRK_LC_SYMTAB = 0x2;
constexpr uint32_t CRK_LC_DYSYMTAB = 0xB;
constexpr uint32_t CRK_LC_SEGMENT_64 = 0x19;
constexpr uint32_t CRK_LC_UUID = 0x1B;
constexpr uint8_t CRK_N_STAB = 0xE0;              // symbol type bits of debugging entries
constexpr uint8_t CRK_N_TYPE = 0x0E;              // the type field of n_type
constexpr uint8_t CRK_N_SECT = 0x0E;              // defined in a section
constexpr uint16_t CRK_N_ARM_THUMB_DEF = 0x0008;  // n_desc: a Thumb function

// The first 28 bytes of a Mach header (a 64-bit header adds 4 reserved bytes).
struct crk_macho_header {
    uint32_t magic;
    int32_t cputype;
    int32_t cpusubtype;
    uint32_t filetype;
    uint32_t ncmds;
    uint32_t sizeofcmds;
    uint32_t flags;
};
struct crk_macho_load_command {
    uint32_t cmd;
    uint32_t cmdsize;
};
struct crk_macho_segment_command_32 {
    uint32_t cmd, cmdsize;
    char segname[16];
    uint32_t vmaddr, vmsize, fileoff, filesize;
    int32_t maxprot, initprot;
    uint32_t nsects, flags;
};
struct crk_macho_segment_command_64 {
    uint32_t cmd, cmdsize;
    char segname[16];
    uint64_t vmaddr, vmsize, fileoff, filesize;
    int32_t maxprot, initprot;
    uint32_t nsects, flags;
};
struct crk_macho_section_32 {
    char sectname[16];
    char segname[16];
    uint32_t addr, size, offset, align, reloff, nreloc, flags, reserved1, reserved2;
};
struct crk_macho_section_64 {
    char sectname[16];
    char segname[16];
    uint64_t addr, size;
    uint32_t offset, align, reloff, nreloc, flags, reserved1, reserved2, reserved3;
};
struct crk_macho_symtab_command {
    uint32_t cmd, cmdsize, symoff, nsyms, stroff, strsize;
};
// The head of LC_DYSYMTAB that the symbol reader uses (the command is longer).
struct crk_macho_dysymtab_head {
    uint32_t cmd, cmdsize, ilocalsym, nlocalsym, iextdefsym, nextdefsym;
};
struct crk_macho_uuid_command {
    uint32_t cmd, cmdsize;
    uint8_t uuid[16];
};
static_assert(sizeof(crk_macho_segment_command_32) == 56 && sizeof(crk_macho_segment_command_64) == 72);
static_assert(sizeof(crk_macho_section_32) == 68 && sizeof(crk_macho_section_64) == 80);

struct crk_async_macho {
    crk_task_t task;
    crk_vm_address_t header_addr;  // where the header lies in the task
    crk_vm_off_t vmaddr_slide;     // header address minus the "__TEXT" segment's vmaddr
    char* name;                    // heap copy of the image's path
    crk_macho_header header;       // as stored, in the image's byte order
    uint32_t header_size;          // 28 or 32
    uint32_t ncmds;                // host order
    crk_async_mobject load_cmds;   // the load commands
    bool m64;
    const crk_async_byteorder* byteorder;
    uint64_t text_vmaddr;
    uint64_t text_size;
};

struct crk_async_macho_mapped_segment_t {
    crk_async_mobject mobj;
    uint64_t fileoff;
    uint64_t filesize;
};

struct crk_async_macho_symtab_reader {
    const crk_async_macho* image;
    crk_async_macho_mapped_segment_t linkedit;
    const void* symtab;
    uint32_t nsyms;
    const void* symtab_global;  // the global and local tables: both empty without LC_DYSYMTAB
    uint32_t nsyms_global;
    const void* symtab_local;
    uint32_t nsyms_local;
    bool has_dysymtab;
    const char* string_table;
    crk_vm_size_t string_table_size;
};

struct crk_async_macho_symtab_entry {
    uint32_t n_strx;
    uint8_t n_type;
    uint8_t n_sect;
    uint16_t n_desc;
    crk_vm_address_t n_value;           // 32-bit values are widened
    crk_vm_address_t normalized_value;  // n_value with bit 0 set for a Thumb function
};

// A NUL-terminated string in the task, read on first use.
struct crk_async_macho_string {
    const crk_async_macho* image;
    crk_vm_address_t address;
    crk_async_mobject mobj;
    bool mapped;
    crk_vm_size_t length;  // without the NUL
};

// Describes the image whose header lies at the address: 6 when the header cannot be read, 5 for
// another magic or without a "__TEXT" segment command, the memory object's status when the load
// commands cannot be read whole. On failure nothing is kept. Not async-safe.
crk_error_t crk_nasync_macho_init(crk_async_macho* image, crk_task_t task, const char* name,
                                  crk_vm_address_t header_addr);
void crk_nasync_macho_free(crk_async_macho* image);

const crk_async_byteorder* crk_async_macho_byteorder(const crk_async_macho* image);
const crk_macho_header* crk_async_macho_header(const crk_async_macho* image);
uint32_t crk_async_macho_header_size(const crk_async_macho* image);
int32_t crk_async_macho_cpu_type(const crk_async_macho* image);
int32_t crk_async_macho_cpu_subtype(const crk_async_macho* image);
// header address <= address < header address + the "__TEXT" segment's size.
bool crk_async_macho_contains_address(const crk_async_macho* image, crk_vm_address_t address);

// The load command after the previous one (the first with none), as a local pointer whose whole
// cmdsize lies in the load commands; none at the end, or at a command whose cmdsize is below 8.
const void* crk_async_macho_next_command(const crk_async_macho* image, const void* previous);
const void* crk_async_macho_next_command_type(const crk_async_macho* image, const void* previous, uint32_t type);
const void* crk_async_macho_find_command(const crk_async_macho* image, uint32_t type);
// The first segment command with the name whose whole 56 or 72 bytes lie in the load commands.
const void* crk_async_macho_find_segment_cmd(const crk_async_macho* image, const char* segname);

// Maps a segment (the readable prefix of [vmaddr + slide, vmsize)): 8 without the segment.
crk_error_t crk_async_macho_map_segment(const crk_async_macho* image, const char* segname,
                                        crk_async_macho_mapped_segment_t* segment);
void crk_async_macho_mapped_segment_free(crk_async_macho_mapped_segment_t* segment);
// Maps a whole section: 8 without the segment or the section, 5 for section headers outside the
// load commands or a section outside its segment, 3 when the section cannot be read whole.
crk_error_t crk_async_macho_map_section(const crk_async_macho* image, const char* segname, const char* sectname,
                                        crk_async_mobject* mobj);

crk_error_t crk_async_macho_symtab_reader_init(crk_async_macho_symtab_reader* reader, const crk_async_macho* image);
// The entry at the index of a table (one of the reader's three); the caller keeps the index below
// the table's count.
crk_async_macho_symtab_entry crk_async_macho_symtab_reader_read(const crk_async_macho_symtab_reader* reader,
                                                                const void* symtab, uint32_t index);
// The name at the string table offset when every byte up to its NUL lies in "__LINKEDIT", else none.
const char* crk_async_macho_symtab_reader_symbol_name(const crk_async_macho_symtab_reader* reader, uint32_t n_strx);
void crk_async_macho_symtab_reader_free(crk_async_macho_symtab_reader* reader);

// The address (slide applied, bit 0 set for a Thumb function) of the first section-defined symbol
// with exactly that name: 8 when there is none.
crk_error_t crk_async_macho_find_symbol_by_name(const crk_async_macho* image, const char* name,
                                                crk_vm_address_t* address);
// Names the function that holds the program counter from the symbol table: the section-defined
// symbol with the highest value at or below pc - slide (globals first, then locals; the first met
// among equals) gives callback(value + slide, name). 8 when there is none, 5 when its name cannot
// be read, the reader's status when the table cannot be opened.
using crk_async_macho_found_symbol_cb = void (*)(crk_vm_address_t address, const char* name, void* context);
crk_error_t crk_async_macho_find_symbol_by_pc(const crk_async_macho* image, crk_vm_address_t pc,
                                              crk_async_macho_found_symbol_cb callback, void* context);

// Task strings: init reads nothing; the length and pointer read the string on first use, through
// a 16 KiB window that grows by 16 KiB while the string goes on (5 when it runs into memory that
// cannot be read); the pointer is 7 when the window cannot be found again.
crk_error_t crk_async_macho_string_init(crk_async_macho_string* string, const crk_async_macho* image,
                                        crk_vm_address_t address);
crk_error_t crk_async_macho_string_get_length(crk_async_macho_string* string, crk_vm_size_t* length);
crk_error_t crk_async_macho_string_get_pointer(crk_async_macho_string* string, const char** pointer);
void crk_async_macho_string_free(crk_async_macho_string* string);
