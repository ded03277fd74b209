/*
 * Describes an ELF image loaded in a task. Set-up reads the headers, notes, section headers,
 * .eh_frame_hdr and dynamic section into a crk_async_elf; later calls map ranges of the image and
 * find the symbol for an address. The class byte selects the 32-bit or 64-bit templates, and the
 * segments recorded early in set-up bound the tables located afterwards. Symbol lookups combine
 * the file's .symtab, if it was mapped, with the dynamic table in memory. Presence checks compare
 * the header in memory with the saved copy and share their results through the task's read cache.
 */
#include "CrashReporter/CRKElfImage.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CRKInternal.h"
#include "CrashReporter/CRKDwarf.h"
#include "CrashReporter/CRKThreadState.h"

namespace {

// The largest program header table, note segment, dynamic section or section header table read.
constexpr uint64_t kMaxTable = 1 << 20;

// The ELF types of one class.
template <bool M64>
struct Elf;
// Both specialisations offer the same names, so the parsing templates are written once and take
// their field widths from here.
template <>
struct Elf<true> {
    using Ehdr = Elf64_Ehdr;
    using Phdr = Elf64_Phdr;
    using Shdr = Elf64_Shdr;
    using Sym = Elf64_Sym;
    using Dyn = Elf64_Dyn;
    using Word = uint64_t;
    static uint8_t symbol_type(uint8_t info) { return ELF64_ST_TYPE(info); }
};
template <>
struct Elf<false> {
    using Ehdr = Elf32_Ehdr;
    using Phdr = Elf32_Phdr;
    using Shdr = Elf32_Shdr;
    using Sym = Elf32_Sym;
    using Dyn = Elf32_Dyn;
    using Word = uint32_t;
    static uint8_t symbol_type(uint8_t info) { return ELF32_ST_TYPE(info); }
};

// A field in host order.
template <typename T>
T host(const crk_async_byteorder* order, T value) {
    // The value passes through the unsigned type of its width and back, so signed fields such as
    // d_tag work too. Convert a raw field once: a second conversion would swap a foreign-order
    // value back.
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(order->swap16(static_cast<uint16_t>(value)));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(order->swap32(static_cast<uint32_t>(value)));
    } else {
        return static_cast<T>(order->swap64(static_cast<uint64_t>(value)));
    }
}

// The end is computed with an overflow check, so a huge length cannot wrap to a small end. With
// start 0x1000 and size 0x200, address 0x1100 fits with length 0x100 but not with 0x101; a zero
// length is accepted even at 0x1200.
bool in_range(crk_vm_address_t address, crk_vm_size_t length, crk_vm_address_t start, crk_vm_size_t size) {
    crk_vm_address_t end;
    if (__builtin_add_overflow(address, length, &end)) return false;
    return address >= start && end <= start + size;
}

// The segment that holds the whole range, or null.
const crk_async_elf_segment* segment_holding(const crk_async_elf* image, crk_vm_address_t address,
                                             crk_vm_size_t length) {
    // A range that straddles two segments is refused even if they touch. Segment sizes are those
    // found readable at set-up, so a hit means that the range could be read then.
    for (uint32_t i = 0; i < image->segment_count; ++i) {
        const auto& segment = image->segments[i];
        if (in_range(address, length, segment.address, segment.size)) return &segment;
    }
    return nullptr;
}

bool task_read(crk_task_t task, crk_vm_address_t address, void* destination, crk_vm_size_t length) {
    return crk_async_task_memcpy(task, address, 0, destination, length) == CRK_ESUCCESS;
}

// How much of the range can be read now, from its start: by the mapping table, or, without one, by
// reading a byte of each page.
crk_vm_size_t readable_length(const crk_nasync_mappings* mappings, crk_task_t task, crk_vm_address_t address,
                              crk_vm_size_t length) {
    if (length == 0) return 0;
    if (mappings) return crk_nasync_mappings_readable_length(mappings, address, length);
    crk_async_mobject probe;
    if (crk_async_mobject_init(&probe, task, address, length, false) != CRK_ESUCCESS) return 0;
    return probe.length;
}

// The cases must match those of cpu_type_of. The -1 does not reach a finished image, because
// init_class refuses a machine whose CPU type is 0.
int32_t cpu_subtype_of(uint16_t machine) {
    switch (machine) {
        case EM_X86_64:
            return 3;
        case EM_AARCH64:
            return 0;
        case EM_386:
            return 3;
        case EM_ARM:
            return 9;
        default:
            return -1;
    }
}

int32_t cpu_type_of(uint16_t machine) {
    switch (machine) {
        case EM_X86_64:
            return CRK_CPU_TYPE_X86_64;
        case EM_AARCH64:
            return CRK_CPU_TYPE_ARM64;
        case EM_386:
            return CRK_CPU_TYPE_X86;
        case EM_ARM:
            return CRK_CPU_TYPE_ARM;
        default:
            return 0;
    }
}

