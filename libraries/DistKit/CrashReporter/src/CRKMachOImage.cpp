/*
 * Reads a Mach-O image out of a task: its load commands, segments, sections, symbols and strings.
 * crk_nasync_macho_init must succeed first, since it sets the width, byte order, load command
 * mobject and slide that the other image functions depend on. Fields stay in the image's byte
 * order until host converts them, and link-time addresses become task addresses by adding the
 * slide. Symbol lookups build a temporary reader over "__LINKEDIT" and release it before
 * returning, while strings are read lazily and keep their mobject until freed.
 */
#include "CrashReporter/CRKMachOImage.h"

#include <cstdlib>
#include <cstring>

#include "CRKInternal.h"

namespace {

// A field of the image in host order.
template <typename T>
T host(const crk_async_macho* image, T value) {
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        // Going through the unsigned type lets signed fields such as the CPU type use the same
        // swap functions.
        return static_cast<T>(image->byteorder->swap16(static_cast<uint16_t>(value)));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(image->byteorder->swap32(static_cast<uint32_t>(value)));
    } else {
        return static_cast<T>(image->byteorder->swap64(static_cast<uint64_t>(value)));
    }
}

// Takes a pointer into the local view of the load commands, not a task address; the walkers and
// field readers rely on it before they load anything.
bool in_commands(const crk_async_macho* image, const void* pointer, size_t length) {
    return crk_async_mobject_verify_local_pointer(&image->load_cmds, reinterpret_cast<uintptr_t>(pointer), 0, length);
}

// A segment command's fields in host order, whatever its width.
struct segment_fields {
    uint64_t vmaddr, vmsize, fileoff, filesize;
    uint32_t nsects;
    const uint8_t* sections;  // the first section header
};

// The caller must have made sure that the whole segment command is readable, as
// crk_async_macho_find_segment_cmd does. The section headers behind the returned pointer are not
// checked here.
segment_fields read_segment(const crk_async_macho* image, const void* command) {
    segment_fields fields;
    if (image->m64) {
        const auto segment = crk_load<crk_macho_segment_command_64>(command);
        fields = {host(image, segment.vmaddr),   host(image, segment.vmsize), host(image, segment.fileoff),
                  host(image, segment.filesize), host(image, segment.nsects), nullptr};
    } else {
        const auto segment = crk_load<crk_macho_segment_command_32>(command);
        fields = {host(image, segment.vmaddr),   host(image, segment.vmsize), host(image, segment.fileoff),
                  host(image, segment.filesize), host(image, segment.nsects), nullptr};
    }
    fields.sections = static_cast<const uint8_t*>(command) +
                      (image->m64 ? sizeof(crk_macho_segment_command_64) : sizeof(crk_macho_segment_command_32));
    return fields;
}

// A task address of the image: a vmaddr plus the slide.
bool slid(const crk_async_macho* image, uint64_t vmaddr, crk_vm_address_t* address) {
    return crk_async_address_apply_offset(vmaddr, image->vmaddr_slide, address);
}

}  // namespace

