// The Mach-O image reader on the fixtures the build links, compared with what
// llvm-objdump and llvm-nm read in them; synthetic images of both widths and byte
// orders; the mapping rules against pages made unreadable; damaged copies; the
// header walk of the report formatter and the kit; Mach-O records in the image list.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CrashReporter/CRKMachOHeaderWalk.h"
#include "CrashReporter/CRKMachOImage.h"
#include "CrashReporterTestSupport.h"
#include "MachOTestSupport.h"

using namespace machotest;
using machofixtures::Fixture;

namespace {

// The Objective-C fixtures lie at their linked addresses; the others anywhere, so that the slide
// arithmetic is exercised.
std::unique_ptr<LaidOutImage> layOut(const Fixture& fixture, const File& file) {
    if (std::strncmp(fixture.name, "objc", 4) != 0) return LaidOutImage::anywhere(file);
    std::string error;
    auto image = LaidOutImage::atLinkedAddress(file, &error);
    EXPECT_TRUE(image) << error;
    return image;
}

std::vector<std::pair<uint32_t, uint32_t>> walk(const crk_async_macho& image) {
    std::vector<std::pair<uint32_t, uint32_t>> commands;
    for (const void* c = crk_async_macho_next_command(&image, nullptr); c;
         c = crk_async_macho_next_command(&image, c)) {
        crk_macho_load_command head;
        std::memcpy(&head, c, sizeof head);
        commands.emplace_back(image.byteorder->swap32(head.cmd), image.byteorder->swap32(head.cmdsize));
    }
    return commands;
}

std::vector<std::pair<uint32_t, uint32_t>> expectedCommands(const Fixture& fixture) {
    std::vector<std::pair<uint32_t, uint32_t>> commands;
    for (const auto& c : fixture.commands) commands.emplace_back(c.cmd, c.cmdsize);
    return commands;
}

void storeName(crk_vm_address_t address, const char* name, void* context) {
    *static_cast<std::pair<crk_vm_address_t, std::string>*>(context) = {address, name};
}

std::pair<crk_vm_address_t, std::string> symbolByPc(const crk_async_macho& image, crk_vm_address_t pc,
                                                    crk_error_t* status = nullptr) {
    std::pair<crk_vm_address_t, std::string> found{0, ""};
    crk_error_t result = crk_async_macho_find_symbol_by_pc(&image, pc, storeName, &found);
    if (status) *status = result;
    return found;
}

// A symbol name as a section-defined symbol table entry of the fixture: not the page-zero header.
bool isCode(const machofixtures::Symbol& symbol, const Fixture& fixture) {
    const auto* text = sectionNamed(fixture, "__TEXT", "__text");
    return text && symbol.value >= text->address && symbol.value < text->address + text->size;
}

}  // namespace

