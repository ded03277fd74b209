// Status codes, byte order, task memory reads (also where a seccomp profile refuses
// process_vm_readv), memory windows, primitives, buffered file output, the system
// queries and error objects.
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMemoryObject.h"
#include "CrashReporter/CRKSystemInfo.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"

namespace {

// Two pages: the first readable, the second without access; and an unmapped page.
struct Pages {
    // Byte i of the first page holds i modulo 256, so a test can work out the expected bytes from
    // the offset alone. The fill must come before the second page loses its access.
    Pages() {
        page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        base =
            static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (size_t i = 0; i < page; ++i) base[i] = static_cast<uint8_t>(i);
        mprotect(base + page, page, PROT_NONE);
        // Mapping a page and giving it back yields an aligned address with nothing behind it.
        // Nothing reserves that address afterwards, so a later mapping in the process may take it.
        unmapped = static_cast<uint8_t*>(mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        munmap(unmapped, page);
    }
    // Only the two-page block is still mapped here. A copy of the struct would unmap it a second
    // time, so the helpers take it by reference.
    ~Pages() { munmap(base, 2 * page); }
    crk_vm_address_t readable() const { return reinterpret_cast<crk_vm_address_t>(base); }
    crk_vm_address_t protectedPage() const { return reinterpret_cast<crk_vm_address_t>(base + page); }
    crk_vm_address_t gone() const { return reinterpret_cast<crk_vm_address_t>(unmapped); }
    size_t page;
    uint8_t* base;
    uint8_t* unmapped;
};

// One read of `length` bytes at `address + offset`, and the status it must give.
struct ReadCase {
    const char* what;
    crk_vm_address_t address;
    crk_vm_off_t offset;
    size_t length;
    crk_error_t status;
};

// Runs one table of reads against whatever task it is given. The direct, the cached and the
// seccomp tests all use it, so the ways of reading must agree on every status.
void checkReads(const Pages& pages, crk_task_t task) {
    // With a 4096-byte page, the third read starts at 4092 and asks for 8 bytes: four are
    // readable, four are not, and the whole read is refused. In the last two rows the address sum
    // itself leaves the 64-bit range (4 - 8 is below zero), which is reported as CRK_ENOMEM and
    // not as a missing page.
    const ReadCase cases[] = {
        {"readable", pages.readable(), 16, 32, CRK_ESUCCESS},
        {"without access", pages.protectedPage(), 0, 8, CRK_EACCESS},
        {"running into the page without access", pages.readable(), static_cast<crk_vm_off_t>(pages.page - 4), 8,
         CRK_EACCESS},
        {"unmapped", pages.gone(), 0, 8, CRK_ENOTFOUND},
        {"offset overflowing", ~crk_vm_address_t{0} - 4, 8, 1, CRK_ENOMEM},
        {"offset below zero", 4, -8, 1, CRK_ENOMEM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buffer[64] = {};
        EXPECT_EQ(crk_async_task_memcpy(task, c.address, c.offset, buffer, c.length), c.status);
        // After a refused read the buffer's content is not checked, so the test promises nothing
        // about it.
        if (c.status == CRK_ESUCCESS) {
            EXPECT_EQ(std::memcmp(buffer, pages.base + c.offset, c.length), 0);
        }
    }
}

}  // namespace

TEST(AsyncSupport, StatusTextsAndByteOrder) {
    EXPECT_STREQ(crk_async_strerror(CRK_ESUCCESS), "No error");
    EXPECT_STREQ(crk_async_strerror(CRK_EACCESS), "Access denied");
    EXPECT_STREQ(crk_async_strerror(CRK_EINVALID_DATA), "The input data is in an unknown or invalid format.");
    // No text belongs to 10, so the lookup must fall back to its default and not run past its
    // known codes.
    EXPECT_STREQ(crk_async_strerror(static_cast<crk_error_t>(10)), "Unhandled error code");
    // The expected values hold on a little-endian host: its own order leaves the number alone, the
    // other reverses the bytes.
    EXPECT_EQ(crk_async_byteorder_little_endian()->swap32(0x11223344), 0x11223344u);
    EXPECT_EQ(crk_async_byteorder_big_endian()->swap32(0x11223344), 0x44332211u);
    EXPECT_EQ(crk_async_byteorder_big_endian()->swap64(0x0102030405060708), 0x0807060504030201u);
}

TEST(AsyncSupport, AddressOffsets) {
    crk_vm_address_t result = 0;
    // 5 - 6 would wrap to the highest address and is refused, while 5 - 5 gives address 0, which
    // counts as a valid result.
    EXPECT_FALSE(crk_async_address_apply_offset(5, -6, &result));
    ASSERT_TRUE(crk_async_address_apply_offset(5, -5, &result));
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(crk_async_address_apply_offset(~crk_vm_address_t{0}, 1, &result));
    // INT64_MIN has no positive counterpart in 64 bits, so code that simply negates the offset
    // would go wrong here.
    EXPECT_FALSE(crk_async_address_apply_offset(4, INT64_MIN, &result));
    ASSERT_TRUE(crk_async_address_apply_offset(0, INT64_MAX, &result));
    EXPECT_EQ(result, static_cast<crk_vm_address_t>(INT64_MAX));
}

TEST(AsyncSupport, TaskReadsTellUnmappedFromProtectedPages) {
    Pages pages;
    checkReads(pages, crk_task_self());
    // Through a read cache: the same answers, and a line that cannot be read is not kept.
    crk_async_read_cache cache;
    crk_async_read_cache_init(&cache);
    crk_task_t cached = crk_task_self();
    // The task is a small value that points at the cache, so the cache has to be initialised first
    // and must outlive the reads made through the task.
    cached.cache = &cache;
    checkReads(pages, cached);
    uint64_t value = 0;
    // Bytes 8 to 15 of the page hold 8 to 15, and read as big-endian they give the number below.
    // The refused reads just before must not have spoiled the cache for this one.
    ASSERT_EQ(crk_async_task_read_uint64(cached, crk_async_byteorder_big_endian(), pages.readable(), 8, &value),
              CRK_ESUCCESS);
    EXPECT_EQ(value, 0x08090A0B0C0D0E0Fu);
}

TEST(AsyncSupport, AMissFillsTheFollowingLinesOfItsPageOnly) {
    // The cache holds what it read for the length of a walk: a byte changed after the read that
    // filled its line is still served as it was, which tells which lines a miss filled.
    Pages pages;
    constexpr size_t kLine = crk_async_read_cache::kLineSize;
    crk_async_read_cache cache;
    crk_async_read_cache_init(&cache);
    crk_task_t cached = crk_task_self();
    cached.cache = &cache;
    // Starting three lines before the page's end leaves exactly two more lines that the first miss
    // can bring along.
    const size_t first = pages.page - 3 * kLine;  // three lines before the page without access
    uint8_t byte = 0;
    ASSERT_EQ(crk_async_task_read_uint8(cached, pages.readable(), static_cast<crk_vm_off_t>(first), &byte),
              CRK_ESUCCESS);
    EXPECT_EQ(byte, static_cast<uint8_t>(first));
    // All changes are made before any of the checking reads. Otherwise a later miss could fetch a
    // line while it still held its old bytes, and the test would pass without any read-ahead.
    // Flipping all bits guarantees that the old and new byte differ.
    for (size_t line = 1; line < 3; ++line) pages.base[first + line * kLine] ^= 0xFF;
    for (size_t line = 1; line < 3; ++line) {
        const size_t at = first + line * kLine;
        ASSERT_EQ(crk_async_task_read_uint8(cached, pages.readable(), static_cast<crk_vm_off_t>(at), &byte),
                  CRK_ESUCCESS);
        EXPECT_EQ(byte, static_cast<uint8_t>(at)) << "line " << line << " came with the first";
    }
    // The fill stopped at the page's end: the page without access is still refused, alone or
    // in a read that runs into it.
    uint64_t word = 0;
    EXPECT_EQ(crk_async_task_read_uint64(cached, crk_async_byteorder_little_endian(), pages.protectedPage(), 0, &word),
              CRK_EACCESS);
    // Four bytes of this word lie in a page that is partly cached and four in the closed one. The
    // cached half must not turn the refusal into a success.
    EXPECT_EQ(crk_async_task_read_uint64(cached, crk_async_byteorder_little_endian(), pages.readable(),
                                         static_cast<crk_vm_off_t>(pages.page - 4), &word),
              CRK_EACCESS);
    // A fresh cache reads the bytes as they are now.
    crk_async_read_cache_init(&cache);
    // Initialising again drops the held lines, so the flipped byte shows up. This also proves that
    // the earlier answers came from the cache and not from memory.
    ASSERT_EQ(crk_async_task_read_uint8(cached, pages.readable(), static_cast<crk_vm_off_t>(first + kLine), &byte),
              CRK_ESUCCESS);
    EXPECT_EQ(byte, static_cast<uint8_t>((first + kLine) ^ 0xFF));
}

TEST(AsyncSupport, AMissFillsTheLinesThatFollowIntoTheNextPage) {
    // Three readable pages; a miss in the last line of the first brings the lines after it, in the
    // second page, with their own bytes (a changed byte is still served as it was read).
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kLine = crk_async_read_cache::kLineSize;
    constexpr size_t kLines = crk_async_read_cache::kLines;
    auto* base =
        static_cast<uint8_t*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    // `i * 7` alone repeats every 256 bytes; `i / 251` shifts the pattern along (byte 0 holds 0,
    // byte 256 holds 1), so a line filled from the wrong place is noticed.
    for (size_t i = 0; i < 3 * page; ++i) base[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const auto address = reinterpret_cast<crk_vm_address_t>(base);
    crk_async_read_cache cache;
    crk_async_read_cache_init(&cache);
    crk_task_t cached = crk_task_self();
    cached.cache = &cache;
    // The last line of the first page, so that each further line of the fill lies beyond the
    // page's end.
    const size_t first = page - kLine;
    uint64_t word = 0;
    ASSERT_EQ(crk_async_task_memcpy(cached, address, static_cast<crk_vm_off_t>(first), &word, sizeof word),
              CRK_ESUCCESS);
    // The copy is taken after the miss and before the changes, so it holds what the cache should
    // have read.
    std::vector<uint8_t> before(base, base + 3 * page);
    // One changed byte in each line is enough, because the loop below compares whole lines with
    // the copy.
    for (size_t line = 1; line < kLines; ++line) base[first + line * kLine + 5] ^= 0xFF;
    for (size_t line = 1; line < kLines; ++line) {
        const size_t at = first + line * kLine;
        uint8_t bytes[kLine];
        ASSERT_EQ(crk_async_task_memcpy(cached, address, static_cast<crk_vm_off_t>(at), bytes, kLine), CRK_ESUCCESS);
        EXPECT_EQ(std::memcmp(bytes, &before[at], kLine), 0) << "line " << line << " came with the first";
    }
    // The line after those was not read with them: it is read as it is now.
    const size_t after = first + kLines * kLine;
    // Changed only now, after the loop: had the miss or one of the later hits read this line
    // ahead, the old byte would come back.
    base[after + 5] ^= 0xFF;
    uint8_t byte = 0;
    ASSERT_EQ(crk_async_task_read_uint8(cached, address, static_cast<crk_vm_off_t>(after + 5), &byte), CRK_ESUCCESS);
    EXPECT_EQ(byte, base[after + 5]);
    munmap(base, 3 * page);
}

TEST(AsyncSupport, TaskReadsThroughThePipeWhereTheSystemCallIsRefused) {
    // A seccomp filter of one thread refuses process_vm_readv with EPERM there.
    std::thread refused([] {
        Pages pages;  // made here: the thread's own stack may take an address unmapped before
        // The filter loads the system call's number. On a match it falls through to the EPERM
        // answer, otherwise it skips one instruction to the allowing one. An installed filter
        // can't be removed, so it goes on a thread that ends with the test.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_readv, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // Without this flag the kernel lets only a privileged process install a filter.
        ASSERT_EQ(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
        // With flags of 0 the filter binds the calling thread alone; the other threads of the test
        // program keep the system call.
        ASSERT_EQ(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program), 0);
        char probe;
        iovec local{&probe, 1}, remote{pages.base, 1};
        // Proves that the filter is in force. If it were not, the checks below would pass by the
        // ordinary path and say nothing about the other one.
        ASSERT_EQ(process_vm_readv(getpid(), &local, 1, &remote, 1, 0), -1);
        ASSERT_EQ(errno, EPERM);
        checkReads(pages, crk_task_self());
        // Of the two pages asked for, the second has no access, so the count stops at 1 on this
        // path too.
        EXPECT_EQ(crk_async_task_readable_pages(crk_task_self(), pages.readable(), 2), 1u);
    });
    // The thread owns its pages and its filter, and must be joined before its std::thread object
    // is destroyed, or the program terminates.
    refused.join();
}

// The readable run of pages is counted in batches of vector reads: a page without access ends it
// wherever it falls, at a batch's edges too.
TEST(AsyncSupport, ReadablePagesCountTheRunUpToThePageWithoutAccess) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 200;
    auto* base = static_cast<uint8_t*>(mmap(nullptr, kPages * page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    const auto first = reinterpret_cast<crk_vm_address_t>(base);
    EXPECT_EQ(crk_async_task_readable_pages(crk_task_self(), first, kPages), kPages);
    EXPECT_EQ(crk_async_task_readable_pages(crk_task_self(), first, 0), 0u);
    // The closed page's index equals the number of readable pages before it, so it is also the
    // expected count. The values take the first and last page, both sides of the 64-page mark, and
    // 130, just past twice that.
    for (const size_t closed : {0u, 1u, 63u, 64u, 65u, 130u, 199u}) {
        SCOPED_TRACE(closed);
        ASSERT_EQ(mprotect(base + closed * page, page, PROT_NONE), 0);
        EXPECT_EQ(crk_async_task_readable_pages(crk_task_self(), first, kPages), closed);
        // A memory object over the whole range ends where the run does.
        crk_async_mobject mobj;
        // With the first page closed there is no readable prefix at all, and the object is refused
        // instead of being given a length of 0.
        if (closed == 0) {
            EXPECT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), first, kPages * page, false), CRK_ENOMEM);
        } else {
            ASSERT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), first, kPages * page, false), CRK_ESUCCESS);
            EXPECT_EQ(crk_async_mobject_length(&mobj), closed * page);
        }
        // Opens the page again, so that each round has exactly one closed page.
        ASSERT_EQ(mprotect(base + closed * page, page, PROT_READ), 0);
    }
    munmap(base, kPages * page);
}