// Once the name has been copied, a failure releases everything through fail, so the caller has an
// image to free only on success. The name copy uses strdup, which allocates, so this must run
// outside a signal handler.
crk_error_t crk_nasync_macho_init(crk_async_macho* image, crk_task_t task, const char* name,
                                  crk_vm_address_t header_addr) {
    // Zeroing comes first because fail may run before load_cmds is set up, and
    // crk_nasync_macho_free would otherwise work on leftover memory.
    std::memset(image, 0, sizeof *image);
    image->task = task;
    // The stored task goes without the cache, so later segment, section and string reads do not
    // use it; the reads in this function still go through the caller's task.
    image->task.cache = nullptr;
    image->header_addr = header_addr;
    image->name = strdup(name ? name : "");
    if (!image->name) return CRK_ENOMEM;
    auto fail = [image](crk_error_t error) {
        crk_nasync_macho_free(image);
        return error;
    };

    if (crk_async_task_memcpy(task, header_addr, 0, &image->header, sizeof image->header) != CRK_ESUCCESS)
        return fail(CRK_EINTERNAL);
    // The magic is compared raw because host needs byteorder, which is chosen here; no other
    // header field can be converted earlier.
    switch (image->header.magic) {
        case CRK_MH_MAGIC:
            image->m64 = false;
            image->byteorder = &crk_async_byteorder_direct;
            break;
        case CRK_MH_MAGIC_64:
            image->m64 = true;
            image->byteorder = &crk_async_byteorder_direct;
            break;
        case CRK_MH_CIGAM:
            image->m64 = false;
            image->byteorder = &crk_async_byteorder_swapped;
            break;
        case CRK_MH_CIGAM_64:
            image->m64 = true;
            image->byteorder = &crk_async_byteorder_swapped;
            break;
        default:
            return fail(CRK_EINVAL);
    }
    // The 64-bit header ends in an extra 4-byte reserved field, which moves the first load command
    // from 28 to 32.
    image->header_size = image->m64 ? 32 : 28;
    image->ncmds = host(image, image->header.ncmds);

    crk_vm_address_t commands;
    if (__builtin_add_overflow(header_addr, image->header_size, &commands)) return fail(CRK_EINVAL);
    if (crk_error_t error =
            crk_async_mobject_init(&image->load_cmds, task, commands, host(image, image->header.sizeofcmds), true))
        return fail(error);

    // The lookup uses m64, byteorder and load_cmds, so it has to follow all three. An image
    // without "__TEXT" is refused because its slide could not be worked out.
    const void* text = crk_async_macho_find_segment_cmd(image, "__TEXT");
    if (!text) return fail(CRK_EINVAL);
    const segment_fields fields = read_segment(image, text);
    image->text_vmaddr = fields.vmaddr;
    image->text_size = fields.vmsize;
    // The header sits at the start of "__TEXT", so the difference is the slide: loaded at
    // 0x104000000 with a vmaddr of 0x100000000, it is 0x4000000. An image loaded below its vmaddr
    // wraps in the subtraction and comes out negative after the cast.
    image->vmaddr_slide = static_cast<crk_vm_off_t>(header_addr - fields.vmaddr);
    return CRK_ESUCCESS;
}

// Commands returned by the find and next functions point into load_cmds and must not be used after
// this.
void crk_nasync_macho_free(crk_async_macho* image) {
    std::free(image->name);
    image->name = nullptr;
    crk_async_mobject_free(&image->load_cmds);
}

const crk_async_byteorder* crk_async_macho_byteorder(const crk_async_macho* image) { return image->byteorder; }
const crk_macho_header* crk_async_macho_header(const crk_async_macho* image) { return &image->header; }
uint32_t crk_async_macho_header_size(const crk_async_macho* image) { return image->header_size; }
int32_t crk_async_macho_cpu_type(const crk_async_macho* image) { return host(image, image->header.cputype); }
int32_t crk_async_macho_cpu_subtype(const crk_async_macho* image) { return host(image, image->header.cpusubtype); }

// Covers "__TEXT" alone, so an address in the image's data segments gives false. Subtracting after
// the first test avoids a sum that could wrap: with a header at 0x1000 and a size of 0x200, 0x11ff
// is inside and 0x1200 is not.
bool crk_async_macho_contains_address(const crk_async_macho* image, crk_vm_address_t address) {
    return address >= image->header_addr && address - image->header_addr < image->text_size;
}

