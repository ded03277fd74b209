#include "CrashReporter/CRKAsync.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include "CRKInternal.h"

const char* crk_async_strerror(crk_error_t error) {
    switch (error) {
        case CRK_ESUCCESS:
            return "No error";
        case CRK_EUNKNOWN:
            return "Unknown error";
        case CRK_OUTPUT_ERR:
            return "Output file can not be opened (or written to)";
        case CRK_ENOMEM:
            return "No memory available";
        case CRK_ENOTSUP:
            return "Operation not supported";
        case CRK_EINVAL:
            return "Invalid argument";
        case CRK_EINTERNAL:
            return "Internal error";
        case CRK_EACCESS:
            return "Access denied";
        case CRK_ENOTFOUND:
            return "Not found";
        case CRK_EINVALID_DATA:
            return "The input data is in an unknown or invalid format.";
    }
    return "Unhandled error code";
}

[[noreturn]] void crk_async_fatal(const char* message) {
    static const char prefix[] = "CrashReporter: ";
    crk_async_writen(STDERR_FILENO, prefix, sizeof prefix - 1);
    crk_async_writen(STDERR_FILENO, message, std::strlen(message));
    crk_async_writen(STDERR_FILENO, "\n", 1);
    abort();
}

namespace {

uint16_t direct16(uint16_t v) { return v; }
uint32_t direct32(uint32_t v) { return v; }
uint64_t direct64(uint64_t v) { return v; }
uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace

const crk_async_byteorder crk_async_byteorder_direct = {direct16, direct32, direct64};
const crk_async_byteorder crk_async_byteorder_swapped = {swap16, swap32, swap64};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the crash reporter assumes a little-endian host");
const crk_async_byteorder* crk_async_byteorder_little_endian() { return &crk_async_byteorder_direct; }
const crk_async_byteorder* crk_async_byteorder_big_endian() { return &crk_async_byteorder_swapped; }

crk_task_t crk_task_self() { return crk_task_t{static_cast<pid_t>(syscall(SYS_getpid)), nullptr}; }

pid_t pl_mach_thread_self() { return static_cast<pid_t>(syscall(SYS_gettid)); }

crk_vm_size_t crk_async_page_size() { return crk_async_require_page_size(); }

namespace {

// Why the page at the address cannot be read: 8 when it is not mapped, 7 when it is.
crk_error_t unreadable_page_error(crk_vm_address_t address) {
    crk_vm_size_t page = crk_async_require_page_size();
    unsigned char residency;
    void* start = reinterpret_cast<void*>(static_cast<uintptr_t>(address & ~(page - 1)));
    if (mincore(start, page, &residency) == 0) return CRK_EACCESS;
    return errno == ENOMEM ? CRK_ENOTFOUND : CRK_EUNKNOWN;
}

// Copies through the probe pipe, one piece within a page at a time: writing an unreadable range
// into a pipe fails with EFAULT instead of faulting.
crk_error_t pipe_copy(crk_vm_address_t address, uint8_t* destination, crk_vm_size_t length) {
    crk_vm_size_t page = crk_async_require_page_size();
    int reader = crk_shared.probe_pipe[0], writer = crk_shared.probe_pipe[1];
    if (reader < 0) return CRK_EUNKNOWN;
    // One copy at a time; a signal handler that interrupts a copy on the same thread gives up.
    for (int attempt = 0; crk_shared.probe_busy.exchange(true, std::memory_order_acquire); ++attempt) {
        if (attempt > 1000000) return CRK_EUNKNOWN;
    }
    crk_error_t result = CRK_ESUCCESS;
    crk_vm_size_t done = 0;
    while (done < length) {
        crk_vm_address_t at = address + done;
        crk_vm_size_t piece = page - (at & (page - 1));
        if (piece > length - done) piece = length - done;
        ssize_t written = write(writer, reinterpret_cast<const void*>(static_cast<uintptr_t>(at)), piece);
        if (written < 0 && errno == EINTR) continue;
        if (written != static_cast<ssize_t>(piece)) {
            // Nothing of a piece within one page is written when the page cannot be read; drain
            // whatever was written.
            if (written > 0) {
                uint8_t sink[256];
                for (ssize_t left = written; left > 0;) {
                    ssize_t n = read(reader, sink, left < 256 ? left : 256);
                    if (n <= 0) break;
                    left -= n;
                }
            }
            result = written < 0 && errno == EFAULT ? unreadable_page_error(at) : CRK_EUNKNOWN;
            break;
        }
        crk_vm_size_t copied = 0;
        while (copied < piece) {
            ssize_t n = read(reader, destination + done + copied, piece - copied);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            copied += static_cast<crk_vm_size_t>(n);
        }
        if (copied != piece) {
            result = CRK_EUNKNOWN;
            break;
        }
        done += piece;
    }
    crk_shared.probe_busy.store(false, std::memory_order_release);
    return result;
}

crk_error_t direct_copy(pid_t pid, crk_vm_address_t address, void* destination, crk_vm_size_t length) {
    iovec local{destination, length};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), length};
    ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n == static_cast<ssize_t>(length)) return CRK_ESUCCESS;
    if (n < 0 && (errno == EPERM || errno == ENOSYS))
        return pipe_copy(address, static_cast<uint8_t*>(destination), length);
    if (n < 0 && errno != EFAULT) return CRK_EUNKNOWN;
    // A failure or a short count: the first page that could not be read decides.
    return unreadable_page_error(address + static_cast<crk_vm_size_t>(n > 0 ? n : 0));
}

