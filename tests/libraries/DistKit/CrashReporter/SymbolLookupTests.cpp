// Naming a program counter: the Objective-C metadata search on the fixtures laid
// out at their linked addresses (64-bit ARM, 64-bit ARM with non-pointer isa words,
// arm64_32's 32-bit records), the first-generation records of a synthetic image,
// damaged metadata, and the combined lookup's choice between the symbol table and
// the metadata.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CrashReporter/CRKObjCMetadata.h"
#include "CrashReporter/CRKSymbolLookup.h"
#include "CrashReporterTestSupport.h"
#include "MachOTestSupport.h"

using namespace machotest;
using machofixtures::Fixture;

namespace {

// An Objective-C fixture at its linked address, its classes and metaclasses realised as the
// runtime would (all but the ones named).
struct ObjCImage {
    // The steps depend on each other: the file is laid out first, then opened as a Mach-O image,
    // then its classes are realised in the laid-out memory. If laying out fails, the failure is
    // recorded and the members after it stay null, so tests assert laid before they go on.
    explicit ObjCImage(const Fixture& fixture, std::vector<std::string> unrealised = {}, bool copyReadOnly = false)
        : fixture(fixture), file(readFixture(fixture)) {
        std::string error;
        laid = LaidOutImage::atLinkedAddress(file, &error);
        if (!laid) {
            ADD_FAILURE() << fixture.name << ": " << error;
            return;
        }
        macho = std::make_unique<ScopedMachO>(laid->header(), fixture.name);
        EXPECT_EQ(macho->status, CRK_ESUCCESS);
        realizer = std::make_unique<ClassRealizer>(*laid, m64());
        // The class and its metaclass are realised as a pair, as instance methods hang from the
        // one and class methods from the other. A name in unrealised skips both.
        for (const char* name : {"WMRoot", "WMChild"}) {
            if (std::find(unrealised.begin(), unrealised.end(), name) != unrealised.end()) continue;
            realizer->realize(classAddress(name), copyReadOnly);
            realizer->realize(symbolNamed(fixture, ("_OBJC_METACLASS_$_" + std::string(name)).c_str())->value,
                              copyReadOnly);
        }
    }
    bool m64() const { return fixture.header.magic == CRK_MH_MAGIC_64; }
    uint64_t classAddress(const std::string& name) const {
        return symbolNamed(fixture, ("_OBJC_CLASS_$_" + name).c_str())->value;
    }
    uint64_t symbol(const char* name) const { return symbolNamed(fixture, name)->value; }
    const crk_async_macho& image() const { return macho->image; }
    // A word of the laid-out image.
    void setWord(uint64_t address, uint64_t value) const {
        // The address is a linked one, translated by the laid-out image. For a 32-bit image only
        // the first four bytes of the value are copied, which are its low half on a little-endian
        // host.
        std::memcpy(laid->at<uint8_t>(address), &value, m64() ? 8 : 4);
    }
    uint64_t word(uint64_t address) const {
        uint64_t value = 0;
        std::memcpy(&value, laid->at<uint8_t>(address), m64() ? 8 : 4);
        return value;
    }

