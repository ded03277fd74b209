/*
 * Walks a thread's call stack one frame at a time. A cursor holds the registers of the frame it
 * stands on; a step hands them to a row of readers in turn, and the first reader that can work out
 * the caller's registers ends the search. The readers rely on different evidence: a call into
 * unmapped code, compact unwind entries, DWARF frame data, or the chain of saved frame pointers.
 * Those that look up images mark the shared image list as being read for as long as they use an
 * image from it. The end of the code parks a thread for tests to walk and gives the register
 * patterns that tests expect.
 */
#include "CrashReporter/CRKFrameCursor.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "CRKInternal.h"
#include "CrashReporter/CRKCompactUnwind.h"
#include "CrashReporter/CRKDwarf.h"
#include "CrashReporter/CRKDwarfCFAState.h"

// Returns string literals, so the caller must not free or change them. A value that matches no
// case drops out of the switch to the final return, so the result is not null even for a code that
// was cast from an arbitrary integer.
const char* plframe_strerror(plframe_error_t error) {
    switch (error) {
        case PLFRAME_ESUCCESS:
            return "No error";
        case PLFRAME_EUNKNOWN:
            return "Unknown error";
        case PLFRAME_ENOFRAME:
            return "No frames are available";
        case PLFRAME_EBADFRAME:
            return "Corrupted frame";
        case PLFRAME_ENOTSUP:
            return "Operation not supported";
        case PLFRAME_EINVAL:
            return "Invalid argument";
        case PLFRAME_INTERNAL:
            return "Internal error";
        case PLFRAME_EBADREG:
            return "Invalid register";
    }
    return "Unhandled error code";
}

// Copies the thread state, so the caller's may go away afterwards, but keeps only the pointer to
// the image list, which must outlive the cursor. The new cursor is not yet on a frame: depth 0
// means that plframe_cursor_next has to be called once before the registers belong to a reported
// frame.
plframe_error_t plframe_cursor_init(plframe_cursor_t* cursor, crk_task_t task,
                                    const crk_async_thread_state* thread_state, crk_async_image_list* image_list) {
    crk_async_read_cache_init(&cursor->cache);
    crk_async_dwarf_cie_cache_init(&cursor->cies);
    // This pointer and task.cache below point into the cursor itself. A cursor copied or moved as
    // plain memory would go on using the caches of the old one, so it has to stay where it was
    // initialised.
    cursor->cache.cies = &cursor->cies;
    cursor->task = task;
    cursor->task.cache = &cursor->cache;
    cursor->image_list = image_list;
    cursor->depth = 0;
    cursor->previous = 0;
    crk_async_thread_state_copy(&cursor->frame, thread_state);
    return PLFRAME_ESUCCESS;
}

// The local state can be dropped on return because plframe_cursor_init copies it. When the
// thread's registers can't be read, the cursor is left uninitialised and must not be stepped.
plframe_error_t plframe_cursor_thread_init(plframe_cursor_t* cursor, crk_task_t task, pid_t thread,
                                           crk_async_image_list* image_list) {
    crk_async_thread_state state;
    if (crk_async_thread_state_mach_thread_init(&state, thread) != CRK_ESUCCESS) return PLFRAME_INTERNAL;
    return plframe_cursor_init(cursor, task, &state, image_list);
}

plframe_error_t plframe_cursor_next(plframe_cursor_t* cursor) {
    // The order matters, since the first success wins. The unmapped-call reader accepts just the
    // first frame, the compact reader just Mach-O images, and DWARF covers what those decline. The
    // frame pointer comes last because it consults no unwind data and recovers only two registers.
    static const plframe_cursor_frame_reader_t readers[] = {
        plframe_cursor_read_unmapped_call, plframe_cursor_read_compact_unwind, plframe_cursor_read_dwarf_unwind,
        plframe_cursor_read_frame_ptr};
    return plframe_cursor_next_with_readers(cursor, readers, sizeof readers / sizeof readers[0]);
}