TEST(AsyncSupport, MemoryObjectsCoverTheReadablePrefix) {
    Pages pages;
    crk_async_mobject mobj;
    // A range that straddles two readable pages maps both; its length is the one asked for.
    std::vector<uint8_t> heap(3 * pages.page);
    const auto straddling = reinterpret_cast<crk_vm_address_t>(heap.data()) + pages.page - 8;
    ASSERT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), straddling, 16, true), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_mobject_length(&mobj), 16u);
    // The base stays the address asked for and is not rounded down to the start of its page.
    EXPECT_EQ(crk_async_mobject_base_address(&mobj), straddling);
    // A second page without access: cut to the first without the whole-range flag, refused with it.
    const crk_vm_address_t start = pages.readable() + 100;
    // The range starts 100 bytes into the first page and is one page long, so its last 100 bytes
    // fall in the closed page. With 4096-byte pages, 3996 bytes remain.
    ASSERT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), start, pages.page, false), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_mobject_length(&mobj), pages.page - 100);
    EXPECT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), start, pages.page, true), CRK_ENOMEM);
    // Without the whole-range flag a range may be shortened, but not to nothing: a closed first
    // page and a length of 0 are both refused.
    EXPECT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), pages.protectedPage(), 8, false), CRK_ENOMEM);
    EXPECT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), start, 0, false), CRK_ENOMEM);

    // The window now covers bytes 100 to 163 of the page, and the remap and read checks below
    // count from there.
    ASSERT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), start, 64, true), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_mobject_remap_address(&mobj, start, -1, 1), nullptr) << "below the window";
    // 100 + 60 is byte 160, and four bytes from there end exactly at the window's end. The memory
    // read is the process's own, so the pointer returned is the original one.
    EXPECT_EQ(crk_async_mobject_remap_address(&mobj, start + 60, 0, 4), pages.base + 160) << "exactly to its end";
    EXPECT_EQ(crk_async_mobject_remap_address(&mobj, start + 60, 1, 4), nullptr) << "one past its end";
    uint32_t word = 0;
    EXPECT_EQ(crk_async_mobject_read_uint32(&mobj, crk_async_byteorder_little_endian(), start, 4, &word), CRK_ESUCCESS);
    // Offset 4 is byte 104 of the page, so the word is made of 0x68, 0x69, 0x6A and 0x6B, lowest
    // byte first.
    EXPECT_EQ(word, 0x6B6A6968u);
    // 61 + 4 is 65, one more than the window's 64 bytes. The page itself is readable there, so it
    // is the window that refuses the read.
    EXPECT_EQ(crk_async_mobject_read_uint32(&mobj, crk_async_byteorder_little_endian(), start, 61, &word), CRK_EINVAL);
}