    const Fixture& fixture;
    File file;
    // Members are destroyed from the last to the first, so the realizer and the opened image go
    // before the memory they work on.
    std::unique_ptr<LaidOutImage> laid;
    std::unique_ptr<ScopedMachO> macho;
    std::unique_ptr<ClassRealizer> realizer;
};

// What one search reported. With no match the callback leaves name and address as they are here,
// and calls distinguishes one report from several.
struct Method {
    crk_error_t status = CRK_ESUCCESS;
    std::string name;
    crk_vm_address_t imp = 0;
    int calls = 0;
};

// Callback of the search: the context is the Method that findMethod passed. It spells the name as
// the symbol table does, "-[Class method]" or "+[Class method]", so that it can be compared with
// symbols; a question mark replaces a string that has no pointer.
void recordMethod(bool isClassMethod, crk_async_macho_string* className, crk_async_macho_string* methodName,
                  crk_vm_address_t imp, void* context) {
    auto* method = static_cast<Method*>(context);
    const char *cls = nullptr, *sel = nullptr;
    EXPECT_EQ(crk_async_macho_string_get_pointer(className, &cls), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_macho_string_get_pointer(methodName, &sel), CRK_ESUCCESS);
    method->name = std::string(isClassMethod ? "+[" : "-[") + (cls ? cls : "?") + " " + (sel ? sel : "?") + "]";
    method->imp = imp;
    ++method->calls;
}

Method findMethod(const crk_async_macho& image, crk_async_objc_cache* cache, crk_vm_address_t pc) {
    Method method;
    method.status = crk_async_objc_find_method(&image, cache, pc, recordMethod, &method);
    return method;
}

// The metadata's name of a method symbol: a category's methods are named after their class.
std::string metadataName(const std::string& symbol) {
    // "-[WMRoot(Extras) extra]" is cut at the parentheses into "-[WMRoot" and " extra]", which
    // join to "-[WMRoot extra]". A name without a parenthesis is returned unchanged.
    const size_t open = symbol.find('('), close = symbol.find(')');
    return open == std::string::npos ? symbol : symbol.substr(0, open) + symbol.substr(close + 1);
}

struct ScopedObjCCache {
    ScopedObjCCache() { crk_async_objc_cache_init(&cache); }
    ~ScopedObjCCache() { crk_async_objc_cache_free(&cache); }
    crk_async_objc_cache cache;
};

}  // namespace

// Takes the expectations from the fixture's own symbol table: for every symbol that starts like a
// method, the metadata search must give the same name, less its category, and the same start, in
// 64-bit and in 32-bit records.
TEST(ObjCMetadata, EveryMethodOfClassesMetaclassesAndCategoriesInBothLayouts) {
    for (const Fixture* fixture : {&machofixtures::objc_arm64, &machofixtures::objc_arm64_32}) {
        SCOPED_TRACE(fixture->name);
        ObjCImage objc(*fixture);
        ASSERT_TRUE(objc.laid);
        ScopedObjCCache cache;
        int methods = 0;
        for (const auto& symbol : fixture->symbols) {
            if (symbol.name[0] != '-' && symbol.name[0] != '+') continue;
            SCOPED_TRACE(symbol.name);
            ++methods;
            // At the implementation and inside it; twice, as the log writer asks for every frame.
            for (uint64_t pc : {symbol.value, symbol.value + 4, symbol.value}) {
                // The third search repeats the first after a different one, so the answer must not
                // depend on what the cache holds by then.
                const Method found = findMethod(objc.image(), &cache.cache, pc);
                ASSERT_EQ(found.status, CRK_ESUCCESS);
                EXPECT_EQ(found.name, metadataName(symbol.name));
                EXPECT_EQ(found.imp, symbol.value);
                EXPECT_EQ(found.calls, 1);
            }
        }
        EXPECT_EQ(methods, 8) << "the fixture's methods: one listed twice";
        // Where a method ends plays no part: the function after the methods is named after the last.
        const Method after = findMethod(objc.image(), &cache.cache, objc.symbol("_wm_after_methods") + 4);
        EXPECT_EQ(after.name, "+[WMChild childCount]");
        EXPECT_EQ(findMethod(objc.image(), &cache.cache, objc.symbol("+[WMRoot make]") - 1).status, CRK_ENOTFOUND)
            << "below every implementation";
        // The class table holds what the parse resolved.
        EXPECT_EQ(cache.cache.class_table_size, crk_async_objc_cache::kClassTableSize);
        // The same answers from a fresh cache.
        ScopedObjCCache fresh;
        EXPECT_EQ(findMethod(objc.image(), &fresh.cache, objc.symbol("-[WMChild child]")).name, "-[WMChild child]");
    }
}