plframe_error_t plframe_cursor_next_with_readers(plframe_cursor_t* cursor, const plframe_cursor_frame_reader_t* readers,
                                                 size_t reader_count) {
    // The first call reads nothing: it makes the initial registers the current frame. It therefore
    // succeeds even with an empty reader list, which is refused from the second call on.
    if (cursor->depth == 0) {
        cursor->depth = 1;
        return PLFRAME_ESUCCESS;
    }
    if (reader_count == 0) return PLFRAME_EINVAL;
    // The two slots of earlier take turns, so the frame before the current one survives while the
    // current one is saved. At depth 1 previous is 0 and slot is 1; after that step previous
    // becomes 1, so at depth 2 the current frame goes to slot 0 and slot 1 still holds the older
    // copy.
    const uint32_t slot = 1 - cursor->previous;
    crk_async_thread_state* current = &cursor->earlier[slot];
    // Readers write their result straight into cursor->frame, so they need a separate copy of the
    // current registers to read from. The same copy restores the cursor if the step fails.
    crk_async_thread_state_copy(current, &cursor->frame);
    // Null on the first real step. Readers take this null as the sign that the program counter is
    // where the thread stopped and not a return address.
    const crk_async_thread_state* previous = cursor->depth >= 2 ? &cursor->earlier[cursor->previous] : nullptr;
    crk_async_thread_state* next = &cursor->frame;
    plframe_error_t result = PLFRAME_EUNKNOWN;
    for (size_t i = 0; i < reader_count; ++i) {
        // Each attempt starts from current, so what a failed reader left in next is not used as
        // input by the one after it. If all fail, the caller sees the error of the last reader,
        // and the earlier ones are lost.
        result = readers[i](cursor->task, cursor->image_list, current, previous, next);
        // Success settles the choice of reader. If the check below then finds a program counter of
        // 16384 or less, the walk ends there without trying the remaining readers; 16385 would
        // still count as a frame.
        if (result == PLFRAME_ESUCCESS) break;
    }
    // A program counter in the first page is the end of the stack.
    if (result == PLFRAME_ESUCCESS && (!crk_async_thread_state_has_reg(next, CRK_REG_IP) ||
                                       crk_async_thread_state_get_reg(next, CRK_REG_IP) <= 16384))
        result = PLFRAME_ENOFRAME;
    if (result != PLFRAME_ESUCCESS) {
        // The cursor stays on the current frame.
        crk_async_thread_state_copy(&cursor->frame, current);
        return result;
    }
    // The slot and the depth advance only once the step is accepted, so a failed step can be
    // repeated from the same state.
    cursor->previous = slot;
    cursor->depth++;
    return PLFRAME_ESUCCESS;
}

// On PLFRAME_ENOTSUP the output is left unwritten. This is an ordinary outcome after a
// frame-pointer step, which knows just the frame pointer and the program counter.
plframe_error_t plframe_cursor_get_reg(const plframe_cursor_t* cursor, uint32_t regnum, uint64_t* reg) {
    if (!crk_async_thread_state_has_reg(&cursor->frame, regnum)) return PLFRAME_ENOTSUP;
    *reg = crk_async_thread_state_get_reg(&cursor->frame, regnum);
    return PLFRAME_ESUCCESS;
}

const char* plframe_cursor_get_regname(const plframe_cursor_t* cursor, uint32_t regnum) {
    return crk_async_thread_state_get_reg_name(&cursor->frame, regnum);
}

size_t plframe_cursor_get_regcount(const plframe_cursor_t* cursor) {
    return crk_async_thread_state_get_reg_count(&cursor->frame);
}

// The cursor's registers and caches are members of the cursor, and the image list stays the
// caller's, so nothing is released here.
void plframe_cursor_free(plframe_cursor_t*) {}

