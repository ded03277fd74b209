/*
 * Finds the compact unwind encoding of a pc in a Mach-O unwind section, decodes it, and uses the
 * result to step from one stack frame to its caller. The reader is set up once and then searched
 * in two levels: the index picks a page, and the page picks a function and its encoding. The
 * encoding becomes an entry, a form common to the processors, which is then applied to a thread
 * state by reading the saved registers from the task's memory. The reader points into the mapped
 * section, so the mapping must outlast it.
 */
#include "CrashReporter/CRKCompactUnwind.h"

#include "CRKInternal.h"

namespace {

// These four bits choose the layout of all the others, and the same mode value means different
// things on x86 and arm64.
constexpr uint32_t kModeMask = 0x0F000000;

// A task read of one general register's width.
crk_error_t read_word(crk_task_t task, crk_vm_address_t address, size_t width, uint64_t* value) {
    // A 4-byte word is widened with zeros; any other width reads eight bytes.
    if (width == 4) {
        uint32_t word;
        crk_error_t error = crk_async_task_read_uint32(task, crk_async_byteorder_little_endian(), address, 0, &word);
        *value = word;
        return error;
    }
    return crk_async_task_read_uint64(task, crk_async_byteorder_little_endian(), address, 0, value);
}

}  // namespace

namespace {

// The section is little-endian, as the host is (the reader's byte order is the direct one): its
// words are read as they lie, and every table is checked against the section's window here, with
// no call per read, so that a lookup costs little more than the searches themselves.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// count entries of size bytes at an offset of the section, or none when they do not lie in it.
inline const uint8_t* table_at(const crk_async_cfe_reader* reader, uint64_t offset, uint64_t count, uint64_t size) {
    const uint64_t length = reader->length;
    // The offset is tested first so that length - offset cannot wrap. With a length of 100 and an
    // offset of 80, three 4-byte entries fit in the 20 bytes left and six do not. An empty table
    // inside the section gives a pointer, not null.
    if (offset > length || count * size > length - offset) return nullptr;
    return reader->section + offset;
}

inline uint32_t u32(const uint8_t* at) { return crk_load<uint32_t>(at); }
inline uint16_t u16(const uint8_t* at) { return crk_load<uint16_t>(at); }

// The last of count entries (stride bytes apart, sorted by key) whose key is at or below pc, or
// none. The halving carries no branch that depends on the data.
template <typename Key>
const uint8_t* last_at_or_below(const uint8_t* entries, uint64_t count, uint64_t stride, uint64_t pc, Key key) {
    if (count == 0) return nullptr;
    const uint8_t* base = entries;
    // base stays on a candidate while n counts the entries still in question. For keys 10, 20, 30,
    // 40, 50 and pc 35, half is 2 and base moves to 30; the next two steps each test 40 and stay,
    // so 30 is the answer.
    for (uint64_t n = count; n > 1;) {
        const uint64_t half = n / 2;
        if (key(base + half * stride) <= pc) base += half * stride;
        n -= half;
    }
    // When base never moved, the first key has not been compared yet, and pc may lie below it.
    return key(base) <= pc ? base : nullptr;
}

}  // namespace

