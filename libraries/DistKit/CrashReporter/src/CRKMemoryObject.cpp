#include "CrashReporter/CRKMemoryObject.h"

#include "CRKInternal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CRK_ADDRESS_SANITIZER 1
#endif

#ifdef CRK_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

bool crk_async_sanitizer_shadow_range(crk_vm_address_t* start, crk_vm_address_t* end) {
#ifdef CRK_ADDRESS_SANITIZER
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
#if defined(__x86_64__)
    const uint64_t user_space = uint64_t{1} << 47;
#else
    const uint64_t user_space = uint64_t{1} << 48;
#endif
    *start = offset;
    *end = offset + (user_space >> scale);
    return true;
#else
    (void)start;
    (void)end;
    return false;
#endif
}

namespace {

// A window never reaches into the sanitizer's shadow memory (CRKInternal.h).
bool sanitizer_shadow(crk_vm_address_t address) {
    crk_vm_address_t start, end;
    return crk_async_sanitizer_shadow_range(&start, &end) && address >= start && address < end;
}

}  // namespace

crk_error_t crk_async_mobject_init(crk_async_mobject* mobj, crk_task_t task, crk_vm_address_t task_addr,
                                   crk_vm_size_t length, bool require_full) {
    const crk_vm_size_t page = crk_async_require_page_size();
    const crk_vm_address_t page_start = task_addr & ~(page - 1);
    crk_vm_size_t total;
    if (__builtin_add_overflow(task_addr - page_start, length, &total)) return CRK_ENOMEM;
    if (total > ~crk_vm_size_t{0} - (page - 1)) return CRK_ENOMEM;
    total = (total + page - 1) & ~(page - 1);
    if (total == 0 || length == 0) return CRK_ENOMEM;
    crk_vm_address_t last;
    if (__builtin_add_overflow(page_start, total - 1, &last)) return CRK_ENOMEM;

    // One byte per page decides how much of the range can be read, probed in runs of pages that lie
    // outside the sanitizer's shadow, up to the first page that cannot be read.
    constexpr crk_vm_size_t kRun = 256;
    crk_vm_size_t readable = 0;
    while (readable < total) {
        crk_vm_size_t run = 0;
        while (run < kRun && readable + run * page < total && !sanitizer_shadow(page_start + readable + run * page))
            ++run;
        if (run == 0) break;
        const crk_vm_size_t pages = crk_async_task_readable_pages(task, page_start + readable, run);
        readable += pages * page;
        if (pages < run) break;
    }
    if (readable == 0) return CRK_ENOMEM;
    if (readable < total && require_full) return CRK_ENOMEM;

    const crk_vm_size_t page_offset = task_addr - page_start;
    mobj->task = task;
    mobj->address = static_cast<uintptr_t>(task_addr);
    mobj->task_address = task_addr;
    mobj->length = readable - page_offset < length ? readable - page_offset : length;
    mobj->vm_slide = 0;
    mobj->vm_address = static_cast<uintptr_t>(page_start);
    mobj->vm_length = readable;
    return CRK_ESUCCESS;
}

void crk_async_mobject_init_trusted(crk_async_mobject* mobj, crk_task_t task, crk_vm_address_t task_addr,
                                    crk_vm_size_t length) {
    mobj->task = task;
    mobj->address = static_cast<uintptr_t>(task_addr);
    mobj->task_address = task_addr;
    mobj->length = length;
    mobj->vm_slide = 0;
    mobj->vm_address = static_cast<uintptr_t>(task_addr);
    mobj->vm_length = length;
}

crk_vm_address_t crk_async_mobject_base_address(const crk_async_mobject* mobj) { return mobj->task_address; }
crk_vm_size_t crk_async_mobject_length(const crk_async_mobject* mobj) { return mobj->length; }
crk_task_t crk_async_mobject_task(const crk_async_mobject* mobj) { return mobj->task; }

bool crk_async_mobject_verify_local_pointer(const crk_async_mobject* mobj, uintptr_t address, crk_vm_off_t offset,
                                            size_t length) {
    crk_vm_address_t start;
    if (!crk_async_address_apply_offset(address, offset, &start)) return false;
    if (start < mobj->address) return false;
    crk_vm_address_t end;
    if (__builtin_add_overflow(start, static_cast<crk_vm_address_t>(length), &end)) return false;
    return end <= static_cast<crk_vm_address_t>(mobj->address) + mobj->length;
}

void* crk_async_mobject_remap_address(const crk_async_mobject* mobj, crk_vm_address_t address, crk_vm_off_t offset,
                                      size_t length) {
    // The local address of a task address: task address minus the slide (0 in the own process).
    crk_vm_address_t local = address - static_cast<crk_vm_address_t>(mobj->vm_slide);
    if (!crk_async_mobject_verify_local_pointer(mobj, static_cast<uintptr_t>(local), offset, length)) return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(local + static_cast<crk_vm_address_t>(offset)));
}

namespace {

template <typename T>
crk_error_t read_value(const crk_async_mobject* mobj, crk_vm_address_t address, crk_vm_off_t offset, T* result) {
    const void* p = crk_async_mobject_remap_address(mobj, address, offset, sizeof(T));
    if (!p) return CRK_EINVAL;
    *result = crk_load<T>(p);
    return CRK_ESUCCESS;
}

}  // namespace

crk_error_t crk_async_mobject_read_uint8(const crk_async_mobject* mobj, crk_vm_address_t address, crk_vm_off_t offset,
                                         uint8_t* result) {
    return read_value(mobj, address, offset, result);
}

crk_error_t crk_async_mobject_read_uint16(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                          crk_vm_address_t address, crk_vm_off_t offset, uint16_t* result) {
    crk_error_t error = read_value(mobj, address, offset, result);
    if (error == CRK_ESUCCESS) *result = byteorder->swap16(*result);
    return error;
}

crk_error_t crk_async_mobject_read_uint32(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                          crk_vm_address_t address, crk_vm_off_t offset, uint32_t* result) {
    crk_error_t error = read_value(mobj, address, offset, result);
    if (error == CRK_ESUCCESS) *result = byteorder->swap32(*result);
    return error;
}

crk_error_t crk_async_mobject_read_uint64(const crk_async_mobject* mobj, const crk_async_byteorder* byteorder,
                                          crk_vm_address_t address, crk_vm_off_t offset, uint64_t* result) {
    crk_error_t error = read_value(mobj, address, offset, result);
    if (error == CRK_ESUCCESS) *result = byteorder->swap64(*result);
    return error;
}

void crk_async_mobject_free(crk_async_mobject*) {}