// Fills the line at base and the lines after it, as many as the cache holds, in one read of one
// piece per line: the kernel copies the pieces in order and stops at the first it cannot read, and
// a line never crosses a page, so every line counted as read was read whole. A stack is walked
// towards higher addresses, into the lines that follow. False when the line at base cannot be
// read.
bool fill_lines(crk_task_t task, crk_vm_address_t base) {
    constexpr crk_vm_size_t kLine = crk_async_read_cache::kLineSize;
    constexpr unsigned kCount = crk_async_read_cache::kLines;
    crk_async_read_cache* cache = task.cache;
    auto line_at = [&](unsigned i) -> crk_async_read_cache::Line& { return cache->lines[(base / kLine + i) % kCount]; };
    // The lines up to the end of the address space.
    const crk_vm_size_t to_end = (~crk_vm_address_t{0} - base) / kLine + 1;
    const unsigned count = to_end < kCount ? static_cast<unsigned>(to_end) : kCount;
    iovec local[kCount], remote[kCount];
    for (unsigned i = 0; i < count; ++i) {
        line_at(i).valid = false;
        local[i] = {line_at(i).bytes, kLine};
        remote[i] = {reinterpret_cast<void*>(static_cast<uintptr_t>(base + i * kLine)), kLine};
    }
    const ssize_t n = process_vm_readv(task.pid, local, count, remote, count, 0);
    unsigned filled = n > 0 ? static_cast<unsigned>(static_cast<crk_vm_size_t>(n) / kLine) : 0;
    // Nothing read: the line alone by the copy that knows the other ways and the errors.
    if (filled == 0) {
        if (direct_copy(task.pid, base, line_at(0).bytes, kLine) != CRK_ESUCCESS) return false;
        filled = 1;
    }
    for (unsigned i = 0; i < filled; ++i) {
        line_at(i).base = base + i * kLine;
        line_at(i).valid = true;
    }
    return true;
}

// Serves a read from the cache's lines, filling missing lines with reads of whole lines. False
// when a line cannot be read (the caller then reads the range itself for the error).
bool cached_copy(crk_task_t task, crk_vm_address_t address, uint8_t* destination, crk_vm_size_t length) {
    constexpr crk_vm_size_t kLine = crk_async_read_cache::kLineSize;
    crk_async_read_cache* cache = task.cache;
    while (length > 0) {
        crk_vm_address_t base = address & ~(kLine - 1);
        auto& line = cache->lines[(base / kLine) % crk_async_read_cache::kLines];
        if ((!line.valid || line.base != base) && !fill_lines(task, base)) return false;
        crk_vm_size_t at = address - base;
        crk_vm_size_t piece = kLine - at < length ? kLine - at : length;
        __builtin_memcpy(destination, line.bytes + at, piece);
        destination += piece;
        address += piece;
        length -= piece;
    }
    return true;
}

}  // namespace

void crk_async_read_cache_init(crk_async_read_cache* cache) {
    for (auto& line : cache->lines) line.valid = false;
    for (auto& image : cache->present_images) image = nullptr;
    cache->next_present = 0;
    cache->cies = nullptr;
}

crk_error_t crk_async_task_memcpy(crk_task_t task, crk_vm_address_t address, crk_vm_off_t offset, void* destination,
                                  crk_vm_size_t length) {
    crk_vm_address_t source;
    if (!crk_async_address_apply_offset(address, offset, &source)) return CRK_ENOMEM;
    if (length == 0) return CRK_ESUCCESS;
    crk_vm_address_t end;
    if (__builtin_add_overflow(source, length, &end)) return CRK_ENOMEM;
    if (task.cache && length <= 2 * crk_async_read_cache::kLineSize &&
        cached_copy(task, source, static_cast<uint8_t*>(destination), length))
        return CRK_ESUCCESS;
    return direct_copy(task.pid, source, destination, length);
}

