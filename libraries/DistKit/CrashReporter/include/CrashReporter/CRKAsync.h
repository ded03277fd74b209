// The crash reporter's async-safe building blocks: status codes, byte order,
// reads of task memory, string and memory primitives and buffered crash file
// output. Everything named crk_async_ may run inside a signal handler: it takes
// no lock, allocates nothing and never faults on a bad address.
//
// The only task is the own process. Task memory is read with process_vm_readv,
// which answers a bad address with an error instead of a fault; where a seccomp
// profile refuses that call, the range is copied through a pipe kept for the
// purpose. Both are set up by crk_nasync_load_shared_state (CRKSharedState.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The status of every crash reporter operation.
enum crk_error_t : uint32_t {
    CRK_ESUCCESS = 0,       // "No error"
    CRK_EUNKNOWN = 1,       // "Unknown error"
    CRK_OUTPUT_ERR = 2,     // "Output file can not be opened (or written to)"
    CRK_ENOMEM = 3,         // "No memory available"
    CRK_ENOTSUP = 4,        // "Operation not supported"
    CRK_EINVAL = 5,         // "Invalid argument"
    CRK_EINTERNAL = 6,      // "Internal error"
    CRK_EACCESS = 7,        // "Access denied"
    CRK_ENOTFOUND = 8,      // "Not found"
    CRK_EINVALID_DATA = 9,  // "The input data is in an unknown or invalid format."
};

// The text of a status code; "Unhandled error code" for any other value.
const char* crk_async_strerror(crk_error_t error);

using crk_vm_address_t = uint64_t;
using crk_vm_off_t = int64_t;
using crk_vm_size_t = uint64_t;

// Byte order conversions of 16, 32 and 64 bits.
struct crk_async_byteorder {
    uint16_t (*swap16)(uint16_t);
    uint32_t (*swap32)(uint32_t);
    uint64_t (*swap64)(uint64_t);
};
extern const crk_async_byteorder crk_async_byteorder_direct;
extern const crk_async_byteorder crk_async_byteorder_swapped;
// The host is little-endian: little-endian data converts directly, big-endian data is swapped.
const crk_async_byteorder* crk_async_byteorder_little_endian();
const crk_async_byteorder* crk_async_byteorder_big_endian();

// Reads of one walk through task memory that does not change while it lasts (the stack of a
// suspended thread, an image's read-only sections) are served from fixed 512-byte lines read
// whole; a line never crosses a page, so it is either readable as a whole or not at all.
// The cache also remembers the last few images found still loaded in the walk (CRKElfImage.h),
// so that a step does not compare an image's header again, and may carry a cache of the common
// information entries parsed in the walk (CRKDwarf.h), lent by the walk's owner.
struct crk_async_dwarf_cie_cache;
struct crk_async_read_cache {
    static constexpr unsigned kLines = 8;
    static constexpr unsigned kLineSize = 512;
    static constexpr unsigned kPresentImages = 8;
    struct Line {
        uint64_t base;
        bool valid;
        uint8_t bytes[kLineSize];
    } lines[kLines];
    const void* present_images[kPresentImages];
    unsigned next_present;            // the slot the next image found present takes
    crk_async_dwarf_cie_cache* cies;  // none after init
};
void crk_async_read_cache_init(crk_async_read_cache* cache);

// A task: the own process. A handle may carry a read cache for the length of one walk
// (the frame cursor gives its readers one).
struct crk_task_t {
    pid_t pid;
    crk_async_read_cache* cache;
};
// The own process, without a cache.
crk_task_t crk_task_self();

// Copies length bytes at address + offset of the task into destination. 0 on success; 3 when
// address + offset overflows or underflows; 7 when the first page that cannot be read is mapped
// without read access; 8 when it is not mapped; 1 on any other failure.
crk_error_t crk_async_task_memcpy(crk_task_t task, crk_vm_address_t address, crk_vm_off_t offset, void* destination,
                                  crk_vm_size_t length);
