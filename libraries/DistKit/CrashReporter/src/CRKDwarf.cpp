/*
 * Decodes DWARF call frame information from mapped memory windows and finds the frame description
 * entry (FDE) that covers a program counter. A search is either a linear walk over the entries or
 * a binary search in a sorted table; both hand the entry found to crk_async_dwarf_fde_info_init,
 * which parses the common entry (CIE) it points to and then its pc range through gnu_ehptr_reader.
 * That reader and the entry parsers rest on the LEB128 and fixed-width readers at the top. Parsed
 * CIEs are shared between calls through a small cache hung on the task, which must be initialised
 * before its first lookup. A dwarf_frame_reader needs init before either search, and a pointer
 * reader needs the matching base set before it meets an encoding relative to that base.
 */
#include "CrashReporter/CRKDwarf.h"

#include "CRKDwarfOpstream.h"
#include "CRKInternal.h"
#include "CrashReporter/CRKElfImage.h"

// Seven payload bits per byte, lowest group first; a clear top bit marks the last byte. The bytes
// 0x80 0x01 give 0 + (1 << 7) = 128 with size 2. The outputs are written on success alone, and an
// encoding cut off by end gives CRK_EINVAL.
crk_error_t crk_dwarf_decode_uleb128(const uint8_t* p, const uint8_t* end, uint64_t* result, crk_vm_size_t* size) {
    uint64_t value = 0;
    unsigned shift = 0;
    const uint8_t* start = p;
    for (;;) {
        if (p >= end) return CRK_EINVAL;
        // The shift runs 0, 7, up to 63, so ten bytes are accepted and an eleventh is refused.
        // This also keeps the shift below the width of the 64-bit value, beyond which shifting is
        // undefined.
        if (shift >= 64) return CRK_ENOTSUP;
        uint8_t byte = *p++;
        // The widening cast has to come before the shift: a byte promotes to int, which is too
        // narrow for the later groups.
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) break;
    }
    *result = value;
    *size = static_cast<crk_vm_size_t>(p - start);
    return CRK_ESUCCESS;
}

// Same grouping as the unsigned decoder, collected in an unsigned value so that the shifts stay
// well defined, then sign-extended and converted at the end.
crk_error_t crk_dwarf_decode_sleb128(const uint8_t* p, const uint8_t* end, int64_t* result, crk_vm_size_t* size) {
    uint64_t value = 0;
    unsigned shift = 0;
    uint8_t byte;
    const uint8_t* start = p;
    for (;;) {
        if (p >= end) return CRK_EINVAL;
        if (shift >= 64) return CRK_ENOTSUP;
        byte = *p++;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) break;
    }
    // Bit 0x40 of the last byte is the sign, copied into the bits above those read. A lone 0x7F
    // leaves shift 7 and becomes -1; 0x80 0x7F gives 0x3F80 with shift 14 and becomes -128. After
    // ten bytes the shift is 70 and no bits are left to fill, hence the guard.
    if (shift < 64 && (byte & 0x40)) value |= ~uint64_t{0} << shift;
    *result = static_cast<int64_t>(value);
    *size = static_cast<crk_vm_size_t>(p - start);
    return CRK_ESUCCESS;
}

// Must run before the cache is first consulted, since a lookup tests the valid flag of the
// entries. Marking them invalid is enough; the remaining fields are not read until an entry has
// been filled.
void crk_async_dwarf_cie_cache_init(crk_async_dwarf_cie_cache* cache) {
    for (auto& entry : cache->entries) entry.valid = false;
    cache->next = 0;
}

namespace {

// The bytes of the object from location + offset to its end: 5 when the start lies outside.
crk_error_t window_from(const crk_async_mobject* mobj, crk_vm_address_t location, crk_vm_off_t offset,
                        const uint8_t** p, const uint8_t** end) {
    // The length of a LEB128 value is unknown before decoding, so just its first byte is checked
    // here. The decoder checks the rest against end, which is a local pointer like p and not a
    // task address.
    auto* first = static_cast<const uint8_t*>(crk_async_mobject_remap_address(mobj, location, offset, 1));
    if (!first) return CRK_EINVAL;
    *p = first;
    *end = reinterpret_cast<const uint8_t*>(mobj->address) + mobj->length;
    return CRK_ESUCCESS;
}

}  // namespace

crk_error_t crk_async_dwarf_read_uleb128(const crk_async_mobject* mobj, crk_vm_address_t location, crk_vm_off_t offset,
                                         uint64_t* result, crk_vm_size_t* size) {
    const uint8_t *p, *end;
    // The test inside the if relies on CRK_ESUCCESS being zero, as do the similar ones below.
    if (crk_error_t error = window_from(mobj, location, offset, &p, &end)) return error;
    return crk_dwarf_decode_uleb128(p, end, result, size);
}

crk_error_t crk_async_dwarf_read_sleb128(const crk_async_mobject* mobj, crk_vm_address_t location, crk_vm_off_t offset,
                                         int64_t* result, crk_vm_size_t* size) {
    const uint8_t *p, *end;
    if (crk_error_t error = window_from(mobj, location, offset, &p, &end)) return error;
    return crk_dwarf_decode_sleb128(p, end, result, size);
}

