// A stream of DWARF operation bytes in a memory object, for the CFA program and
// expression evaluators: fixed-size operands through the byte order, LEB128
// operands, and moves that must stay inside the stream.
#pragma once

#include <cstdint>

#include "CRKInternal.h"
#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMemoryObject.h"

// Decodes a LEB128 value from [p, end): 0, 5 when it runs past end, 4 past 64 bits of payload.
crk_error_t crk_dwarf_decode_uleb128(const uint8_t* p, const uint8_t* end, uint64_t* result, crk_vm_size_t* size);
crk_error_t crk_dwarf_decode_sleb128(const uint8_t* p, const uint8_t* end, int64_t* result, crk_vm_size_t* size);

class dwarf_opstream {
public:
    // [address + offset, + length): offset not negative, no overflow, the whole range inside the object; else 5.
    crk_error_t init(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                     crk_vm_off_t offset, crk_vm_size_t length) {
        if (offset < 0) return CRK_EINVAL;
        crk_vm_address_t start;
        if (!crk_async_address_apply_offset(address, offset, &start)) return CRK_EINVAL;
        crk_vm_address_t end;
        if (__builtin_add_overflow(start, length, &end)) return CRK_EINVAL;
        auto* p = static_cast<const uint8_t*>(crk_async_mobject_remap_address(mobj, start, 0, length));
        if (!p && length > 0) return CRK_EINVAL;
        if (!p) p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(start));
        byteorder_ = byteorder;
        task_start_ = start;
        start_ = p;
        end_ = p + length;
        p_ = p;
        return CRK_ESUCCESS;
    }

    bool at_end() const { return p_ >= end_; }

    bool read_uint8(uint8_t* value) {
        if (end_ - p_ < 1) return false;
        *value = *p_++;
        return true;
    }
    bool read_uint16(uint16_t* value) { return read_fixed(value, byteorder_->swap16); }
    bool read_uint32(uint32_t* value) { return read_fixed(value, byteorder_->swap32); }
    bool read_uint64(uint64_t* value) { return read_fixed(value, byteorder_->swap64); }

    // 0, 5 past the end, 4 past 64 bits.
    crk_error_t read_uleb128(uint64_t* value) {
        crk_vm_size_t size;
        crk_error_t error = crk_dwarf_decode_uleb128(p_, end_, value, &size);
        if (error == CRK_ESUCCESS) p_ += size;
        return error;
    }
    crk_error_t read_sleb128(int64_t* value) {
        crk_vm_size_t size;
        crk_error_t error = crk_dwarf_decode_sleb128(p_, end_, value, &size);
        if (error == CRK_ESUCCESS) p_ += size;
        return error;
    }

    // Moves by delta bytes; false (and no move) when the target lies outside [start, end].
    bool skip(int64_t delta) {
        int64_t position = p_ - start_;
        int64_t target;
        if (__builtin_add_overflow(position, delta, &target)) return false;
        if (target < 0 || target > end_ - start_) return false;
        p_ = start_ + target;
        return true;
    }

    // The task address of the next byte.
    crk_vm_address_t task_address() const { return task_start_ + static_cast<crk_vm_address_t>(p_ - start_); }
    crk_vm_size_t remaining() const { return static_cast<crk_vm_size_t>(end_ - p_); }

private:
    template <typename T>
    bool read_fixed(T* value, T (*swap)(T)) {
        if (end_ - p_ < static_cast<ptrdiff_t>(sizeof(T))) return false;
        *value = swap(crk_load<T>(p_));
        p_ += sizeof(T);
        return true;
    }

    const crk_async_byteorder* byteorder_ = nullptr;
    crk_vm_address_t task_start_ = 0;
    const uint8_t* start_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* p_ = nullptr;
};