TEST(ObjCMetadata, UnrealisedClassesAndCopiedReadOnlyData) {
    const Fixture& fixture = machofixtures::objc_arm64;
    {
        // WMChild not realised: its methods are not seen; the nearest realised one below answers.
        ObjCImage objc(fixture, {"WMChild"});
        ASSERT_TRUE(objc.laid);
        ScopedObjCCache cache;
        const Method found = findMethod(objc.image(), &cache.cache, objc.symbol("-[WMChild child]"));
        ASSERT_EQ(found.status, CRK_ESUCCESS);
        // The search still succeeds, with a neighbour's name: it takes the highest start not above
        // the address among the methods it knows, and with WMChild unknown that is a method of
        // WMRoot. A success therefore does not prove that the name belongs to the function.
        EXPECT_EQ(found.name, "+[WMRoot classExtra]");
    }
    {
        // Nothing realised: no class, and the category's class is skipped too.
        ObjCImage objc(fixture, {"WMRoot", "WMChild"});
        ASSERT_TRUE(objc.laid);
        ScopedObjCCache cache;
        EXPECT_EQ(findMethod(objc.image(), &cache.cache, objc.symbol("-[WMChild child]")).status, CRK_ENOTFOUND);
    }
    {
        // The runtime copied the read-only parts out of the image.
        ObjCImage objc(fixture, {}, true);
        ASSERT_TRUE(objc.laid);
        ScopedObjCCache cache;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(findMethod(objc.image(), &cache.cache, objc.symbol("+[WMChild childCount]")).name,
                      "+[WMChild childCount]");
    }
}

// Checks that an isa word carrying more than an address still leads to the metaclass. Class
// methods are asked for because they hang from the metaclass, which the class names in that word.
TEST(ObjCMetadata, NonPointerIsaWordsOfSixtyFourBitArm) {
    EXPECT_TRUE(crk_async_objc_supports_nonptr_isa(CRK_CPU_TYPE_ARM64));
    EXPECT_FALSE(crk_async_objc_supports_nonptr_isa(CRK_CPU_TYPE_X86_64));
    EXPECT_FALSE(crk_async_objc_supports_nonptr_isa(machofixtures::objc_arm64_32.header.cputype));
    // The image below 8 GiB, where bits 3 to 32 of an isa word can hold the metaclass's address.
    ObjCImage objc(machofixtures::objc_arm64_low);
    ASSERT_TRUE(objc.laid);
    for (const char* name : {"WMRoot", "WMChild"}) {
        const uint64_t cls = objc.classAddress(name);
        // Sets bit 0, some bits from 40 up and bit 63. They lie outside bits 3 to 32, so the
        // metaclass's address is kept, but the word as a whole no longer is that address. This
        // happens before the first search, while the cache is still empty.
        objc.setWord(cls, objc.word(cls) | 1 | (uint64_t{0x1B} << 40) | (uint64_t{1} << 63));
    }
    ScopedObjCCache cache;
    EXPECT_EQ(findMethod(objc.image(), &cache.cache, objc.symbol("+[WMChild childCount]")).name,
              "+[WMChild childCount]");
    EXPECT_EQ(findMethod(objc.image(), &cache.cache, objc.symbol("+[WMRoot make]")).name, "+[WMRoot make]");
}

namespace {

// One way to spoil the metadata: patch is applied to a freshly realised image, and status is what
// the search must then return.
struct MetadataDamage {
    const char* name;
    std::function<void(const ObjCImage&)> patch;
    crk_error_t status;
};

uint64_t sectionAddress(const Fixture& fixture, const char* section) {
    return sectionNamed(fixture, "__DATA", section)->address;
}

}  // namespace