TEST(AsyncSupport, StringAndMemoryPrimitives) {
    EXPECT_EQ(crk_async_strcmp("abc", "abc"), 0);
    EXPECT_LT(crk_async_strcmp("ab", "abc"), 0);
    // The result is the difference of the first unequal bytes, 255 - 97 = 158. Taken as signed
    // chars, 0xff would be -1 and the order would turn round.
    EXPECT_EQ(crk_async_strcmp("\xff", "a"), 0xff - 'a') << "bytes compare unsigned";
    EXPECT_EQ(crk_async_strncmp("abcx", "abcy", 3), 0);
    EXPECT_EQ(crk_async_strncmp("x", "y", 0), 0);
    EXPECT_GT(crk_async_strncmp("abd", "abc", 3), 0);
    char buffer[8];
    crk_async_memset(buffer, 'z', sizeof buffer);
    crk_async_memcpy(buffer, "abc", 3);
    // The buffer has no terminating zero, so the string is built with an explicit length.
    EXPECT_EQ(std::string(buffer, 8), "abczzzzz");
}

namespace {

// A pipe whose read end shows what has really left a file's buffer. It closes both ends itself,
// unless a test has handed the write end over and set `fds[1]` to -1.
struct OutputPipe {
    // Non-blocking, so that reading an empty pipe returns at once; a blocking read would hang
    // where a test expects nothing to have been written.
    OutputPipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0); }
    ~OutputPipe() {
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    // Takes what is waiting in one read and answers 0 for an empty pipe or an error. What the
    // tests leave waiting at a time stays well below the 4096 bytes of the sink.
    size_t drained() {
        char sink[4096];
        ssize_t n = read(fds[0], sink, sizeof sink);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    int fds[2];
};

}  // namespace