// Null as previous starts the walk. A returned command lies wholly within load_cmds for its stated
// cmdsize; null means either the end or a malformed command, and callers cannot tell which. The
// bytes of load_cmds bound the walk, not ncmds.
const void* crk_async_macho_next_command(const crk_async_macho* image, const void* previous) {
    const uint8_t* next;
    if (!previous) {
        if (host(image, image->header.sizeofcmds) < sizeof(crk_macho_load_command)) return nullptr;
        next = reinterpret_cast<const uint8_t*>(image->load_cmds.address);
    } else {
        if (!in_commands(image, previous, sizeof(crk_macho_load_command))) return nullptr;
        const uint32_t size = host(image, crk_load<crk_macho_load_command>(previous).cmdsize);
        // A command shorter than its own head would lead back to itself.
        if (size < sizeof(crk_macho_load_command)) return nullptr;
        const uintptr_t end = image->load_cmds.address + image->load_cmds.length;
        const uintptr_t at = reinterpret_cast<uintptr_t>(previous);
        // Equality is the normal end: a last command of 24 bytes that starts 24 bytes before end
        // has no successor. The subtraction cannot wrap because previous was just found to lie
        // inside the commands.
        if (size >= end - at) return nullptr;
        next = static_cast<const uint8_t*>(previous) + size;
    }
    if (!in_commands(image, next, sizeof(crk_macho_load_command))) return nullptr;
    const uint32_t size = host(image, crk_load<crk_macho_load_command>(next).cmdsize);
    if (size < sizeof(crk_macho_load_command) || !in_commands(image, next, size)) return nullptr;
    return next;
}

// The search starts after previous, so passing the last match back in finds the next one of the
// same type.
const void* crk_async_macho_next_command_type(const crk_async_macho* image, const void* previous, uint32_t type) {
    for (const void* command = crk_async_macho_next_command(image, previous); command;
         command = crk_async_macho_next_command(image, command)) {
        if (host(image, crk_load<crk_macho_load_command>(command).cmd) == type) return command;
    }
    return nullptr;
}

const void* crk_async_macho_find_command(const crk_async_macho* image, uint32_t type) {
    return crk_async_macho_next_command_type(image, nullptr, type);
}

const void* crk_async_macho_find_segment_cmd(const crk_async_macho* image, const char* segname) {
    const uint32_t type = image->m64 ? CRK_LC_SEGMENT_64 : CRK_LC_SEGMENT;
    const size_t size = image->m64 ? sizeof(crk_macho_segment_command_64) : sizeof(crk_macho_segment_command_32);
    for (const void* command = crk_async_macho_find_command(image, type); command;
         command = crk_async_macho_next_command_type(image, command, type)) {
        // The walk vouches for cmdsize bytes only, which may be fewer than a segment command
        // takes. Without this test read_segment could load past the end of the commands.
        if (!in_commands(image, command, size)) continue;
        // The name follows cmd and cmdsize in both layouts, so the 64-bit offset serves 32-bit
        // images too.
        const char* name = static_cast<const char*>(command) + offsetof(crk_macho_segment_command_64, segname);
        // A 16-character name fills its field and has no terminator, hence the limit.
        if (crk_async_strncmp(name, segname, 16) == 0) return command;
    }
    return nullptr;
}

// The mobject covers the vmsize bytes at the slid address. The file offset and size are kept
// beside it so that a caller can turn file offsets into positions in the segment. On success the
// caller releases it with crk_async_macho_mapped_segment_free.
crk_error_t crk_async_macho_map_segment(const crk_async_macho* image, const char* segname,
                                        crk_async_macho_mapped_segment_t* segment) {
    const void* command = crk_async_macho_find_segment_cmd(image, segname);
    if (!command) return CRK_ENOTFOUND;
    const segment_fields fields = read_segment(image, command);
    crk_vm_address_t address;
    if (!slid(image, fields.vmaddr, &address)) return CRK_EINVAL;
    if (crk_error_t error = crk_async_mobject_init(&segment->mobj, image->task, address, fields.vmsize, false))
        return error;
    segment->fileoff = fields.fileoff;
    segment->filesize = fields.filesize;
    return CRK_ESUCCESS;
}

void crk_async_macho_mapped_segment_free(crk_async_macho_mapped_segment_t* segment) {
    crk_async_mobject_free(&segment->mobj);
}

