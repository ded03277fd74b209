// What the crash reporter's fuzz targets do with one input; the tests replay the
// seed corpora and every input that ever failed through the same functions
// (tests/libraries/DistKit/CrashReporter/CorpusTests.cpp). Each ends the process
// on a broken promise: a status outside the crash reporter's codes, or a found
// entry that does not cover the program counter it was found for.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CrashReporter/CRKCompactUnwind.h"
#include "CrashReporter/CRKDwarf.h"
#include "CrashReporter/CRKDwarfCFAState.h"
#include "CrashReporter/CRKDwarfExpression.h"
#include "CrashReporter/CRKElfImage.h"
#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKMachOHeaderWalk.h"
#include "CrashReporter/CRKMachOImage.h"
#include "CrashReporter/CRKMemoryObject.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKSymbolLookup.h"
#include "Foundation/NSError.h"

namespace crk_fuzz {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "crash reporter fuzzing: %s\n", what);
    std::abort();
}

inline void check(crk_error_t status) {
    if (status > CRK_EINVALID_DATA) broken("a status outside the crash reporter's codes");
}

inline uint32_t word(const uint8_t* data) {
    uint32_t value;
    std::memcpy(&value, data, 4);
    return value;
}

// A frame of the host's architecture whose stack lies in the input.
inline crk_async_thread_state frameIn(const uint8_t* data, size_t size, uint64_t pc, uint32_t spOffset) {
    crk_async_thread_state state;
    crk_async_thread_state_init(&state, CRK_CPU_TYPE_X86_64);
    const uint64_t base = reinterpret_cast<uint64_t>(data);
    for (uint32_t r = 0; r < CRK_X86_64_REG_COUNT; ++r)
        crk_async_thread_state_set_reg(&state, r, base + (r * 8) % size);
    crk_async_thread_state_set_reg(&state, CRK_REG_IP, pc);
    crk_async_thread_state_set_reg(&state, CRK_REG_SP, base + spOffset % size);
    return state;
}

template <typename machine_ptr, typename machine_ptr_s>
void callFramesOfWidth(const crk_async_mobject* section, const uint8_t* data, size_t size, machine_ptr pc,
                       uint32_t spOffset, uint8_t tableEncoding, uint32_t tableCount, bool debugFrame) {
    crk::async::dwarf_frame_reader<machine_ptr> reader;
    reader.init(section, crk_async_byteorder_little_endian(), sizeof(machine_ptr) == 8, debugFrame);
    crk_async_dwarf_fde_info_t fde;
    crk_error_t found = reader.find_fde(0, pc, &fde);
    check(found);
    if (found == CRK_ESUCCESS && !(fde.pc_start <= pc && pc < fde.pc_end)) broken("an FDE that does not cover pc");
    // The same section read as an .eh_frame_hdr whose table starts after its first 8 bytes.
    if (section->length > 8) {
        crk_async_dwarf_fde_info_t fromTable;
        crk_error_t tabled =
            reader.find_fde_in_table(section, tableEncoding, section->task_address + 8, tableCount, pc, &fromTable);
        check(tabled);
        if (tabled == CRK_ESUCCESS && !(fromTable.pc_start <= pc && pc < fromTable.pc_end))
            broken("a search table entry that does not cover pc");
    }
    if (found != CRK_ESUCCESS) return;
    crk::async::gnu_ehptr_reader<machine_ptr> pointers(crk_async_byteorder_little_endian());
    crk_async_dwarf_cie_info_t cie;
    crk_error_t parsed = crk_async_dwarf_cie_info_init<machine_ptr>(&cie, section, crk_async_byteorder_little_endian(),
                                                                    &pointers, section->task_address + fde.cie_offset);
    check(parsed);
    if (parsed != CRK_ESUCCESS) return;
    crk::async::dwarf_cfa_state<machine_ptr, machine_ptr_s> state;
    const auto* order = crk_async_byteorder_little_endian();
    crk_error_t ran =
        state.eval_program(section, pc, static_cast<machine_ptr>(fde.pc_start), &cie, &pointers, order,
                           section->task_address, cie.initial_instructions_offset, cie.initial_instructions_length);
    check(ran);
    if (ran != CRK_ESUCCESS) return;
    ran = state.eval_program(section, pc, static_cast<machine_ptr>(fde.pc_start), &cie, &pointers, order,
                             section->task_address, fde.fde_instruction_offset, fde.fde_instruction_length);
    check(ran);
    if (ran != CRK_ESUCCESS) return;
    crk_async_thread_state frame = frameIn(data, size, pc, spOffset), caller;
    check(state.apply_state(crk_task_self(), &cie, &frame, order, &caller));
}