// Reads the build id from a note segment's bytes; false when the notes overrun the segment.
bool read_notes(crk_async_elf* image, const std::vector<uint8_t>& notes, uint64_t align) {
    const auto* order = image->byteorder;
    size_t at = 0;
    // Rounds up to a multiple of align, which must be a power of two for the mask to work; with 4,
    // 13 becomes 16 and 16 stays 16.
    auto round = [align](uint64_t n) { return (n + align - 1) & ~(align - 1); };
    while (at < notes.size()) {
        if (notes.size() - at < 12) return false;
        uint32_t namesz = host(order, crk_load<uint32_t>(&notes[at]));
        uint32_t descsz = host(order, crk_load<uint32_t>(&notes[at + 4]));
        uint32_t type = host(order, crk_load<uint32_t>(&notes[at + 8]));
        // The name follows the 12-byte head; the descriptor and the next note start aligned.
        uint64_t name_at = at + 12;
        // The sums are 64-bit, so large 32-bit sizes cannot wrap past the bounds check. A note at
        // 0 with namesz 4 and descsz 20 has its name at 12, its descriptor at 16 and the next note
        // at 36.
        uint64_t desc_at = round(name_at + namesz);
        uint64_t next = round(desc_at + descsz);
        if (desc_at + descsz > notes.size() || name_at + namesz > notes.size()) return false;
        // The first build id wins, since has_uuid blocks later ones. The four bytes compared
        // include the zero that ends the name.
        if (type == NT_GNU_BUILD_ID && namesz == 4 && std::memcmp(&notes[name_at], "GNU", 4) == 0 && !image->has_uuid) {
            image->has_uuid = true;
            // A 20-byte id is cut to its first 16 bytes; a shorter one leaves the rest at the
            // zeros from the initial memset.
            std::memcpy(image->uuid, &notes[desc_at], descsz < 16 ? descsz : 16);
        }
        // next may lie past the end when the last note lacks its padding; the loop then stops
        // without an error.
        at = next;
    }
    return true;
}

// The number of dynamic symbols from a GNU hash table: past the highest bucket's chain.
template <bool M64>
bool gnu_hash_count(const crk_async_elf* image, crk_vm_address_t table, uint64_t* count) {
    const auto* order = image->byteorder;
    uint32_t head[4];
    if (!task_read(image->task, table, head, sizeof head)) return false;
    // The head holds the bucket count, the index of the first hashed symbol and the Bloom filter's
    // size in words; the fourth word is not needed here. The buckets follow the filter, whose
    // words have the width of the ELF class.
    const uint32_t nbuckets = host(order, head[0]), symoffset = host(order, head[1]), bloom = host(order, head[2]);
    // Bounds the allocation and the distance to the buckets before either is derived from the
    // image's own numbers.
    if (nbuckets == 0 || nbuckets > (1u << 24) || bloom > (1u << 24)) return false;
    const crk_vm_address_t buckets = table + 16 + uint64_t{bloom} * sizeof(typename Elf<M64>::Word);
    std::vector<uint32_t> bucket(nbuckets);
    if (!task_read(image->task, buckets, bucket.data(), nbuckets * 4ull)) return false;
    uint32_t highest = 0;
    for (uint32_t b : bucket) highest = host(order, b) > highest ? host(order, b) : highest;
    // An empty bucket holds 0. If no bucket reaches symoffset, nothing is hashed and the table is
    // known only up to symoffset.
    if (highest < symoffset) {
        *count = symoffset;
        return true;
    }
    const crk_vm_address_t chains = buckets + nbuckets * 4ull;
    // Chain entries begin with symbol symoffset, and a set lowest bit ends a chain. With symoffset
    // 5 and highest 9 the walk starts at entry 4; if the entry of symbol 11 is the first odd one,
    // the count is 12. The step limit stops a walk that meets no end mark.
    for (uint64_t index = highest; index - highest < (1u << 24); ++index) {
        uint32_t link;
        if (!task_read(image->task, chains + (index - symoffset) * 4, &link, 4)) return false;
        if (host(order, link) & 1) {
            *count = index + 1;
            return true;
        }
    }
    return false;
}

// Where section headers are read from: the image's file, or, for an image whose file is mapped
// whole (the vdso), its own memory.
struct SectionSource {
    // Negative without a file; offsets then count from the image's header in memory.
    int fd = -1;
    uint64_t size = 0;
    const crk_async_elf* image = nullptr;

