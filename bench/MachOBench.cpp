// Mach-O lookups on the fixtures the build links (tests/libraries/DistKit/CrashReporter/
// fixtures):
// - 10,000 program counters spread over the x86-64 fixture's functions, looked up in its
//   "__unwind_info" with crk_async_cfe_reader_find_pc, and, in the same run, with
//   std::upper_bound over the same function starts copied into a sorted array (the floor);
// - on the Objective-C fixture (its classes realised as the runtime would), the metadata search
//   with a fresh cache per lookup (the first lookup in an image: sections mapped, class table
//   made; the cache's release is not timed) and with one cache kept (a repeated lookup in the same image), beside the
//   symbol-table search of the same program counter.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "CrashReporter/CRKCompactUnwind.h"
#include "CrashReporter/CRKMachOImage.h"
#include "CrashReporter/CRKObjCMetadata.h"
#include "CrashReporter/CRKSharedState.h"
#include "MachOFixtureExpected.h"

namespace {

constexpr int kLookups = 10000;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "MachOBench: %s\n", what);
    std::abort();
}

// The fixture file copied to fresh pages, at an address of the caller's choice (0: anywhere).
// Its segments lie at the same offsets in the file as in memory.
uint64_t layOut(const machofixtures::Fixture& fixture, uint64_t at) {
    std::ifstream in(fixture.path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.empty()) fail("a fixture cannot be read");
    const size_t length = (file.size() + 0xFFFF) & ~size_t{0xFFFF};
    void* want = reinterpret_cast<void*>(at);
    void* mapped = mmap(want, length, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS | (at ? MAP_FIXED_NOREPLACE : 0), -1, 0);
    if (mapped == MAP_FAILED || (at && mapped != want)) fail("the fixture's range is taken");
    std::memcpy(mapped, file.data(), file.size());
    return reinterpret_cast<uint64_t>(mapped);
}

struct UnwindFixture {
    UnwindFixture() {
        if (crk_nasync_load_shared_state() != CRK_ESUCCESS) fail("no shared state");
        const auto& fixture = machofixtures::unwind_x86_64;
        if (crk_nasync_macho_init(&image, crk_task_self(), "unwind_x86_64", layOut(fixture, 0)) != CRK_ESUCCESS ||
            crk_async_macho_map_section(&image, "__TEXT", "__unwind_info", &section) != CRK_ESUCCESS ||
            crk_async_cfe_reader_init(&reader, &section, CRK_CPU_TYPE_X86_64) != CRK_ESUCCESS)
            fail("the x86-64 fixture cannot be read");
        for (const auto& entry : fixture.unwind) {
            starts.push_back(entry.functionOffset);
            encodings.push_back(entry.encoding);
        }
        const uint64_t first = starts.front(), end = fixture.firstLevel[fixture.firstLevel.count - 1].functionOffset;
        for (int i = 0; i < kLookups; ++i) pcs.push_back(first + (end - first) * static_cast<uint64_t>(i) / kLookups);
        // Visited out of order, as the frames of many threads would be.
        std::shuffle(pcs.begin(), pcs.end(), std::mt19937(7));
    }
    crk_async_macho image;
    crk_async_mobject section;
    crk_async_cfe_reader reader;
    std::vector<uint64_t> starts;
    std::vector<uint32_t> encodings;
    std::vector<uint64_t> pcs;
};

UnwindFixture& unwindFixture() {
    static UnwindFixture fixture;
    return fixture;
}