TEST(MachOImages, EveryFixtureReadsAsObjdumpAndNmReadIt) {
    for (const Fixture* fixture : machofixtures::kAll) {
        SCOPED_TRACE(fixture->name);
        const File file = readFixture(*fixture);
        auto laid = layOut(*fixture, file);
        ASSERT_TRUE(laid);
        ScopedMachO macho(laid->header(), fixture->path);
        ASSERT_EQ(macho.status, CRK_ESUCCESS);
        const crk_async_macho& image = macho.image;

        // The header.
        const bool m64 = fixture->header.magic == CRK_MH_MAGIC_64;
        EXPECT_EQ(image.m64, m64);
        EXPECT_EQ(crk_async_macho_header_size(&image), m64 ? 32u : 28u);
        EXPECT_EQ(crk_async_macho_header(&image)->magic, fixture->header.magic);
        EXPECT_EQ(crk_async_macho_cpu_type(&image), fixture->header.cputype);
        EXPECT_EQ(static_cast<uint32_t>(crk_async_macho_cpu_subtype(&image)), fixture->header.cpusubtype);
        EXPECT_EQ(image.ncmds, fixture->header.ncmds);
        EXPECT_EQ(crk_async_macho_header(&image)->sizeofcmds, fixture->header.sizeofcmds);
        EXPECT_EQ(crk_async_macho_header(&image)->flags, fixture->header.flags);
        EXPECT_STREQ(image.name, fixture->path);
        EXPECT_EQ(image.vmaddr_slide, laid->slide());

        // The load commands, the segments and their sections.
        EXPECT_EQ(walk(image), expectedCommands(*fixture));
        for (const auto& segment : fixture->segments) {
            SCOPED_TRACE(segment.name);
            ASSERT_NE(crk_async_macho_find_segment_cmd(&image, segment.name), nullptr);
            if (std::strcmp(segment.name, "__TEXT") == 0) {
                EXPECT_EQ(image.text_vmaddr, segment.vmaddr);
                EXPECT_EQ(image.text_size, segment.vmsize);
                EXPECT_EQ(image.header_addr, laid->loaded(segment.vmaddr));
            }
            if (segment.initprot == 0) continue;  // the page-zero segment is not laid out
            crk_async_macho_mapped_segment_t mapped;
            ASSERT_EQ(crk_async_macho_map_segment(&image, segment.name, &mapped), CRK_ESUCCESS);
            EXPECT_EQ(crk_async_mobject_base_address(&mapped.mobj), laid->loaded(segment.vmaddr));
            EXPECT_EQ(crk_async_mobject_length(&mapped.mobj), segment.vmsize);
            EXPECT_EQ(mapped.fileoff, segment.fileoff);
            EXPECT_EQ(mapped.filesize, segment.filesize);
            crk_async_macho_mapped_segment_free(&mapped);
        }
        for (const auto& section : fixture->sections) {
            SCOPED_TRACE(section.name);
            crk_async_mobject mobj;
            ASSERT_EQ(crk_async_macho_map_section(&image, section.segment, section.name, &mobj), CRK_ESUCCESS);
            EXPECT_EQ(crk_async_mobject_base_address(&mobj), laid->loaded(section.address));
            EXPECT_EQ(crk_async_mobject_length(&mobj), section.size);
            crk_async_mobject_free(&mobj);
        }
        crk_async_mobject none;
        EXPECT_EQ(crk_async_macho_map_section(&image, "__TEXT", "__absent", &none), CRK_ENOTFOUND);
        EXPECT_EQ(crk_async_macho_map_section(&image, "__ABSENT", "__text", &none), CRK_ENOTFOUND);
        EXPECT_EQ(crk_async_macho_map_section(&image, "__LINKEDIT", "__text", &none), CRK_ENOTFOUND)
            << "a segment without sections";

        // The UUID command.
        const void* uuid = crk_async_macho_find_command(&image, CRK_LC_UUID);
        ASSERT_NE(uuid, nullptr);
        crk_macho_uuid_command command;
        std::memcpy(&command, uuid, sizeof command);
        char text[33] = {};
        for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", command.uuid[i]);
        EXPECT_STREQ(text, fixture->uuid);

        // The symbol table and every symbol by name and by address.
        crk_async_macho_symtab_reader reader;
        ASSERT_EQ(crk_async_macho_symtab_reader_init(&reader, &image), CRK_ESUCCESS);
        EXPECT_EQ(reader.nsyms, fixture->symtab.nsyms);
        EXPECT_EQ(reader.string_table_size, fixture->symtab.strsize);
        EXPECT_EQ(reader.has_dysymtab, fixture->dysymtab.present);
        EXPECT_EQ(reader.nsyms_global, fixture->dysymtab.nextdefsym);
        EXPECT_EQ(reader.nsyms_local, fixture->dysymtab.nlocalsym);
        crk_async_macho_symtab_reader_free(&reader);
        for (const auto& symbol : fixture->symbols) {
            SCOPED_TRACE(symbol.name);
            crk_vm_address_t address = 0;
            ASSERT_EQ(crk_async_macho_find_symbol_by_name(&image, symbol.name, &address), CRK_ESUCCESS);
            EXPECT_EQ(address, laid->loaded(symbol.value) + (symbol.thumb ? 1 : 0));
            if (!isCode(symbol, *fixture)) continue;
            // At its first byte and one past: this symbol or one at the same address.
            const auto found = symbolByPc(image, laid->loaded(symbol.value) + 1);
            EXPECT_EQ(found.first, laid->loaded(symbol.value) + (symbol.thumb ? 1 : 0)) << found.second;
        }
        crk_vm_address_t address;
        EXPECT_EQ(crk_async_macho_find_symbol_by_name(&image, "_wm_absent", &address), CRK_ENOTFOUND);

        EXPECT_TRUE(crk_async_macho_contains_address(&image, image.header_addr));
        EXPECT_TRUE(crk_async_macho_contains_address(&image, image.header_addr + image.text_size - 1));
        EXPECT_FALSE(crk_async_macho_contains_address(&image, image.header_addr + image.text_size));
        EXPECT_FALSE(crk_async_macho_contains_address(&image, image.header_addr - 1));
    }
}