// CRK_ENOTFOUND means that the segment or section does not exist, CRK_EINVAL that its description
// does not hold together. On success the caller owns mobj.
crk_error_t crk_async_macho_map_section(const crk_async_macho* image, const char* segname, const char* sectname,
                                        crk_async_mobject* mobj) {
    const void* command = crk_async_macho_find_segment_cmd(image, segname);
    if (!command) return CRK_ENOTFOUND;
    const segment_fields segment = read_segment(image, command);
    if (segment.nsects == 0) return CRK_ENOTFOUND;
    const size_t header = image->m64 ? sizeof(crk_macho_section_64) : sizeof(crk_macho_section_32);
    const uint8_t* section = segment.sections;
    for (uint32_t i = 0; i < segment.nsects; ++i, section += header) {
        // The count comes from the image and may promise more headers than the commands hold, so
        // each one is checked before its name is read.
        if (!in_commands(image, section, header)) return CRK_EINVAL;
        if (crk_async_strncmp(reinterpret_cast<const char*>(section), sectname, 16) != 0) continue;
        uint64_t addr, size;
        if (image->m64) {
            const auto fields = crk_load<crk_macho_section_64>(section);
            addr = host(image, fields.addr), size = host(image, fields.size);
        } else {
            const auto fields = crk_load<crk_macho_section_32>(section);
            addr = host(image, fields.addr), size = host(image, fields.size);
        }
        // A section that lies outside its segment is not the image's.
        if (addr < segment.vmaddr || addr - segment.vmaddr > segment.vmsize ||
            size > segment.vmsize - (addr - segment.vmaddr))
            return CRK_EINVAL;
        crk_vm_address_t address;
        if (!slid(image, addr, &address)) return CRK_EINVAL;
        return crk_async_mobject_init(mobj, image->task, address, size, true);
    }
    return CRK_ENOTFOUND;
}

// The reader borrows image, which must outlive it. After a failure it holds nothing to free; after
// success crk_async_macho_symtab_reader_free is due.
crk_error_t crk_async_macho_symtab_reader_init(crk_async_macho_symtab_reader* reader, const crk_async_macho* image) {
    crk_async_memset(reader, 0, sizeof *reader);
    reader->image = image;
    const void* symtab_command = crk_async_macho_find_command(image, CRK_LC_SYMTAB);
    if (!symtab_command) return CRK_ENOTFOUND;
    if (!in_commands(image, symtab_command, sizeof(crk_macho_symtab_command))) return CRK_EINVAL;
    const void* dysymtab_command = crk_async_macho_find_command(image, CRK_LC_DYSYMTAB);
    if (dysymtab_command && !in_commands(image, dysymtab_command, sizeof(crk_macho_dysymtab_head))) return CRK_EINVAL;
    const auto symtab = crk_load<crk_macho_symtab_command>(symtab_command);

    // The symbol and string tables are given as file offsets, and "__LINKEDIT" is the segment that
    // holds them in memory.
    if (crk_async_macho_map_segment(image, "__LINKEDIT", &reader->linkedit) != CRK_ESUCCESS) return CRK_EINTERNAL;
    const crk_async_mobject* linkedit = &reader->linkedit.mobj;
    // A file offset of "__LINKEDIT" as a local pointer to length bytes, or none.
    auto at_offset = [&](uint32_t offset, uint64_t length) -> const void* {
        if (offset < reader->linkedit.fileoff) return nullptr;
        crk_vm_address_t address;
        // With a segment fileoff of 0x8000, a table at file offset 0x8400 lies 0x400 bytes into
        // the segment.
        if (__builtin_add_overflow(linkedit->task_address, offset - reader->linkedit.fileoff, &address)) return nullptr;
        return crk_async_mobject_remap_address(linkedit, address, 0, length);
    };
    reader->nsyms = host(image, symtab.nsyms);
    const uint64_t entry = image->m64 ? 16 : 12;
    // The length is computed in 64 bits: 0x10000000 entries of 16 bytes would come to 0 in 32 bits
    // and pass as an empty table.
    reader->symtab = at_offset(host(image, symtab.symoff), uint64_t{reader->nsyms} * entry);
    reader->string_table_size = host(image, symtab.strsize);
    reader->string_table = static_cast<const char*>(at_offset(host(image, symtab.stroff), reader->string_table_size));
    if (!reader->symtab || !reader->string_table) {
        crk_async_macho_mapped_segment_free(&reader->linkedit);
        return CRK_EINTERNAL;
    }

    // This command is optional. It names index ranges within the one symbol table, so the global
    // and local tables are pointers into symtab; without it has_dysymtab stays false from the
    // memset.
    if (dysymtab_command) {
        const auto dysymtab = crk_load<crk_macho_dysymtab_head>(dysymtab_command);
        const uint64_t iextdefsym = host(image, dysymtab.iextdefsym), nextdefsym = host(image, dysymtab.nextdefsym);
        const uint64_t ilocalsym = host(image, dysymtab.ilocalsym), nlocalsym = host(image, dysymtab.nlocalsym);
        // The sums are taken in 64 bits: in 32 bits a wrapped sum would pass.
        if (iextdefsym + nextdefsym > reader->nsyms || ilocalsym + nlocalsym > reader->nsyms) {
            crk_async_macho_mapped_segment_free(&reader->linkedit);
            return CRK_EINVAL;
        }
        const auto* table = static_cast<const uint8_t*>(reader->symtab);
        reader->has_dysymtab = true;
        // The index is scaled by the entry size: in a 64-bit image a first global index of 10
        // starts 160 bytes in.
        reader->symtab_global = table + iextdefsym * entry;
        reader->nsyms_global = static_cast<uint32_t>(nextdefsym);
        reader->symtab_local = table + ilocalsym * entry;
        reader->nsyms_local = static_cast<uint32_t>(nlocalsym);
    }
    return CRK_ESUCCESS;
}