crk_error_t crk_async_cfe_reader_init(crk_async_cfe_reader* reader, const crk_async_mobject* mobj, int32_t cpu_type) {
    if (cpu_type != CRK_CPU_TYPE_X86 && cpu_type != CRK_CPU_TYPE_X86_64 && cpu_type != CRK_CPU_TYPE_ARM64)
        return CRK_ENOTSUP;
    reader->mobj = mobj;
    reader->cpu_type = cpu_type;
    reader->byteorder = crk_async_byteorder_little_endian();
    const void* header = crk_async_mobject_remap_address(mobj, mobj->task_address, 0, sizeof reader->header);
    if (!header) return CRK_EINVAL;
    const auto raw = crk_load<crk_async_cfe_header>(header);
    const auto* order = reader->byteorder;
    reader->header = {order->swap32(raw.version),
                      order->swap32(raw.common_encodings_offset),
                      order->swap32(raw.common_encodings_count),
                      order->swap32(raw.personalities_offset),
                      order->swap32(raw.personalities_count),
                      order->swap32(raw.index_offset),
                      order->swap32(raw.index_count)};
    // The table offsets read above are used only after the version is known to be 1.
    if (reader->header.version != 1) return CRK_ENOTSUP;
    reader->section = reinterpret_cast<const uint8_t*>(mobj->address);
    reader->length = mobj->length;
    const crk_async_cfe_header& h = reader->header;
    // The last index entry only marks the end, so it is left out of the search. The test for zero
    // keeps an empty index from wrapping to a huge count.
    reader->first_level_count = h.index_count > 0 ? uint64_t{h.index_count} - 1 : 0;
    reader->common = table_at(reader, h.common_encodings_offset, h.common_encodings_count, 4);
    reader->index = table_at(reader, h.index_offset, reader->first_level_count, 12);
    // A table that lies outside does not fail the setup: it is noted here once, and each lookup
    // then returns CRK_EINVAL. An empty table may have any offset.
    reader->tables_outside =
        (!reader->common && h.common_encodings_count > 0) || (!reader->index && reader->first_level_count > 0);
    return CRK_ESUCCESS;
}

// pc must be counted from the same origin as the function offsets in the section, and
// function_offset is returned in those terms too. Both results are written only when the lookup
// succeeds.
crk_error_t crk_async_cfe_reader_find_pc(const crk_async_cfe_reader* reader, uint64_t pc, uint64_t* function_offset,
                                         uint32_t* encoding) {
    const crk_async_cfe_header& header = reader->header;
    if (header.index_count == 0) return CRK_ENOTFOUND;
    if (reader->tables_outside) return CRK_EINVAL;
    const uint8_t* common = reader->common;

    // The last first-level entry at or below pc; the end marker is never one.
    const uint8_t* first_level = last_at_or_below(reader->index, reader->first_level_count, 12, pc,
                                                  [](const uint8_t* e) { return uint64_t{u32(e)}; });
    // pc lies before the first function that the index covers.
    if (!first_level) return CRK_ENOTFOUND;
    const uint32_t base = u32(first_level);
    const uint32_t page_offset = u32(first_level + 4);

    // The page's head: its kind, then the 16-bit offsets and counts of its tables. Offsets and
    // sizes here are below 2^34, so that a table lies in the section when its end does.
    const uint64_t length = reader->length;
    // An empty table passes whatever its offset is, since none of it will be read.
    const auto outside = [length](uint64_t offset, uint64_t count, uint64_t size) {
        return count > 0 && offset + count * size > length;
    };
    // The head is checked in two steps: four bytes to learn the kind, then the full size that this
    // kind has.
    if (outside(page_offset, 1, 4)) return CRK_EINVAL;
    const uint8_t* page = reader->section + page_offset;
    const uint32_t kind = u32(page);
    if (kind == CRK_CFE_PAGE_COMPRESSED) {
        if (outside(page_offset, 1, 12)) return CRK_EINVAL;
        // A compressed page's head holds 16-bit fields: the entries' offset at 4 and count at 6,
        // the page's own encodings' offset at 8 and count at 10. Both offsets count from the start
        // of the page.
        const uint16_t entry_count = u16(page + 6), encodings_count = u16(page + 10);
        const uint64_t entries_at = uint64_t{page_offset} + u16(page + 4);
        const uint64_t encodings_at = uint64_t{page_offset} + u16(page + 8);
        if (outside(entries_at, entry_count, 4) || outside(encodings_at, encodings_count, 4)) return CRK_EINVAL;
        // Entries hold 24-bit offsets from the first-level entry's function, which lies at or below
        // pc: they are compared with pc's distance from it, and the entry found is read once.
        const uint64_t distance = pc - base;
        const uint8_t* found = last_at_or_below(reader->section + entries_at, entry_count, 4, distance,
                                                [](const uint8_t* e) { return uint64_t{u32(e) & 0x00FFFFFF}; });
        if (!found) return CRK_ENOTFOUND;
        // The top byte is an encoding index and the low 24 bits are the function's distance from
        // base. With base 0x4000 and three common encodings, the entry 0x05000120 means the
        // function at 0x4120 and index 5, which is number 2 of the page's own encodings.
        const uint32_t entry = u32(found);
        const uint32_t encoding_index = entry >> 24;
        if (encoding_index < header.common_encodings_count) {
            *encoding = u32(common + encoding_index * 4);
        } else {
            // Indexes continue from the common table into the page's own, so the common count is
            // taken off before the bounds check.
            const uint32_t own = encoding_index - header.common_encodings_count;
            if (own >= encodings_count) return CRK_EINVAL;
            *encoding = u32(reader->section + encodings_at + own * 4);
        }
        *function_offset = uint64_t{base} + (entry & 0x00FFFFFF);
        return CRK_ESUCCESS;
    }
    if (kind == CRK_CFE_PAGE_REGULAR) {
        if (outside(page_offset, 1, 8)) return CRK_EINVAL;
        const uint16_t entry_count = u16(page + 6);
        const uint64_t entries_at = uint64_t{page_offset} + u16(page + 4);
        if (outside(entries_at, entry_count, 8)) return CRK_EINVAL;
        // Regular entries hold a full 32-bit function offset and then the encoding, so they are
        // compared with pc itself and not with its distance from base.
        const uint8_t* found = last_at_or_below(reader->section + entries_at, entry_count, 8, pc,
                                                [](const uint8_t* e) { return uint64_t{u32(e)}; });
        if (!found) return CRK_ENOTFOUND;
        *function_offset = u32(found);
        *encoding = u32(found + 4);
        return CRK_ESUCCESS;
    }
    // Any other page kind has an unknown layout and cannot be searched.
    return CRK_EINVAL;
}

