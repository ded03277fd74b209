/*
 * Reads Mach-O files into byte vectors, decodes and patches them in their own byte order, lays
 * them out in memory with real page protections, and builds small synthetic ones. The memory
 * layout rests on the load command walk, which rests on the 32-bit reader; these take width and
 * byte order from the magic in the first four bytes. The builder fixes section addresses as
 * sections are added, so segments and sections must be added in order before build() serialises
 * them. Class realising comes last: it patches a laid-out image, whose class data must be writable
 * by then.
 */
#include "MachOTestSupport.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "CrashReporterTestSupport.h"

namespace machotest {

File readFixture(const machofixtures::Fixture& fixture) {
    std::ifstream in(fixture.path, std::ios::binary);
    File file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(file.empty()) << "cannot read " << fixture.path;
    return file;
}

namespace {

// The magic is loaded in host order, so it shows up as the CIGAM form exactly when the file has
// the other byte order. The file must hold at least four bytes.
bool swapped(const File& file) {
    uint32_t magic;
    std::memcpy(&magic, file.data(), 4);
    return magic == CRK_MH_CIGAM || magic == CRK_MH_CIGAM_64;
}

bool wide(const File& file) {
    uint32_t magic;
    std::memcpy(&magic, file.data(), 4);
    return magic == CRK_MH_MAGIC_64 || magic == CRK_MH_CIGAM_64;
}

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

struct FileSegment {
    std::string name;
    uint64_t vmaddr, vmsize, fileoff, filesize;
    uint32_t initprot;
};

// Asks commandOffset for index 0, 1, 2 and so on until it returns 0, which cannot be a command
// because the header sits there. Each call walks the commands again from the start.
std::vector<FileSegment> segmentsOf(const File& file) {
    std::vector<FileSegment> segments;
    const bool m64 = wide(file);
    const uint32_t type = m64 ? CRK_LC_SEGMENT_64 : CRK_LC_SEGMENT;
    for (unsigned i = 0;; ++i) {
        const size_t at = commandOffset(file, type, i);
        if (at == 0) break;
        FileSegment segment;
        // A segment name fills a 16-byte field and has no terminator when it is 16 characters
        // long, hence the bounded length.
        segment.name.assign(reinterpret_cast<const char*>(&file[at + 8]),
                            strnlen(reinterpret_cast<const char*>(&file[at + 8]), 16));
        if (m64) {
            segment.vmaddr = fileU64(file, at + 24), segment.vmsize = fileU64(file, at + 32);
            segment.fileoff = fileU64(file, at + 40), segment.filesize = fileU64(file, at + 48);
            segment.initprot = fileU32(file, at + 60);
        } else {
            segment.vmaddr = fileU32(file, at + 24), segment.vmsize = fileU32(file, at + 28);
            segment.fileoff = fileU32(file, at + 32), segment.filesize = fileU32(file, at + 36);
            segment.initprot = fileU32(file, at + 44);
        }
        // A page-zero segment reserves addresses without contents or access: it is not laid out.
        if (segment.vmsize > 0 && (segment.initprot != 0 || segment.filesize != 0)) segments.push_back(segment);
    }
    return segments;
}

// The file's bits are 1 for read, 2 for write and 4 for execute, whatever values the host gives
// its PROT_ constants. An initprot of 5 becomes PROT_READ | PROT_EXEC.
int protectionOf(uint32_t initprot) {
    return ((initprot & 1) ? PROT_READ : 0) | ((initprot & 2) ? PROT_WRITE : 0) | ((initprot & 4) ? PROT_EXEC : 0);
}

}  // namespace

// The caller must keep offset + 4 within the file: at() checks the first byte of the value only.
uint32_t fileU32(const File& file, size_t offset) {
    uint32_t value;
    std::memcpy(&value, &file.at(offset), 4);
    return swapped(file) ? __builtin_bswap32(value) : value;
}

// The byte order is taken from the magic on every call, so overwriting offset 0 with another magic
// changes how later reads and writes treat the whole file.
void setFileU32(File& file, size_t offset, uint32_t value) {
    if (swapped(file)) value = __builtin_bswap32(value);
    std::memcpy(&file.at(offset), &value, 4);
}

uint64_t fileU64(const File& file, size_t offset) {
    uint64_t value;
    std::memcpy(&value, &file.at(offset), 8);
    return swapped(file) ? __builtin_bswap64(value) : value;
}

void setFileU64(File& file, size_t offset, uint64_t value) {
    if (swapped(file)) value = __builtin_bswap64(value);
    std::memcpy(&file.at(offset), &value, 8);
}

size_t commandOffset(const File& file, uint32_t type, unsigned index) {
    const size_t headerSize = wide(file) ? 32 : 28;
    const uint32_t ncmds = fileU32(file, 16);
    size_t at = headerSize;
    // The at + 8 bound keeps the type and size of the command readable even when ncmds promises
    // more commands than the file holds.
    for (uint32_t i = 0; i < ncmds && at + 8 <= file.size(); ++i) {
        // The index drops only when the type matches, since && skips the decrement otherwise. With
        // index 1, the first match compares 1 with 0 and leaves 0, and the second match returns.
        if (fileU32(file, at) == type && index-- == 0) return at;
        const uint32_t size = fileU32(file, at + 4);
        // A command cannot be smaller than its own type and size fields; a size of 0 would keep
        // the walk on the same spot.
        if (size < 8) break;
        at += size;
    }
    return 0;
}

// Returns the place of the header that describes the section, not of its contents, and 0 when
// there is none. When a segment of the right name lacks the section, the search goes on to later
// segments.
size_t sectionHeaderOffset(const File& file, const char* segment, const char* section) {
    const bool m64 = wide(file);
    const uint32_t type = m64 ? CRK_LC_SEGMENT_64 : CRK_LC_SEGMENT;
    const size_t commandSize = m64 ? 72 : 56, headerSize = m64 ? 80 : 68;
    for (unsigned i = 0;; ++i) {
        const size_t at = commandOffset(file, type, i);
        if (at == 0) return 0;
        if (std::strncmp(reinterpret_cast<const char*>(&file[at + 8]), segment, 16) != 0) continue;
        // The section count sits eight bytes before the end of the segment command: at 64 of 72
        // bytes in the wide form and at 48 of 56 in the narrow one.
        const uint32_t nsects = fileU32(file, at + commandSize - 8);
        for (uint32_t s = 0; s < nsects; ++s) {
            const size_t header = at + commandSize + s * headerSize;
            if (std::strncmp(reinterpret_cast<const char*>(&file[header]), section, 16) == 0) return header;
        }
    }
}

// The first laid-out segment gives the address to map at, while layOut measures the slide from the
// lowest one, so the slide is 0 when the first segment is also the lowest. A file with no such
// segments gives null and leaves error untouched.
std::unique_ptr<LaidOutImage> LaidOutImage::atLinkedAddress(const File& file, std::string* error) {
    std::unique_ptr<LaidOutImage> image(new LaidOutImage);
    const auto segments = segmentsOf(file);
    if (segments.empty()) return nullptr;
    if (!image->layOut(file, file, segments.front().vmaddr, true, error)) return nullptr;
    return image;
}

std::unique_ptr<LaidOutImage> LaidOutImage::anywhere(const File& file, const File* shape) {
    std::unique_ptr<LaidOutImage> image(new LaidOutImage);
    if (!image->layOut(file, shape ? *shape : file, 0, false, nullptr)) return nullptr;
    return image;
}

// Reserves the whole span from the lowest to the highest segment without access, then opens and
// fills it one segment at a time. Distances between segments stay as linked, and gaps fault when
// touched. On failure the caller drops the object, and its destructor unmaps whatever was mapped.
bool LaidOutImage::layOut(const File& file, const File& shape, uint64_t base, bool fixed, std::string* error) {
    const auto segments = segmentsOf(shape);
    if (segments.empty()) return false;
    const size_t page = pageSize();
    uint64_t lowest = segments.front().vmaddr, highest = 0;
    for (const auto& s : segments) {
        lowest = std::min(lowest, s.vmaddr);
        highest = std::max(highest, s.vmaddr + s.vmsize);
    }
    // Rounds up to whole pages: with 4096-byte pages, a span of 0x1801 bytes reserves 0x2000.
    mappingSize_ = (highest - lowest + page - 1) / page * page;
    void* want = fixed ? reinterpret_cast<void*>(base) : nullptr;
    void* mapping =
        mmap(want, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | (fixed ? MAP_FIXED_NOREPLACE : 0), -1, 0);
    // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a mere hint and may map
    // elsewhere, so a successful call still has to be compared with the wanted address.
    if (mapping == MAP_FAILED || (fixed && mapping != want)) {
        if (mapping != MAP_FAILED) munmap(mapping, mappingSize_);
        if (error) *error = "the range at " + std::to_string(base) + " is taken: " + std::strerror(errno);
        return false;
    }
    mapping_ = static_cast<uint8_t*>(mapping);
    // Must be set before the loop, because at() adds the slide to turn linked addresses into
    // places in the mapping.
    slide_ = static_cast<int64_t>(reinterpret_cast<uint64_t>(mapping_) - lowest);
    for (const auto& s : segments) {
        uint8_t* place = at<uint8_t>(s.vmaddr);
        const size_t length = (s.vmsize + page - 1) / page * page;
        // The pages become writable for the copy and get their real protection only afterwards; a
        // read-only segment could not be filled otherwise.
        mprotect(place, length, PROT_READ | PROT_WRITE);
        // The copy is limited by the segment's file size, its memory size and what is left of the
        // file, so a truncated file is never read past its end. Bytes not covered stay zero, as
        // the anonymous mapping provides them.
        if (s.fileoff < file.size())
            std::memcpy(place, &file[s.fileoff], std::min<uint64_t>({s.filesize, s.vmsize, file.size() - s.fileoff}));
        mprotect(place, length, protectionOf(s.initprot));
        // The Mach-O header is at file offset 0, so the segment that maps this offset starts with
        // it. Without such a segment the layout counts as failed.
        if (s.fileoff == 0) header_ = reinterpret_cast<crk_vm_address_t>(place);
    }
    return header_ != 0;
}

LaidOutImage::~LaidOutImage() {
    if (mapping_) munmap(mapping_, mappingSize_);
}

// Widens the range to whole pages, as mprotect needs. With 4096-byte pages, 0x20 bytes at loaded
// address 0x1ff0 straddle a boundary, so the pages from 0x1000 up to 0x3000 change, along with
// everything else on them.
void LaidOutImage::protect(uint64_t linked, size_t length, int protection) const {
    const uint64_t page = pageSize();
    const uint64_t start = loaded(linked) & ~(page - 1);
    const uint64_t end = (loaded(linked) + length + page - 1) & ~(page - 1);
    ASSERT_EQ(mprotect(reinterpret_cast<void*>(start), end - start, protection), 0);
}

// A missing name records a test failure but does not stop the test, so callers still have to deal
// with null.
const machofixtures::Symbol* symbolNamed(const machofixtures::Fixture& fixture, const char* name) {
    for (const auto& symbol : fixture.symbols)
        if (std::strcmp(symbol.name, name) == 0) return &symbol;
    ADD_FAILURE() << fixture.name << " has no symbol " << name;
    return nullptr;
}

const machofixtures::Section* sectionNamed(const machofixtures::Fixture& fixture, const char* segment,
                                           const char* section) {
    for (const auto& s : fixture.sections)
        if (std::strcmp(s.segment, segment) == 0 && std::strcmp(s.name, section) == 0) return &s;
    ADD_FAILURE() << fixture.name << " has no section " << segment << "," << section;
    return nullptr;
}

ScopedMachO::ScopedMachO(crk_vm_address_t header, const char* name)
    : status(crk_nasync_macho_init(&image, crk_task_self(), name, header)) {}

// Only a record that was initialised successfully is freed.
ScopedMachO::~ScopedMachO() {
    if (status == CRK_ESUCCESS) crk_nasync_macho_free(&image);
}

ListedImage::ListedImage(crk_vm_address_t header, const char* name)
    : header(header), status(crk_nasync_image_list_append(processImages(), header, name)) {}

ListedImage::~ListedImage() { crk_nasync_image_list_remove(processImages(), header); }

MachOBuilder::MachOBuilder(bool m64, bool bigEndian, int32_t cpuType, uint64_t base)
    : m64_(m64), bigEndian_(bigEndian), cpuType_(cpuType), base_(base) {}

// A fixed reservation, independent of what is added later, lets section() hand out final addresses
// before the number of commands is known. It comes to 3264 bytes for 64-bit and 2752 for 32-bit.
// Descriptions must stay within these limits, or the commands would run into the first section.
uint64_t MachOBuilder::commandsSize() const {
    // Room for up to eight segments of four sections, the UUID and the symbol table commands.
    return 8 * ((m64_ ? 72 : 56) + 4 * (m64_ ? 80 : 68)) + 24 + 24 + 80;
}

MachOBuilder& MachOBuilder::segment(const std::string& name, int protection) {
    uint64_t address = base_;
    if (!segments_.empty()) {
        // After the last segment's sections (and, for the first, the header and its commands).
        const auto& last = segments_.back();
        // The 1 makes a segment without sections still take up a page: one at 0x2000 ends at
        // 0x2001, and the next starts at 0x3000.
        uint64_t end = last.address + (segments_.size() == 1 ? (m64_ ? 32 : 28) + commandsSize() : 1);
        for (const auto& s : last.sections) end = std::max<uint64_t>(end, s.address + s.bytes.size());
        address = (end + 0xFFF) & ~uint64_t{0xFFF};
    }
    segments_.push_back({name, protection, address, {}});
    return *this;
}

// Needs a segment to have been started. In a 64-bit image the first section lands at base + 0xCE0
// (32 + 3264 bytes); if it is 20 bytes long it ends at 0xCF4, and the next goes to 0xD00.
uint64_t MachOBuilder::section(const std::string& name, size_t size) {
    auto& segment = segments_.back();
    uint64_t at = segment.address + (segments_.size() == 1 ? (m64_ ? 32 : 28) + commandsSize() : 0);
    for (const auto& s : segment.sections) at = std::max<uint64_t>(at, s.address + s.bytes.size());
    at = (at + 15) & ~uint64_t{15};
    segment.sections.push_back({name, at, std::vector<uint8_t>(size)});
    return at;
}

// The reference holds until another section is added to the same segment, which may move the
// stored sections. Keep the size as requested: growing the vector does not shift sections that
// were already placed behind it.
std::vector<uint8_t>& MachOBuilder::contents(const std::string& segment, const std::string& section) {
    for (auto& g : segments_)
        for (auto& s : g.sections)
            if (g.name == segment && s.name == section) return s.bytes;
    throw std::runtime_error("no section " + segment + "," + section);
}

MachOBuilder& MachOBuilder::uuid(const uint8_t (&bytes)[16]) {
    hasUuid_ = true;
    std::memcpy(uuid_, bytes, 16);
    return *this;
}

MachOBuilder& MachOBuilder::symbols(std::vector<SymbolEntry> entries) {
    hasSymbols_ = true;
    symbols_ = std::move(entries);
    return *this;
}

// Takes effect only together with symbols(), since build() writes this command inside the symbol
// table branch.
MachOBuilder& MachOBuilder::dysymtab(uint32_t ilocal, uint32_t nlocal, uint32_t iextdef, uint32_t nextdef) {
    hasDysymtab_ = true;
    dysymtab_[0] = ilocal, dysymtab_[1] = nlocal, dysymtab_[2] = iextdef, dysymtab_[3] = nextdef;
    return *this;
}

// Grows the vector with zeros when the value does not fit, so build() can append by writing at the
// current size.
void MachOBuilder::put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) const {
    if (bigEndian_) value = __builtin_bswap32(value);
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    std::memcpy(&bytes[offset], &value, 4);
}