// Handles a thread that stopped right after a call to an address outside the known images, for
// example through a bad function pointer. No instruction of the callee has run, so the return
// address is still where the call put it: on top of the stack on x86-64, in the link register on
// ARM. Only the first frame can be in this state, hence the refusal when there is a previous one.
plframe_error_t plframe_cursor_read_unmapped_call(crk_task_t task, crk_async_image_list* image_list,
                                                  const crk_async_thread_state* current_frame,
                                                  const crk_async_thread_state* previous_frame,
                                                  crk_async_thread_state* next_frame) {
    if (previous_frame || !crk_async_thread_state_has_reg(current_frame, CRK_REG_IP) ||
        !crk_async_thread_state_has_reg(current_frame, CRK_REG_SP))
        return PLFRAME_ENOTSUP;
    const uint64_t pc = crk_async_thread_state_get_reg(current_frame, CRK_REG_IP);
    uint64_t sp = crk_async_thread_state_get_reg(current_frame, CRK_REG_SP);
    uint64_t return_address = 0;
    if (current_frame->arch == CRK_ASYNC_THREAD_ARCH_X86_64) {
        if (crk_async_task_memcpy(task, sp, 0, &return_address, sizeof return_address) != CRK_ESUCCESS)
            return PLFRAME_ENOTSUP;
        // The call pushed 8 bytes, so the caller's stack pointer is that much higher: with sp at
        // 0x7000 the return address is read from 0x7000 and the caller gets 0x7008. On ARM the
        // call leaves the stack alone and sp is kept.
        sp += sizeof return_address;
    } else {
        const uint32_t lr = current_frame->arch == CRK_ASYNC_THREAD_ARCH_ARM64 ? 32 : 15;
        if (!crk_async_thread_state_has_reg(current_frame, lr)) return PLFRAME_ENOTSUP;
        return_address = crk_async_thread_state_get_reg(current_frame, lr);
    }
    // Both conditions are needed. If pc lies in an image, the other readers have better evidence;
    // if the return address lies in none, the word found is probably not a return address.
    crk_async_image_list_set_reading(image_list, true);
    const bool called = !crk_async_image_containing_address(image_list, pc) &&
                        crk_async_image_containing_address(image_list, return_address);
    crk_async_image_list_set_reading(image_list, false);
    if (!called) return PLFRAME_ENOTSUP;
    crk_async_thread_state_copy(next_frame, current_frame);
    // Registers that a callee may overwrite can't be vouched for in the caller, so they are
    // dropped, while the preserved ones carry over for later DWARF or compact steps.
    crk_async_thread_state_clear_volatile_regs(next_frame);
    crk_async_thread_state_set_reg(next_frame, CRK_REG_IP, return_address);
    crk_async_thread_state_set_reg(next_frame, CRK_REG_SP, sp);
    return PLFRAME_ESUCCESS;
}