// Input: the program counter's distance from the section (signed, 4 bytes), the stack pointer's
// offset (4), a table encoding (1), a table count (4), flags (1: bit 0 debug frames, bit 1 the
// 32-bit variant), padding (2), then the section.
inline void callFrames(const uint8_t* data, size_t size) {
    if (size < 17) return;
    const uint8_t* bytes = data + 16;
    const size_t length = size - 16;
    crk_async_mobject section;
    if (crk_async_mobject_init(&section, crk_task_self(), reinterpret_cast<uint64_t>(bytes), length, true) !=
        CRK_ESUCCESS)
        broken("the input cannot be read");
    // The program counter lies at a signed distance from the section, as code lies beside its .eh_frame.
    const uint64_t pc = reinterpret_cast<uint64_t>(bytes) + static_cast<uint64_t>(static_cast<int32_t>(word(data)));
    const bool debugFrame = data[13] & 1;
    if (data[13] & 2)
        callFramesOfWidth<uint32_t, int32_t>(&section, data, size, static_cast<uint32_t>(pc), word(data + 4), data[8],
                                             word(data + 9), debugFrame);
    else
        callFramesOfWidth<uint64_t, int64_t>(&section, data, size, pc, word(data + 4), data[8], word(data + 9),
                                             debugFrame);
}

// Input: initial value count (1 byte, up to 3 used), flags (1: bit 0 the 32-bit variant), then the expression.
inline void expression(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const uint8_t* bytes = data + 2;
    const size_t length = size - 2;
    crk_async_mobject mobj;
    if (length > 0 &&
        crk_async_mobject_init(&mobj, crk_task_self(), reinterpret_cast<uint64_t>(bytes), length, true) != CRK_ESUCCESS)
        broken("the input cannot be read");
    if (length == 0) crk_async_mobject_init_trusted(&mobj, crk_task_self(), reinterpret_cast<uint64_t>(bytes), 0);
    crk_async_thread_state frame = frameIn(data, size, reinterpret_cast<uint64_t>(data), 0);
    const size_t count = data[0] % 4;
    const auto* order = crk_async_byteorder_little_endian();
    if (data[1] & 1) {
        const uint32_t initial[3] = {static_cast<uint32_t>(reinterpret_cast<uint64_t>(data)), 1, 2};
        uint32_t result;
        check(crk_async_dwarf_expression_eval<uint32_t, int32_t>(
            &mobj, crk_task_self(), &frame, order, mobj.task_address, 0, length, initial, count, &result));
    } else {
        const uint64_t initial[3] = {reinterpret_cast<uint64_t>(data), 1, 2};
        uint64_t result;
        check(crk_async_dwarf_expression_eval<uint64_t, int64_t>(
            &mobj, crk_task_self(), &frame, order, mobj.task_address, 0, length, initial, count, &result));
    }
}

// Input: an image as it lies in memory from its ELF header on. It is copied to the start of fresh
// pages followed by a page without access, so that a read past the image's readable pages is seen.
inline void elfImage(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 22)) return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = (size + page - 1) / page;
    // The image is followed by 1 GiB of address space without access, so that segments that a
    // damaged header claims beyond the input find no other mapping there (reading that memory
    // directly would read whatever the process keeps there, the sanitizer's own heap among it).
    const size_t reserved = pages * page + (size_t{1} << 30);
    auto* region =
        static_cast<uint8_t*>(mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (region == MAP_FAILED) broken("no memory for the image");
    if (mprotect(region, pages * page, PROT_READ | PROT_WRITE) != 0) broken("no memory for the image");
    std::memcpy(region, data, size);
    const uint64_t header = reinterpret_cast<uint64_t>(region);

    crk_async_image_list list;
    crk_nasync_image_list_init(&list, crk_task_self());
    crk_error_t described = crk_nasync_image_list_append(&list, header, "");
    check(described);
    crk_async_image_list_set_reading(&list, true);
    if (crk_async_image* image = crk_async_image_list_next(&list, nullptr)) {
        const crk_async_elf& elf = image->elf;
        const uint64_t step = pages * page / 64 > 64 ? pages * page / 64 : 64;
        for (uint64_t at = header; at < header + pages * page; at += step) {
            check(crk_async_elf_find_symbol_by_pc(
                &elf, at, [](crk_vm_address_t, const char*, void*) {}, nullptr));
            crk_async_thread_state frame = frameIn(region, pages * page, at, 64), caller;
            plframe_cursor_read_dwarf_unwind(crk_task_self(), &list, &frame, nullptr, &caller);
            plframe_cursor_read_dwarf_unwind_walk(crk_task_self(), &list, &frame, &frame, &caller);
        }
    }
    crk_async_image_list_set_reading(&list, false);
    crk_nasync_image_list_free(&list);
    munmap(region, reserved);
}