// The reader holds only values and pointers into memory it does not own, so there is nothing to
// release.
void crk_async_cfe_reader_free(crk_async_cfe_reader*) {}

namespace {

// The digits of a permutation of count registers, in the radices of the format.
constexpr uint32_t kRadices[7][6] = {
    {}, {1}, {5, 1}, {20, 4, 1}, {60, 12, 3, 1}, {120, 24, 6, 2, 1}, {120, 24, 6, 2, 1, 0},
};

}  // namespace

// Turns a packed permutation into compact register numbers. Each digit counts only the numbers not
// yet taken, and each radix is the number of ways to fill the places after it. For permutation 47
// and count 3 the radices are 20, 4 and 1, so the digits are 2, 1 and 3. Digit 2 picks 3 from 1 to
// 6, digit 1 picks 2 from 1, 2, 4, 5, 6, and digit 3 picks 6 from 1, 4, 5, 6. On failure,
// registers may be partly filled.
crk_error_t crk_async_cfe_register_decode(uint32_t permutation, uint32_t count, uint32_t* registers) {
    // The encoding's count field has three bits and can say 7, for which there is neither a row of
    // radices nor a place in the caller's array.
    if (count > 6) return CRK_EINVAL;
    bool used[7] = {};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t digit;
        // Only the sixth of six registers has radix 0: a single number is left by then, so its
        // digit carries no information.
        if (kRadices[count][i] == 0) {
            digit = 0;
        } else if (i + 1 < count && kRadices[count][i + 1] != 0) {
            digit = permutation / kRadices[count][i];
            permutation -= digit * kRadices[count][i];
        } else {
            digit = permutation;  // the last digit takes what remains
            permutation = 0;
        }
        // The digit-th unused number among 1 to 6.
        uint32_t value = 0;
        for (uint32_t candidate = 1, unused = 0; candidate <= 6; ++candidate) {
            if (used[candidate]) continue;
            if (unused++ == digit) {
                value = candidate;
                break;
            }
        }
        // The digit was larger than the count of unused numbers, as with permutation 6 and count
        // 1, so no register order packs to this value.
        if (value == 0) return CRK_EINVAL;
        used[value] = true;
        registers[i] = value;
    }
    return CRK_ESUCCESS;
}