// Nothing checks index here. It must be below the count that belongs to symtab: nsyms,
// nsyms_global or nsyms_local.
crk_async_macho_symtab_entry crk_async_macho_symtab_reader_read(const crk_async_macho_symtab_reader* reader,
                                                                const void* symtab, uint32_t index) {
    const crk_async_macho* image = reader->image;
    crk_async_macho_symtab_entry entry;
    const auto* bytes = static_cast<const uint8_t*>(symtab) + uint64_t{index} * (image->m64 ? 16 : 12);
    entry.n_strx = host(image, crk_load<uint32_t>(bytes));
    entry.n_type = bytes[4];
    entry.n_sect = bytes[5];
    entry.n_desc = host(image, crk_load<uint16_t>(bytes + 6));
    entry.n_value =
        image->m64 ? host(image, crk_load<uint64_t>(bytes + 8)) : host(image, crk_load<uint32_t>(bytes + 8));
    // A Thumb function's address carries a set low bit when it is called through a pointer, but
    // n_value does not: 0x2000 with the flag becomes 0x2001. n_value itself stays as stored for
    // comparisons.
    entry.normalized_value = entry.n_value | ((entry.n_desc & CRK_N_ARM_THUMB_DEF) ? 1 : 0);
    return entry;
}

// The result points into the reader's "__LINKEDIT" mobject, so it is valid until the reader is
// freed.
const char* crk_async_macho_symtab_reader_symbol_name(const crk_async_macho_symtab_reader* reader, uint32_t n_strx) {
    const crk_async_mobject* linkedit = &reader->linkedit.mobj;
    const uintptr_t start = reinterpret_cast<uintptr_t>(reader->string_table);
    for (crk_vm_off_t offset = n_strx;; ++offset) {
        // Each byte is checked before it is read, so a name whose terminator is missing ends in
        // null at the edge of the mobject.
        if (!crk_async_mobject_verify_local_pointer(linkedit, start, offset, 1)) return nullptr;
        if (*reinterpret_cast<const char*>(start + static_cast<uintptr_t>(offset)) == '\0')
            return reinterpret_cast<const char*>(start + n_strx);
    }
}