// The damage need not touch the method asked for: several cases spoil WMRoot or a category, yet
// the test asks for a method of WMChild and expects the error instead of a name.
TEST(ObjCMetadata, DamagedMetadataGivesItsStatus) {
    const Fixture& fixture = machofixtures::objc_arm64;
    const uint64_t classList = sectionAddress(fixture, "__objc_classlist");
    const uint64_t catList = sectionAddress(fixture, "__objc_catlist");
    const uint64_t objcConst = sectionAddress(fixture, "__objc_const");
    const uint64_t instanceMethods = symbolNamed(fixture, "__OBJC_$_INSTANCE_METHODS_WMRoot")->value;
    const MetadataDamage damages[] = {
        {"a class outside __objc_data", [&](const ObjCImage& o) { o.setWord(classList, objcConst); },
         CRK_EINVALID_DATA},
        {"a metaclass outside __objc_data", [&](const ObjCImage& o) { o.setWord(o.classAddress("WMRoot"), objcConst); },
         CRK_EINVALID_DATA},
        {"a category outside __objc_const", [&](const ObjCImage& o) { o.setWord(catList, classList); },
         CRK_EINVALID_DATA},
        {"a category's class that cannot be read", [&](const ObjCImage& o) { o.setWord(o.word(catList) + 8, 16); },
         CRK_EINVALID_DATA},
        {"read-write data that cannot be read",
         [&](const ObjCImage& o) { o.setWord(o.classAddress("WMChild") + 32, 16); }, CRK_EINVALID_DATA},
        {"a method list outside __objc_const",
         [&](const ObjCImage& o) {
             o.setWord(symbolNamed(fixture, "__OBJC_CLASS_RO_$_WMRoot")->value + 32, classList);
         },
         CRK_EINVALID_DATA},
        {"a method count running off the section",
         [&](const ObjCImage& o) {
             const uint32_t count = 0x10000;
             // The count is the second 32-bit word of the list. It is copied as four bytes,
             // because setWord would write eight and also spoil the first entry, which starts at
             // offset 8.
             std::memcpy(o.laid->at<uint8_t>(instanceMethods + 4), &count, 4);
         },
         CRK_EINVALID_DATA},
        {"method entries too small for their fields",
         [&](const ObjCImage& o) {
             const uint32_t size = 8;
             // The entry size is the first 32-bit word of the list. An entry has three pointers,
             // 24 bytes in this layout, so 8 has room for one only.
             std::memcpy(o.laid->at<uint8_t>(instanceMethods), &size, 4);
         },
         CRK_EINVALID_DATA},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // A new image for each case, since a patch is not undone.
        ObjCImage objc(fixture);
        ASSERT_TRUE(objc.laid);
        damage.patch(objc);
        ScopedObjCCache cache;
        EXPECT_EQ(findMethod(objc.image(), &cache.cache, objc.symbol("-[WMChild child]")).status, damage.status);
    }

    // Without "__objc_catlist" the image has no metadata to search; nor without a cache.
    File file = readFixture(fixture);
    // "__objc_catlist" has 14 characters, so offset 13 is its last letter and the name becomes
    // "__objc_catlisX". The section itself stays in place; it just cannot be found by name.
    file[sectionHeaderOffset(file, "__DATA", "__objc_catlist") + 13] = 'X';
    auto laid = LaidOutImage::atLinkedAddress(file);
    ASSERT_TRUE(laid);
    ScopedMachO macho(laid->header());
    ScopedObjCCache cache;
    EXPECT_EQ(findMethod(macho.image, &cache.cache, symbolNamed(fixture, "-[WMChild child]")->value).status,
              CRK_ENOTFOUND);
    // The null cache gives its own status even for an image without metadata, so it takes
    // precedence over the missing section.
    EXPECT_EQ(findMethod(macho.image, nullptr, symbolNamed(fixture, "-[WMChild child]")->value).status, CRK_EACCESS);
}