namespace {

// Far more than one value needs, as the decoders accept ten bytes at most.
constexpr crk_vm_size_t kTaskWindow = 16 * 1024;

// Maps a window of the task at the value, decodes from it with the reader given as a template
// argument, and unmaps it. The result is a plain number, so nothing refers to the window
// afterwards.
template <typename T, crk_error_t (*Read)(const crk_async_mobject*, crk_vm_address_t, crk_vm_off_t, T*, crk_vm_size_t*)>
crk_error_t read_task_leb(crk_task_t task, crk_vm_address_t location, crk_vm_off_t offset, T* result,
                          crk_vm_size_t* size) {
    crk_vm_address_t start;
    if (!crk_async_address_apply_offset(location, offset, &start)) return CRK_EINVAL;
    crk_async_mobject mobj;
    if (crk_error_t error = crk_async_mobject_init(&mobj, task, start, kTaskWindow, false)) return error;
    // The offset is already part of start, hence 0 here. The error is kept and not returned at
    // once, so that the window is freed on failure as well.
    crk_error_t error = Read(&mobj, start, 0, result, size);
    crk_async_mobject_free(&mobj);
    return error;
}

}  // namespace

crk_error_t crk_async_dwarf_read_task_uleb128(crk_task_t task, crk_vm_address_t location, crk_vm_off_t offset,
                                              uint64_t* result, crk_vm_size_t* size) {
    return read_task_leb<uint64_t, crk_async_dwarf_read_uleb128>(task, location, offset, result, size);
}

crk_error_t crk_async_dwarf_read_task_sleb128(crk_task_t task, crk_vm_address_t location, crk_vm_off_t offset,
                                              int64_t* result, crk_vm_size_t* size) {
    return read_task_leb<int64_t, crk_async_dwarf_read_sleb128>(task, location, offset, result, size);
}

// Reads a field of 1, 2, 4 or 8 bytes and widens it with zeros, so a caller that wants a signed
// value must sign-extend it itself. Another size gives CRK_EINVAL and leaves dest untouched.
crk_error_t crk_async_dwarf_read_uintmax64(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                           crk_vm_address_t base_addr, crk_vm_off_t offset, uint8_t data_size,
                                           uint64_t* dest) {
    switch (data_size) {
        case 1: {
            uint8_t v;
            if (crk_error_t error = crk_async_mobject_read_uint8(mobj, base_addr, offset, &v)) return error;
            *dest = v;
            return CRK_ESUCCESS;
        }
        case 2: {
            uint16_t v;
            if (crk_error_t error = crk_async_mobject_read_uint16(mobj, byteorder, base_addr, offset, &v)) return error;
            *dest = v;
            return CRK_ESUCCESS;
        }
        case 4: {
            uint32_t v;
            if (crk_error_t error = crk_async_mobject_read_uint32(mobj, byteorder, base_addr, offset, &v)) return error;
            *dest = v;
            return CRK_ESUCCESS;
        }
        case 8:
            return crk_async_mobject_read_uint64(mobj, byteorder, base_addr, offset, dest);
        default:
            return CRK_EINVAL;
    }
}