    bool read(uint64_t offset, uint64_t length, void* destination) const {
        // Comparing with size - offset avoids the sum of offset and length, which could overflow.
        if (offset > size || length > size - offset) return false;
        if (fd >= 0) return pread(fd, destination, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
        const crk_vm_address_t address = image->header_address + offset;
        // The image's span can have gaps between segments, so lying below size is not enough.
        return segment_holding(image, address, length) && task_read(image->task, address, destination, length);
    }
};

// The section headers: .eh_frame's place, and, from the file, .symtab with .strtab mapped read-only.
template <bool M64>
void read_sections(crk_async_elf* image) {
    using E = Elf<M64>;
    const auto* order = image->byteorder;
    typename E::Ehdr ehdr;
    std::memcpy(&ehdr, image->header, sizeof ehdr);
    SectionSource source;
    source.image = image;
    struct stat info;
    if (image->name && image->name[0]) source.fd = open(image->name, O_RDONLY | O_CLOEXEC);
    typename E::Ehdr fileHeader;
    // The file at this path may have been replaced since the image was loaded, so its ELF header
    // must equal the one from memory byte for byte. Otherwise the file is dropped and the image's
    // memory becomes the source.
    if (source.fd >= 0 &&
        (fstat(source.fd, &info) != 0 ||
         pread(source.fd, &fileHeader, sizeof fileHeader, 0) != static_cast<ssize_t>(sizeof fileHeader) ||
         std::memcmp(&fileHeader, image->header, sizeof fileHeader) != 0)) {
        close(source.fd);
        source.fd = -1;
    }
    source.size = source.fd >= 0 ? static_cast<uint64_t>(info.st_size) : image->size;

    const uint64_t shoff = host(order, ehdr.e_shoff);
    const uint16_t shnum = host(order, ehdr.e_shnum), shentsize = host(order, ehdr.e_shentsize),
                   shstrndx = host(order, ehdr.e_shstrndx);
    // Both factors are 16-bit, so the product could approach 4 GiB; this limits the allocation
    // below to 16 MiB.
    if (uint64_t{shnum} * shentsize > 16 * kMaxTable) {
        if (source.fd >= 0) close(source.fd);
        return;
    }
    std::vector<uint8_t> table(uint64_t{shnum} * shentsize);
    // Section headers are optional for a loaded image, so a defect here ends the function quietly
    // and set-up goes on. The shstrndx test is needed because section() does not check its index.
    if (shnum == 0 || shentsize < sizeof(typename E::Shdr) || shstrndx >= shnum ||
        !source.read(shoff, table.size(), table.data())) {
        if (source.fd >= 0) close(source.fd);
        return;
    }
    // Copies the header out, since entries lie shentsize apart and need not be aligned for the
    // struct.
    auto section = [&](unsigned index) {
        typename E::Shdr shdr;
        std::memcpy(&shdr, &table[uint64_t{index} * shentsize], sizeof shdr);
        return shdr;
    };
    const auto names = section(shstrndx);
    // A name table of 16 MiB or more is treated as empty. .eh_frame is then not recognised, while
    // .symtab is still found by its type.
    std::vector<char> strings(host(order, names.sh_size) < (1u << 24) ? host(order, names.sh_size) : 0);
    if (!source.read(host(order, names.sh_offset), strings.size(), strings.data())) strings.clear();
    auto name_of = [&](uint32_t offset) -> const char* {
        // The memchr proves that the name ends inside the table before strcmp reads it.
        if (offset >= strings.size() || !std::memchr(&strings[offset], 0, strings.size() - offset)) return "";
        return &strings[offset];
    };
    int symtab = -1;
    for (unsigned i = 0; i < shnum; ++i) {
        const auto shdr = section(i);
        const uint32_t type = host(order, shdr.sh_type);
        if (type == SHT_SYMTAB && symtab < 0) symtab = static_cast<int>(i);
        if (type == SHT_PROGBITS && std::strcmp(name_of(host(order, shdr.sh_name)), ".eh_frame") == 0) {
            const crk_vm_address_t address = host(order, shdr.sh_addr) + static_cast<uint64_t>(image->slide);
            const crk_vm_size_t size = host(order, shdr.sh_size);
            // A range that no single segment holds is ignored; read_eh_frame_hdr can then derive
            // .eh_frame from its own pointer.
            if (size > 0 && segment_holding(image, address, size)) {
                image->eh_frame_address = address;
                image->eh_frame_size = size;
            }
        }
    }
    if (symtab >= 0 && source.fd >= 0) {
        auto fits = [&](uint64_t offset, uint64_t size) {
            return offset <= source.size && size <= source.size - offset;
        };
        const auto sym = section(static_cast<unsigned>(symtab));
        const uint32_t link = host(order, sym.sh_link);
        const uint64_t sym_offset = host(order, sym.sh_offset), sym_size = host(order, sym.sh_size);
        // The order matters: link must be below shnum before section(link) is evaluated. The entry
        // size must equal the struct, because search steps through the table by sizeof.
        if (link < shnum && host(order, sym.sh_entsize) == sizeof(typename E::Sym) && fits(sym_offset, sym_size) &&
            host(order, section(link).sh_type) == SHT_STRTAB) {
            const auto str = section(link);
            const uint64_t str_offset = host(order, str.sh_offset), str_size = host(order, str.sh_size);
            if (fits(str_offset, str_size) && str_size > 0) {
                const uint64_t page = crk_async_require_page_size();
                // mmap needs a page-aligned offset, so one mapping runs from the page of the lower
                // table to the end of the higher one. With 4096-byte pages, symbols at 0x5230 and
                // strings at 0x8000 give first = 0x5000, symtab at mapping + 0x230 and strtab at
                // mapping + 0x3000.
                const uint64_t first = (sym_offset < str_offset ? sym_offset : str_offset) & ~(page - 1);
                const uint64_t last =
                    sym_offset + sym_size > str_offset + str_size ? sym_offset + sym_size : str_offset + str_size;
                void* mapping =
                    mmap(nullptr, last - first, PROT_READ, MAP_PRIVATE, source.fd, static_cast<off_t>(first));
                if (mapping != MAP_FAILED) {
                    // The mapping belongs to the image until crk_nasync_elf_free unmaps it; symtab
                    // and strtab point into it. It stays valid after the descriptor is closed.
                    image->file_mapping = mapping;
                    image->file_mapping_size = last - first;
                    image->symtab = static_cast<const uint8_t*>(mapping) + (sym_offset - first);
                    image->symtab_count = sym_size / sizeof(typename E::Sym);
                    image->strtab = static_cast<const char*>(mapping) + (str_offset - first);
                    image->strtab_size = str_size;
                }
            }
        }
    }
    if (source.fd >= 0) close(source.fd);
}

// .eh_frame from .eh_frame_hdr's pointer: up to its zero terminator, within its segment.
void eh_frame_from_pointer(crk_async_elf* image, crk_vm_address_t eh_frame) {
    const crk_async_elf_segment* segment = segment_holding(image, eh_frame, 4);
    if (!segment) return;
    const crk_vm_address_t end = segment->address + segment->size;
    crk_vm_address_t at = eh_frame;
    // A record's length does not count the length word itself. One record of length 0x14 and the
    // terminator give 4 + 20 + 4 = 28 bytes.
    while (end - at >= 4) {
        uint32_t length;
        if (!task_read(image->task, at, &length, 4)) break;
        length = host(image->byteorder, length);
        if (length == 0) {
            at += 4;
            break;
        }
        uint64_t size = 4;
        // This value announces a 64-bit length in the next eight bytes, so the record's head takes
        // 12 bytes instead of 4.
        if (length == 0xFFFFFFFF) {
            uint64_t length64;
            if (end - at < 12 || !task_read(image->task, at + 4, &length64, 8)) break;
            length64 = host(image->byteorder, length64);
            size = 12;
            if (length64 > end - at - size) break;
            size += length64;
        } else {
            // Without a terminator the entries end where one would overrun the segment.
            if (length > end - at - size) break;
            size += length;
        }
        at += size;
    }
    // Also reached after a failed read or an overrun: the records walked so far are kept, possibly
    // none.
    image->eh_frame_address = eh_frame;
    image->eh_frame_size = at - eh_frame;
}

template <bool M64>
crk_error_t read_eh_frame_hdr(crk_async_elf* image, crk_vm_address_t address, crk_vm_size_t size) {
    using Word = typename Elf<M64>::Word;
    crk_async_mobject hdr;
    // Four bytes are the minimum: the version and the encodings of the .eh_frame pointer, the
    // entry count and the table.
    if (size < 4 || crk_async_mobject_init(&hdr, image->task, address, size, true) != CRK_ESUCCESS)
        return CRK_EINVALID_DATA;
    const auto* bytes = reinterpret_cast<const uint8_t*>(hdr.address);
    const uint8_t version = bytes[0], pointer_encoding = bytes[1], count_encoding = bytes[2], table_encoding = bytes[3];
    if (version != 1) return CRK_EINVALID_DATA;
    crk::async::gnu_ehptr_reader<Word> reader(image->byteorder);
    // Data-relative pointers in this header count from its own start.
    reader.set_data_base(static_cast<Word>(address));
    Word eh_frame, count = 0;
    crk_vm_size_t used, field;
    if (reader.read(&hdr, address, 4, pointer_encoding, &eh_frame, &used) != CRK_ESUCCESS) return CRK_EINVALID_DATA;
    image->eh_frame_hdr_address = address;
    image->eh_frame_hdr_size = size;
    // A size found through the section headers wins; walking the records is the fallback. This is
    // why init_class calls read_sections first.
    if (!image->eh_frame_size) eh_frame_from_pointer(image, eh_frame);
    // A header without a search table is valid: has_search_table stays false.
    if (count_encoding == DW_EH_PE_omit || table_encoding == DW_EH_PE_omit) return CRK_ESUCCESS;
    if (reader.read(&hdr, address, static_cast<crk_vm_off_t>(4 + used), count_encoding, &count, &field) != CRK_ESUCCESS)
        return CRK_EINVALID_DATA;
    crk_vm_size_t entry;
    // The low four bits give the value format. Variable-length formats are refused, since entries
    // are located by a fixed size.
    switch (table_encoding & 0x0F) {
        case DW_EH_PE_absptr:
            entry = sizeof(Word);
            break;
        case DW_EH_PE_udata2:
        case DW_EH_PE_sdata2:
            entry = 2;
            break;
        case DW_EH_PE_udata4:
        case DW_EH_PE_sdata4:
            entry = 4;
            break;
        case DW_EH_PE_udata8:
        case DW_EH_PE_sdata8:
            entry = 8;
            break;
        default:
            return CRK_EINVALID_DATA;
    }
    // used and field are the encoded lengths of the pointer and the count: with 4 bytes each, the
    // table starts 12 bytes into the header. An entry is a pair of values, so 100 entries of
    // sdata4 take 100 * 2 * 4 = 800 bytes.
    const crk_vm_address_t table = address + 4 + used + field;
    crk_vm_size_t table_size;
    if (__builtin_mul_overflow(static_cast<uint64_t>(count), 2 * entry, &table_size) ||
        !in_range(table, table_size, address, size))
        return CRK_EINVALID_DATA;
    image->has_search_table = count > 0;
    image->search_table_encoding = table_encoding;
    image->search_table_address = table;
    image->search_table_count = count;
    return CRK_ESUCCESS;
}

template <bool M64>
crk_error_t read_dynamic(crk_async_elf* image, crk_vm_address_t address, crk_vm_size_t size) {
    using E = Elf<M64>;
    const auto* order = image->byteorder;
    // Bytes that do not fill a last entry are ignored.
    const uint64_t count = size / sizeof(typename E::Dyn);
    if (size > kMaxTable) return CRK_EINVALID_DATA;
    std::vector<typename E::Dyn> entries(count);
    if (count == 0 || !task_read(image->task, address, entries.data(), count * sizeof(typename E::Dyn)))
        return CRK_EINVALID_DATA;
    uint64_t symtab = 0, strtab = 0, strsz = 0, syment = 0, hash = 0, gnu_hash = 0;
    for (const auto& d : entries) {
        const int64_t tag = static_cast<int64_t>(host(order, d.d_tag));
        const uint64_t value = host(order, d.d_un.d_val);
        // Entries behind DT_NULL must not override the values collected so far. A tag that occurs
        // twice keeps its later value.
        if (tag == DT_NULL) break;
        switch (tag) {
            case DT_SYMTAB:
                symtab = value;
                break;
            case DT_STRTAB:
                strtab = value;
                break;
            case DT_STRSZ:
                strsz = value;
                break;
            case DT_SYMENT:
                syment = value;
                break;
            case DT_HASH:
                hash = value;
                break;
            case DT_GNU_HASH:
                gnu_hash = value;
                break;
            default:
                break;
        }
    }
    // An image without these entries is accepted; it has no dynamic symbols.
    if (!symtab || !strtab || !strsz) return CRK_ESUCCESS;
    // The loader relocates these entries in most images, not in all (the vdso's stay relative).
    auto place = [&](uint64_t value, crk_vm_address_t* result) {
        // A value already inside the image counts as relocated; otherwise the slide is added and
        // the result tested again. With image and slide at 0x7f0000000000, the entry 0x2f8 lies
        // below the image and becomes 0x7f00000002f8.
        if (in_range(value, 1, image->header_address, image->size)) {
            *result = value;
            return true;
        }
        uint64_t moved = value + static_cast<uint64_t>(image->slide);
        if (!in_range(moved, 1, image->header_address, image->size)) return false;
        *result = moved;
        return true;
    };
    crk_vm_address_t symbols, strings, table = 0;
    if (!place(symtab, &symbols) || !place(strtab, &strings)) return CRK_EINVALID_DATA;
    if (syment != sizeof(typename E::Sym)) return CRK_EINVALID_DATA;
    uint64_t symbol_count = 0;
    // The dynamic entries do not state the number of symbols. The second word of a DT_HASH table
    // is its chain count, which equals that number; a GNU table has to be walked for it and is
    // used when the other is absent.
    if (hash && place(hash, &table)) {
        uint32_t words[2];
        if (!task_read(image->task, table, words, sizeof words)) return CRK_EINVALID_DATA;
        symbol_count = host(order, words[1]);
    } else if (gnu_hash && place(gnu_hash, &table)) {
        if (!gnu_hash_count<M64>(image, table, &symbol_count)) return CRK_EINVALID_DATA;
    } else {
        return CRK_ESUCCESS;
    }
    crk_vm_size_t symbols_size;
    // Both tables are checked before any field is set, so a failure leaves the dynamic symbol
    // fields zero.
    if (__builtin_mul_overflow(symbol_count, syment, &symbols_size) || !segment_holding(image, symbols, symbols_size) ||
        !segment_holding(image, strings, strsz))
        return CRK_EINVALID_DATA;
    image->dynsym_address = symbols;
    image->dynsym_count = symbol_count;
    image->dynstr_address = strings;
    image->dynstr_size = strsz;
    return CRK_ESUCCESS;
}

template <bool M64>
crk_error_t init_class(crk_async_elf* image, crk_vm_address_t header_address, const crk_nasync_mappings* mappings) {
    using E = Elf<M64>;
    const auto* order = image->byteorder;
    typename E::Ehdr ehdr;
    if (!task_read(image->task, header_address, &ehdr, sizeof ehdr)) return CRK_EINVAL;
    // The raw bytes, still in the image's byte order, are compared later with the file's header
    // and with memory.
    std::memcpy(image->header, &ehdr, sizeof ehdr);
    image->header_size = sizeof ehdr;
    image->machine = host(order, ehdr.e_machine);
    image->cpu_type = cpu_type_of(image->machine);
    image->cpu_subtype = cpu_subtype_of(image->machine);
    if (image->cpu_type == 0) return CRK_ENOTSUP;

    const uint64_t phoff = host(order, ehdr.e_phoff);
    const uint16_t phnum = host(order, ehdr.e_phnum), phentsize = host(order, ehdr.e_phentsize);
    // PN_XNUM says that the real count is kept elsewhere, in the first section header; such images
    // are refused. A phentsize above the struct's size is accepted, as the loop below steps by it.
    if (phnum == 0 || phnum == PN_XNUM || phentsize < sizeof(typename E::Phdr) ||
        uint64_t{phnum} * phentsize > kMaxTable)
        return CRK_EINVALID_DATA;
    crk_vm_address_t table;
    if (__builtin_add_overflow(header_address, phoff, &table)) return CRK_EINVALID_DATA;
    std::vector<uint8_t> raw(uint64_t{phnum} * phentsize);
    if (!task_read(image->task, table, raw.data(), raw.size())) return CRK_EINVALID_DATA;
    std::vector<typename E::Phdr> phdrs(phnum);
    for (unsigned i = 0; i < phnum; ++i) {
        typename E::Phdr p;
        std::memcpy(&p, &raw[uint64_t{i} * phentsize], sizeof p);
        // The converted copies go into phdrs, so the code below reads these fields without host().
        p.p_type = host(order, p.p_type);
        p.p_flags = host(order, p.p_flags);
        p.p_offset = host(order, p.p_offset);
        p.p_vaddr = host(order, p.p_vaddr);
        p.p_filesz = host(order, p.p_filesz);
        p.p_memsz = host(order, p.p_memsz);
        p.p_align = host(order, p.p_align);
        phdrs[i] = p;
    }

    // The load bias: the lowest PT_LOAD holds the header.
    const typename E::Phdr* lowest = nullptr;
    for (const auto& p : phdrs)
        if (p.p_type == PT_LOAD && (!lowest || p.p_vaddr < lowest->p_vaddr)) lowest = &p;
    // An offset above the address would make the subtraction below wrap.
    if (!lowest || lowest->p_offset > lowest->p_vaddr) return CRK_EINVALID_DATA;
    const uint64_t base = lowest->p_vaddr - lowest->p_offset;
    // For an image linked at 0x400000 with file offset 0 and loaded there, the slide is 0; one
    // linked at 0 has its header address as slide. It is added as an unsigned number, so a move
    // downwards works by wrap-around.
    image->slide = static_cast<int64_t>(header_address - base);
    crk_vm_address_t highest_end = header_address;
    for (const auto& p : phdrs) {
        if (p.p_type != PT_LOAD) continue;
        if (image->segment_count == crk_async_elf::kMaxSegments) return CRK_EINVALID_DATA;
        crk_vm_address_t start = p.p_vaddr + static_cast<uint64_t>(image->slide), end;
        // The header is the image's lowest address, from which size is counted, so a segment
        // before it is refused.
        if (__builtin_add_overflow(start, static_cast<uint64_t>(p.p_memsz), &end) || start < header_address)
            return CRK_EINVALID_DATA;
        auto& segment = image->segments[image->segment_count++];
        segment.address = start;
        // A segment is what can be read of it now: all of it for a loaded image. One that a damaged
        // header claims larger than what is mapped keeps its readable start only, so that no later
        // read of the image reaches whatever the process maps past it.
        const crk_vm_size_t now_readable = readable_length(mappings, image->task, start, p.p_memsz);
        segment.size = now_readable;
        segment.flags = p.p_flags;
        // crk_async_elf_map and crk_async_elf_read_known_present take their direct route only for
        // segments marked here.
        segment.trusted = now_readable == p.p_memsz;
        // The span uses the claimed ends, so it may reach further than the readable part of the
        // last segment.
        if (end > highest_end) highest_end = end;
    }
    image->size = highest_end - header_address;

    for (const auto& p : phdrs) {
        if (p.p_type != PT_NOTE || p.p_filesz == 0) continue;
        if (p.p_filesz > kMaxTable ||
            !segment_holding(image, p.p_vaddr + static_cast<uint64_t>(image->slide), p.p_filesz))
            return CRK_EINVALID_DATA;
        // p_filesz was limited above before it sizes this buffer. A broken note fails the whole
        // set-up, unlike broken section headers. Any alignment other than 8 is handled as 4, which
        // keeps the mask in read_notes valid.
        std::vector<uint8_t> notes(p.p_filesz);
        if (!task_read(image->task, p.p_vaddr + static_cast<uint64_t>(image->slide), notes.data(), notes.size()) ||
            !read_notes(image, notes, p.p_align == 8 ? 8 : 4))
            return CRK_EINVALID_DATA;
    }
    // Needs the slide and segments from above, and must precede the loop below, where
    // read_eh_frame_hdr looks at eh_frame_size.
    read_sections<M64>(image);
    for (const auto& p : phdrs) {
        crk_vm_address_t address = p.p_vaddr + static_cast<uint64_t>(image->slide);
        if (p.p_type == PT_GNU_EH_FRAME) {
            if (!segment_holding(image, address, p.p_memsz)) return CRK_EINVALID_DATA;
            if (crk_error_t error = read_eh_frame_hdr<M64>(image, address, p.p_memsz)) return error;
        } else if (p.p_type == PT_DYNAMIC) {
            if (!segment_holding(image, address, p.p_memsz)) return CRK_EINVALID_DATA;
            if (crk_error_t error = read_dynamic<M64>(image, address, p.p_filesz)) return error;
        }
    }
    return CRK_ESUCCESS;
}

}  // namespace