void crk_async_macho_symtab_reader_free(crk_async_macho_symtab_reader* reader) {
    crk_async_macho_mapped_segment_free(&reader->linkedit);
}

namespace {

bool section_defined(const crk_async_macho_symtab_entry& entry) {
    // Debugging entries have a bit of the stab mask set and fail the comparison. The external bit
    // is outside both masks, so global and local symbols pass alike.
    return (entry.n_type & (CRK_N_STAB | CRK_N_TYPE)) == CRK_N_SECT;
}

}  // namespace

// Scans the whole table in order and takes the first match. Names are compared as stored, so a C
// function needs its leading underscore. The address includes the slide and, for Thumb code, the
// low bit.
crk_error_t crk_async_macho_find_symbol_by_name(const crk_async_macho* image, const char* name,
                                                crk_vm_address_t* address) {
    crk_async_macho_symtab_reader reader;
    if (crk_error_t error = crk_async_macho_symtab_reader_init(&reader, image)) return error;
    crk_error_t result = CRK_ENOTFOUND;
    for (uint32_t i = 0; i < reader.nsyms; ++i) {
        const auto entry = crk_async_macho_symtab_reader_read(&reader, reader.symtab, i);
        // Undefined symbols are imports with no address in this image; a match on one would give a
        // meaningless result.
        if (!section_defined(entry)) continue;
        const char* candidate = crk_async_macho_symtab_reader_symbol_name(&reader, entry.n_strx);
        if (candidate && crk_async_strcmp(candidate, name) == 0) {
            *address = entry.normalized_value + static_cast<uint64_t>(image->vmaddr_slide);
            result = CRK_ESUCCESS;
            break;
        }
    }
    crk_async_macho_symtab_reader_free(&reader);
    return result;
}

namespace {

// Carried from one table search to the next. The separate flag is needed because 0 is a possible
// n_value.
struct best_entry {
    bool found = false;
    crk_async_macho_symtab_entry entry{};
};

// Here pc is a link-time address, with the slide already removed. Among symbols at 0x1000, 0x1400
// and 0x1800, a pc of 0x1500 picks 0x1400.
void search_table(const crk_async_macho_symtab_reader* reader, const void* table, uint32_t count, uint64_t pc,
                  best_entry* best) {
    for (uint32_t i = 0; i < count; ++i) {
        const auto entry = crk_async_macho_symtab_reader_read(reader, table, i);
        // The comparison uses n_value: with the Thumb bit added, a function at 0x2000 would count
        // as 0x2001 and miss a pc at its first instruction.
        if (!section_defined(entry) || entry.n_value > pc) continue;
        // The strict comparison keeps the earlier entry on a tie, so a global symbol wins over a
        // local one at the same address, as globals are searched first.
        if (!best->found || best->entry.n_value < entry.n_value) {
            best->found = true;
            best->entry = entry;
        }
    }
}

}  // namespace

// Reports the nearest symbol at or below pc. Symbol entries carry no size, so a pc far beyond the
// last function still resolves to it. The name passed to callback lives in the reader and must be
// copied if it is needed after the callback returns.
crk_error_t crk_async_macho_find_symbol_by_pc(const crk_async_macho* image, crk_vm_address_t pc,
                                              crk_async_macho_found_symbol_cb callback, void* context) {
    crk_async_macho_symtab_reader reader;
    if (crk_error_t error = crk_async_macho_symtab_reader_init(&reader, image)) return error;
    // Unsigned arithmetic wraps, so this also undoes a negative slide.
    const uint64_t target = pc - static_cast<uint64_t>(image->vmaddr_slide);
    best_entry best;
    if (reader.has_dysymtab) {
        search_table(&reader, reader.symtab_global, reader.nsyms_global, target, &best);
        search_table(&reader, reader.symtab_local, reader.nsyms_local, target, &best);
    } else {
        search_table(&reader, reader.symtab, reader.nsyms, target, &best);
    }
    crk_error_t result = CRK_ENOTFOUND;
    if (best.found) {
        const char* name = crk_async_macho_symtab_reader_symbol_name(&reader, best.entry.n_strx);
        if (name) {
            callback(best.entry.normalized_value + static_cast<uint64_t>(image->vmaddr_slide), name, context);
            result = CRK_ESUCCESS;
        } else {
            // A symbol was found but its name could not be read, which is kept apart from having
            // no symbol at all.
            result = CRK_EINVAL;
        }
    }
    crk_async_macho_symtab_reader_free(&reader);
    return result;
}