namespace crk::async {

// These two values serve the aligned encoding alone: the distance of a location from base, plus
// offset, is what gets rounded up. Like the other setters it marks its base as valid; until then
// read() answers CRK_ENOTSUP for encodings that depend on it.
template <typename machine_ptr>
void gnu_ehptr_reader<machine_ptr>::set_frame_section_base(machine_ptr base, machine_ptr offset) {
    frame_section_base_ = {true, base};
    frame_section_offset_ = offset;
}
template <typename machine_ptr>
void gnu_ehptr_reader<machine_ptr>::set_text_base(machine_ptr base) {
    text_base_ = {true, base};
}
template <typename machine_ptr>
void gnu_ehptr_reader<machine_ptr>::set_data_base(machine_ptr base) {
    data_base_ = {true, base};
}
template <typename machine_ptr>
void gnu_ehptr_reader<machine_ptr>::set_func_base(machine_ptr base) {
    func_base_ = {true, base};
}

// The encoding byte has three parts: the low four bits give the stored format, bits 0x70 what the
// value is relative to, and bit 0x80 an extra indirection. With 0x1B (pc-relative, signed 4 bytes)
// a field at 0x1000 holding 0xFFFFFFF0 is -16 and yields 0xFF0. The size returned lets the caller
// step to the next field.
template <typename machine_ptr>
crk_error_t gnu_ehptr_reader<machine_ptr>::read(const crk_async_mobject* mobj, crk_vm_address_t location,
                                                crk_vm_off_t offset, uint8_t encoding, machine_ptr* result,
                                                crk_vm_size_t* size) const {
    constexpr crk_vm_size_t P = sizeof(machine_ptr);
    // The omit value 0xFF has all bits set, so it must be singled out before the byte is split;
    // otherwise it would end as an unsupported encoding and not as an absent pointer.
    if (encoding == DW_EH_PE_omit) return CRK_ENOTFOUND;
    crk_vm_address_t at;
    if (!crk_async_address_apply_offset(location, offset, &at)) return CRK_EINVAL;
    machine_ptr base = 0;
    crk_vm_size_t skipped = 0;
    switch (encoding & 0x70) {
        case DW_EH_PE_absptr:
            break;
        // Relative to the address of the field itself, in the task's address space and not where
        // the window is mapped locally.
        case DW_EH_PE_pcrel:
            base = static_cast<machine_ptr>(at);
            break;
        case DW_EH_PE_textrel:
            if (!text_base_.valid) return CRK_ENOTSUP;
            base = text_base_.address;
            break;
        case DW_EH_PE_datarel:
            if (!data_base_.valid) return CRK_ENOTSUP;
            base = data_base_.address;
            break;
        case DW_EH_PE_funcrel:
            if (!func_base_.valid) return CRK_ENOTSUP;
            base = func_base_.address;
            break;
        case DW_EH_PE_aligned: {
            if (!frame_section_base_.valid) return CRK_ENOTSUP;
            machine_ptr q = static_cast<machine_ptr>(location) - frame_section_base_.address + frame_section_offset_;
            // Rounds up to a multiple of the pointer size, which works because P is a power of
            // two. With P = 8 and q = 13, (13 + 7) & ~7 is 16, so 3 bytes of padding are skipped,
            // and they count in the size returned.
            machine_ptr aligned = static_cast<machine_ptr>((q + (P - 1)) & ~static_cast<machine_ptr>(P - 1));
            skipped = static_cast<crk_vm_size_t>(static_cast<machine_ptr>(aligned - q));
            if (__builtin_add_overflow(at, skipped, &at)) return CRK_EINVAL;
            break;
        }
        default:
            return CRK_ENOTSUP;
    }

    uint64_t raw = 0;
    crk_vm_size_t length = 0;
    switch (encoding & 0x0F) {
        case DW_EH_PE_absptr:
            if (crk_error_t error = crk_async_dwarf_read_uintmax64(mobj, byteorder_, at, 0, P, &raw)) return error;
            length = P;
            break;
        case DW_EH_PE_uleb128:
            if (crk_error_t error = crk_async_dwarf_read_uleb128(mobj, at, 0, &raw, &length)) return error;
            break;
        case DW_EH_PE_udata2:
        case DW_EH_PE_sdata2: {
            uint64_t v;
            if (crk_error_t error = crk_async_dwarf_read_uintmax64(mobj, byteorder_, at, 0, 2, &v)) return error;
            // The narrow signed cast makes the upper bits follow the sign: 0xFFFE becomes -2, and
            // adding the base then moves two bytes down. The unsigned format keeps the
            // zero-extended value.
            raw = (encoding & 0x0F) == DW_EH_PE_sdata2 ? static_cast<uint64_t>(static_cast<int16_t>(v)) : v;
            length = 2;
            break;
        }
        case DW_EH_PE_udata4:
        case DW_EH_PE_sdata4: {
            uint64_t v;
            if (crk_error_t error = crk_async_dwarf_read_uintmax64(mobj, byteorder_, at, 0, 4, &v)) return error;
            // This matters for 64-bit pointers, where a negative 4-byte distance would otherwise
            // land almost 4 GiB too high.
            raw = (encoding & 0x0F) == DW_EH_PE_sdata4 ? static_cast<uint64_t>(static_cast<int32_t>(v)) : v;
            length = 4;
            break;
        }
        case DW_EH_PE_udata8:
        // Signed and unsigned need no distinction here, since eight bytes fill raw completely.
        case DW_EH_PE_sdata8:
            if (crk_error_t error = crk_async_dwarf_read_uintmax64(mobj, byteorder_, at, 0, 8, &raw)) return error;
            length = 8;
            break;
        case DW_EH_PE_sleb128: {
            int64_t v;
            if (crk_error_t error = crk_async_dwarf_read_sleb128(mobj, at, 0, &v, &length)) return error;
            raw = static_cast<uint64_t>(v);
            break;
        }
        default:
            return CRK_ENOTSUP;
    }

    // The sum is taken modulo the pointer width, and that wraparound is what makes negative
    // distances work. For 32-bit pointers raw is cut to its low half first.
    machine_ptr value = static_cast<machine_ptr>(static_cast<machine_ptr>(raw) + base);
    // What has been computed so far is the address of the pointer, not the pointer. The size
    // reported stays that of the encoded field, because the target lies elsewhere.
    if (encoding & DW_EH_PE_indirect) {
        // The pointer usually lies in the data of an image the walk has found present, which is
        // read in place; elsewhere it is read past the cache, whose lines hold the stack.
        machine_ptr target;
        if (!crk_async_elf_read_known_present(mobj->task, value, &target, sizeof target)) {
            // A copy of the task, so that dropping the cache affects this one read and not the
            // window's own task.
            crk_task_t uncached = mobj->task;
            uncached.cache = nullptr;
            if (crk_error_t error = crk_async_task_memcpy(uncached, value, 0, &target, sizeof target)) return error;
        }
        // The target was copied as raw bytes, so the byte order is applied here; the field readers
        // above have already done so for their values.
        value = sizeof(machine_ptr) == 8 ? static_cast<machine_ptr>(byteorder_->swap64(target))
                                         : static_cast<machine_ptr>(byteorder_->swap32(static_cast<uint32_t>(target)));
    }
    *result = value;
    *size = skipped + length;
    return CRK_ESUCCESS;
}

}  // namespace crk::async