TEST(ObjCMetadata, FirstGenerationModulesOfASyntheticImage) {
    // A 32-bit image with "__OBJC" / "__module_info" and its records in "__OBJC" / "__data": a class
    // "Legacy" with one method list (info bit 0x4000) and a metaclass with an array of lists.
    MachOBuilder builder(false, false, CRK_CPU_TYPE_ARM, 0x20000000);
    builder.segment("__TEXT", PROT_READ | PROT_EXEC);
    const uint64_t text = builder.section("__text", 64);
    builder.segment("__OBJC", PROT_READ | PROT_WRITE);
    builder.section("__module_info", 16);
    const uint64_t data = builder.section("__data", 512);
    auto& module = builder.contents("__OBJC", "__module_info");
    auto& records = builder.contents("__OBJC", "__data");
    // Places the records in the data section without overlap: a class takes 48 bytes, so the class
    // at 32 ends where the metaclass begins at 80, and the metaclass where the list begins at 128.
    // Subtracting data below turns an address back into an offset in the section.
    const uint64_t symtab = data, cls = data + 32, metaclass = data + 80, list = data + 128, lists = data + 176,
                   classList = data + 192, names = data + 256;
    builder.put32(module, 12, static_cast<uint32_t>(symtab));
    builder.put32(records, symtab - data + 8, 1);  // class count 1 (16 bits), category count 0 (16 bits)
    builder.put32(records, symtab - data + 12, static_cast<uint32_t>(cls));
    // In a class record offset 0 leads to the metaclass and 8 to the name, 16 holds the info bits
    // and 28 leads to the methods.
    builder.put32(records, cls - data, static_cast<uint32_t>(metaclass));
    builder.put32(records, cls - data + 8, static_cast<uint32_t>(names));
    // With bit 0x4000 set, offset 28 points directly to one method list.
    builder.put32(records, cls - data + 16, 0x4001);
    builder.put32(records, cls - data + 28, static_cast<uint32_t>(list));
    builder.put32(records, metaclass - data + 8, static_cast<uint32_t>(names));
    // Bit 0x4000 is clear, so offset 28 points to an array of list pointers; here it has one list,
    // followed by 0xFFFFFFFF as its end.
    builder.put32(records, metaclass - data + 16, 0x2);
    builder.put32(records, metaclass - data + 28, static_cast<uint32_t>(lists));
    builder.put32(records, lists - data, static_cast<uint32_t>(classList));
    builder.put32(records, lists - data + 4, 0xFFFFFFFF);
    // The instance methods run at text + 8 and + 24, the class method at + 16.
    builder.put32(records, list - data + 4, 2);
    // The count is at offset 4 and entries of 12 bytes start at 8, with the name at their offset 0
    // and the implementation at 8. The second entry thus has its name at 20 and its code at 28.
    builder.put32(records, list - data + 8, static_cast<uint32_t>(names + 8));
    builder.put32(records, list - data + 16, static_cast<uint32_t>(text + 8));
    builder.put32(records, list - data + 20, static_cast<uint32_t>(names + 16));
    builder.put32(records, list - data + 28, static_cast<uint32_t>(text + 24));
    builder.put32(records, classList - data + 4, 1);
    builder.put32(records, classList - data + 8, static_cast<uint32_t>(names + 24));
    builder.put32(records, classList - data + 16, static_cast<uint32_t>(text + 16));
    // Pads the names to eight bytes, which puts "run" at 8, "stop" at 16 and "make" at 24. The 29
    // bytes are 24 + 4 and the zero byte that ends the literal.
    std::memcpy(&records[names - data], "Legacy\0\0run\0\0\0\0\0stop\0\0\0\0make", 29);
    std::string error;
    auto laid = LaidOutImage::atLinkedAddress(builder.build(), &error);
    ASSERT_TRUE(laid) << error;
    ScopedMachO macho(laid->header());
    ASSERT_EQ(macho.status, CRK_ESUCCESS);
    ScopedObjCCache cache;
    EXPECT_EQ(findMethod(macho.image, &cache.cache, text + 8).name, "-[Legacy run]");
    // 20 lies between the class method at 16 and "stop" at 24: methods of the class and of the
    // metaclass compete in one search by their start.
    EXPECT_EQ(findMethod(macho.image, &cache.cache, text + 20).name, "+[Legacy make]");
    EXPECT_EQ(findMethod(macho.image, &cache.cache, text + 40).name, "-[Legacy stop]");
    EXPECT_EQ(findMethod(macho.image, &cache.cache, text + 4).status, CRK_ENOTFOUND);

    // A class that cannot be read (its page has no access) ends the parse with the copy's status.
    void* closed = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    ASSERT_NE(closed, MAP_FAILED);
    // The record has 32 bits for the class's address, which is why the page was mapped with
    // MAP_32BIT; a higher address would be cut off by the cast.
    builder.put32(records, symtab - data + 12, static_cast<uint32_t>(reinterpret_cast<uint64_t>(closed)));
    // Both images want the same linked address, so the first has to be gone before the second is
    // laid out.
    laid.reset();
    auto broken = LaidOutImage::atLinkedAddress(builder.build(), &error);
    ASSERT_TRUE(broken) << error;
    ScopedMachO brokenMachO(broken->header());
    ScopedObjCCache brokenCache;
    EXPECT_EQ(findMethod(brokenMachO.image, &brokenCache.cache, text + 8).status, CRK_EACCESS);
    munmap(closed, 4096);
}

