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

#include "CrashReporter/CRKDwarf.h"
#include "CrashReporter/CRKDwarfCFAState.h"
#include "CrashReporter/CRKDwarfExpression.h"
#include "CrashReporter/CRKElfImage.h"
#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKMemoryObject.h"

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
    auto* region = static_cast<uint8_t*>(
        mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (region == MAP_FAILED) broken("no memory for the image");
    std::memcpy(region, data, size);
    mprotect(region + pages * page, page, PROT_NONE);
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
    munmap(region, (pages + 1) * page);
}

}  // namespace crk_fuzz