namespace {

// The length field of an entry at address: its value and the header's size (4, or 12 in the 64-bit format).
crk_error_t read_length(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                        uint64_t* length, crk_vm_size_t* header) {
    uint32_t length32;
    if (crk_error_t error = crk_async_mobject_read_uint32(mobj, byteorder, address, 0, &length32)) return error;
    // This value is an escape: the real length follows as 8 bytes at offset 4, which makes the
    // header 4 + 8 = 12 bytes. In both formats the length counts from the end of the header.
    if (length32 == 0xFFFFFFFF) {
        if (crk_error_t error = crk_async_mobject_read_uint64(mobj, byteorder, address, 4, length)) return error;
        *header = 12;
    } else {
        *length = length32;
        *header = 4;
    }
    return CRK_ESUCCESS;
}

// The end of the object (one past its last byte) as a task address.
crk_vm_address_t object_end(const crk_async_mobject* mobj) { return mobj->task_address + mobj->length; }

// The CIE at cie_address as parsed before in the same window for the same pointer size and byte
// order: true and the entry, else false.
bool remembered_cie(const crk_async_dwarf_cie_cache* cache, const crk_async_mobject* mobj,
                    const crk_async_byteorder* byteorder, uint8_t width, crk_vm_address_t cie_address,
                    crk_async_dwarf_cie_info_t* info) {
    // A task without a cache is an ordinary miss; the caller then parses the CIE.
    if (!cache) return false;
    for (const auto& entry : cache->entries) {
        // The window belongs to the key because the stored info holds offsets from the window's
        // start. Byte orders are compared by address, so they match when both calls use the same
        // byte order object.
        if (entry.valid && entry.cie_address == cie_address && entry.section == mobj->task_address &&
            entry.section_length == mobj->length && entry.width == width && entry.byteorder == byteorder) {
            *info = entry.info;
            return true;
        }
    }
    return false;
}

// Fills the slots in turn and, once they are all used, overwrites the oldest. It does not look for
// an equal entry, so it should be called only after remembered_cie has missed.
void remember_cie(crk_async_dwarf_cie_cache* cache, const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                  uint8_t width, crk_vm_address_t cie_address, const crk_async_dwarf_cie_info_t& info) {
    if (!cache) return;
    cache->entries[cache->next] = {true, width, byteorder, mobj->task_address, mobj->length, cie_address, info};
    cache->next = (cache->next + 1) % crk_async_dwarf_cie_cache::kEntries;
}

}  // namespace