namespace {

struct Named {
    crk_error_t status;
    std::string name;
    crk_vm_address_t address = 0;
    int calls = 0;
};

// The callback captures nothing, so that it converts to a plain function pointer; its results
// travel through context into named. When nothing is found the callback is not made, and calls
// stays 0.
Named lookUp(const crk_async_image& image, uint32_t strategy, crk_async_symbol_cache* cache, crk_vm_address_t pc) {
    Named named;
    named.status = crk_async_find_symbol(
        &image, strategy, cache, pc,
        [](crk_vm_address_t address, const char* name, void* context) {
            auto* n = static_cast<Named*>(context);
            n->address = address;
            n->name = name;
            ++n->calls;
        },
        &named);
    return named;
}

struct ScopedSymbolCache {
    ScopedSymbolCache() { crk_async_symbol_cache_init(&cache); }
    ~ScopedSymbolCache() { crk_async_symbol_cache_free(&cache); }
    crk_async_symbol_cache cache;
};

// A Mach-O record of the image list over a laid-out image.
struct MachORecord {
    // Keeps the status of the opening for the test to assert. The destructor frees the image only
    // after a successful init.
    explicit MachORecord(crk_vm_address_t header) {
        record.format = CRK_ASYNC_IMAGE_MACHO;
        status = crk_nasync_macho_init(&record.macho, crk_task_self(), "record", header);
    }
    ~MachORecord() {
        if (status == CRK_ESUCCESS) crk_nasync_macho_free(&record.macho);
    }
    crk_async_image record{};
    crk_error_t status;
};

}  // namespace

TEST(SymbolLookup, TheHigherStartWinsAndAtEqualStartsTheMetadataName) {
    const Fixture& fixture = machofixtures::objc_arm64;
    // The symbol table's method names made different from the metadata's, so that the source of
    // a name shows: "-[WMRoot value]" becomes "-[WMRoot VALUE]".
    File file = readFixture(fixture);
    const std::string table(reinterpret_cast<const char*>(&file[fixture.symtab.stroff]), fixture.symtab.strsize);
    const size_t at = table.find("-[WMRoot value]");
    ASSERT_NE(at, std::string::npos);
    // "-[WMRoot " has nine characters, so the copy lands on "value". The new word has the same
    // length, and the offsets of the other names in the table stay right. The metadata keeps its
    // own copy of the method's name, which is why only the symbol table's answer changes.
    std::memcpy(&file[fixture.symtab.stroff + at + 9], "VALUE", 5);
    std::string error;
    auto laid = LaidOutImage::atLinkedAddress(file, &error);
    ASSERT_TRUE(laid) << error;
    ClassRealizer realizer(*laid, true);
    for (const char* name :
         {"_OBJC_CLASS_$_WMRoot", "_OBJC_METACLASS_$_WMRoot", "_OBJC_CLASS_$_WMChild", "_OBJC_METACLASS_$_WMChild"})
        realizer.realize(symbolNamed(fixture, name)->value);
    MachORecord image(laid->header());
    ASSERT_EQ(image.status, CRK_ESUCCESS);
    ScopedSymbolCache cache;
    const uint64_t value = symbolNamed(fixture, "-[WMRoot value]")->value;
    const uint64_t extra = symbolNamed(fixture, "-[WMRoot(Extras) extra]")->value;
    const uint64_t after = symbolNamed(fixture, "_wm_after_methods")->value;
    const uint32_t symtab = CRK_SYMBOL_STRATEGY_SYMBOL_TABLE, objc = CRK_SYMBOL_STRATEGY_OBJC, both = symtab | objc;
    // The function after the methods starts 8 bytes above +[WMChild childCount]. At 4 bytes into
    // it the metadata alone names the method, 12 bytes below; with both sources asked the
    // function's higher start wins.
    struct Case {
        uint32_t strategy;
        uint64_t pc;
        const char* name;
        uint64_t address;
    } cases[] = {
        {symtab, value + 2, "-[WMRoot VALUE]", value},
        {objc, value + 2, "-[WMRoot value]", value},
        {both, value + 2, "-[WMRoot value]", value},  // equal starts: the metadata's name
        {symtab, extra, "-[WMRoot(Extras) extra]", extra},
        {both, extra, "-[WMRoot extra]", extra},
        {objc, after + 4, "+[WMChild childCount]", after - 8},
        {both, after + 4, "_wm_after_methods", after},  // a symbol above the method wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.strategy) + " " + c.name);
        // One cache serves the whole table, and the same address is asked under different
        // strategies, so an answer remembered for one strategy must not appear for another.
        const Named named = lookUp(image.record, c.strategy, &cache.cache, c.pc);
        ASSERT_EQ(named.status, CRK_ESUCCESS);
        EXPECT_EQ(named.name, c.name);
        EXPECT_EQ(named.address, c.address);
        EXPECT_EQ(named.calls, 1);
    }
    const Named nothing = lookUp(image.record, 0, &cache.cache, value);
    EXPECT_EQ(nothing.status, CRK_ENOTFOUND);
    EXPECT_EQ(nothing.calls, 0);
}