TEST(AsyncSupport, BufferedFileOutput) {
    const std::string big(300, 'b'), two(200, 't'), one(100, 'o');
    {
        OutputPipe out;
        crk_async_file_t file;
        // A limit of 0 means no limit: the 300 bytes are accepted.
        crk_async_file_init(&file, out.fds[1], 0);
        ASSERT_TRUE(crk_async_file_write(&file, big.data(), big.size()));
        EXPECT_EQ(out.drained(), 300u) << "a write of more than 256 bytes goes straight out";
    }
    {
        OutputPipe out;
        crk_async_file_t file;
        crk_async_file_init(&file, out.fds[1], 0);
        ASSERT_TRUE(crk_async_file_write(&file, two.data(), two.size()));
        EXPECT_EQ(out.drained(), 0u);
        // 200 + 100 would exceed the 256-byte buffer, so the older bytes are written out first,
        // which keeps the output in order.
        ASSERT_TRUE(crk_async_file_write(&file, one.data(), one.size()));
        EXPECT_EQ(out.drained(), 200u) << "the first 200 bytes leave before 100 more are buffered";
        ASSERT_TRUE(crk_async_file_close(&file));
        // Closing the file wrote out the last 100 bytes and closed the descriptor. The pipe's
        // destructor must not close that number again, as it may belong to another file by then.
        out.fds[1] = -1;
        EXPECT_EQ(out.drained(), 100u);
    }
    {
        OutputPipe out;
        crk_async_file_t file;
        crk_async_file_init(&file, out.fds[1], 10);
        EXPECT_TRUE(crk_async_file_write(&file, "123456", 6));
        // 6 + 6 is over the limit of 10. The write is refused whole and doesn't count, so the four
        // bytes after it still fit and bring the total to exactly 10.
        EXPECT_FALSE(crk_async_file_write(&file, "123456", 6)) << "past the limit";
        EXPECT_TRUE(crk_async_file_write(&file, "1234", 4));
        ASSERT_TRUE(crk_async_file_flush(&file));
        EXPECT_EQ(out.drained(), 10u);
    }
}

