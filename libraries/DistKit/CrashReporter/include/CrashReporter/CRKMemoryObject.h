// A memory object: a checked window onto a range of task memory. The task is the
// own process, so nothing is mapped: the window's local pointers are the task
// addresses themselves, and every access through the object is checked against
// the window. A range is probed one byte per page with the task memory read
// (CRKAsync.h), which decides the readable prefix; an image reader hands out
// windows onto the segments of its image without probing (CRKElfImage.h).
// Async-safe.
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"

struct crk_async_mobject {
    crk_task_t task;
    uintptr_t address;              // local address of the first byte of the range
    crk_vm_address_t task_address;  // the range's address in the task (the object's base address)
    crk_vm_size_t length;           // usable bytes from there
    crk_vm_off_t vm_slide;          // task address minus local address
    uintptr_t vm_address;           // the page-aligned stretch the window covers
    crk_vm_size_t vm_length;
};

// Sets up a window on [address, address + length). Without the whole-range flag a range whose
// tail cannot be read is cut to the readable prefix (3 when not even the first page can be
// read); with it, the whole range must be readable (else 3). A length of 0: 3.
crk_error_t crk_async_mobject_init(crk_async_mobject* mobj, crk_task_t task, crk_vm_address_t task_addr,
                                   crk_vm_size_t length, bool require_full);
// A window on a range known to be readable for the object's life (a segment of a listed image).
void crk_async_mobject_init_trusted(crk_async_mobject* mobj, crk_task_t task, crk_vm_address_t task_addr,
                                    crk_vm_size_t length);
crk_vm_address_t crk_async_mobject_base_address(const crk_async_mobject* mobj);
crk_vm_size_t crk_async_mobject_length(const crk_async_mobject* mobj);
crk_task_t crk_async_mobject_task(const crk_async_mobject* mobj);

// True when pointer + offset neither overflows nor underflows, lies at or after the window's
// start, and the length ends at or before the window's end.
inline bool crk_async_mobject_verify_local_pointer(const crk_async_mobject* mobj, uintptr_t address,
                                                   crk_vm_off_t offset, size_t length) {
    crk_vm_address_t start;
    if (!crk_async_address_apply_offset(address, offset, &start)) return false;
    if (start < mobj->address) return false;
    crk_vm_address_t end;
    if (__builtin_add_overflow(start, static_cast<crk_vm_address_t>(length), &end)) return false;
    return end <= static_cast<crk_vm_address_t>(mobj->address) + mobj->length;
}
// The local pointer of a task address (plus offset) whose length bytes lie in the window, else none.
inline void* crk_async_mobject_remap_address(const crk_async_mobject* mobj, crk_vm_address_t address,
                                             crk_vm_off_t offset, size_t length) {
    // The local address of a task address: task address minus the slide (0 in the own process).
    const crk_vm_address_t local = address - static_cast<crk_vm_address_t>(mobj->vm_slide);
    if (!crk_async_mobject_verify_local_pointer(mobj, static_cast<uintptr_t>(local), offset, length)) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(local + static_cast<crk_vm_address_t>(offset)));
}

namespace crk::async {

// A value of the window, unconverted: 5 when its bytes lie outside.
template <typename T>
inline crk_error_t mobject_read(const crk_async_mobject* mobj, crk_vm_address_t address, crk_vm_off_t offset,
                                T* result) {
    const void* p = crk_async_mobject_remap_address(mobj, address, offset, sizeof(T));
    if (!p) return CRK_EINVAL;
    __builtin_memcpy(result, p, sizeof(T));
    return CRK_ESUCCESS;
}

}  // namespace crk::async

// Reads through the window: 0, or 5 when the bytes lie outside it. The direct byte order is
// applied without a call.
inline crk_error_t crk_async_mobject_read_uint8(const crk_async_mobject* mobj, crk_vm_address_t address,
                                                crk_vm_off_t offset, uint8_t* result) {
    return crk::async::mobject_read(mobj, address, offset, result);
}
inline crk_error_t crk_async_mobject_read_uint16(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                                 crk_vm_address_t address, crk_vm_off_t offset, uint16_t* result) {
    crk_error_t error = crk::async::mobject_read(mobj, address, offset, result);
    if (error == CRK_ESUCCESS && byteorder != &crk_async_byteorder_direct) *result = byteorder->swap16(*result);
    return error;
}
inline crk_error_t crk_async_mobject_read_uint32(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                                 crk_vm_address_t address, crk_vm_off_t offset, uint32_t* result) {
    crk_error_t error = crk::async::mobject_read(mobj, address, offset, result);
    if (error == CRK_ESUCCESS && byteorder != &crk_async_byteorder_direct) *result = byteorder->swap32(*result);
    return error;
}
inline crk_error_t crk_async_mobject_read_uint64(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                                 crk_vm_address_t address, crk_vm_off_t offset, uint64_t* result) {
    crk_error_t error = crk::async::mobject_read(mobj, address, offset, result);
    if (error == CRK_ESUCCESS && byteorder != &crk_async_byteorder_direct) *result = byteorder->swap64(*result);
    return error;
}
// Releases nothing: nothing is mapped.
void crk_async_mobject_free(crk_async_mobject* mobj);