// Follows the chain of saved frame pointers: the word at fp is the caller's frame pointer and the
// next word is the return address. It works only for code that keeps such a chain, and a zero fp
// marks its end.
plframe_error_t plframe_cursor_read_frame_ptr(crk_task_t task, crk_async_image_list*,
                                              const crk_async_thread_state* current_frame,
                                              const crk_async_thread_state* previous_frame,
                                              crk_async_thread_state* next_frame) {
    if (!crk_async_thread_state_has_reg(current_frame, CRK_REG_FP)) return PLFRAME_EBADFRAME;
    const uint64_t fp = crk_async_thread_state_get_reg(current_frame, CRK_REG_FP);
    if (fp == 0) return PLFRAME_ENOFRAME;
    // Callers lie further towards the start of the stack, so on a stack that grows down fp may not
    // drop from one frame to the next. With a previous fp of 0x7100, a current 0x7000 is rejected
    // as corrupt, while 0x7200 goes on. This keeps a damaged chain from leading the walk
    // backwards.
    if (previous_frame && crk_async_thread_state_has_reg(previous_frame, CRK_REG_FP)) {
        const uint64_t previous_fp = crk_async_thread_state_get_reg(previous_frame, CRK_REG_FP);
        const bool down =
            crk_async_thread_state_get_stack_direction(current_frame) == CRK_ASYNC_THREAD_STACK_DIRECTION_DOWN;
        if (down ? fp < previous_fp : fp > previous_fp) return PLFRAME_EBADFRAME;
    }
    uint64_t saved_fp, return_address;
    // The pair is read with the word size of the walked thread, not of this process: 8 bytes in
    // all for 4-byte registers, otherwise 16.
    if (crk_async_thread_state_get_greg_size(current_frame) == 4) {
        uint32_t words[2];
        if (crk_async_task_memcpy(task, fp, 0, words, sizeof words) != CRK_ESUCCESS) return PLFRAME_EBADFRAME;
        saved_fp = words[0];
        return_address = words[1];
    } else {
        uint64_t words[2];
        if (crk_async_task_memcpy(task, fp, 0, words, sizeof words) != CRK_ESUCCESS) return PLFRAME_EBADFRAME;
        saved_fp = words[0];
        return_address = words[1];
    }
    crk_async_thread_state_copy(next_frame, current_frame);
    // The chain says nothing about other registers, so stale values must not pass as the caller's.
    // The copy before this carries over what isn't a register value, such as arch, which the
    // setters and later readers depend on.
    crk_async_thread_state_clear_all_regs(next_frame);
    crk_async_thread_state_set_reg(next_frame, CRK_REG_FP, saved_fp);
    crk_async_thread_state_set_reg(next_frame, CRK_REG_IP, return_address);
    return PLFRAME_ESUCCESS;
}