void MachOBuilder::put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) const {
    if (bigEndian_) value = __builtin_bswap64(value);
    if (bytes.size() < offset + 8) bytes.resize(offset + 8);
    std::memcpy(&bytes[offset], &value, 8);
}

// In a 32-bit image only the low 32 bits of the value are kept.
void MachOBuilder::putWord(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) const {
    if (m64_)
        put64(bytes, offset, value);
    else
        put32(bytes, offset, static_cast<uint32_t>(value));
}

// Works on a copy of the segments, so the added "__LINKEDIT" does not stay in the builder and
// build() can be called again. Commands are collected first, because the header needs their count
// and size.
File MachOBuilder::build() const {
    std::vector<SegmentData> segments = segments_;
    // "__LINKEDIT" after the last segment: the symbols, then their names.
    std::vector<uint8_t> linkedit, strings(1, 0);
    const size_t entrySize = m64_ ? 16 : 12;
    if (hasSymbols_) {
        std::vector<uint8_t> table;
        for (const auto& symbol : symbols_) {
            const size_t at = table.size();
            // The index is taken before the name is appended. For "_a" and "_bc" the entries get 1
            // and 4, as "_a" takes two characters and a terminator.
            put32(table, at, static_cast<uint32_t>(strings.size()));
            table.resize(at + entrySize);
            table[at + 4] = symbol.type;
            table[at + 5] = symbol.sect;
            uint16_t desc = bigEndian_ ? __builtin_bswap16(symbol.desc) : symbol.desc;
            std::memcpy(&table[at + 6], &desc, 2);
            putWord(table, at + 8, symbol.value);
            strings.insert(strings.end(), symbol.name.begin(), symbol.name.end());
            strings.push_back(0);
        }
        linkedit = table;
        linkedit.insert(linkedit.end(), strings.begin(), strings.end());
    }
    uint64_t linkeditAddress = 0;
    if (hasSymbols_) {
        const auto& last = segments.back();
        uint64_t end = last.address + 1;
        for (const auto& s : last.sections) end = std::max<uint64_t>(end, s.address + s.bytes.size());
        linkeditAddress = (end + 0xFFF) & ~uint64_t{0xFFF};
        segments.push_back({"__LINKEDIT", PROT_READ, linkeditAddress, {}});
    }

    std::vector<uint8_t> commands;
    uint32_t ncmds = 0;
    auto name16 = [&](std::vector<uint8_t>& bytes, size_t at, const std::string& name) {
        if (bytes.size() < at + 16) bytes.resize(at + 16);
        std::memcpy(&bytes[at], name.data(), std::min<size_t>(16, name.size()));
    };
    uint64_t fileEnd = 0;
    for (const auto& g : segments) {
        const bool isLinkedit = g.name == "__LINKEDIT" && hasSymbols_;
        uint64_t end = g.address + (isLinkedit ? linkedit.size() : 0);
        // The first segment also covers the header and the full command reservation, even when it
        // has no sections.
        if (&g == &segments.front()) end = std::max<uint64_t>(end, g.address + (m64_ ? 32 : 28) + commandsSize());
        for (const auto& s : g.sections) end = std::max<uint64_t>(end, s.address + s.bytes.size());
        // Rounds up to whole 4 KiB pages. A later segment without contents gets size 0 here,
        // although segment() kept a page of addresses for it.
        const uint64_t size = ((end - g.address) + 0xFFF) & ~uint64_t{0xFFF};
        fileEnd = std::max(fileEnd, g.address - base_ + size);
        const size_t at = commands.size();
        // The reverse of protectionOf: host PROT_ flags become the file's bits 1, 2 and 4.
        const uint32_t prot = ((g.protection & PROT_READ) ? 1 : 0) | ((g.protection & PROT_WRITE) ? 2 : 0) |
                              ((g.protection & PROT_EXEC) ? 4 : 0);
        put32(commands, at, m64_ ? CRK_LC_SEGMENT_64 : CRK_LC_SEGMENT);
        const size_t commandSize = (m64_ ? 72 : 56) + g.sections.size() * (m64_ ? 80 : 68);
        put32(commands, at + 4, static_cast<uint32_t>(commandSize));
        name16(commands, at + 8, g.name);
        if (m64_) {
            put64(commands, at + 24, g.address), put64(commands, at + 32, size);
            put64(commands, at + 40, g.address - base_), put64(commands, at + 48, size);
            put32(commands, at + 56, prot), put32(commands, at + 60, prot);
            put32(commands, at + 64, static_cast<uint32_t>(g.sections.size())), put32(commands, at + 68, 0);
        } else {
            put32(commands, at + 24, static_cast<uint32_t>(g.address)),
                put32(commands, at + 28, static_cast<uint32_t>(size));
            put32(commands, at + 32, static_cast<uint32_t>(g.address - base_));
            put32(commands, at + 36, static_cast<uint32_t>(size));
            put32(commands, at + 40, prot), put32(commands, at + 44, prot);
            put32(commands, at + 48, static_cast<uint32_t>(g.sections.size())), put32(commands, at + 52, 0);
        }
        size_t header = at + (m64_ ? 72 : 56);
        for (const auto& s : g.sections) {
            name16(commands, header, s.name);
            name16(commands, header + 16, g.name);
            if (m64_) {
                put64(commands, header + 32, s.address), put64(commands, header + 40, s.bytes.size());
                put32(commands, header + 48, static_cast<uint32_t>(s.address - base_));
                // Zero-fills the remaining header fields and makes the vector end where the next
                // section header or command begins.
                commands.resize(header + 80);
                header += 80;
            } else {
                put32(commands, header + 32, static_cast<uint32_t>(s.address));
                put32(commands, header + 36, static_cast<uint32_t>(s.bytes.size()));
                put32(commands, header + 40, static_cast<uint32_t>(s.address - base_));
                commands.resize(header + 68);
                header += 68;
            }
        }
        ++ncmds;
    }
    if (hasUuid_) {
        const size_t at = commands.size();
        put32(commands, at, CRK_LC_UUID), put32(commands, at + 4, 24);
        // The two words above have just grown the vector to the end of the command's prefix, so
        // inserting at the end puts the bytes at offset 8. They are a plain byte sequence and are
        // not swapped.
        commands.insert(commands.end(), uuid_, uuid_ + 16);
        ++ncmds;
    }
    if (hasSymbols_) {
        const size_t at = commands.size();
        const uint64_t fileoff = linkeditAddress - base_;
        put32(commands, at, CRK_LC_SYMTAB), put32(commands, at + 4, 24);
        put32(commands, at + 8, static_cast<uint32_t>(fileoff));
        put32(commands, at + 12, static_cast<uint32_t>(symbols_.size()));
        // The names follow the symbol entries directly: three 64-bit entries at 0x3000 put the
        // strings at 0x3030.
        put32(commands, at + 16, static_cast<uint32_t>(fileoff + symbols_.size() * entrySize));
        put32(commands, at + 20, static_cast<uint32_t>(strings.size()));
        ++ncmds;
        if (hasDysymtab_) {
            const size_t d = commands.size();
            put32(commands, d, CRK_LC_DYSYMTAB), put32(commands, d + 4, 80);
            // Only the local and external ranges are filled in; the resize below leaves the rest
            // of the 80 bytes zero.
            for (int i = 0; i < 4; ++i) put32(commands, d + 8 + 4 * i, dysymtab_[i]);
            commands.resize(d + 80);
            ++ncmds;
        }
    }

    File file(fileEnd);
    const size_t headerSize = m64_ ? 32 : 28;
    std::vector<uint8_t> header;
    put32(header, 0, m64_ ? CRK_MH_MAGIC_64 : CRK_MH_MAGIC);
    put32(header, 4, static_cast<uint32_t>(cpuType_));
    put32(header, 8, 0);
    put32(header, 12, CRK_MH_EXECUTE);
    put32(header, 16, ncmds);
    // This is the size actually used, not the reservation; the space between the commands and the
    // first section stays zero.
    put32(header, 20, static_cast<uint32_t>(commands.size()));
    put32(header, 24, 0);
    header.resize(headerSize);
    std::memcpy(file.data(), header.data(), headerSize);
    std::memcpy(file.data() + headerSize, commands.data(), commands.size());
    // Subtracting the base turns an address into a file offset, the same mapping that the segment
    // and section headers record.
    for (const auto& g : segments)
        for (const auto& s : g.sections) std::copy(s.bytes.begin(), s.bytes.end(), file.begin() + (s.address - base_));
    if (hasSymbols_) std::copy(linkedit.begin(), linkedit.end(), file.begin() + (linkeditAddress - base_));
    return file;
}