// How many of the `count` pages from the page-aligned `first` can be read, counted from the first
// one up to the first that cannot: one byte of each page is read, many pages a system call.
crk_vm_size_t crk_async_task_readable_pages(crk_task_t task, crk_vm_address_t first, crk_vm_size_t count);
// Reads of 8, 16, 32 and 64 bits: the copy above, then the byte order's conversion (applied to
// the out value whatever the result).
crk_error_t crk_async_task_read_uint8(crk_task_t task, crk_vm_address_t address, crk_vm_off_t offset, uint8_t* result);
crk_error_t crk_async_task_read_uint16(crk_task_t task, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                       crk_vm_off_t offset, uint16_t* result);
crk_error_t crk_async_task_read_uint32(crk_task_t task, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                       crk_vm_off_t offset, uint32_t* result);
crk_error_t crk_async_task_read_uint64(crk_task_t task, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                       crk_vm_off_t offset, uint64_t* result);
// A raw copy; the result of the copy.
crk_error_t crk_async_read_addr(crk_task_t task, crk_vm_address_t source, void* destination, crk_vm_size_t length);

// base + offset: false when it overflows (positive offset) or goes below zero (negative offset).
[[nodiscard]] inline bool crk_async_address_apply_offset(crk_vm_address_t base, crk_vm_off_t offset,
                                                         crk_vm_address_t* result) {
    if (offset >= 0) {
        crk_vm_address_t sum;
        if (__builtin_add_overflow(base, static_cast<crk_vm_address_t>(offset), &sum)) return false;
        *result = sum;
        return true;
    }
    // The magnitude of a negative offset, without overflowing on the smallest value.
    const crk_vm_address_t magnitude = static_cast<crk_vm_address_t>(-(offset + 1)) + 1;
    if (magnitude > base) return false;
    *result = base - magnitude;
    return true;
}

// The calling thread's handle: its kernel thread id.
pid_t pl_mach_thread_self();

// Byte comparisons as unsigned values up to the first difference or terminator (at most n bytes
// for the second; n = 0 compares equal): the difference of the first differing bytes, 0 when equal.
int crk_async_strcmp(const char* a, const char* b);
int crk_async_strncmp(const char* a, const char* b, size_t n);
void* crk_async_memcpy(void* destination, const void* source, size_t n);
void* crk_async_memset(void* destination, uint8_t byte, size_t n);

// Writes everything, repeating partial writes and retrying after EINTR: the length, or -1.
ssize_t crk_async_writen(int fd, const void* data, size_t length);

// Buffered crash file output with an optional size limit (0 = none). Small writes collect in the
// 256-byte buffer, or in a larger one lent for a while (crk_async_file_lend_buffer), and a write
// longer than the buffer in use goes straight out. The limit applies to each write whatever the
// buffer.
struct crk_async_file_t {
    int fd;
    off_t limit_bytes;
    off_t total_bytes;
    size_t buflen;
    char buffer[256];
    char* lent;  // the lent buffer in use, or null
    size_t lent_size;
};
void crk_async_file_init(crk_async_file_t* file, int fd, off_t output_limit);
[[nodiscard]] bool crk_async_file_write(crk_async_file_t* file, const void* data, size_t length);
[[nodiscard]] bool crk_async_file_flush(crk_async_file_t* file);
[[nodiscard]] bool crk_async_file_close(crk_async_file_t* file);
// Collects small writes in the caller's buffer (at least 256 bytes; a smaller one is not taken)
// until it is taken back; what the own buffer holds moves over. Taking it back writes out what it
// holds: the result of that. Many small writes then cost a few system calls.
void crk_async_file_lend_buffer(crk_async_file_t* file, char* buffer, size_t size);
[[nodiscard]] bool crk_async_file_take_back_buffer(crk_async_file_t* file);

// The page size read when the shared state was set up.
crk_vm_size_t crk_async_page_size();