namespace {

// The program counter a frame is looked up at: from the second frame on it is a return address,
// which may lie past the end of a function whose last instruction is the call, so the frame is
// looked up at the call.
uint64_t lookup_pc(const crk_async_thread_state* current_frame, const crk_async_thread_state* previous_frame) {
    const uint64_t pc = crk_async_thread_state_get_reg(current_frame, CRK_REG_IP);
    // With a function at 0x1000 to 0x1004 that ends in a call, the return address 0x1005 already
    // belongs to the next function, and 0x1004 finds the right one. The test for zero keeps the
    // subtraction from wrapping to the highest address.
    return previous_frame && pc > 0 ? pc - 1 : pc;
}

// Runs the CIE's and the FDE's programs up to pc and applies the row to the current frame. The CIE
// is the one parsed when the FDE was found.
template <typename machine_ptr, typename machine_ptr_s>
plframe_error_t apply_fde(crk_task_t task, const crk_async_mobject* section, const crk_async_byteorder* byteorder,
                          const crk_async_dwarf_fde_info_t& fde, const crk_async_dwarf_cie_info_t& cie, machine_ptr pc,
                          const crk_async_thread_state* current_frame, crk_async_thread_state* next_frame) {
    crk::async::gnu_ehptr_reader<machine_ptr> ptr_reader(byteorder);
    crk::async::dwarf_cfa_state<machine_ptr, machine_ptr_s> state;
    const machine_ptr start = static_cast<machine_ptr>(fde.pc_start);
    // Both programs run on the same state, and the CIE's must come first, since it sets up the
    // initial rules that the FDE's program then changes. Both stop at pc, so the rules are those
    // in force at that instruction.
    if (state.eval_program(section, pc, start, &cie, &ptr_reader, byteorder, section->task_address,
                           static_cast<crk_vm_off_t>(cie.initial_instructions_offset),
                           cie.initial_instructions_length) != CRK_ESUCCESS ||
        state.eval_program(section, pc, start, &cie, &ptr_reader, byteorder, section->task_address,
                           static_cast<crk_vm_off_t>(fde.fde_instruction_offset),
                           fde.fde_instruction_length) != CRK_ESUCCESS)
        return PLFRAME_ENOTSUP;
    if (state.apply_state(task, &cie, current_frame, byteorder, next_frame) != CRK_ESUCCESS) return PLFRAME_ENOFRAME;
    return PLFRAME_ESUCCESS;
}

// The two type parameters are the unsigned and signed integers of the image's pointer width, so
// that address arithmetic wraps as it does in the walked process.
template <typename machine_ptr, typename machine_ptr_s>
plframe_error_t dwarf_step(crk_task_t task, const crk_async_image* image, machine_ptr pc,
                           const crk_async_thread_state* current_frame, crk_async_thread_state* next_frame,
                           bool use_table) {
    const crk_async_elf& elf = image->elf;
    crk_async_mobject section;
    if (elf.eh_frame_size == 0 ||
        crk_async_elf_map(&elf, task, elf.eh_frame_address, elf.eh_frame_size, &section) != CRK_ESUCCESS)
        return PLFRAME_ENOFRAME;
    crk::async::dwarf_frame_reader<machine_ptr> reader;
    if (reader.init(&section, elf.byteorder, elf.m64, false) != CRK_ESUCCESS) return PLFRAME_EINVAL;

    crk_async_dwarf_fde_info_t fde;
    crk_async_dwarf_cie_info_t cie;
    // This start value doubles as the request for a full walk. It stays in place when the table is
    // absent, not wanted or can't be mapped, and the table lookup can return it too. A different
    // error from the table is final and leads to PLFRAME_ENOTSUP without a walk.
    crk_error_t found = CRK_EINVALID_DATA;
    if (use_table && elf.has_search_table) {
        crk_async_mobject hdr;
        if (crk_async_elf_map(&elf, task, elf.eh_frame_hdr_address, elf.eh_frame_hdr_size, &hdr) == CRK_ESUCCESS)
            found = reader.find_fde_in_table(&hdr, elf.search_table_encoding, elf.search_table_address,
                                             elf.search_table_count, pc, &fde, &cie);
    }
    // Without a search table, or with one that does not agree with the section, walk it.
    if (found == CRK_EINVALID_DATA) found = reader.find_fde(0, pc, &fde, &cie);
    if (found != CRK_ESUCCESS) return PLFRAME_ENOTSUP;
    return apply_fde<machine_ptr, machine_ptr_s>(task, &section, elf.byteorder, fde, cie, pc, current_frame,
                                                 next_frame);
}

// A Mach-O image: "__TEXT" / "__eh_frame", else "__DWARF" / "__debug_frame", walked from its start.
// The exception-handling frames name code by pc-relative pointers, so they hold the slid
// addresses; the debug frames hold link-time addresses, so pc is looked up there without the slide.
template <typename machine_ptr, typename machine_ptr_s>
plframe_error_t macho_dwarf_step(crk_task_t task, const crk_async_macho* image, uint64_t pc,
                                 const crk_async_thread_state* current_frame, crk_async_thread_state* next_frame) {
    crk_async_mobject section;
    bool debug_frame = false;
    if (crk_async_macho_map_section(image, "__TEXT", "__eh_frame", &section) != CRK_ESUCCESS) {
        if (crk_async_macho_map_section(image, "__DWARF", "__debug_frame", &section) != CRK_ESUCCESS)
            return PLFRAME_ENOFRAME;
        debug_frame = true;
        // For a slide of 0x4000, a pc of 0x100005000 is looked up as 0x100001000. The changed pc
        // also goes to apply_fde, where it is compared with the FDE's start, so both must be of
        // the same kind of address.
        pc -= static_cast<uint64_t>(image->vmaddr_slide);
    }
    crk::async::dwarf_frame_reader<machine_ptr> reader;
    plframe_error_t result = PLFRAME_EINVAL;
    // From here on there is a single way out, so that the mapped section is freed whether or not
    // an FDE was found.
    if (reader.init(&section, image->byteorder, image->m64, debug_frame) == CRK_ESUCCESS) {
        crk_async_dwarf_fde_info_t fde;
        crk_async_dwarf_cie_info_t cie;
        result = reader.find_fde(0, static_cast<machine_ptr>(pc), &fde, &cie) == CRK_ESUCCESS
                     ? apply_fde<machine_ptr, machine_ptr_s>(task, &section, image->byteorder, fde, cie,
                                                             static_cast<machine_ptr>(pc), current_frame, next_frame)
                     : PLFRAME_ENOTSUP;
    }
    crk_async_mobject_free(&section);
    return result;
}

// Before the first step in an ELF image that the walk has not found present: that image and other
// ELF images of the list not found present yet (from its head) are checked with one read.
void find_present_images(crk_task_t task, crk_async_image_list* image_list, const crk_async_image* image) {
    // Does nothing without a read cache, for other formats, or once the image is known to be
    // present, so repeated steps through the same image skip the list walk.
    if (!task.cache || image->format != CRK_ASYNC_IMAGE_ELF || crk_async_elf_known_present(&image->elf, task)) return;
    const crk_async_elf* candidates[crk_async_read_cache::kPresentImages];
    size_t count = 0;
    // The image being stepped through goes in first, so a long list can't crowd it out of the
    // limited array. The loop skips it later so that it isn't entered twice.
    candidates[count++] = &image->elf;
    for (auto* node = image_list->list->head(); node && count < crk_async_read_cache::kPresentImages;
         node = node->next()) {
        const crk_async_image* other = node->value();
        if (other != image && other->format == CRK_ASYNC_IMAGE_ELF && !crk_async_elf_known_present(&other->elf, task))
            candidates[count++] = &other->elf;
    }
    crk_async_elf_find_present(candidates, count, task);
}

// Shared by the table and the walking variant. It picks the step by image format and pointer
// width, cutting pc to 32 bits for 32-bit images, and answers PLFRAME_ENOTSUP if no image holds
// pc.
plframe_error_t read_dwarf(crk_task_t task, crk_async_image_list* image_list,
                           const crk_async_thread_state* current_frame, const crk_async_thread_state* previous_frame,
                           crk_async_thread_state* next_frame, bool use_table) {
    if (!crk_async_thread_state_has_reg(current_frame, CRK_REG_IP)) return PLFRAME_EBADFRAME;
    const uint64_t pc = lookup_pc(current_frame, previous_frame);
    // The image pointer found below is valid for use only while the list is marked as being read,
    // so the mark is cleared after the step is complete. New code in between must not return
    // early, or the mark would stay set.
    crk_async_image_list_set_reading(image_list, true);
    plframe_error_t result = PLFRAME_ENOTSUP;
    if (const crk_async_image* image = crk_async_image_containing_address(image_list, pc)) {
        find_present_images(task, image_list, image);
        if (image->format == CRK_ASYNC_IMAGE_MACHO) {
            result = image->macho.m64
                         ? macho_dwarf_step<uint64_t, int64_t>(task, &image->macho, pc, current_frame, next_frame)
                         : macho_dwarf_step<uint32_t, int32_t>(task, &image->macho, static_cast<uint32_t>(pc),
                                                               current_frame, next_frame);
        } else if (image->elf.m64) {
            result = dwarf_step<uint64_t, int64_t>(task, image, pc, current_frame, next_frame, use_table);
        } else {
            result = dwarf_step<uint32_t, int32_t>(task, image, static_cast<uint32_t>(pc), current_frame, next_frame,
                                                   use_table);
        }
    }
    crk_async_image_list_set_reading(image_list, false);
    return result;
}

// One step by the compact unwind entry of the image that holds pc.
plframe_error_t compact_step(crk_task_t task, const crk_async_image* image, uint64_t pc,
                             const crk_async_thread_state* current_frame, crk_async_thread_state* next_frame) {
    // ELF images are declined here, which sends the step on to the DWARF reader.
    if (image->format != CRK_ASYNC_IMAGE_MACHO) return PLFRAME_ENOTSUP;
    const crk_async_macho* macho = &image->macho;
    crk_async_mobject section;
    if (crk_async_macho_map_section(macho, "__TEXT", "__unwind_info", &section) != CRK_ESUCCESS) return PLFRAME_ENOTSUP;
    plframe_error_t result;
    crk_async_cfe_reader reader;
    uint64_t function_offset;
    uint32_t encoding;
    crk_async_cfe_entry entry;
    crk_vm_address_t function_address;
    // The order of this chain matters: each test fills in what the next one uses. The index works
    // with offsets from the image header, so with a header at 0x100000000 a pc of 0x100001234 is
    // looked up as 0x1234. If the function found starts at 0x1200, adding the header back gives
    // 0x100001200, and a sum that overflows is refused.
    if (crk_async_cfe_reader_init(&reader, &section, crk_async_macho_cpu_type(macho)) != CRK_ESUCCESS) {
        result = PLFRAME_EINVAL;
    } else if (crk_async_cfe_reader_find_pc(&reader, pc - macho->header_addr, &function_offset, &encoding) !=
               CRK_ESUCCESS) {
        result = PLFRAME_ENOTSUP;
    } else if (crk_async_cfe_entry_init(&entry, crk_async_macho_cpu_type(macho), encoding) != CRK_ESUCCESS) {
        result = PLFRAME_ENOTSUP;
    } else if (entry.type == CRK_CFE_ENTRY_TYPE_NONE) {
        result = PLFRAME_ENOFRAME;
    } else if (__builtin_add_overflow(macho->header_addr, function_offset, &function_address)) {
        result = PLFRAME_EINVAL;
    } else {
        // An entry that defers to DWARF fails here and so sends the step on to the DWARF reader.
        result = crk_async_cfe_entry_apply(task, function_address, current_frame, &entry, next_frame) == CRK_ESUCCESS
                     ? PLFRAME_ESUCCESS
                     : PLFRAME_ENOFRAME;
    }
    // Reached by all outcomes after the section was mapped, including the failed ones.
    crk_async_mobject_free(&section);
    return result;
}

}  // namespace