// The inverse of the decoder: each digit is the count of unused numbers below the register. The
// registers 3, 2, 6 give the digits 2, 1, 3 and so 2 * 20 + 1 * 4 + 3 = 47. A count above 6 gives
// 0, which is also the value of an ordered list such as 1, 2, 3.
uint32_t crk_async_cfe_register_encode(const uint32_t* registers, uint32_t count) {
    if (count > 6) return 0;
    bool used[7] = {};
    uint32_t permutation = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t digit = 0;
        for (uint32_t candidate = 1; candidate < registers[i] && candidate <= 6; ++candidate)
            if (!used[candidate]) ++digit;
        // A number above 6 has no place in used, so it is not marked.
        if (registers[i] <= 6) used[registers[i]] = true;
        permutation += digit * kRadices[count][i];
    }
    return permutation;
}

namespace {

// The thread-state numbers of the registers that the compact numbers 1 to 6 stand for.
constexpr uint32_t kX86_64Registers[7] = {CRK_CFE_REG_INVALID, CRK_X86_64_RBX, CRK_X86_64_R12, CRK_X86_64_R13,
                                          CRK_X86_64_R14,      CRK_X86_64_R15, CRK_X86_64_RBP};
// x86: ebx, ecx, edx, edi, esi, ebp in the numbering of an x86 thread state.
constexpr uint32_t kX86Registers[7] = {CRK_CFE_REG_INVALID, 6, 5, 4, 8, 7, 1};

// Fills an entry that crk_async_cfe_entry_init has just reset; the frame-pointer case appends to
// register_list and needs a register_count of 0. word is the stack slot size in bytes, and numbers
// maps the compact numbers to thread-state numbers.
crk_error_t decode_x86(crk_async_cfe_entry* entry, uint32_t encoding, const uint32_t (&numbers)[7], int64_t word) {
    switch (encoding & kModeMask) {
        case 0:
            entry->type = CRK_CFE_ENTRY_TYPE_NONE;
            return CRK_ESUCCESS;
        case 0x01000000: {
            entry->type = CRK_CFE_ENTRY_TYPE_FRAME_PTR;
            // The offset leads from the frame pointer down to the lowest saved register. On x86-64
            // the encoding 0x01020011 gives -16 and the slots 1 and 2: rbx is at fp - 16 and r12
            // at fp - 8.
            entry->stack_offset = -word * ((encoding >> 16) & 0xFF);
            // Three-bit slots, lowest first, until the remaining bits are 0.
            uint32_t slots = encoding & 0x7FFF;
            // An empty slot below a used one keeps its place as CRK_CFE_REG_INVALID, since a
            // register's position in the list is its position on the stack. Slots of binary 001
            // 000 give an invalid entry and then rbx. The second condition keeps the list within
            // its array.
            while (slots != 0 && entry->register_count < CRK_CFE_SAVED_REGISTER_MAX) {
                const uint32_t slot = slots & 0x7;
                slots >>= 3;
                // Three bits can say 7, but numbers ends at 6.
                if (slot == 7) return CRK_EINVAL;
                entry->register_list[entry->register_count++] = slot == 0 ? CRK_CFE_REG_INVALID : numbers[slot];
            }
            return CRK_ESUCCESS;
        }
        case 0x02000000:
        case 0x03000000: {
            if ((encoding & kModeMask) == 0x02000000) {
                entry->type = CRK_CFE_ENTRY_TYPE_FRAMELESS_IMMD;
                // The frame's size is stored in words: a field of 5 is 40 bytes on x86-64 and 20
                // on x86.
                entry->stack_offset = word * ((encoding >> 16) & 0xFF);
            } else {
                entry->type = CRK_CFE_ENTRY_TYPE_FRAMELESS_INDIRECT;
                // Here the field is not a size but the byte offset, inside the function's code, of
                // the 32-bit immediate that holds the size. The adjustment, in words, is added to
                // that immediate when the entry is applied.
                entry->stack_offset = (encoding >> 16) & 0xFF;
                entry->stack_adjust = static_cast<uint32_t>(word * ((encoding >> 13) & 0x7));
            }
            // Bits 10 to 12 hold the count of saved registers and bits 0 to 9 their packed order.
            const uint32_t count = (encoding >> 10) & 0x7;
            uint32_t compact[6];
            if (crk_error_t error = crk_async_cfe_register_decode(encoding & 0x3FF, count, compact)) return error;
            for (uint32_t i = 0; i < count; ++i) entry->register_list[i] = numbers[compact[i]];
            entry->register_count = count;
            return CRK_ESUCCESS;
        }
        case 0x04000000:
            // The low 24 bits are kept as an offset for a DWARF lookup; applying such an entry
            // returns CRK_ENOTSUP.
            entry->type = CRK_CFE_ENTRY_TYPE_DWARF;
            entry->stack_offset = encoding & 0x00FFFFFF;
            return CRK_ESUCCESS;
        default:
            return CRK_ENOTSUP;
    }
}

crk_error_t decode_arm64(crk_async_cfe_entry* entry, uint32_t encoding) {
    switch (encoding & kModeMask) {
        case 0:
            entry->type = CRK_CFE_ENTRY_TYPE_NONE;
            return CRK_ESUCCESS;
        case 0x02000000:
            entry->type = CRK_CFE_ENTRY_TYPE_FRAMELESS_IMMD;
            // The frame's size is stored in units of 16 bytes, so 0x02003000 means 48.
            entry->stack_offset = int64_t{16} * ((encoding >> 12) & 0xFFF);
            // The return address is still in a register, so applying the entry takes it from the
            // current frame's state and reads no stack slot for it.
            entry->return_address_register = 32;  // lr
            break;
        case 0x03000000:
            entry->type = CRK_CFE_ENTRY_TYPE_DWARF;
            entry->stack_offset = encoding & 0x00FFFFFF;
            return CRK_ESUCCESS;
        case 0x04000000:
            entry->type = CRK_CFE_ENTRY_TYPE_FRAME_PTR;
            break;
        default:
            return CRK_ENOTSUP;
    }
    // The saved pairs, x28 and x27 first; the floating-point pairs are not restored.
    constexpr struct {
        uint32_t bit, first, second;
    } kPairs[] = {{0x10, 31, 30}, {0x08, 29, 28}, {0x04, 27, 26}, {0x02, 25, 24}, {0x01, 23, 22}};
    // The list runs from the lowest stack address up, so the order of the pairs fixes where each
    // register is read. The encoding 0x04000003 gives 25, 24, 23, 22.
    for (const auto& pair : kPairs) {
        if (!(encoding & pair.bit)) continue;
        entry->register_list[entry->register_count++] = pair.first;
        entry->register_list[entry->register_count++] = pair.second;
    }
    // The registers lie directly below the frame pointer, so their count gives the offset: four
    // registers give -32. A frameless entry keeps its stack size in this field.
    if (entry->type == CRK_CFE_ENTRY_TYPE_FRAME_PTR) entry->stack_offset = -8 * int64_t{entry->register_count};
    return CRK_ESUCCESS;
}

}  // namespace