namespace {

constexpr crk_vm_size_t kStringWindow = 16 * 1024;

// Reads the string on first use: its length, with the window that holds it kept.
crk_error_t read_string(crk_async_macho_string* string) {
    if (string->mapped) return CRK_ESUCCESS;
    crk_async_mobject* mobj = &string->mobj;
    // A failure leaves mapped false, so a later call tries again and crk_async_macho_string_free
    // has nothing to release.
    if (crk_error_t error = crk_async_mobject_init(mobj, string->image->task, string->address, kStringWindow, false))
        return error;
    crk_vm_size_t scanned = 0;
    // The window grows by one step a round: 16 KB, then 32 KB, then 48 KB. The count in scanned
    // survives the change, so bytes already searched are not read again, while bytes is taken
    // afresh because the new window may sit at another local address.
    for (uint64_t enlargements = 0;;) {
        const char* bytes = reinterpret_cast<const char*>(mobj->address);
        for (; scanned < mobj->length; ++scanned) {
            if (bytes[scanned] == '\0') {
                string->length = scanned;
                string->mapped = true;
                return CRK_ESUCCESS;
            }
        }
        // The string goes on past the window: a larger one from its start.
        crk_async_mobject_free(mobj);
        ++enlargements;
        crk_vm_size_t window;
        if (__builtin_mul_overflow(enlargements + 1, kStringWindow, &window)) return CRK_EINVAL;
        if (crk_async_mobject_init(mobj, string->image->task, string->address, window, false) != CRK_ESUCCESS)
            return CRK_EINVAL;
        // A larger window that brought no new bytes means the terminator cannot be reached;
        // without this test the loop would go on enlarging.
        if (scanned >= mobj->length) {
            crk_async_mobject_free(mobj);
            return CRK_EINVAL;
        }
    }
}

}  // namespace

// Nothing is read yet, so a bad address shows up in the first call for the length or pointer. The
// image is borrowed and must stay valid until then.
crk_error_t crk_async_macho_string_init(crk_async_macho_string* string, const crk_async_macho* image,
                                        crk_vm_address_t address) {
    string->image = image;
    string->address = address;
    string->mapped = false;
    string->length = 0;
    return CRK_ESUCCESS;
}

// The length leaves out the terminator. The first successful call does the reading and later ones
// return the stored value.
crk_error_t crk_async_macho_string_get_length(crk_async_macho_string* string, crk_vm_size_t* length) {
    if (crk_error_t error = read_string(string)) return error;
    *length = string->length;
    return CRK_ESUCCESS;
}

crk_error_t crk_async_macho_string_get_pointer(crk_async_macho_string* string, const char** pointer) {
    if (crk_error_t error = read_string(string)) return error;
    // One byte more than the length takes in the terminator, so the result is a C string. It
    // points into the string's mobject and lasts until crk_async_macho_string_free.
    const void* local = crk_async_mobject_remap_address(&string->mobj, string->address, 0, string->length + 1);
    if (!local) return CRK_EACCESS;
    *pointer = static_cast<const char*>(local);
    return CRK_ESUCCESS;
}

void crk_async_macho_string_free(crk_async_macho_string* string) {
    // Before a successful read mobj holds nothing to release. Clearing mapped afterwards makes a
    // second call do nothing and lets a later get read the string again.
    if (string->mapped) crk_async_mobject_free(&string->mobj);
    string->mapped = false;
}