// Reads the fields in their stored order, with at moving through them as a task address. The
// cie_address must lie in the window, and the offsets stored are relative to the window's start.
// The ptr_reader is used for the personality pointer alone, but if it cannot decode that pointer
// the whole CIE is refused. On an error info may be partly filled.
template <typename machine_ptr>
crk_error_t crk_async_dwarf_cie_info_init(crk_async_dwarf_cie_info_t* info, const crk_async_mobject* mobj,
                                          const crk_async_byteorder* byteorder,
                                          const crk::async::gnu_ehptr_reader<machine_ptr>* ptr_reader,
                                          crk_vm_address_t cie_address) {
    *info = crk_async_dwarf_cie_info_t{};
    const crk_vm_address_t section = mobj->task_address;
    if (cie_address < section) return CRK_EINVAL;
    uint64_t length;
    crk_vm_size_t header;
    if (crk_error_t error = read_length(mobj, byteorder, cie_address, &length, &header)) return error;
    const bool m64 = header == 12;
    crk_vm_address_t at = cie_address + header;
    // Points past the length header, at the id field: a CIE at section offset 0x20 with a 4-byte
    // header gives 0x24. The cie_offset in the FDE info differs, as it gives the start of the CIE.
    info->cie_offset = at - section;
    info->cie_length = length;
    crk_vm_address_t entry_end;
    // The overflow test comes first, because a wrapped sum would be small and pass the comparison.
    // An entry may end exactly at the end of the window.
    if (__builtin_add_overflow(at, length, &entry_end) || entry_end > object_end(mobj)) return CRK_EINVAL;

    uint64_t id;
    if (m64) {
        if (crk_error_t error = crk_async_mobject_read_uint64(mobj, byteorder, at, 0, &id)) return error;
        // Zero marks a CIE in exception-handling frames and all ones in debug frames. Both are
        // accepted, since this function is not told the kind of section; another value means that
        // the entry is an FDE.
        if (id != 0 && id != ~uint64_t{0}) return CRK_EINVAL;
        at += 8;
    } else {
        uint32_t id32;
        if (crk_error_t error = crk_async_mobject_read_uint32(mobj, byteorder, at, 0, &id32)) return error;
        if (id32 != 0 && id32 != 0xFFFFFFFF) return CRK_EINVAL;
        // Widened with zeros, so a 32-bit debug-frame id is kept as 0xFFFFFFFF and not as 64 one
        // bits.
        id = id32;
        at += 4;
    }
    info->cie_id = id;

    if (crk_error_t error = crk_async_mobject_read_uint8(mobj, at, 0, &info->cie_version)) return error;
    if (info->cie_version != 1 && info->cie_version != 3 && info->cie_version != 4) return CRK_EINVAL;
    at += 1;

    // The augmentation string, to its NUL.
    const crk_vm_address_t augmentation = at;
    // Afterwards at stands just past the NUL, on the next field. A string that runs out of the CIE
    // but not out of the window is caught by the length check at the end.
    for (;;) {
        uint8_t c;
        if (crk_error_t error = crk_async_mobject_read_uint8(mobj, at, 0, &c)) return error;
        at += 1;
        if (c == 0) break;
    }
    uint8_t first = 0;  // read whole above
    crk_async_mobject_read_uint8(mobj, augmentation, 0, &first);
    // A leading 'z' promises a length in front of the augmentation data, which allows letters not
    // known here to be skipped. Without it the fields after a non-empty string cannot be located,
    // so that case is refused; an empty string is fine.
    if (first == 'z')
        info->has_eh_augmentation = true;
    else if (first != 0)
        return CRK_ENOTSUP;

    // Version 4 alone carries these two bytes, and missing them would shift the fields that
    // follow. They are recorded, but the pointer width used here still comes from machine_ptr.
    if (info->cie_version == 4) {
        if (crk_error_t error = crk_async_mobject_read_uint8(mobj, at, 0, &info->address_size)) return error;
        if (crk_error_t error = crk_async_mobject_read_uint8(mobj, at, 1, &info->segment_size)) return error;
        at += 2;
    }

    crk_vm_size_t size;
    if (crk_error_t error = crk_async_dwarf_read_uleb128(mobj, at, 0, &info->code_alignment_factor, &size))
        return error;
    at += size;
    // Signed, because the factor is usually negative where stacks grow down: the byte 0x78 decodes
    // to -8.
    if (crk_error_t error = crk_async_dwarf_read_sleb128(mobj, at, 0, &info->data_alignment_factor, &size))
        return error;
    at += size;
    if (crk_error_t error = crk_async_dwarf_read_uleb128(mobj, at, 0, &info->return_address_register, &size))
        return error;
    at += size;

    if (info->has_eh_augmentation) {
        uint64_t data_length;
        if (crk_error_t error = crk_async_dwarf_read_uleb128(mobj, at, 0, &data_length, &size)) return error;
        at += size;
        const crk_vm_address_t data = at;
        crk_vm_address_t letter = augmentation + 1;
        // Two cursors move together: letter through the string after the 'z', and at through the
        // data those letters describe. For "zPLR" with personality encoding 0x1B the data is 1 + 4
        // bytes for P, 1 for L and 1 for R, 7 in all. The NUL or an unknown letter stops the loop,
        // since the size of an unknown item cannot be told.
        for (bool more = true; more;) {
            uint8_t c = 0;  // read whole above
            crk_async_mobject_read_uint8(mobj, letter++, 0, &c);
            switch (c) {
                case 'L':
                    if (crk_error_t error =
                            crk_async_mobject_read_uint8(mobj, at, 0, &info->eh_augmentation.lsda_encoding))
                        return error;
                    info->eh_augmentation.has_lsda_encoding = true;
                    at += 1;
                    break;
                case 'P': {
                    uint8_t encoding;
                    if (crk_error_t error = crk_async_mobject_read_uint8(mobj, at, 0, &encoding)) return error;
                    at += 1;
                    machine_ptr personality;
                    if (crk_error_t error = ptr_reader->read(mobj, at, 0, encoding, &personality, &size)) return error;
                    at += size;
                    info->eh_augmentation.has_personality_address = true;
                    info->eh_augmentation.personality_address = personality;
                    break;
                }
                // This encoding is the one crk_async_dwarf_fde_info_init applies to the pc range
                // of the FDEs that share this CIE.
                case 'R':
                    if (crk_error_t error =
                            crk_async_mobject_read_uint8(mobj, at, 0, &info->eh_augmentation.pointer_encoding))
                        return error;
                    info->eh_augmentation.has_pointer_encoding = true;
                    at += 1;
                    break;
                // A flag without data, so at does not move.
                case 'S':
                    info->eh_augmentation.signal_frame = true;
                    break;
                default:
                    more = false;
                    break;
            }
        }
        // Continues from the declared length and not from where the letters stopped, which steps
        // over data of letters that were not understood.
        if (__builtin_add_overflow(data, data_length, &at)) return CRK_EINVAL;
    }

    const crk_vm_address_t content = cie_address + header;
    // The fields must not have run past the entry, or the subtraction below would wrap. What
    // remains is the instructions: with length 20 and 17 bytes of fields, 3 are left.
    if (at < content || at - content > length) return CRK_EINVAL;
    info->initial_instructions_offset = at - section;
    info->initial_instructions_length = length - (at - content);
    return CRK_ESUCCESS;
}