// Looks pc up under the list's reading mark, as read_dwarf does, and leaves the decoding to
// compact_step. A pc outside the known images gives PLFRAME_ENOTSUP.
plframe_error_t plframe_cursor_read_compact_unwind(crk_task_t task, crk_async_image_list* image_list,
                                                   const crk_async_thread_state* current_frame,
                                                   const crk_async_thread_state* previous_frame,
                                                   crk_async_thread_state* next_frame) {
    if (!crk_async_thread_state_has_reg(current_frame, CRK_REG_IP)) return PLFRAME_EBADFRAME;
    const uint64_t pc = lookup_pc(current_frame, previous_frame);
    crk_async_image_list_set_reading(image_list, true);
    plframe_error_t result = PLFRAME_ENOTSUP;
    if (const crk_async_image* image = crk_async_image_containing_address(image_list, pc))
        result = compact_step(task, image, pc, current_frame, next_frame);
    crk_async_image_list_set_reading(image_list, false);
    return result;
}

plframe_error_t plframe_cursor_read_dwarf_unwind(crk_task_t task, crk_async_image_list* image_list,
                                                 const crk_async_thread_state* current_frame,
                                                 const crk_async_thread_state* previous_frame,
                                                 crk_async_thread_state* next_frame) {
    return read_dwarf(task, image_list, current_frame, previous_frame, next_frame, true);
}