crk_vm_size_t crk_async_task_readable_pages(crk_task_t task, crk_vm_address_t first, crk_vm_size_t count) {
    const crk_vm_size_t page = crk_async_require_page_size();
    // A byte of each page in one vector read: the kernel copies the elements in order and stops at
    // the first that cannot be read, never splitting one, so the count read is the readable run.
    constexpr crk_vm_size_t kBatch = 64;
    iovec remote[kBatch];
    uint8_t bytes[kBatch];
    crk_vm_size_t done = 0;
    while (done < count) {
        const crk_vm_size_t batch = count - done < kBatch ? count - done : kBatch;
        for (crk_vm_size_t i = 0; i < batch; ++i)
            remote[i] = {reinterpret_cast<void*>(static_cast<uintptr_t>(first + (done + i) * page)), 1};
        iovec local{bytes, batch};
        const ssize_t n = process_vm_readv(task.pid, &local, 1, remote, batch, 0);
        if (n < 0 && (errno == EPERM || errno == ENOSYS)) {
            // Without vector reads: a page at a time through the copy that has its own way.
            for (; done < count; ++done) {
                uint8_t probe;
                if (crk_async_task_memcpy(task, first + done * page, 0, &probe, 1) != CRK_ESUCCESS) break;
            }
            return done;
        }
        if (n <= 0) return done;
        done += static_cast<crk_vm_size_t>(n);
        if (static_cast<crk_vm_size_t>(n) < batch) return done;
    }
    return done;
}

crk_error_t crk_async_task_read_uint8(crk_task_t task, crk_vm_address_t address, crk_vm_off_t offset, uint8_t* result) {
    return crk_async_task_memcpy(task, address, offset, result, sizeof *result);
}

crk_error_t crk_async_task_read_uint16(crk_task_t task, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                       crk_vm_off_t offset, uint16_t* result) {
    crk_error_t error = crk_async_task_memcpy(task, address, offset, result, sizeof *result);
    *result = byteorder->swap16(*result);
    return error;
}

crk_error_t crk_async_task_read_uint32(crk_task_t task, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                       crk_vm_off_t offset, uint32_t* result) {
    crk_error_t error = crk_async_task_memcpy(task, address, offset, result, sizeof *result);
    *result = byteorder->swap32(*result);
    return error;
}

crk_error_t crk_async_task_read_uint64(crk_task_t task, const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                       crk_vm_off_t offset, uint64_t* result) {
    crk_error_t error = crk_async_task_memcpy(task, address, offset, result, sizeof *result);
    *result = byteorder->swap64(*result);
    return error;
}

crk_error_t crk_async_read_addr(crk_task_t task, crk_vm_address_t source, void* destination, crk_vm_size_t length) {
    return crk_async_task_memcpy(task, source, 0, destination, length);
}

int crk_async_strcmp(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return *x - *y;
}

int crk_async_strncmp(const char* a, const char* b, size_t n) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y) {
        if (*x != *y) return *x - *y;
        if (*x == 0) return 0;
    }
    return 0;
}

void* crk_async_memcpy(void* destination, const void* source, size_t n) {
    auto* to = static_cast<volatile uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
    return destination;
}

void* crk_async_memset(void* destination, uint8_t byte, size_t n) {
    auto* to = static_cast<volatile uint8_t*>(destination);
    for (size_t i = 0; i < n; ++i) to[i] = byte;
    return destination;
}

ssize_t crk_async_writen(int fd, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t left = length;
    while (left > 0) {
        ssize_t n = write(fd, bytes, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(length);
}

void crk_async_file_init(crk_async_file_t* file, int fd, off_t output_limit) {
    file->fd = fd;
    file->limit_bytes = output_limit;
    file->total_bytes = 0;
    file->buflen = 0;
    file->lent = nullptr;
    file->lent_size = 0;
}

namespace {

char* file_buffer(crk_async_file_t* file) { return file->lent ? file->lent : file->buffer; }
size_t file_buffer_size(const crk_async_file_t* file) { return file->lent ? file->lent_size : sizeof file->buffer; }

}  // namespace

bool crk_async_file_write(crk_async_file_t* file, const void* data, size_t length) {
    if (file->limit_bytes != 0 && file->total_bytes + static_cast<off_t>(length) > file->limit_bytes) return false;
    file->total_bytes += static_cast<off_t>(length);
    const size_t capacity = file_buffer_size(file);
    if (file->buflen + length > capacity) {
        if (!crk_async_file_flush(file)) return false;
    }
    if (length > capacity) return crk_async_writen(file->fd, data, length) >= 0;
    crk_async_memcpy(file_buffer(file) + file->buflen, data, length);
    file->buflen += length;
    return true;
}

bool crk_async_file_flush(crk_async_file_t* file) {
    if (file->buflen == 0) return true;
    if (crk_async_writen(file->fd, file_buffer(file), file->buflen) < 0) return false;
    file->buflen = 0;
    return true;
}

void crk_async_file_lend_buffer(crk_async_file_t* file, char* buffer, size_t size) {
    if (file->lent || size < sizeof file->buffer) return;
    crk_async_memcpy(buffer, file->buffer, file->buflen);
    file->lent = buffer;
    file->lent_size = size;
}

bool crk_async_file_take_back_buffer(crk_async_file_t* file) {
    if (!file->lent) return true;
    const bool flushed = crk_async_file_flush(file);
    file->buflen = 0;  // what could not be written is dropped with the buffer
    file->lent = nullptr;
    file->lent_size = 0;
    return flushed;
}

bool crk_async_file_close(crk_async_file_t* file) {
    bool flushed = crk_async_file_flush(file);
    return close(file->fd) == 0 && flushed;
}
