/*
 * Checks how much of an address range in a task can be read and records the result as a window
 * that other code reads through. The window refers to the task's memory in place: the address and
 * the task address are equal, the slide is zero and nothing is copied, which is why freeing it
 * does nothing. One initialiser probes page by page and may shorten the window; the other takes
 * the range as given. Ranges inside the address sanitizer's shadow are kept out of the probing.
 */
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
    // The shadow holds one byte for 2^scale bytes of user space. With a scale of 3 and 47 address
    // bits it spans 2^44 bytes from the offset. The end is exclusive.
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
    // Each sum is checked before it is used, so a huge length cannot wrap to a small one. With
    // 4096-byte pages, address 0x1ff0 and length 0x20 give 0xff0 + 0x20 = 0x1010, rounded up to
    // 0x2000: two pages.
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
        // An empty run means the next page lies in the shadow, so the readable part ends here.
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
    // The readable bytes count from the page start, so the part before the address is taken off
    // before the length is clipped.
    mobj->length = readable - page_offset < length ? readable - page_offset : length;
    mobj->vm_slide = 0;
    mobj->vm_address = static_cast<uintptr_t>(page_start);
    mobj->vm_length = readable;
    return CRK_ESUCCESS;
}

// No page is probed and nothing is rounded: the caller must already know that the whole range can
// be read.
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

void crk_async_mobject_free(crk_async_mobject*) {}