// Finds the FDE by walking the section even if the image has a search table. It isn't among the
// default readers; a caller can pass it to plframe_cursor_next_with_readers. For Mach-O images
// both variants do the same.
plframe_error_t plframe_cursor_read_dwarf_unwind_walk(crk_task_t task, crk_async_image_list* image_list,
                                                      const crk_async_thread_state* current_frame,
                                                      const crk_async_thread_state* previous_frame,
                                                      crk_async_thread_state* next_frame) {
    return read_dwarf(task, image_list, current_frame, previous_frame, next_frame, false);
}

namespace {

// Publishes its thread id and then sleeps until told to stop, which gives tests a live thread with
// a stack that stays still. The wait releases the lock, so the spawning and stopping threads can
// take it meanwhile.
void* test_thread_main(void* argument) {
    auto* record = static_cast<plframe_test_thread_t*>(argument);
    pthread_mutex_lock(&record->lock);
    // Set before running and under the same lock, so whoever sees running as true also sees the
    // id.
    record->tid = static_cast<pid_t>(syscall(SYS_gettid));
    record->running = true;
    pthread_cond_broadcast(&record->cond);
    while (!record->stop) pthread_cond_wait(&record->cond, &record->lock);
    pthread_mutex_unlock(&record->lock);
    return nullptr;
}

}  // namespace