// Every field is reset before decoding, because the decoders set only what their mode uses and the
// register lists are filled from the front. After an error the entry may be partly filled.
crk_error_t crk_async_cfe_entry_init(crk_async_cfe_entry* entry, int32_t cpu_type, uint32_t encoding) {
    entry->type = CRK_CFE_ENTRY_TYPE_NONE;
    entry->cpu_type = cpu_type;
    entry->stack_offset = 0;
    entry->stack_adjust = 0;
    entry->return_address_register = CRK_CFE_REG_INVALID;
    entry->register_count = 0;
    for (uint32_t& r : entry->register_list) r = CRK_CFE_REG_INVALID;
    switch (cpu_type) {
        case CRK_CPU_TYPE_X86_64:
            return decode_x86(entry, encoding, kX86_64Registers, 8);
        case CRK_CPU_TYPE_X86:
            return decode_x86(entry, encoding, kX86Registers, 4);
        case CRK_CPU_TYPE_ARM64:
            return decode_arm64(entry, encoding);
        default:
            return CRK_ENOTSUP;
    }
}

void crk_async_cfe_entry_free(crk_async_cfe_entry*) {}
crk_async_cfe_entry_type crk_async_cfe_entry_type_of(const crk_async_cfe_entry* entry) { return entry->type; }
int64_t crk_async_cfe_entry_stack_offset(const crk_async_cfe_entry* entry) { return entry->stack_offset; }
uint32_t crk_async_cfe_entry_stack_adjustment(const crk_async_cfe_entry* entry) { return entry->stack_adjust; }
uint32_t crk_async_cfe_entry_return_address_register(const crk_async_cfe_entry* entry) {
    return entry->return_address_register;
}
uint32_t crk_async_cfe_entry_register_count(const crk_async_cfe_entry* entry) { return entry->register_count; }
// registers must have room for register_count values; places marked CRK_CFE_REG_INVALID are copied
// as well.
void crk_async_cfe_entry_register_list(const crk_async_cfe_entry* entry, uint32_t* registers) {
    for (uint32_t i = 0; i < entry->register_count; ++i) registers[i] = entry->register_list[i];
}