crk_error_t crk_nasync_elf_init(crk_async_elf* image, crk_task_t task, const char* name,
                                crk_vm_address_t header_address) {
    crk_nasync_mappings mappings;
    // Without a mapping table null is passed on, and readable_length probes the memory instead.
    return crk_nasync_elf_init(image, task, name, header_address,
                               crk_nasync_mappings_read(&mappings) ? &mappings : nullptr);
}

crk_error_t crk_nasync_elf_init(crk_async_elf* image, crk_task_t task, const char* name,
                                crk_vm_address_t header_address, const crk_nasync_mappings* mappings) {
    // Zero is the unset state that the optional tables and the failure path rely on. This also
    // overwrites owned pointers, so an image set up before must be freed first.
    std::memset(image, 0, sizeof *image);
    image->task = task;
    image->task.cache = nullptr;
    image->header_address = header_address;
    unsigned char ident[EI_NIDENT];
    // The identification bytes have the same layout in both classes and need no byte order, so
    // they can be read before either is known.
    if (!task_read(task, header_address, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return CRK_EINVAL;
    if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) return CRK_EINVALID_DATA;
    if (ident[EI_DATA] == ELFDATA2LSB)
        image->byteorder = crk_async_byteorder_little_endian();
    else if (ident[EI_DATA] == ELFDATA2MSB)
        image->byteorder = crk_async_byteorder_big_endian();
    else
        return CRK_EINVALID_DATA;
    image->m64 = ident[EI_CLASS] == ELFCLASS64;
    // A copy owned by the image. The returns above come before it and leave nothing to release.
    image->name = strdup(name ? name : "");
    // The headers, notes, dynamic section and hash tables are read in many small pieces: for the
    // length of the set-up they come from a read cache of whole lines (the image does not change
    // meanwhile), which the image does not keep.
    crk_async_read_cache cache;
    crk_async_read_cache_init(&cache);
    image->task.cache = &cache;
    crk_error_t error = image->m64 ? init_class<true>(image, header_address, mappings)
                                   : init_class<false>(image, header_address, mappings);
    // The cache is a local variable, so its address must not stay in the image after the return.
    image->task.cache = nullptr;
    if (error != CRK_ESUCCESS) crk_nasync_elf_free(image);
    return error;
}

// Releases what set-up acquired. Clearing the pointers makes a second call harmless, and a null
// symtab makes later symbol searches skip the file's table.
void crk_nasync_elf_free(crk_async_elf* image) {
    free(image->name);
    image->name = nullptr;
    if (image->file_mapping) munmap(image->file_mapping, image->file_mapping_size);
    image->file_mapping = nullptr;
    image->symtab = nullptr;
    image->strtab = nullptr;
    image->symtab_count = 0;
}

bool crk_async_elf_contains_address(const crk_async_elf* image, crk_vm_address_t address) {
    // Subtracting after the first comparison avoids header_address + size, which could overflow.
    // Gaps between segments count as contained.
    return address >= image->header_address && address - image->header_address < image->size;
}

namespace {

bool same_header(const crk_async_elf* image, const uint8_t* header) {
    for (uint32_t i = 0; i < image->header_size; ++i)
        if (header[i] != image->header[i]) return false;
    return true;
}

// The slots form a ring in which a new image replaces the oldest. Losing an entry costs one more
// header check later.
void remember_present(crk_async_read_cache* cache, const crk_async_elf* image) {
    cache->present_images[cache->next_present] = image;
    cache->next_present = (cache->next_present + 1) % crk_async_read_cache::kPresentImages;
}

}  // namespace

bool crk_async_elf_known_present(const crk_async_elf* image, crk_task_t task) {
    // Within one walk memory does not change: an image found present stays so.
    if (!task.cache) return false;
    for (const void* present : task.cache->present_images)
        if (present == image) return true;
    return false;
}

// An image that was unloaded, or replaced by another, shows up as a failed read or a different
// header. Only a positive result is recorded, so a missing image is checked anew on the next call.
bool crk_async_elf_is_present(const crk_async_elf* image, crk_task_t task) {
    if (crk_async_elf_known_present(image, task)) return true;
    uint8_t header[sizeof image->header];
    if (crk_async_task_memcpy(task, image->header_address, 0, header, image->header_size) != CRK_ESUCCESS) return false;
    if (!same_header(image, header)) return false;
    if (task.cache) remember_present(task.cache, image);
    return true;
}

// Checks a batch of images ahead of crk_async_elf_is_present, which would need a read for each. It
// reports nothing: images it cannot confirm are just not recorded.
void crk_async_elf_find_present(const crk_async_elf* const* images, size_t count, crk_task_t task) {
    constexpr size_t kMax = crk_async_read_cache::kPresentImages;
    if (!task.cache) return;
    // More images than the ring has slots would push out others of the same batch.
    if (count > kMax) count = kMax;
    // Each header is read into its own row, all in one system call.
    uint8_t headers[kMax][sizeof images[0]->header];
    iovec rows[kMax], remote[kMax];
    for (size_t i = 0; i < count; ++i) {
        rows[i] = {headers[i], images[i]->header_size};
        remote[i] = {reinterpret_cast<void*>(static_cast<uintptr_t>(images[i]->header_address)),
                     images[i]->header_size};
    }
    const ssize_t read = process_vm_readv(task.pid, rows, count, remote, count, 0);
    // The kernel copies the pieces in order and stops at the first it cannot read.
    size_t done = 0;
    // With three 64-byte headers, the second unreadable, read is 64: the first image passes with
    // done = 64, the second makes 128 and ends the loop, and the third stays unconfirmed. A failed
    // call gives -1 and confirms none.
    for (size_t i = 0; i < count && read > 0; ++i) {
        done += images[i]->header_size;
        if (done > static_cast<size_t>(read)) break;
        if (same_header(images[i], headers[i])) remember_present(task.cache, images[i]);
    }
}

// Copies directly, without a system call, when a recorded image holds the whole range. The address
// is dereferenced in the calling process, so it must be valid there. False means that the caller
// has to read another way, not that the range is unreadable.
bool crk_async_elf_read_known_present(crk_task_t task, crk_vm_address_t address, void* destination,
                                      crk_vm_size_t length) {
    if (!task.cache || length == 0) return false;
    for (const void* present : task.cache->present_images) {
        if (!present) continue;
        const crk_async_elf_segment* segment =
            segment_holding(static_cast<const crk_async_elf*>(present), address, length);
        // A segment that was only partly readable at set-up is passed over.
        if (segment && segment->trusted) {
            __builtin_memcpy(destination, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), length);
            return true;
        }
    }
    return false;
}