// Returns once the new thread has reported its id, so tid can be used at once. The record must
// stay in place until plframe_test_thread_stop returns, because the thread uses its lock and
// condition throughout.
void plframe_test_thread_spawn(plframe_test_thread_t* record) {
    pthread_mutex_init(&record->lock, nullptr);
    pthread_cond_init(&record->cond, nullptr);
    // The fields have to be set before the thread is created, since it reads stop and writes tid
    // and running as soon as it starts.
    record->running = false;
    record->stop = false;
    record->tid = 0;
    if (pthread_create(&record->thread, nullptr, test_thread_main, record) != 0)
        crk_async_fatal("plframe_test_thread_spawn: pthread_create failed");
    // If the thread has already reported, running is true and the wait is skipped, so a broadcast
    // sent before this point isn't missed. The loop also copes with spurious wakeups.
    pthread_mutex_lock(&record->lock);
    while (!record->running) pthread_cond_wait(&record->cond, &record->lock);
    pthread_mutex_unlock(&record->lock);
}

void plframe_test_thread_stop(plframe_test_thread_t* record) {
    pthread_mutex_lock(&record->lock);
    // Changed under the lock so that the change can't fall between the thread's test of stop and
    // its wait, where the broadcast would be lost.
    record->stop = true;
    pthread_cond_broadcast(&record->cond);
    pthread_mutex_unlock(&record->lock);
    // The woken thread still has to take and release the lock, so the condition and the mutex may
    // be destroyed only after it has ended. Call this once for each spawn.
    pthread_join(record->thread, nullptr);
    pthread_cond_destroy(&record->cond);
    pthread_mutex_destroy(&record->lock);
}

// Gives the value a test expects in a register, or 0 for a register without a pattern, which
// includes all of them on 32-bit ARM.
uint64_t unwind_tester_pattern(const crk_async_thread_state* state, uint32_t regnum) {
    // The register number appears in both 32-bit halves, so a mixed-up register or a lost half
    // shows in the value: number 22 (0x16) gives 0x5AFE001600000016. The constant is 64 bits wide,
    // so the product isn't cut to 32 bits.
    const uint64_t pattern = 0x5AFE000000000000ull + regnum * 0x100000001ull;
    switch (state->arch) {
        case CRK_ASYNC_THREAD_ARCH_X86_64:
            // RBX and R12 to R15 are registers that a callee must preserve under the System V
            // convention, so an unwinder can recover them. RBP is preserved too but gets no
            // pattern here.
            return regnum == CRK_X86_64_RBX || (regnum >= CRK_X86_64_R12 && regnum <= CRK_X86_64_R15) ? pattern : 0;
        case CRK_ASYNC_THREAD_ARCH_ARM64:
            return regnum >= 22 && regnum <= 31 ? pattern : 0;
        case CRK_ASYNC_THREAD_ARCH_ARM32:
            return 0;
    }
    return 0;
}