TEST(SymbolLookup, LongNamesImagesWithoutMetadataAndElfImages) {
    // A name of 300 characters is cut to its first 255.
    MachOBuilder builder(true, false, CRK_CPU_TYPE_X86_64, 0x300000000);
    builder.segment("__TEXT", PROT_READ | PROT_EXEC);
    const uint64_t code = builder.section("__text", 64);
    const std::string longName(300, 'n');
    builder.symbols({{longName, 0x0F, 1, 0, code}});
    // The image may lie at another address than the linked one, so code has to go through loaded()
    // before it is looked up.
    auto laid = LaidOutImage::anywhere(builder.build());
    MachORecord synthetic(laid->header());
    ASSERT_EQ(synthetic.status, CRK_ESUCCESS);
    ScopedSymbolCache cache;
    const uint32_t both = CRK_SYMBOL_STRATEGY_SYMBOL_TABLE | CRK_SYMBOL_STRATEGY_OBJC;
    const Named cut = lookUp(synthetic.record, both, &cache.cache, laid->loaded(code) + 4);
    ASSERT_EQ(cut.status, CRK_ESUCCESS) << "the symbol table answers though the metadata cannot";
    EXPECT_EQ(cut.name, longName.substr(0, CRK_SYMBOL_NAME_MAX));
    // Below every symbol: the symbol table's status.
    EXPECT_EQ(lookUp(synthetic.record, both, &cache.cache, laid->header()).status, CRK_ENOTFOUND);

    // The test program, an ELF image: its symbol tables answer, it has no metadata.
    crk_async_image_list* images = processImages();
    // Keeps the list in its reading state while elf points into it; the flag is taken back after
    // the last lookup.
    crk_async_image_list_set_reading(images, true);
    const crk_async_image* elf =
        crk_async_image_containing_address(images, reinterpret_cast<uint64_t>(&crk_async_find_symbol));
    ASSERT_NE(elf, nullptr);
    const Named own = lookUp(*elf, both, &cache.cache, reinterpret_cast<uint64_t>(&crk_async_find_symbol) + 1);
    EXPECT_EQ(own.status, CRK_ESUCCESS);
    EXPECT_NE(own.name.find("crk_async_find_symbol"), std::string::npos) << own.name;
    EXPECT_EQ(lookUp(*elf, CRK_SYMBOL_STRATEGY_OBJC, &cache.cache, own.address).status, CRK_ENOTFOUND);
    crk_async_image_list_set_reading(images, false);
}