TEST(MachOImages, SymbolsByProgramCounter) {
    const Fixture& fixture = machofixtures::unwind_x86_64;
    const File file = readFixture(fixture);
    auto laid = LaidOutImage::anywhere(file);
    ScopedMachO macho(laid->header());
    ASSERT_EQ(macho.status, CRK_ESUCCESS);
    const auto* leaf = symbolNamed(fixture, "_wm_leaf");
    const auto* locals = symbolNamed(fixture, "_wm_leaf_locals");
    // Exactly at a symbol: that symbol; one byte below: the one before it.
    EXPECT_EQ(symbolByPc(macho.image, laid->loaded(locals->value)).second, "_wm_leaf_locals");
    EXPECT_EQ(symbolByPc(macho.image, laid->loaded(locals->value) - 1).second, "_wm_leaf");
    EXPECT_EQ(symbolByPc(macho.image, laid->loaded(leaf->value) - 1).second, "__mh_execute_header");
    crk_error_t status;
    symbolByPc(macho.image, laid->header() - 1, &status);
    EXPECT_EQ(status, CRK_ENOTFOUND) << "below every symbol";
}

namespace {

struct SyntheticCase {
    bool m64, bigEndian;
};

// A small image of each width and byte order: "__TEXT" with code and a UUID, "__DATA", symbols.
File syntheticImage(const SyntheticCase& c, uint64_t* codeAddress) {
    MachOBuilder builder(c.m64, c.bigEndian, c.m64 ? 0x100000C : 12, c.m64 ? 0x200000000 : 0x8000);
    builder.segment("__TEXT", PROT_READ | PROT_EXEC);
    *codeAddress = builder.section("__text", 64);
    builder.segment("__DATA", PROT_READ | PROT_WRITE);
    const uint64_t data = builder.section("__data", 32);
    builder.contents("__DATA", "__data")[0] = 0x5A;
    const uint8_t uuid[16] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    builder.uuid(uuid);
    builder.symbols({{"_global_code", 0x0F, 1, 0, *codeAddress + 16},
                     {"_thumb_code", 0x0F, 1, CRK_N_ARM_THUMB_DEF, *codeAddress + 32},
                     {"_local_code", 0x0E, 1, 0, *codeAddress},
                     {"_debug_entry", 0x24, 1, 0, *codeAddress + 8},
                     {"_data", 0x0E, 2, 0, data}});
    return builder.build();
}

}  // namespace