// The image's bytes laid out in fresh pages followed by 1 GiB of address space without access, as
// for ELF images (segments and tables that a damaged header claims beyond the input then find no
// other mapping there, where a direct read would reach the sanitizer's own memory): at the "__TEXT"
// segment's linked address when that range is free (so that the Objective-C metadata's link-time
// pointers lead somewhere), else anywhere. Returns the header address, 0 when nothing could be mapped.
struct MachOLayout {
    uint8_t* region = nullptr;
    size_t length = 0;

    uint64_t place(const uint8_t* data, size_t size, uint64_t at) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t pages = (size + page - 1) / page;
        const size_t reserved = pages * page + (size_t{1} << 30);
        void* want = reinterpret_cast<void*>(at);
        void* mapped = mmap(want, reserved, PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (at ? MAP_FIXED_NOREPLACE : 0), -1, 0);
        if (mapped == MAP_FAILED) return 0;
        if ((at && mapped != want) || mprotect(mapped, pages * page, PROT_READ | PROT_WRITE) != 0) {
            munmap(mapped, reserved);
            return 0;
        }
        release();
        region = static_cast<uint8_t*>(mapped);
        length = reserved;
        std::memcpy(region, data, size);
        return reinterpret_cast<uint64_t>(region);
    }
    void release() {
        if (region) munmap(region, length);
        region = nullptr;
    }
    ~MachOLayout() { release(); }
};

// A frame of the processor the image is for, its stack in the image's pages.
inline crk_async_thread_state machOFrame(int32_t cpu, uint64_t base, size_t size, uint64_t pc) {
    crk_async_thread_state state;
    if (crk_async_thread_state_init(&state, cpu == CRK_CPU_TYPE_ARM64 ? CRK_CPU_TYPE_ARM64 : CRK_CPU_TYPE_X86_64) !=
        CRK_ESUCCESS)
        broken("no thread state for a supported processor");
    const uint32_t count = static_cast<uint32_t>(crk_async_thread_state_get_reg_count(&state));
    for (uint32_t r = 0; r < count; ++r) crk_async_thread_state_set_reg(&state, r, base + (r * 24) % size);
    crk_async_thread_state_set_reg(&state, CRK_REG_IP, pc);
    return state;
}

