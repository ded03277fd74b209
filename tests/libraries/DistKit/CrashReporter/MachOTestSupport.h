// Helpers of the Mach-O tests: the fixtures the build links (with the values
// llvm-objdump and llvm-nm read in them), images laid out in memory segment by
// segment, small synthetic images of either width and byte order, and the
// read-write class records the runtime would make when it realises a class.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKMachOImage.h"
#include "MachOFixtureExpected.h"

namespace machotest {

using File = std::vector<uint8_t>;

File readFixture(const machofixtures::Fixture& fixture);

// A value of a file read or written in the file's byte order (the magic tells).
uint32_t fileU32(const File& file, size_t offset);
void setFileU32(File& file, size_t offset, uint32_t value);
uint64_t fileU64(const File& file, size_t offset);
void setFileU64(File& file, size_t offset, uint64_t value);

// The file offset of a load command: the index-th of the type (0 for the first).
size_t commandOffset(const File& file, uint32_t type, unsigned index = 0);
// The file offset of the section header of a section.
size_t sectionHeaderOffset(const File& file, const char* segment, const char* section);

// An image laid out in memory: every segment with contents or protections (not a page-zero
// segment) at vmaddr + slide in one anonymous mapping, with the segment's protections. Pointers
// inside the image are not rebased.
class LaidOutImage {
public:
    // At the linked address (slide 0); null when that range is taken (the reason in error).
    static std::unique_ptr<LaidOutImage> atLinkedAddress(const File& file, std::string* error = nullptr);
    // Anywhere the system chooses (a slide other than 0). A damaged copy is laid out by the
    // segments of the intact file it was made from (the shape).
    static std::unique_ptr<LaidOutImage> anywhere(const File& file, const File* shape = nullptr);
    ~LaidOutImage();
    LaidOutImage(const LaidOutImage&) = delete;
    LaidOutImage& operator=(const LaidOutImage&) = delete;

    crk_vm_address_t header() const { return header_; }
    int64_t slide() const { return slide_; }
    // The loaded address of a linked address.
    crk_vm_address_t loaded(uint64_t linked) const { return linked + static_cast<uint64_t>(slide_); }
    template <typename T>
    T* at(uint64_t linked) const {
        return reinterpret_cast<T*>(loaded(linked));
    }
    // Changes the protection of the pages that hold [linked, linked + length).
    void protect(uint64_t linked, size_t length, int protection) const;

private:
    LaidOutImage() = default;
    bool layOut(const File& file, const File& shape, uint64_t base, bool fixed, std::string* error);

    uint8_t* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    crk_vm_address_t header_ = 0;
    int64_t slide_ = 0;
};

// A Mach-O image described from a fixture's expected values.
const machofixtures::Symbol* symbolNamed(const machofixtures::Fixture& fixture, const char* name);
const machofixtures::Section* sectionNamed(const machofixtures::Fixture& fixture, const char* segment,
                                           const char* section);

// An image record of the Mach-O reader over a laid-out image, freed at the end of the scope.
struct ScopedMachO {
    ScopedMachO(crk_vm_address_t header, const char* name = "fixture");
    ~ScopedMachO();
    crk_error_t status;
    crk_async_macho image;
};

// The image joins the process's image list for the scope, and leaves it by header address.
struct ListedImage {
    explicit ListedImage(crk_vm_address_t header, const char* name = "fixture");
    ~ListedImage();
    crk_vm_address_t header;
    crk_error_t status;
};

// A small Mach-O file: the header, segments with sections of given contents, an optional UUID
// and an optional symbol table in "__LINKEDIT". Segments follow each other page by page from the
// base address, and file offsets mirror the addresses. Sections are placed when they are added:
// their addresses can be asked for before their contents are filled in.
class MachOBuilder {
public:
    struct SymbolEntry {
        std::string name;
        uint8_t type;  // n_type
        uint8_t sect;
        uint16_t desc;
        uint64_t value;
    };

    MachOBuilder(bool m64, bool bigEndian, int32_t cpuType, uint64_t base);
    // Starts a segment (its sections follow); "__TEXT" comes first and holds the header.
    MachOBuilder& segment(const std::string& name, int protection);
    // Adds a section of the given size to the current segment, 16-byte aligned; its address.
    uint64_t section(const std::string& name, size_t size);
    // The contents of a section, to fill in.
    std::vector<uint8_t>& contents(const std::string& segment, const std::string& section);
    MachOBuilder& uuid(const uint8_t (&bytes)[16]);
    // A symbol table, with LC_DYSYMTAB when the local and global ranges are given.
    MachOBuilder& symbols(std::vector<SymbolEntry> entries);
    MachOBuilder& dysymtab(uint32_t ilocal, uint32_t nlocal, uint32_t iextdef, uint32_t nextdef);
    File build() const;

    // Values in the image's byte order.
    void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) const;
    void put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) const;
    void putWord(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) const;

private:
    struct SectionData {
        std::string name;
        uint64_t address;
        std::vector<uint8_t> bytes;
    };
    struct SegmentData {
        std::string name;
        int protection;
        uint64_t address;
        std::vector<SectionData> sections;
    };
    uint64_t commandsSize() const;

    bool m64_, bigEndian_;
    int32_t cpuType_;
    uint64_t base_;
    std::vector<SegmentData> segments_;
    bool hasUuid_ = false;
    uint8_t uuid_[16] = {};
    bool hasSymbols_ = false;
    std::vector<SymbolEntry> symbols_;
    bool hasDysymtab_ = false;
    uint32_t dysymtab_[4] = {};
};

// Read-write class records as the runtime makes them when it realises a class: flags with bit 31
// (realised) and, for a copied read-only part, bit 27 and a pointer to the copy; the class's data
// word is pointed at the record. The records live in memory below 4 GiB, so that 32-bit images
// can point at them too.
class ClassRealizer {
public:
    ClassRealizer(const LaidOutImage& image, bool m64);
    ~ClassRealizer();
    // Realises the class (or metaclass) whose record lies at the linked address.
    void realize(uint64_t classAddress, bool copyReadOnly = false);

private:
    const LaidOutImage& image_;
    bool m64_;
    uint8_t* block_;
    size_t used_ = 0;
};

}  // namespace machotest