// Parses the FDE at fde_address together with its CIE, which is needed first because it names the
// encoding of the pc range. The cie_info may be null; otherwise it receives the CIE, whether
// cached or freshly parsed. Use the outputs only after CRK_ESUCCESS, as they may be partly filled
// on an error.
template <typename machine_ptr>
crk_error_t crk_async_dwarf_fde_info_init(crk_async_dwarf_fde_info_t* info, const crk_async_mobject* mobj,
                                          const crk_async_byteorder* byteorder, crk_vm_address_t fde_address,
                                          bool debug_frame, crk_async_dwarf_cie_info_t* cie_info) {
    *info = crk_async_dwarf_fde_info_t{};
    const crk_vm_address_t section = mobj->task_address;
    if (fde_address < section) return CRK_EINVAL;
    uint64_t length;
    crk_vm_size_t header;
    if (crk_error_t error = read_length(mobj, byteorder, fde_address, &length, &header)) return error;
    const bool m64 = header == 12;
    const crk_vm_address_t content = fde_address + header;
    crk_vm_address_t entry_end;
    if (__builtin_add_overflow(content, length, &entry_end) || entry_end > object_end(mobj)) return CRK_EINVAL;
    info->fde_offset = content - section;
    info->fde_length = length;

    // The CIE pointer: an offset from the section start in debug frames, a distance back from the
    // field itself in exception-handling frames.
    uint64_t cie_pointer;
    if (m64) {
        if (crk_error_t error = crk_async_mobject_read_uint64(mobj, byteorder, content, 0, &cie_pointer)) return error;
    } else {
        uint32_t pointer32;
        if (crk_error_t error = crk_async_mobject_read_uint32(mobj, byteorder, content, 0, &pointer32)) return error;
        cie_pointer = pointer32;
    }
    crk_vm_address_t cie_address;
    if (debug_frame) {
        if (__builtin_add_overflow(section, cie_pointer, &cie_address)) return CRK_EINVAL;
    } else {
        // Here content is the address of the pointer field, and a distance larger than it would
        // wrap below zero. A field at section offset 0x44 holding 0x44 leads to a CIE at the
        // section start.
        if (cie_pointer > content) return CRK_EINVAL;
        cie_address = content - cie_pointer;
    }
    // Wraps if the pointer leads to before the section, but that does no harm: such a CIE is never
    // in the cache, and parsing it fails with CRK_EINVAL.
    info->cie_offset = cie_address - section;

    // No base is set on this reader, so text-, data- and function-relative and aligned encodings
    // end in CRK_ENOTSUP, for the CIE's personality too. It also means that a cached personality
    // address does not depend on who asked first.
    crk::async::gnu_ehptr_reader<machine_ptr> reader(byteorder);
    crk_async_dwarf_cie_info_t local_cie;
    crk_async_dwarf_cie_info_t& cie = cie_info ? *cie_info : local_cie;
    crk_async_dwarf_cie_cache* cies = mobj->task.cache ? mobj->task.cache->cies : nullptr;
    if (!remembered_cie(cies, mobj, byteorder, sizeof(machine_ptr), cie_address, &cie)) {
        if (crk_error_t error = crk_async_dwarf_cie_info_init<machine_ptr>(&cie, mobj, byteorder, &reader, cie_address))
            return error;
        // Reached after a successful parse only, so a failed CIE never enters the cache.
        remember_cie(cies, mobj, byteorder, sizeof(machine_ptr), cie_address, cie);
    }
    // Absolute pointers of the native width, unless the CIE has named another encoding.
    uint8_t encoding = DW_EH_PE_absptr;
    if (cie.has_eh_augmentation && cie.eh_augmentation.has_pointer_encoding)
        encoding = cie.eh_augmentation.pointer_encoding;

    crk_vm_address_t at = content + (m64 ? 8 : 4);
    machine_ptr start, range;
    crk_vm_size_t size;
    if (crk_error_t error = reader.read(mobj, at, 0, encoding, &start, &size)) return error;
    at += size;
    // The second field is a length and not an address, so just the format bits are kept: 0x1B
    // becomes 0x0B, without base or indirection.
    if (crk_error_t error = reader.read(mobj, at, 0, encoding & 0x0F, &range, &size)) return error;
    at += size;
    machine_ptr end;
    // Checked in the pointer's own width, so a range that wraps past the top of a 32-bit address
    // space is refused as well. The end is exclusive.
    if (__builtin_add_overflow(start, range, &end)) return CRK_EINVAL;
    info->pc_start = start;
    info->pc_end = end;

    // With 'z' in the CIE, the FDE also has a length and augmentation data before its
    // instructions. The data is skipped unread.
    if (cie.has_eh_augmentation) {
        uint64_t skip;
        if (crk_error_t error = crk_async_dwarf_read_uleb128(mobj, at, 0, &skip, &size)) return error;
        if (__builtin_add_overflow(at + size, skip, &at)) return CRK_EINVAL;
    }
    // Same rule as for the CIE: whatever lies between the fields and the end of the entry is
    // instructions, and their length must not wrap.
    if (at < content || at - content > length) return CRK_EINVAL;
    info->fde_instruction_offset = at - section;
    info->fde_instruction_length = length - (at - content);
    return CRK_ESUCCESS;
}