TEST(MachOImages, SyntheticImagesOfBothWidthsAndByteOrders) {
    const SyntheticCase cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.m64 ? "64-bit" : "32-bit") + (c.bigEndian ? " big-endian" : " little-endian"));
        uint64_t code;
        const File file = syntheticImage(c, &code);
        auto laid = LaidOutImage::anywhere(file);
        ASSERT_TRUE(laid);
        ScopedMachO macho(laid->header());
        ASSERT_EQ(macho.status, CRK_ESUCCESS);
        EXPECT_EQ(macho.image.byteorder,
                  c.bigEndian ? crk_async_byteorder_big_endian() : crk_async_byteorder_little_endian());
        EXPECT_EQ(crk_async_macho_cpu_type(&macho.image), c.m64 ? 0x100000C : 12);
        EXPECT_EQ(walk(macho.image).size(), 5u);  // two segments, __LINKEDIT, the UUID and the symbol table
        crk_async_mobject data;
        ASSERT_EQ(crk_async_macho_map_section(&macho.image, "__DATA", "__data", &data), CRK_ESUCCESS);
        uint8_t first;
        EXPECT_EQ(crk_async_mobject_read_uint8(&data, data.task_address, 0, &first), CRK_ESUCCESS);
        EXPECT_EQ(first, 0x5A);

        crk_vm_address_t address;
        ASSERT_EQ(crk_async_macho_find_symbol_by_name(&macho.image, "_global_code", &address), CRK_ESUCCESS);
        EXPECT_EQ(address, laid->loaded(code + 16));
        ASSERT_EQ(crk_async_macho_find_symbol_by_name(&macho.image, "_thumb_code", &address), CRK_ESUCCESS);
        EXPECT_EQ(address, laid->loaded(code + 32) + 1) << "a Thumb function's address has bit 0 set";
        EXPECT_EQ(crk_async_macho_find_symbol_by_name(&macho.image, "_debug_entry", &address), CRK_ENOTFOUND)
            << "debugging entries are no symbols";
        // Without LC_DYSYMTAB the whole table is searched; a debugging entry never answers.
        EXPECT_EQ(symbolByPc(macho.image, laid->loaded(code + 12)).second, "_local_code");
        EXPECT_EQ(symbolByPc(macho.image, laid->loaded(code + 20)).second, "_global_code");

        EXPECT_EQ(crk_nasync_macho_header_uuid(reinterpret_cast<const void*>(laid->header())),
                  "deadbeef0102030405060708090a0b0c");
        const auto section =
            crk_nasync_macho_header_section(reinterpret_cast<const void*>(laid->header()), "__DATA", "__data");
        ASSERT_TRUE(section);
        EXPECT_EQ(section->size, 32u);
    }
}

TEST(MachOImages, GlobalsAreSearchedBeforeLocalsAndTheFirstAmongEqualsWins) {
    MachOBuilder builder(true, false, 0x1000007, 0x300000000);
    builder.segment("__TEXT", PROT_READ | PROT_EXEC);
    const uint64_t code = builder.section("__text", 64);
    // Locals first in the table, globals after (as linkers order them).
    builder.symbols({{"_local_twin", 0x0E, 1, 0, code + 16},
                     {"_local_only", 0x0E, 1, 0, code + 32},
                     {"_global_twin", 0x0F, 1, 0, code + 16},
                     {"_global_second_twin", 0x0F, 1, 0, code + 16}});
    builder.dysymtab(0, 2, 2, 2);
    auto laid = LaidOutImage::anywhere(builder.build());
    ScopedMachO macho(laid->header());
    ASSERT_EQ(macho.status, CRK_ESUCCESS);
    EXPECT_EQ(symbolByPc(macho.image, laid->loaded(code + 20)).second, "_global_twin");
    EXPECT_EQ(symbolByPc(macho.image, laid->loaded(code + 40)).second, "_local_only");
}