TEST(AsyncSupport, LentBufferCollectsSmallWritesUntilTakenBack) {
    const std::string two(200, 't'), three(300, 'h'), six(600, 's');
    {
        OutputPipe out;
        crk_async_file_t file;
        crk_async_file_init(&file, out.fds[1], 0);
        // These three bytes wait in the file's own buffer when the larger one is lent, and must
        // not be lost or overtaken.
        ASSERT_TRUE(crk_async_file_write(&file, "abc", 3));
        char lent[1024];
        // The file writes into the caller's memory from here on, so the array has to stay alive
        // until the buffer is taken back.
        crk_async_file_lend_buffer(&file, lent, sizeof lent);
        ASSERT_TRUE(crk_async_file_write(&file, two.data(), two.size()));
        ASSERT_TRUE(crk_async_file_write(&file, three.data(), three.size()));
        EXPECT_EQ(out.drained(), 0u) << "300 bytes fit the lent buffer";
        // 3 + 200 + 300 makes 503 bytes held; 600 more would pass 1024, so the 503 go out and the
        // 600 take their place.
        ASSERT_TRUE(crk_async_file_write(&file, six.data(), six.size()));
        EXPECT_EQ(out.drained(), 503u) << "what the own buffer held moved over, ahead of the rest";
        ASSERT_TRUE(crk_async_file_take_back_buffer(&file));
        EXPECT_EQ(out.drained(), 600u) << "taking the buffer back writes out what it holds";
        // The lent buffer would have kept these 300 bytes; the file's own is too small for them,
        // so they go straight out.
        ASSERT_TRUE(crk_async_file_write(&file, three.data(), three.size()));
        EXPECT_EQ(out.drained(), 300u) << "the own buffer is in use again";
    }
    {
        OutputPipe out;
        crk_async_file_t file;
        crk_async_file_init(&file, out.fds[1], 0);
        char small[100];
        crk_async_file_lend_buffer(&file, small, sizeof small);
        // Had the 100-byte buffer been accepted, 200 bytes could not have been held in it and
        // would already be in the pipe.
        ASSERT_TRUE(crk_async_file_write(&file, two.data(), two.size()));
        EXPECT_EQ(out.drained(), 0u) << "a buffer smaller than the own one is not taken";
        // Taking back succeeds even though no buffer was accepted, so a caller need not know
        // whether its offer was used.
        ASSERT_TRUE(crk_async_file_take_back_buffer(&file));
        ASSERT_TRUE(crk_async_file_flush(&file));
        EXPECT_EQ(out.drained(), 200u);
    }
    {
        OutputPipe out;
        crk_async_file_t file;
        crk_async_file_init(&file, out.fds[1], 10);
        char lent[1024];
        crk_async_file_lend_buffer(&file, lent, sizeof lent);
        EXPECT_TRUE(crk_async_file_write(&file, "123456", 6));
        EXPECT_FALSE(crk_async_file_write(&file, "123456", 6)) << "the limit holds for each write";
        EXPECT_TRUE(crk_async_file_write(&file, "1234", 4));
        // No flush follows: taking the buffer back is enough to bring the ten accepted bytes out,
        // and none of the refused ones.
        ASSERT_TRUE(crk_async_file_take_back_buffer(&file));
        EXPECT_EQ(out.drained(), 10u);
    }
}