crk_error_t crk_async_elf_map(const crk_async_elf* image, crk_task_t task, crk_vm_address_t address,
                              crk_vm_size_t length, crk_async_mobject* mobj) {
    const crk_async_elf_segment* segment = segment_holding(image, address, length);
    // The presence check comes last because it may have to read the header. A range that fails a
    // test is not refused here; the general initialiser below decides on it.
    if (length > 0 && segment && segment->trusted && crk_async_elf_is_present(image, task)) {
        crk_async_mobject_init_trusted(mobj, task, address, length);
        return CRK_ESUCCESS;
    }
    return crk_async_mobject_init(mobj, task, address, length, true);
}

namespace {

// The best candidate so far, carried across both symbol tables. name is an offset into strings,
// and each table has its own strings, so these fields must change together.
struct best_symbol {
    bool found = false;
    // A link-time address, without the slide.
    uint64_t value = 0;
    uint64_t size = 0;
    const char* strings = nullptr;  // the table's strings and their size
    uint64_t strings_size = 0;
    uint32_t name = 0;
};

// Whether a symbol reaches the address: within its size, or anywhere for a symbol without one.
bool reaches(uint64_t value, uint64_t size, uint64_t pc) { return size == 0 || pc - value < size; }

template <bool M64>
void search(const crk_async_elf* image, const uint8_t* symbols, uint64_t count, const char* strings,
            uint64_t strings_size, uint64_t pc, best_symbol* best) {
    using E = Elf<M64>;
    const auto* order = image->byteorder;
    // The tables need not be sorted, so each entry is visited and the highest start not above pc
    // is kept.
    for (uint64_t i = 0; i < count; ++i) {
        const auto sym = crk_load<typename E::Sym>(symbols + i * sizeof(typename E::Sym));
        const uint16_t section = host(order, sym.st_shndx);
        const uint8_t type = E::symbol_type(sym.st_info);
        // Undefined symbols have no place in this image, and absolute ones do not move with it.
        // Zero is the same in both byte orders, so st_name needs no conversion for this test.
        if (section == SHN_UNDEF || section == SHN_ABS || sym.st_name == 0) continue;
        if (type != STT_FUNC && type != STT_GNU_IFUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
        const uint64_t value = host(order, sym.st_value);
        const uint64_t size = host(order, sym.st_size);
        // This also keeps pc - value in reaches from wrapping.
        if (value > pc) continue;
        // Among equal starts the first met, unless it ends before pc and this one does not.
        if (best->found && (best->value > value || (best->value == value && (reaches(best->value, best->size, pc) ||
                                                                             !reaches(value, size, pc)))))
            continue;
        best->found = true;
        best->value = value;
        best->size = size;
        best->strings = strings;
        best->strings_size = strings_size;
        best->name = host(order, sym.st_name);
    }
}

}  // namespace

crk_error_t crk_async_elf_find_symbol_by_pc(const crk_async_elf* image, crk_vm_address_t pc,
                                            crk_async_found_symbol_cb callback, void* context) {
    // The tables hold link-time addresses, so the slide is taken off pc here and added to the
    // symbol's start for the callback.
    const uint64_t target = pc - static_cast<uint64_t>(image->slide);
    best_symbol best;
    auto run = [&](const uint8_t* symbols, uint64_t count, const char* strings, uint64_t strings_size) {
        if (image->m64)
            search<true>(image, symbols, count, strings, strings_size, target, &best);
        else
            search<false>(image, symbols, count, strings, strings_size, target, &best);
    };
    // The file's table goes first, so between equal starts that both reach pc its entry is kept.
    if (image->symtab) run(image->symtab, image->symtab_count, image->strtab, image->strtab_size);
    if (image->dynsym_count) {
        const uint64_t entry = image->m64 ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
        crk_async_mobject symbols, strings;
        // If either dynamic table cannot be mapped, the result rests on the file's table alone.
        if (crk_async_elf_map(image, image->task, image->dynsym_address, image->dynsym_count * entry, &symbols) ==
                CRK_ESUCCESS &&
            crk_async_elf_map(image, image->task, image->dynstr_address, image->dynstr_size, &strings) == CRK_ESUCCESS)
            run(reinterpret_cast<const uint8_t*>(symbols.address), image->dynsym_count,
                reinterpret_cast<const char*>(strings.address), strings.length);
    }
    // An address past the end of the nearest symbol lies in code the tables do not list (a local
    // function of a stripped table): it is named by its image and offset only.
    if (!best.found || !reaches(best.value, best.size, target)) return CRK_ENOTFOUND;
    // The offset must lie in the string table, and the loop must find a terminator before the
    // table ends. Otherwise the callback is not called, so it gets only complete strings.
    if (best.name >= best.strings_size) return CRK_EINVAL;
    for (uint64_t i = best.name; i < best.strings_size; ++i) {
        if (best.strings[i] == '\0') {
            callback(best.value + static_cast<uint64_t>(image->slide), best.strings + best.name, context);
            return CRK_ESUCCESS;
        }
    }
    return CRK_EINVAL;
}