namespace crk::async {

// Keeps the two pointers without copying what they point to, so the window and the byte order must
// outlive the reader.
template <typename machine_ptr>
crk_error_t dwarf_frame_reader<machine_ptr>::init(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                                  bool m64, bool debug_frame) {
    mobj_ = mobj;
    byteorder_ = byteorder;
    m64_ = m64;
    debug_frame_ = debug_frame;
    return CRK_ESUCCESS;
}

// Walks the entries from offset, which must be the start of one, and parses each FDE in full until
// one covers pc. An FDE that cannot be parsed ends the walk with its error. After CRK_ENOTFOUND,
// fde_info may still hold the last FDE examined, so use it on success only.
template <typename machine_ptr>
crk_error_t dwarf_frame_reader<machine_ptr>::find_fde(crk_vm_off_t offset, machine_ptr pc,
                                                      crk_async_dwarf_fde_info_t* fde_info,
                                                      crk_async_dwarf_cie_info_t* cie_info) const {
    const crk_vm_address_t end = object_end(mobj_);
    crk_vm_address_t entry;
    if (!crk_async_address_apply_offset(mobj_->task_address, offset, &entry) || entry >= end) return CRK_EINVAL;
    while (entry < end) {
        uint64_t length;
        crk_vm_size_t header;
        if (crk_error_t error = read_length(mobj_, byteorder_, entry, &length, &header)) return error;
        // A zero length is the terminator of the list, not an empty entry to step over.
        if (length == 0) return CRK_ENOTFOUND;
        crk_vm_address_t next;
        // The overflow test keeps the walk moving forward; a wrapped address could send it back to
        // entries already visited.
        if (__builtin_add_overflow(entry + header, length, &next)) return CRK_EINVAL;
        uint64_t id;
        if (header == 12) {
            if (crk_error_t error = crk_async_mobject_read_uint64(mobj_, byteorder_, entry + header, 0, &id))
                return error;
        } else {
            uint32_t id32;
            if (crk_error_t error = crk_async_mobject_read_uint32(mobj_, byteorder_, entry + header, 0, &id32))
                return error;
            // Widens the 32-bit marker to 64 ones, so that one comparison serves both formats.
            id = id32 == 0xFFFFFFFF ? ~uint64_t{0} : id32;
        }
        // In debug frames zero cannot mark a CIE, because it is a valid pointer to the CIE at the
        // section's start.
        const bool is_cie = debug_frame_ ? id == ~uint64_t{0} : id == 0;
        if (!is_cie) {
            if (crk_error_t error = crk_async_dwarf_fde_info_init<machine_ptr>(fde_info, mobj_, byteorder_, entry,
                                                                               debug_frame_, cie_info))
                return error;
            // The range is half open: an FDE for 0x1000 to 0x1040 covers 0x103F but not 0x1040,
            // and one with an empty range covers nothing.
            if (fde_info->pc_start <= pc && pc < fde_info->pc_end) return CRK_ESUCCESS;
        }
        entry = next;
    }
    return CRK_ENOTFOUND;
}

// Binary search in a table of (initial location, FDE address) pairs, which must be sorted by
// location. The table lies in hdr, the FDEs in the window given to init. CRK_EINVALID_DATA means
// that the table or the FDE it names cannot be used, while CRK_ENOTFOUND means that no entry
// covers pc, so a caller can tell the two apart.
template <typename machine_ptr>
crk_error_t dwarf_frame_reader<machine_ptr>::find_fde_in_table(const crk_async_mobject* hdr, uint8_t table_encoding,
                                                               crk_vm_address_t table_address, uint64_t count,
                                                               machine_ptr pc, crk_async_dwarf_fde_info_t* fde_info,
                                                               crk_async_dwarf_cie_info_t* cie_info) const {
    crk_vm_size_t field;
    // Entries are reached by index, which needs a fixed field size; the LEB128 formats vary in
    // length and are refused.
    switch (table_encoding & 0x0F) {
        case DW_EH_PE_absptr:
            field = sizeof(machine_ptr);
            break;
        case DW_EH_PE_udata2:
        case DW_EH_PE_sdata2:
            field = 2;
            break;
        case DW_EH_PE_udata4:
        case DW_EH_PE_sdata4:
            field = 4;
            break;
        case DW_EH_PE_udata8:
        case DW_EH_PE_sdata8:
            field = 8;
            break;
        default:
            return CRK_EINVALID_DATA;
    }
    const uint8_t application = table_encoding & 0x70;
    if ((table_encoding & DW_EH_PE_indirect) ||
        (application != DW_EH_PE_absptr && application != DW_EH_PE_pcrel && application != DW_EH_PE_datarel))
        return CRK_EINVALID_DATA;
    crk_vm_size_t table_size;
    // The order of the tests matters: the multiplication sets table_size before the window check
    // uses it. With 100 entries of two 4-byte fields that is 800 bytes.
    if (count == 0 || __builtin_mul_overflow(count, 2 * field, &table_size) ||
        !crk_async_mobject_remap_address(hdr, table_address, 0, table_size))
        return CRK_EINVALID_DATA;

    gnu_ehptr_reader<machine_ptr> reader(byteorder_);
    // Data-relative fields count from the start of the hdr window, so the window must begin at the
    // start of the header section.
    reader.set_data_base(static_cast<machine_ptr>(hdr->task_address));
    // The table lies whole in the window and its fields have a fixed size, so that field i of it
    // (the initial location of entry i / 2, or its FDE's address) is read in place; the pointer
    // reader does the same for the other byte order.
    const auto* table = static_cast<const uint8_t*>(crk_async_mobject_remap_address(hdr, table_address, 0, table_size));
    const bool in_place = byteorder_ == &crk_async_byteorder_direct;
    const uint8_t format = table_encoding & 0x0F;
    // Even indices are initial locations, odd ones FDE addresses. Both ways of reading must give
    // the same value, so a change to the formats or bases here has to match
    // gnu_ehptr_reader::read.
    auto field_at = [&](uint64_t i, machine_ptr* value) {
        if (!in_place) {
            crk_vm_size_t size;
            return reader.read(hdr, table_address + i * field, 0, table_encoding, value, &size) == CRK_ESUCCESS;
        }
        const uint8_t* at = table + i * field;
        uint64_t raw;
        switch (format) {
            case DW_EH_PE_udata2:
                raw = crk_load<uint16_t>(at);
                break;
            case DW_EH_PE_sdata2:
                // Sign-extended as in the pointer reader, so that a negative distance wraps to an
                // address below the base.
                raw = static_cast<uint64_t>(int64_t{crk_load<int16_t>(at)});
                break;
            case DW_EH_PE_udata4:
                raw = crk_load<uint32_t>(at);
                break;
            case DW_EH_PE_sdata4:
                raw = static_cast<uint64_t>(int64_t{crk_load<int32_t>(at)});
                break;
            case DW_EH_PE_absptr:
                raw = crk_load<machine_ptr>(at);
                break;
            default:  // udata8, sdata8
                raw = crk_load<uint64_t>(at);
                break;
        }
        machine_ptr base = 0;
        // The base is the task address of this very field, so it differs from field to field,
        // while the data-relative base is the same for the whole table.
        if (application == DW_EH_PE_pcrel)
            base = static_cast<machine_ptr>(table_address + i * field);
        else if (application == DW_EH_PE_datarel)
            base = static_cast<machine_ptr>(hdr->task_address);
        *value = static_cast<machine_ptr>(static_cast<machine_ptr>(raw) + base);
        return true;
    };
    // The last entry whose initial location is at or below pc.
    uint64_t low = 0, high = count;
    // Entries before low start at or below pc, and those from high on start above it. With
    // locations 0x100, 0x200, 0x300 and pc 0x250, middle 1 sets low to 2, then middle 2 sets high
    // to 2, and entry low - 1 = 1 is chosen.
    while (low < high) {
        uint64_t middle = low + (high - low) / 2;
        machine_ptr location;
        if (!field_at(2 * middle, &location)) return CRK_EINVALID_DATA;
        if (location <= pc)
            low = middle + 1;
        else
            high = middle;
    }
    // The pc lies below the first location; without this return, low - 1 would wrap.
    if (low == 0) return CRK_ENOTFOUND;
    const uint64_t index = low - 1;
    machine_ptr location, fde_address;
    if (!field_at(2 * index, &location) || !field_at(2 * index + 1, &fde_address)) return CRK_EINVALID_DATA;
    // The address comes from another window, so at least the FDE's 4-byte length field must lie in
    // the frame window before parsing starts.
    if (!crk_async_mobject_remap_address(mobj_, fde_address, 0, 4)) return CRK_EINVALID_DATA;
    // The false selects CIE pointers that count back from their own field. The start parsed from
    // the FDE must equal the location in the table, which catches a table that does not belong to
    // these frames; parse errors are folded into the same result.
    if (crk_async_dwarf_fde_info_init<machine_ptr>(fde_info, mobj_, byteorder_, fde_address, false, cie_info) !=
            CRK_ESUCCESS ||
        fde_info->pc_start != location)
        return CRK_EINVALID_DATA;
    // The table knows starts but not ends, so pc may fall in a gap: an FDE for 0x200 to 0x240 is
    // chosen for 0x250 yet does not cover it.
    return fde_info->pc_start <= pc && pc < fde_info->pc_end ? CRK_ESUCCESS : CRK_ENOTFOUND;
}

// The member definitions are in this source file, so other translation units can link against
// these two pointer widths only.
template class gnu_ehptr_reader<uint32_t>;
template class gnu_ehptr_reader<uint64_t>;
template class dwarf_frame_reader<uint32_t>;
template class dwarf_frame_reader<uint64_t>;

}  // namespace crk::async

// The function templates need instantiations of their own for the same reason; those of the
// classes do not export them.
template crk_error_t crk_async_dwarf_fde_info_init<uint32_t>(crk_async_dwarf_fde_info_t*, const crk_async_mobject*,
                                                             const crk_async_byteorder*, crk_vm_address_t, bool,
                                                             crk_async_dwarf_cie_info_t*);
template crk_error_t crk_async_dwarf_fde_info_init<uint64_t>(crk_async_dwarf_fde_info_t*, const crk_async_mobject*,
                                                             const crk_async_byteorder*, crk_vm_address_t, bool,
                                                             crk_async_dwarf_cie_info_t*);
template crk_error_t crk_async_dwarf_cie_info_init<uint32_t>(crk_async_dwarf_cie_info_t*, const crk_async_mobject*,
                                                             const crk_async_byteorder*,
                                                             const crk::async::gnu_ehptr_reader<uint32_t>*,
                                                             crk_vm_address_t);
template crk_error_t crk_async_dwarf_cie_info_init<uint64_t>(crk_async_dwarf_cie_info_t*, const crk_async_mobject*,
                                                             const crk_async_byteorder*,
                                                             const crk::async::gnu_ehptr_reader<uint64_t>*,
                                                             crk_vm_address_t);