void BM_CompactUnwindFindPc(benchmark::State& state) {
    UnwindFixture& f = unwindFixture();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t pc : f.pcs) {
            uint64_t function;
            uint32_t encoding;
            if (crk_async_cfe_reader_find_pc(&f.reader, pc, &function, &encoding) != CRK_ESUCCESS)
                fail("a program counter was not found");
            sum += function + encoding;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SortedArrayFloor(benchmark::State& state) {
    UnwindFixture& f = unwindFixture();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t pc : f.pcs) {
            const size_t i =
                static_cast<size_t>(std::upper_bound(f.starts.begin(), f.starts.end(), pc) - f.starts.begin()) - 1;
            sum += f.starts[i] + f.encodings[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// The Objective-C fixture at its linked address, each class and metaclass given the read-write
// record of a realised class.
struct ObjCFixture {
    ObjCFixture() {
        if (crk_nasync_load_shared_state() != CRK_ESUCCESS) fail("no shared state");
        const auto& fixture = machofixtures::objc_arm64;
        const uint64_t header = layOut(fixture, fixture.segments[1].vmaddr);
        records.resize(16 * 4);
        size_t used = 0;
        for (const auto& symbol : fixture.symbols) {
            if (std::strncmp(symbol.name, "_OBJC_CLASS_$_", 14) != 0 &&
                std::strncmp(symbol.name, "_OBJC_METACLASS_$_", 18))
                continue;
            auto* data = reinterpret_cast<uint64_t*>(symbol.value + 32);
            uint64_t* record = &records[used];
            used += 2;
            record[0] = uint64_t{1} << 31;  // realised
            record[1] = *data;              // the read-only data
            *data = reinterpret_cast<uint64_t>(record);
        }
        if (crk_nasync_macho_init(&image, crk_task_self(), "objc_arm64", header) != CRK_ESUCCESS)
            fail("the Objective-C fixture cannot be read");
        for (const auto& symbol : fixture.symbols)
            if (std::strcmp(symbol.name, "-[WMChild child]") == 0) pc = symbol.value + 4;
    }
    std::vector<uint64_t> records;
    crk_async_macho image;
    uint64_t pc = 0;
};

ObjCFixture& objcFixture() {
    static ObjCFixture fixture;
    return fixture;
}

void countMethod(bool, crk_async_macho_string*, crk_async_macho_string*, crk_vm_address_t imp, void* context) {
    *static_cast<uint64_t*>(context) += imp;
}

void BM_MetadataSearchFirstInImage(benchmark::State& state) {
    ObjCFixture& f = objcFixture();
    for (auto _ : state) {
        crk_async_objc_cache cache;
        crk_async_objc_cache_init(&cache);
        uint64_t found = 0;
        if (crk_async_objc_find_method(&f.image, &cache, f.pc, countMethod, &found) != CRK_ESUCCESS)
            fail("no method found");
        benchmark::DoNotOptimize(found);
        // The cache is freed once per crash log, not per lookup: unmapping its block is not timed.
        state.PauseTiming();
        crk_async_objc_cache_free(&cache);
        state.ResumeTiming();
    }
}

void BM_MetadataSearchRepeated(benchmark::State& state) {
    ObjCFixture& f = objcFixture();
    crk_async_objc_cache cache;
    crk_async_objc_cache_init(&cache);
    for (auto _ : state) {
        uint64_t found = 0;
        if (crk_async_objc_find_method(&f.image, &cache, f.pc, countMethod, &found) != CRK_ESUCCESS)
            fail("no method found");
        benchmark::DoNotOptimize(found);
    }
    crk_async_objc_cache_free(&cache);
}

void BM_SymbolTableSearch(benchmark::State& state) {
    ObjCFixture& f = objcFixture();
    for (auto _ : state) {
        uint64_t found = 0;
        if (crk_async_macho_find_symbol_by_pc(
                &f.image, f.pc,
                [](crk_vm_address_t address, const char*, void* context) {
                    *static_cast<uint64_t*>(context) += address;
                },
                &found) != CRK_ESUCCESS)
            fail("no symbol found");
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace

BENCHMARK(BM_CompactUnwindFindPc);
BENCHMARK(BM_SortedArrayFloor);
BENCHMARK(BM_MetadataSearchFirstInImage);
BENCHMARK(BM_MetadataSearchRepeated);
BENCHMARK(BM_SymbolTableSearch);