TEST(MachOImages, MappingRulesOnUnreadablePages) {
    const Fixture& fixture = machofixtures::objc_arm64;
    const File file = readFixture(fixture);
    auto laid = layOut(fixture, file);
    ASSERT_TRUE(laid);
    ScopedMachO macho(laid->header());
    ASSERT_EQ(macho.status, CRK_ESUCCESS);
    const auto* data = &fixture.segments[2];
    ASSERT_STREQ(data->name, "__DATA");
    const auto* objcData = sectionNamed(fixture, "__DATA", "__objc_data");

    // The second half of "__DATA" unreadable: the segment maps its readable prefix; a section in
    // the first half still maps whole.
    laid->protect(data->vmaddr + data->vmsize / 2, data->vmsize / 2, PROT_NONE);
    crk_async_macho_mapped_segment_t segment;
    ASSERT_EQ(crk_async_macho_map_segment(&macho.image, "__DATA", &segment), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_mobject_length(&segment.mobj), data->vmsize / 2);
    crk_async_mobject section;
    EXPECT_EQ(crk_async_macho_map_section(&macho.image, "__DATA", "__objc_data", &section), CRK_ESUCCESS);
    // Its first page unreadable too: nothing maps.
    laid->protect(data->vmaddr, data->vmsize, PROT_NONE);
    EXPECT_EQ(crk_async_macho_map_segment(&macho.image, "__DATA", &segment), CRK_ENOMEM);
    EXPECT_EQ(crk_async_macho_map_section(&macho.image, "__DATA", objcData->name, &section), CRK_ENOMEM);
}

TEST(MachOImages, LoadCommandsMustBeReadableWhole) {
    // Load commands said to reach into the next page, which is first readable, then not.
    const Fixture& fixture = machofixtures::unwind_x86_64;
    File file = readFixture(fixture);
    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    setFileU32(file, 20, page);
    auto laid = LaidOutImage::anywhere(file);
    {
        ScopedMachO macho(laid->header());
        EXPECT_EQ(macho.status, CRK_ESUCCESS);
    }
    laid->protect(fixture.segments[1].vmaddr + page, page, PROT_NONE);
    ScopedMachO macho(laid->header());
    EXPECT_EQ(macho.status, CRK_ENOMEM);
}

TEST(MachOImages, TaskStringsGrowTheirWindow) {
    const File file = readFixture(machofixtures::unwind_x86_64);
    auto laid = LaidOutImage::anywhere(file);
    ScopedMachO macho(laid->header());
    ASSERT_EQ(macho.status, CRK_ESUCCESS);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));

    // 20,000 bytes, then a NUL and readable pages: one enlargement, to 32 KiB.
    const size_t pages = 48 * 1024 / page;
    auto* region =
        static_cast<char*>(mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    std::memset(region, 'a', 20000);
    region[20000] = '\0';
    crk_async_macho_string string;
    ASSERT_EQ(crk_async_macho_string_init(&string, &macho.image, reinterpret_cast<crk_vm_address_t>(region)),
              CRK_ESUCCESS);
    EXPECT_FALSE(string.mapped) << "nothing is read before it is asked for";
    crk_vm_size_t length = 0;
    ASSERT_EQ(crk_async_macho_string_get_length(&string, &length), CRK_ESUCCESS);
    EXPECT_EQ(length, 20000u);
    EXPECT_EQ(crk_async_mobject_length(&string.mobj), 32u * 1024);
    const char* pointer = nullptr;
    ASSERT_EQ(crk_async_macho_string_get_pointer(&string, &pointer), CRK_ESUCCESS);
    EXPECT_EQ(pointer, region);
    crk_async_macho_string_free(&string);

    // A string that runs into a page without access.
    mprotect(region + 2 * page, page, PROT_NONE);
    std::memset(region, 'b', 2 * page);
    crk_async_macho_string_init(&string, &macho.image, reinterpret_cast<crk_vm_address_t>(region + page));
    EXPECT_EQ(crk_async_macho_string_get_length(&string, &length), CRK_EINVAL);
    crk_async_macho_string_free(&string);
    munmap(region, pages * page);
}