// Builds the caller's frame in new_frame from the current frame, the decoded entry and the task's
// stack. new_frame is written early and may be incomplete on an error, so it counts only when
// CRK_ESUCCESS is returned.
crk_error_t crk_async_cfe_entry_apply(crk_task_t task, crk_vm_address_t function_address,
                                      const crk_async_thread_state* current_frame, const crk_async_cfe_entry* entry,
                                      crk_async_thread_state* new_frame) {
    // The register numbers of an entry are those of its processor: a frame of another one (an
    // image of a foreign architecture in the list) cannot take them.
    const crk_async_thread_arch arch = current_frame->arch;
    // 32-bit x86 entries can be decoded, but neither pair here accepts them, so they are never
    // applied.
    if (!(entry->cpu_type == CRK_CPU_TYPE_ARM64 && arch == CRK_ASYNC_THREAD_ARCH_ARM64) &&
        !(entry->cpu_type == CRK_CPU_TYPE_X86_64 && arch == CRK_ASYNC_THREAD_ARCH_X86_64))
        return CRK_EINVAL;
    const size_t width = crk_async_thread_state_get_greg_size(current_frame);
    // Starting from a copy lets each preserved register that the entry does not mention keep its
    // value in the caller's frame. The volatile ones are cleared, as a call may have changed them.
    crk_async_thread_state_copy(new_frame, current_frame);
    crk_async_thread_state_clear_volatile_regs(new_frame);

    crk_vm_address_t register_base;
    switch (entry->type) {
        case CRK_CFE_ENTRY_TYPE_FRAME_PTR: {
            if (!crk_async_thread_state_has_reg(current_frame, CRK_REG_FP)) return CRK_ENOTFOUND;
            const uint64_t fp = crk_async_thread_state_get_reg(current_frame, CRK_REG_FP);
            crk_vm_address_t sp;
            // The frame pointer addresses the saved frame pointer, with the return address one
            // word above it and the caller's stack beyond both. For fp 0x7000 and 8-byte words
            // these are at 0x7000, 0x7008 and 0x7010. The overflow check also covers fp + width
            // below.
            if (__builtin_add_overflow(fp, 2 * width, &sp)) return CRK_EINVAL;
            uint64_t saved_fp, return_address;
            if (crk_error_t error = read_word(task, fp, width, &saved_fp)) return error;
            if (crk_error_t error = read_word(task, fp + width, width, &return_address)) return error;
            crk_async_thread_state_set_reg(new_frame, CRK_REG_SP, sp);
            crk_async_thread_state_set_reg(new_frame, CRK_REG_FP, saved_fp);
            crk_async_thread_state_set_reg(new_frame, CRK_REG_IP, return_address);
            // stack_offset is zero or negative here; converted to unsigned, the addition wraps and
            // works as a subtraction.
            register_base = fp + static_cast<uint64_t>(entry->stack_offset);
            break;
        }
        case CRK_CFE_ENTRY_TYPE_FRAMELESS_IMMD:
        case CRK_CFE_ENTRY_TYPE_FRAMELESS_INDIRECT: {
            if (!crk_async_thread_state_has_reg(current_frame, CRK_REG_SP)) return CRK_ENOTFOUND;
            uint64_t stack_size = static_cast<uint64_t>(entry->stack_offset);
            if (entry->type == CRK_CFE_ENTRY_TYPE_FRAMELESS_INDIRECT) {
                uint32_t immediate;
                if (crk_error_t error = crk_async_task_read_uint32(task, crk_async_byteorder_little_endian(),
                                                                   function_address, entry->stack_offset, &immediate))
                    return error;
                // An immediate of 0x1000 with an adjustment of 8 gives a frame of 0x1008 bytes.
                // The sum is made in 64 bits and cannot wrap.
                stack_size = uint64_t{immediate} + entry->stack_adjust;
            }
            crk_vm_address_t sp;
            if (__builtin_add_overflow(crk_async_thread_state_get_reg(current_frame, CRK_REG_SP), stack_size, &sp))
                return CRK_EINVAL;
            const uint64_t saved = uint64_t{entry->register_count} * width;
            uint64_t return_address;
            if (entry->return_address_register == CRK_CFE_REG_INVALID) {
                // On x86-64 the call pushed the return address directly below the caller's stack
                // pointer, and the saved registers lie below that. With sp 0x1000, a frame of 40
                // bytes and two registers, the caller's sp is 0x1028, the return address is at
                // 0x1020 and the registers start at 0x1010.
                if (crk_error_t error = read_word(task, sp - width, width, &return_address)) return error;
                register_base = sp - width - saved;
            } else {
                // The register is taken from current_frame, since new_frame has already lost its
                // volatile registers.
                if (!crk_async_thread_state_has_reg(current_frame, entry->return_address_register))
                    return CRK_ENOTFOUND;
                return_address = crk_async_thread_state_get_reg(current_frame, entry->return_address_register);
                // With no return address on the stack, the saved registers end right at the
                // caller's stack pointer.
                register_base = sp - saved;
            }
            crk_async_thread_state_set_reg(new_frame, CRK_REG_SP, sp);
            crk_async_thread_state_set_reg(new_frame, CRK_REG_IP, return_address);
            break;
        }
        case CRK_CFE_ENTRY_TYPE_DWARF:
        case CRK_CFE_ENTRY_TYPE_NONE:
        default:
            return CRK_ENOTSUP;
    }

    for (uint32_t i = 0; i < entry->register_count; ++i) {
        // A skipped place still advances i, so the registers after it are read from their own
        // slots.
        if (entry->register_list[i] == CRK_CFE_REG_INVALID) continue;
        uint64_t value;
        if (crk_error_t error = read_word(task, register_base + i * width, width, &value)) return error;
        crk_async_thread_state_set_reg(new_frame, entry->register_list[i], value);
    }
    return CRK_ESUCCESS;
}