// The image is kept by reference and must outlive this object. All records share one 4096-byte
// block: a plain record takes 16 bytes, and one with a copied read-only part takes 96 in a 64-bit
// image or 64 in a 32-bit one, so the classes realised together must fit in that.
ClassRealizer::ClassRealizer(const LaidOutImage& image, bool m64) : image_(image), m64_(m64) {
    block_ = static_cast<uint8_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    EXPECT_NE(block_, MAP_FAILED);
}

// Realised classes still point into the block, so nothing may read them through the image after
// this.
ClassRealizer::~ClassRealizer() { munmap(block_, 4096); }

// Replaces the class's pointer to its read-only part with a pointer to a new record that holds the
// old pointer. Call it once per class: afterwards the data word no longer leads to the read-only
// part.
void ClassRealizer::realize(uint64_t classAddress, bool copyReadOnly) {
    const size_t W = m64_ ? 8 : 4;
    // The data word is the fifth pointer-sized word of the class, at offset 32 or 16. Its page
    // must be writable, as the last step stores there.
    uint8_t* data = image_.at<uint8_t>(classAddress) + 4 * W;
    uint64_t readOnly = 0;
    std::memcpy(&readOnly, data, W);
    uint8_t* record = block_ + used_;
    used_ += 16;
    uint32_t flags = 1u << 31;
    if (copyReadOnly) {
        // The runtime's own copy of the read-only part, outside the image.
        const size_t size = m64_ ? 72 : 40;
        uint8_t* copy = block_ + used_;
        used_ += (size + 15) & ~size_t{15};
        // The pointer in the image is not rebased, so it is still a linked address and at() has to
        // add the slide.
        std::memcpy(copy, image_.at<uint8_t>(readOnly), size);
        readOnly = reinterpret_cast<uint64_t>(copy);
        flags |= 1u << 27;
    }
    std::memcpy(record, &flags, 4);
    std::memset(record + 4, 0, 4);
    std::memcpy(record + 8, &readOnly, W);
    // The low bits of the data word carry flags of their own.
    const uint64_t word = reinterpret_cast<uint64_t>(record) | 1;
    std::memcpy(data, &word, W);
}

}  // namespace machotest