namespace {

struct Damage {
    const char* name;
    std::function<void(File&)> patch;
    std::function<void(const crk_async_macho&)> check;  // when set-up succeeds
    crk_error_t setUp = CRK_ESUCCESS;
};

constexpr uint32_t kDyldInfo = 0x80000022;

size_t symtabField(const File& file, size_t offset) { return commandOffset(file, CRK_LC_SYMTAB) + offset; }
size_t dysymtabField(const File& file, size_t offset) { return commandOffset(file, CRK_LC_DYSYMTAB) + offset; }

crk_error_t readerStatus(const crk_async_macho& image) {
    crk_async_macho_symtab_reader reader;
    crk_error_t status = crk_async_macho_symtab_reader_init(&reader, &image);
    if (status == CRK_ESUCCESS) crk_async_macho_symtab_reader_free(&reader);
    return status;
}

crk_error_t sectionStatus(const crk_async_macho& image, const char* segment, const char* section) {
    crk_async_mobject mobj;
    return crk_async_macho_map_section(&image, segment, section, &mobj);
}

}  // namespace

TEST(MachOImages, DamagedCopiesGiveTheirStatus) {
    const Fixture& fixture = machofixtures::unwind_x86_64;
    const size_t ncmds = fixture.commands.count;
    const Damage damages[] = {
        {"header magic 0", [](File& f) { setFileU32(f, 0, 0); }, nullptr, CRK_EINVAL},
        {"no __TEXT segment", [](File& f) { f[commandOffset(f, CRK_LC_SEGMENT_64, 1) + 8 + 5] = 'X'; }, nullptr,
         CRK_EINVAL},
        {"load commands too short for one command", [](File& f) { setFileU32(f, 20, 4); }, nullptr, CRK_EINVAL},
        {"load commands cut short in the last command", [](File& f) { setFileU32(f, 20, fileU32(f, 20) - 4); },
         [&](const crk_async_macho& image) { EXPECT_EQ(walk(image).size(), ncmds - 1); }},
        // LC_DYLD_INFO_ONLY, the fourth command, comes before the symbol table.
        {"a command of size 0", [](File& f) { setFileU32(f, commandOffset(f, kDyldInfo) + 4, 0); },
         [&](const crk_async_macho& image) {
             EXPECT_EQ(walk(image).size(), 3u) << "the walk ends before it";
             EXPECT_EQ(crk_async_macho_find_command(&image, CRK_LC_SYMTAB), nullptr);
             EXPECT_EQ(readerStatus(image), CRK_ENOTFOUND);
         }},
        {"a command of size 4", [](File& f) { setFileU32(f, commandOffset(f, kDyldInfo) + 4, 4); },
         [&](const crk_async_macho& image) { EXPECT_EQ(walk(image).size(), 3u); }},
        {"a command running past the commands",
         [](File& f) { setFileU32(f, commandOffset(f, kDyldInfo) + 4, 0x10000); },
         [&](const crk_async_macho& image) { EXPECT_EQ(walk(image).size(), 3u); }},
        {"a section outside its segment",
         [](File& f) { setFileU64(f, sectionHeaderOffset(f, "__TEXT", "__unwind_info") + 32, 0x100100000); },
         [](const crk_async_macho& image) { EXPECT_EQ(sectionStatus(image, "__TEXT", "__unwind_info"), CRK_EINVAL); }},
        {"section headers past the commands",
         [](File& f) { setFileU32(f, commandOffset(f, CRK_LC_SEGMENT_64, 1) + 64, 1000); },
         [](const crk_async_macho& image) { EXPECT_EQ(sectionStatus(image, "__TEXT", "__absent"), CRK_EINVAL); }},
        {"the symbol table before __LINKEDIT", [](File& f) { setFileU32(f, symtabField(f, 8), 16); },
         [](const crk_async_macho& image) { EXPECT_EQ(readerStatus(image), CRK_EINTERNAL); }},
        {"the string table past __LINKEDIT", [](File& f) { setFileU32(f, symtabField(f, 16), 0x100000); },
         [](const crk_async_macho& image) { EXPECT_EQ(readerStatus(image), CRK_EINTERNAL); }},
        {"more symbols than __LINKEDIT holds", [](File& f) { setFileU32(f, symtabField(f, 12), 0x1000000); },
         [](const crk_async_macho& image) { EXPECT_EQ(readerStatus(image), CRK_EINTERNAL); }},
        {"global symbols past the table",
         [](File& f) { setFileU32(f, dysymtabField(f, 20), fileU32(f, dysymtabField(f, 20)) + 1); },
         [](const crk_async_macho& image) { EXPECT_EQ(readerStatus(image), CRK_EINVAL); }},
        {"local symbols whose index and count wrap in 32 bits",
         [](File& f) {
             setFileU32(f, dysymtabField(f, 8), 0xFFFFFFFF);
             setFileU32(f, dysymtabField(f, 12), 2);
         },
         [](const crk_async_macho& image) { EXPECT_EQ(readerStatus(image), CRK_EINVAL); }},
        {"no symbol table", [](File& f) { setFileU32(f, commandOffset(f, CRK_LC_SYMTAB), 0x7F); },
         [](const crk_async_macho& image) {
             EXPECT_EQ(readerStatus(image), CRK_ENOTFOUND);
             crk_error_t status;
             symbolByPc(image, image.header_addr + 0x400, &status);
             EXPECT_EQ(status, CRK_ENOTFOUND);
         }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        const File intact = readFixture(fixture);
        File file = intact;
        damage.patch(file);
        auto laid = LaidOutImage::anywhere(file, &intact);
        ASSERT_TRUE(laid);
        ScopedMachO macho(laid->header());
        ASSERT_EQ(macho.status, damage.setUp);
        if (macho.status == CRK_ESUCCESS && damage.check) damage.check(macho.image);
    }
}

TEST(MachOImages, ANameRunningToTheEndOfLinkeditIsNone) {
    const Fixture& fixture = machofixtures::unwind_x86_64;
    File file = readFixture(fixture);
    // The string table ends "__LINKEDIT": its last name and the padding after it lose their NULs.
    const size_t end = fixture.symtab.stroff + fixture.symtab.strsize;
    size_t last = end;
    while (last > fixture.symtab.stroff && file[last - 1] == 0) --last;
    while (last > fixture.symtab.stroff && file[last - 1] != 0) --last;
    const std::string name(reinterpret_cast<const char*>(&file[last]));
    std::memset(&file[last], 'x', end - last);
    auto laid = LaidOutImage::anywhere(file);
    ScopedMachO macho(laid->header());
    ASSERT_EQ(macho.status, CRK_ESUCCESS);
    const auto* symbol = symbolNamed(fixture, name.c_str());
    ASSERT_TRUE(symbol);
    crk_error_t status;
    symbolByPc(macho.image, laid->loaded(symbol->value), &status);
    EXPECT_EQ(status, CRK_EINVAL) << name;
    crk_vm_address_t address;
    EXPECT_EQ(crk_async_macho_find_symbol_by_name(&macho.image, name.c_str(), &address), CRK_ENOTFOUND);
}

TEST(MachOHeaderWalk, UuidsFileTypesAndSectionsOfEveryFixture) {
    for (const Fixture* fixture : machofixtures::kAll) {
        SCOPED_TRACE(fixture->name);
        File file = readFixture(*fixture);
        const void* header = file.data();
        EXPECT_TRUE(crk_nasync_macho_header_is_macho(header));
        EXPECT_EQ(crk_nasync_macho_header_filetype(header), fixture->header.filetype);
        EXPECT_EQ(crk_nasync_macho_header_uuid(header), fixture->uuid);
        for (const auto& section : fixture->sections) {
            const auto found = crk_nasync_macho_header_section(header, section.segment, section.name);
            ASSERT_TRUE(found) << section.name;
            EXPECT_EQ(found->address, section.address);
            EXPECT_EQ(found->size, section.size);
        }
        EXPECT_FALSE(crk_nasync_macho_header_section(header, "__TEXT", "__absent"));
        // A copy without the UUID command (its type changed) has no UUID.
        setFileU32(file, commandOffset(file, CRK_LC_UUID), 0x7F);
        EXPECT_EQ(crk_nasync_macho_header_uuid(file.data()), "");
    }
    const uint32_t notMachO[8] = {0x464C457F};
    EXPECT_FALSE(crk_nasync_macho_header_is_macho(notMachO));
    EXPECT_EQ(crk_nasync_macho_header_filetype(notMachO), 0u);
    EXPECT_EQ(crk_nasync_macho_header_uuid(notMachO), "");
}

TEST(MachOHeaderWalk, TheWalkStaysInsideTheStatedCommands) {
    File file = readFixture(machofixtures::unwind_x86_64);
    setFileU32(file, 16, 1000);  // more commands than there are: the size still bounds the walk
    EXPECT_EQ(crk_nasync_macho_header_uuid(file.data()), machofixtures::unwind_x86_64.uuid);
    setFileU32(file, commandOffset(file, CRK_LC_SEGMENT_64, 1) + 4, 0);
    EXPECT_EQ(crk_nasync_macho_header_uuid(file.data()), "") << "a command of size 0 ends the walk";
}

TEST(MachOImageList, LaidOutImagesJoinAndLeaveTheListBesideTheElfImages) {
    const File file = readFixture(machofixtures::unwind_x86_64);
    auto laid = LaidOutImage::anywhere(file);
    crk_async_image_list* images = processImages();
    {
        ListedImage listed(laid->header(), "unwind_x86_64");
        ASSERT_EQ(listed.status, CRK_ESUCCESS);
        crk_async_image_list_set_reading(images, true);
        crk_async_image* found = crk_async_image_containing_address(images, laid->header() + 0x400);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->format, CRK_ASYNC_IMAGE_MACHO);
        EXPECT_EQ(crk_async_image_header_address(found), laid->header());
        EXPECT_EQ(crk_async_image_cpu_type(found), CRK_CPU_TYPE_X86_64);
        crk_async_image* elf = crk_async_image_containing_address(images, reinterpret_cast<uint64_t>(&processImages));
        ASSERT_NE(elf, nullptr);
        EXPECT_EQ(elf->format, CRK_ASYNC_IMAGE_ELF);
        crk_async_image_list_set_reading(images, false);
        // Following the loader leaves the Mach-O record alone.
        images->synchronised = false;
        crk_nasync_image_list_synchronise(images);
        crk_async_image_list_set_reading(images, true);
        EXPECT_NE(crk_async_image_containing_address(images, laid->header() + 0x400), nullptr);
        crk_async_image_list_set_reading(images, false);
    }
    crk_async_image_list_set_reading(images, true);
    EXPECT_EQ(crk_async_image_containing_address(images, laid->header() + 0x400), nullptr);
    crk_async_image_list_set_reading(images, false);

    // An image whose description fails is not listed.
    File broken = file;
    setFileU32(broken, commandOffset(broken, CRK_LC_SEGMENT_64, 1) + 8, 0);
    auto laidBroken = LaidOutImage::anywhere(broken, &file);
    ListedImage refused(laidBroken->header());
    EXPECT_EQ(refused.status, CRK_EINVAL);
    crk_async_image_list_set_reading(images, true);
    EXPECT_EQ(crk_async_image_containing_address(images, laidBroken->header()), nullptr);
    crk_async_image_list_set_reading(images, false);
}