// Input: a Mach-O image as it lies in memory from its header on (the fixtures are the seeds). The
// header and command walks, segment and section mapping, both symbol searches with the metadata
// parse, the compact unwind lookup and the cursor's readers run over it.
inline void machOImage(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 22)) return;
    MachOLayout layout;
    uint64_t header = layout.place(data, size, 0);
    if (!header) broken("no memory for the image");

    // The header walk of the report formatter and the kit, when the commands lie in the input.
    uint32_t magic = 0, sizeofcmds = 0;
    if (size >= 32) std::memcpy(&magic, data, 4), std::memcpy(&sizeofcmds, data + 20, 4);
    if (magic == CRK_MH_CIGAM || magic == CRK_MH_CIGAM_64) sizeofcmds = __builtin_bswap32(sizeofcmds);
    const void* local = layout.region;
    if (size >= 32 && uint64_t{sizeofcmds} + 32 <= size && crk_nasync_macho_header_is_macho(local)) {
        crk_nasync_macho_header_filetype(local);
        crk_nasync_macho_header_uuid(local);
        crk_nasync_macho_header_section(local, "__TEXT", "__objc_methname");
    }

    crk_async_macho probe;
    if (crk_nasync_macho_init(&probe, crk_task_self(), "", header) == CRK_ESUCCESS) {
        const uint64_t linked = probe.text_vmaddr;
        crk_nasync_macho_free(&probe);
        if (linked != header && linked % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) == 0 && linked < (1ull << 47)) {
            if (const uint64_t placed = layout.place(data, size, linked)) header = placed;
        }
    }

    crk_async_image_list list;
    crk_nasync_image_list_init(&list, crk_task_self());
    check(crk_nasync_image_list_append(&list, header, "fuzz"));
    crk_async_image_list_set_reading(&list, true);
    crk_async_image* image = crk_async_image_list_next(&list, nullptr);
    if (image && image->format == CRK_ASYNC_IMAGE_MACHO) {
        const crk_async_macho& macho = image->macho;
        const int32_t cpu = crk_async_macho_cpu_type(&macho);
        for (const void* command = crk_async_macho_next_command(&macho, nullptr); command;
             command = crk_async_macho_next_command(&macho, command)) {
            if (!crk_async_mobject_verify_local_pointer(&macho.load_cmds, reinterpret_cast<uintptr_t>(command), 0, 8))
                broken("a load command outside the commands");
        }
        for (const char* segment : {"__TEXT", "__DATA", "__LINKEDIT", "__OBJC"}) {
            crk_async_macho_mapped_segment_t mapped;
            if (crk_error_t status = crk_async_macho_map_segment(&macho, segment, &mapped)) {
                check(status);
            } else {
                crk_async_macho_mapped_segment_free(&mapped);
            }
        }
        struct {
            const char *segment, *section;
        } sections[] = {{"__TEXT", "__text"},           {"__TEXT", "__eh_frame"},    {"__DWARF", "__debug_frame"},
                        {"__DATA", "__objc_classlist"}, {"__OBJC", "__module_info"}, {"__TEXT", "__objc_methname"}};
        for (const auto& s : sections) {
            crk_async_mobject mobj;
            if (crk_error_t status = crk_async_macho_map_section(&macho, s.segment, s.section, &mobj)) {
                check(status);
            } else {
                crk_async_mobject_free(&mobj);
            }
        }
        crk_vm_address_t address;
        check(crk_async_macho_find_symbol_by_name(&macho, "_start", &address));

        crk_async_mobject unwind;
        crk_async_cfe_reader reader;
        const bool compact = crk_async_macho_map_section(&macho, "__TEXT", "__unwind_info", &unwind) == CRK_ESUCCESS;
        const bool opened = compact && crk_async_cfe_reader_init(&reader, &unwind, cpu) == CRK_ESUCCESS;

        crk_async_symbol_cache cache;
        crk_async_symbol_cache_init(&cache);
        const uint64_t span = macho.text_size > 0 ? macho.text_size : 1;
        const uint64_t step = span / 16 > 1 ? span / 16 : 1;
        // A name found starts at or below the program counter (plus a Thumb function's bit), unless
        // the image's linked addresses wrap around the address space.
        uint64_t end;
        const bool linear = !__builtin_add_overflow(macho.text_vmaddr, span, &end);
        for (uint64_t offset = 0; offset < span && offset < 64 * step; offset += step) {
            uint64_t pc = header + offset + 1;
            auto checkBelow = [](crk_vm_address_t found, const char*, void* context) {
                if (context && found > *static_cast<uint64_t*>(context) + 1) broken("a name that starts above pc");
            };
            check(crk_async_macho_find_symbol_by_pc(&macho, pc, checkBelow, linear ? &pc : nullptr));
            check(crk_async_find_symbol(image, CRK_SYMBOL_STRATEGY_SYMBOL_TABLE | CRK_SYMBOL_STRATEGY_OBJC, &cache, pc,
                                        checkBelow, linear ? &pc : nullptr));
            if (opened) {
                uint64_t function = 0;
                uint32_t encoding = 0;
                const crk_error_t found = crk_async_cfe_reader_find_pc(&reader, offset + 1, &function, &encoding);
                check(found);
                if (found == CRK_ESUCCESS && function > offset + 1)
                    broken("a compact unwind entry above the program counter");
                crk_async_cfe_entry entry;
                if (found == CRK_ESUCCESS && crk_async_cfe_entry_init(&entry, cpu, encoding) == CRK_ESUCCESS) {
                    crk_async_thread_state frame = machOFrame(cpu, header, size, pc), caller;
                    check(crk_async_cfe_entry_apply(crk_task_self(), header + function, &frame, &entry, &caller));
                }
            }
            crk_async_thread_state frame = machOFrame(cpu, header, size, pc), caller;
            plframe_cursor_read_compact_unwind(crk_task_self(), &list, &frame, nullptr, &caller);
            plframe_cursor_read_dwarf_unwind(crk_task_self(), &list, &frame, &frame, &caller);
        }
        crk_async_symbol_cache_free(&cache);

        // A string of the image read through its growing window.
        crk_async_macho_string string;
        crk_async_macho_string_init(&string, &macho, header + size / 2);
        crk_vm_size_t length;
        check(crk_async_macho_string_get_length(&string, &length));
        crk_async_macho_string_free(&string);
    }
    crk_async_image_list_set_reading(&list, false);
    crk_nasync_image_list_free(&list);
}

// The report reader: any bytes either decode into a report, whose every part is then read, or give an
// error of the crash report domain.
inline void reportReader(const uint8_t* data, size_t size) {
    std::shared_ptr<NSError> error;
    auto report = CRKReport::reportWithBytes(data, size, &error);
    if (!report) {
        if (!error || error->code() != CRKReporterErrorCrashReportInvalid) broken("a refused report without its error");
        return;
    }
    // A decoded report has what the reader promises: a truncated one its system and application
    // records, a whole one every required part.
    if (!report->systemInfo() || !report->applicationInfo()) broken("a decoded report without a required part");
    if (!report->truncated() && (!report->signalInfo() || report->threads().empty() || report->images().empty()))
        broken("a whole report without a required part");
    for (const auto& image : report->images())
        if (image->hasImageUUID() && image->imageUUID()->size() % 2 != 0) broken("an image UUID of odd length");
    if (report->signalInfo()) (void)report->imageForAddress(report->signalInfo()->address());
}

}  // namespace crk_fuzz