TEST(SystemInfo, QueriesAnswerTheirNamesFromLinux) {
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    struct {
        const char* name;
        const char* expected;
    } strings[] = {{"hw.machine", names.machine}, {"kern.osrelease", names.release}, {"kern.osversion", names.version}};
    for (const auto& s : strings) {
        // The text is allocated for the caller, who has to release it with `free`.
        char* value = crk_sysctl_string(s.name);
        ASSERT_NE(value, nullptr) << s.name;
        EXPECT_STREQ(value, s.expected);
        free(value);
    }
    // Cleared first, so that the ENOENT below can only come from the failed query.
    errno = 0;
    EXPECT_EQ(crk_sysctl_string("kern.unknown"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    int32_t value = 0;
    ASSERT_TRUE(crk_sysctl_int("hw.logicalcpu_max", &value));
    // This counts the configured processors, not those online, so switching one off does not
    // change the expected number.
    EXPECT_EQ(value, sysconf(_SC_NPROCESSORS_CONF));
    int32_t physical = 0;
    ASSERT_TRUE(crk_sysctl_int("hw.physicalcpu_max", &physical));
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, value);
    ASSERT_TRUE(crk_sysctl_int("hw.cputype", &value));
    EXPECT_EQ(value, 0x1000007);
    EXPECT_FALSE(crk_sysctl_int("sysctl.proc_native", &value));
    EXPECT_EQ(errno, ENOENT);
}

TEST(SystemInfo, ValidUTF8Prefixes) {
    // `count` is how many of the first `limit` bytes form whole characters. A character cut off by
    // the limit, an invalid byte such as 0xFF and a zero byte each end the count before them. Some
    // literals are split because a hex escape would otherwise swallow the letter after it.
    struct {
        const char* bytes;
        size_t limit;
        size_t count;
    } cases[] = {
        {"ab\xC3", 3, 2},
        {"ab\xC3\xA9", 4, 4},
        {"\xEF\xBB\xBF"
         "a",
         4, 4},
        {"\xEF\xBB\xBF", 2, 0},
        {"a\xFF"
         "b",
         3, 1},
        {"\xE2\x82\xAC", 2, 0},
        {"\xF0\x9F\x98\x80!", 5, 5},
        {"a\0b", 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crk_sysctl_valid_utf8_bytes_max(reinterpret_cast<const uint8_t*>(c.bytes), c.limit), c.count)
            << c.bytes;
    // Without a limit the terminating zero ends the text, and the lone lead byte before it is not
    // counted.
    EXPECT_EQ(crk_sysctl_valid_utf8_bytes(reinterpret_cast<const uint8_t*>("ab\xC3")), 2u);
}

TEST(SystemInfo, ProcessAndHostInformation) {
    auto info = CRKProcessInfo::currentProcessInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->processID(), getpid());
    EXPECT_EQ(info->parentProcessID(), getppid());
    ASSERT_TRUE(info->processName());
    // Linux keeps only 15 characters of a process name, so the 18 of this program's name become
    // "CrashReporterTe". Renaming the test program means changing this line.
    EXPECT_EQ(info->processName()->text(), std::string("CrashReporterTests").substr(0, 15));
    const auto now = time(nullptr);
    EXPECT_LE(info->startTime().seconds, now);
    // An hour is a loose bound that tolerates a slow run but still catches a start time counted
    // from the wrong origin.
    EXPECT_GT(info->startTime().seconds, now - 3600);
    EXPECT_FALSE(CRKProcessInfo::processInfoWithProcessID(-1));

    // Parsing stops at the first thing that is not a number, and the parts not reached stay 0:
    // "5.x.2" gives 5.0.0, so the 2 behind the bad part is not picked up.
    struct {
        const char* release;
        CRKHostInfoVersion version;
    } cases[] = {
        {"6.1.0-13-amd64", {6, 1, 0}}, {"6.18.44-fc-v1607", {6, 18, 44}}, {"6", {6, 0, 0}}, {"5.x.2", {5, 0, 0}}};
    for (const auto& c : cases) {
        const auto version = CRKHostInfo::hostInfoWithRelease(c.release)->kernelVersion();
        EXPECT_EQ(version.major, c.version.major) << c.release;
        EXPECT_EQ(version.minor, c.version.minor) << c.release;
        EXPECT_EQ(version.revision, c.version.revision) << c.release;
    }
    ASSERT_TRUE(CRKHostInfo::currentHostInfo());
}

TEST(SystemInfo, ErrorObjects) {
    std::shared_ptr<NSError> error;
    // A POSIX failure is reported in two layers: the outer error has the reporter's own domain and
    // code with the given text, and the errno value is kept in an underlying error.
    crk_populate_posix_error(&error, ENOENT, "Could not open");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "CRKReporterErrorDomain");
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedDescription()->text(), "Could not open");
    auto underlying =
        std::dynamic_pointer_cast<NSError>(error->userInfo()->objectForKey(std::string_view(NSUnderlyingErrorKey)));
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain(), std::string(NSPOSIXErrorDomain));
    EXPECT_EQ(underlying->code(), ENOENT);
    // The same variable is filled again, so the new error must replace the old one. With no cause
    // given, the underlying entry is absent.
    crk_populate_error(&error, CRK_EINVALID_DATA, "bad", nullptr);
    EXPECT_EQ(error->code(), 9);
    EXPECT_FALSE(error->userInfo()->objectForKey(std::string_view(NSUnderlyingErrorKey)));
    // A caller that wants no error passes null; the call must simply return, and the test passes
    // if it does.
    crk_populate_error(nullptr, CRK_EINVAL, "nowhere", nullptr);
}
