// The report encoder's bytes and the crash log writer's output, decoded field by
// field with protobuf-c and the report's generated descriptors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CrashReporter/CRKLogWriter.h"
#include "CrashReporter/CRKProtobufEncode.h"
#include "CrashReporter/CRKSymbolLookup.h"
#include "CrashReporterTestSupport.h"
#include "LogWriterTestSupport.h"
#include "crash_report.pb-c.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (g++ ships no header that declares them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// Calls encode twice, first into a file and then with a null one, where it only counts bytes. The
// two sizes must agree because the length of a nested message is found by such a counting pass, so
// encode has to give the same result on each call.
std::vector<uint8_t> encoded(const std::function<size_t(crk_async_file_t*)>& encode, size_t* reported = nullptr) {
    MemoryFile memory;
    crk_async_file_t file;
    crk_async_file_init(&file, memory.fd(), 0);
    size_t size = encode(&file);
    EXPECT_TRUE(crk_async_file_flush(&file));
    if (reported) *reported = size;
    EXPECT_EQ(encode(nullptr), size) << "sizing and writing disagree";
    return memory.contents();
}

using Bytes8 = std::vector<uint8_t>;

TEST(ProtobufEncoder, WritesTheWireBytesOfScalars) {
    // The tag 0x08 is field 1 shifted left by three bits, with wire type 0. The value 300 is split
    // into groups of seven bits, lowest first: 0x2C with the continuation bit makes 0xAC, and 300
    // >> 7 leaves 0x02.
    uint32_t u300 = 300;
    EXPECT_EQ(encoded([&](crk_async_file_t* f) { return crk_protobuf_encode(f, 1, CRK_PROTOBUF_TYPE_UINT32, &u300); }),
              (Bytes8{0x08, 0xAC, 0x02}));
    // A negative int32 is extended to 64 bits before it is written, so -1 takes ten bytes, nine of
    // 0xFF and a last 0x01, and not five.
    int32_t minusOne = -1;
    EXPECT_EQ(
        encoded([&](crk_async_file_t* f) { return crk_protobuf_encode(f, 2, CRK_PROTOBUF_TYPE_INT32, &minusOne); }),
        (Bytes8{0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    // A bool is passed by a pointer to a single byte.
    uint8_t yes = 1;
    EXPECT_EQ(encoded([&](crk_async_file_t* f) { return crk_protobuf_encode(f, 3, CRK_PROTOBUF_TYPE_BOOL, &yes); }),
              (Bytes8{0x18, 0x01}));
    // The sint32 type uses the zigzag form, which keeps small negative numbers short: 0, -1, 1, -2
    // become 0, 1, 2, 3.
    int32_t minusTwo = -2;
    EXPECT_EQ(
        encoded([&](crk_async_file_t* f) { return crk_protobuf_encode(f, 1, CRK_PROTOBUF_TYPE_SINT32, &minusTwo); }),
        (Bytes8{0x08, 0x03}));
    // Wire type 5 gives the tag 0x0D; the four bytes follow with the lowest first and without
    // varint groups.
    uint32_t fixed = 0x01020304;
    EXPECT_EQ(
        encoded([&](crk_async_file_t* f) { return crk_protobuf_encode(f, 1, CRK_PROTOBUF_TYPE_FIXED32, &fixed); }),
        (Bytes8{0x0D, 0x04, 0x03, 0x02, 0x01}));
    // Field 15 is the last whose tag fits in one byte: 15 << 3 with wire type 2 is 0x7A. The
    // length 2 comes next, and the terminating zero is not written.
    EXPECT_EQ(encoded([&](crk_async_file_t* f) { return crk_protobuf_encode(f, 15, CRK_PROTOBUF_TYPE_STRING, "ab"); }),
              (Bytes8{0x7A, 0x02, 'a', 'b'}));
    // A field number of 2^29 and up goes through the 64-bit varint.
    uint64_t one = 1;
    // 2^29 shifted by three is 2^32, which would be 0 in 32 bits. As a varint it is four empty
    // groups, 0x80 each, and then 2^32 >> 28 = 0x10.
    EXPECT_EQ(
        encoded([&](crk_async_file_t* f) { return crk_protobuf_encode(f, 1u << 29, CRK_PROTOBUF_TYPE_UINT64, &one); }),
        (Bytes8{0x80, 0x80, 0x80, 0x80, 0x10, 0x01}));
}

TEST(ProtobufEncoder, NestedMessageSizesAgreeWithTheWrittenBytes) {
    // A message holding a string and a 300, nested in field 4: sized first, then written.
    auto content = [](crk_async_file_t* f) {
        uint32_t value = 300;
        return crk_protobuf_encode(f, 1, CRK_PROTOBUF_TYPE_STRING, "name") +
               crk_protobuf_encode(f, 2, CRK_PROTOBUF_TYPE_UINT32, &value);
    };
    size_t reported = 0;
    auto bytes = encoded(
        [&](crk_async_file_t* f) {
            // The length stands in front of the content on the wire, so the content has to be
            // measured with a null file before the head can be written.
            size_t size = content(nullptr);
            size_t head = crk_protobuf_encode(f, 4, CRK_PROTOBUF_TYPE_MESSAGE, &size);
            // In a counting pass nothing is written here, and the content's length is still part
            // of the result through size.
            if (f) content(f);
            return head + size;
        },
        &reported);
    // 0x22 is field 4 with wire type 2. The length 9 is made up of six bytes for the string field
    // and three for the 300, so the whole comes to eleven bytes.
    EXPECT_EQ(bytes, (Bytes8{0x22, 0x09, 0x0A, 0x04, 'n', 'a', 'm', 'e', 0x10, 0xAC, 0x02}));
    EXPECT_EQ(reported, bytes.size());
}

// Gives each test a writer of its own that looks names up in the symbol table. The last argument
// of the initialisation is what the report shows as user_requested.
class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(crk_log_writer_init(&writer, "com.example.app", "1.2", CRK_SYMBOL_STRATEGY_SYMBOL_TABLE, true),
                  CRK_ESUCCESS);
    }
    void TearDown() override { crk_log_writer_free(&writer); }

    crk_log_writer_t writer;
};

TEST_F(LogWriterTest, WritesSystemMachineApplicationAndProcess) {
    // Taken before the write, so it bounds the report's timestamp from below and the start time of
    // the process from above.
    const time_t before = time(nullptr);
    LiveReport live = writeLiveReport(&writer);
    ASSERT_TRUE(live.report) << "the writer's output does not decode";
    const auto* report = live.report.get();
    ASSERT_GE(live.bytes.size(), 8u);
    // The length is given because the header contains zero bytes, at which a string made from the
    // literal alone would end.
    EXPECT_EQ(std::string(live.bytes.begin(), live.bytes.begin() + 8), std::string("crk\0\0\0\0\1", 8));

    ASSERT_NE(report->report_info, nullptr);
    EXPECT_TRUE(report->report_info->user_requested);
    ASSERT_TRUE(report->report_info->has_uuid);
    EXPECT_EQ(report->report_info->uuid.len, 16u);
    EXPECT_EQ(std::memcmp(report->report_info->uuid.data, writer.uuid, 16), 0);

    ASSERT_NE(report->system_info, nullptr);
    EXPECT_EQ(report->system_info->operating_system, CRK__CRASH_REPORT__OPERATING_SYSTEM__OS_UNKNOWN);
    EXPECT_STREQ(report->system_info->os_version, "7.1");
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    // The build is the version text of uname(), and the model further down is its machine name.
    EXPECT_STREQ(report->system_info->os_build, names.version);
    EXPECT_EQ(report->system_info->architecture, CRK__ARCHITECTURE__X86_64);
    EXPECT_GE(report->system_info->timestamp, before);
    EXPECT_LE(report->system_info->timestamp, time(nullptr));

    ASSERT_NE(report->machine_info, nullptr);
    EXPECT_STREQ(report->machine_info->model, names.machine);
    ASSERT_NE(report->machine_info->processor, nullptr);
    EXPECT_EQ(report->machine_info->processor->encoding, CRK__CRASH_REPORT__TYPE_ENCODING__TYPE_ENCODING_MACH);
    EXPECT_EQ(report->machine_info->processor->type, 0x1000007u);
    // Counts the configured processors, so one that is offline at the moment is included.
    EXPECT_EQ(report->machine_info->logical_processor_count, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_CONF)));

    ASSERT_NE(report->application_info, nullptr);
    EXPECT_STREQ(report->application_info->identifier, "com.example.app");
    EXPECT_STREQ(report->application_info->version, "1.2");

    ASSERT_NE(report->process_info, nullptr);
    EXPECT_EQ(report->process_info->process_id, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(report->process_info->parent_process_id, static_cast<uint32_t>(getppid()));
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink() does not terminate the path, so one byte of the buffer was held back for the
    // zero.
    exe[n] = '\0';
    EXPECT_STREQ(report->process_info->process_path, exe);
    EXPECT_TRUE(report->process_info->native);
    EXPECT_TRUE(report->process_info->has_start_time);
    EXPECT_LE(report->process_info->start_time, static_cast<uint64_t>(before));

    ASSERT_NE(report->signal, nullptr);
    EXPECT_STREQ(report->signal->name, "SIGTRAP");
    EXPECT_STREQ(report->signal->code, "TRAP_TRACE");
    EXPECT_EQ(report->signal->address, 0x1234u);
    // The write was given no Mach part and the writer no exception, so both are left out of the
    // message and decode as null.
    EXPECT_EQ(report->signal->mach_exception, nullptr);
    EXPECT_EQ(report->exception, nullptr);
}

TEST_F(LogWriterTest, WritesTheCallerCrashedWithRegistersAndAParkedThreadWithItsFrames) {
    plframe_test_thread_t other;
    plframe_test_thread_spawn(&other);
    LiveReport live = writeLiveReport(&writer);
    // The thread has to live until the report is written. Afterwards only its id is used, to find
    // its entry.
    plframe_test_thread_stop(&other);
    ASSERT_TRUE(live.report);
    const auto* report = live.report.get();

    ASSERT_GE(report->n_threads, 2u);
    const Crk__CrashReport__Thread* self = nullptr;
    const Crk__CrashReport__Thread* parked = nullptr;
    for (size_t i = 0; i < report->n_threads; ++i) {
        const auto* thread = report->threads[i];
        EXPECT_EQ(thread->thread_number, i) << "threads are numbered in order";
        if (thread->crashed) {
            // Still null when the first crashed thread is met, so a second one fails here.
            EXPECT_EQ(self, nullptr) << "one crashed thread";
            self = thread;
        } else {
            EXPECT_EQ(thread->n_registers, 0u) << "only the crashed thread carries registers";
        }
        // The numbers in the report follow the list made before the write. If the thread is not in
        // that list, indexOf gives -1, no entry matches, and parked stays null for the check
        // below.
        if (static_cast<int>(i) == live.indexOf(other.tid)) parked = thread;
    }
    ASSERT_NE(self, nullptr);
    ASSERT_NE(parked, nullptr);

    // The caller: every x86-64 register of its first frame, then the frames from the captured state.
    ASSERT_EQ(self->n_registers, 21u);
    EXPECT_STREQ(self->registers[0]->name, "rip");
    EXPECT_STREQ(self->registers[1]->name, "rbp");
    EXPECT_STREQ(self->registers[2]->name, "rsp");
    ASSERT_GE(self->n_frames, 2u);
    // The first frame is the captured state itself and not a return address, so it agrees with
    // both the rip register and the program counter noted during the capture.
    EXPECT_EQ(self->frames[0]->pc, self->registers[0]->value);
    EXPECT_EQ(self->frames[0]->pc, live.capturedPc);
    // Strategy 1 names the frame in the test's own function from the symbol table.
    ASSERT_NE(self->frames[0]->symbol, nullptr);
    // The capture is made inside writeLiveReportInto, whose name contains the shorter text
    // searched for here.
    EXPECT_NE(std::string(self->frames[0]->symbol->name).find("writeLiveReport"), std::string::npos)
        << self->frames[0]->symbol->name;
    EXPECT_LE(self->frames[0]->symbol->start_address, self->frames[0]->pc);
    EXPECT_FALSE(self->frames[0]->symbol->has_end_address);

    // The parked thread waits in its condition variable: its walk reaches the test thread's function.
    ASSERT_GE(parked->n_frames, 2u);
    bool reachesTestThread = false;
    for (size_t i = 0; i < parked->n_frames; ++i)
        if (parked->frames[i]->symbol && std::strstr(parked->frames[i]->symbol->name, "test_thread_main"))
            reachesTestThread = true;
    EXPECT_TRUE(reachesTestThread);
}

TEST_F(LogWriterTest, WritesGivenThreadsInTheirOrderWithoutWalkingAny) {
    std::vector<crk_log_writer_thread> threads(3);
    for (auto& thread : threads) {
        thread.crashed = false;
        thread.register_count = 0;
        thread.frame_count = 0;
    }
    // Four bytes past the entry, the address lies inside the function as a real frame's does, so
    // the lookup has to find the function around it and not just one that starts there.
    const uint64_t inWriter = reinterpret_cast<uint64_t>(&writeLiveReport) + 4;
    threads[0].frame_count = 2;
    threads[0].frames[0] = 0x10;
    threads[0].frames[1] = inWriter;
    // The crashed thread stands in the middle on purpose: it must keep the number 1 and not be
    // moved to the front.
    threads[1].crashed = true;
    threads[1].register_count = 2;
    // The registers are given as pairs of name and value, and exactly register_count of them are
    // written. They do not have to be a full set.
    threads[1].registers[0] = {"rip", 0x20};
    threads[1].registers[1] = {"rbp", 0x7ff0};
    threads[1].frame_count = 1;
    threads[1].frames[0] = 0x20;
    // threads[2]: one that did not park, without frames. A name goes with the thread when it has one.
    std::strcpy(threads[0].name, "main-loop");
    std::strcpy(threads[2].name, "silent");
    threads[2].did_not_stop = true;

    MemoryFile memory;
    crk_async_file_t file;
    crk_async_file_init(&file, memory.fd(), CRK_LOG_WRITER_MAX_REPORT_BYTES);
    crk_log_bsd_signal_info bsd{SIGSEGV, SEGV_MAPERR, 0x8};
    crk_log_signal_info signal{&bsd, nullptr};
    // Takes the threads as they are given: the frame counts checked below are exactly those set
    // above, with no walked frames added.
    ASSERT_EQ(crk_log_writer_write_threads(&writer, threads.data(), 3, processImages(), &file, &signal), CRK_ESUCCESS);
    ASSERT_TRUE(crk_async_file_flush(&file));
    const auto bytes = memory.contents();
    const DecodedReport report = decodeReport(bytes);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->n_threads, 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(report->threads[i]->thread_number, i);
        EXPECT_EQ(report->threads[i]->crashed, i == 1);
    }
    const auto* first = report->threads[0];
    ASSERT_EQ(first->n_frames, 2u);
    EXPECT_EQ(first->frames[0]->pc, 0x10u);
    EXPECT_EQ(first->frames[0]->symbol, nullptr) << "an address in no image has no symbol";
    EXPECT_EQ(first->frames[1]->pc, inWriter);
    ASSERT_NE(first->frames[1]->symbol, nullptr);
    EXPECT_NE(std::strstr(first->frames[1]->symbol->name, "writeLiveReport"), nullptr);
    EXPECT_EQ(first->n_registers, 0u);
    const auto* crashed = report->threads[1];
    ASSERT_EQ(crashed->n_registers, 2u);
    EXPECT_STREQ(crashed->registers[1]->name, "rbp");
    EXPECT_EQ(crashed->registers[1]->value, 0x7ff0u);
    ASSERT_EQ(crashed->n_frames, 1u);
    EXPECT_EQ(crashed->frames[0]->pc, 0x20u);
    EXPECT_EQ(report->threads[2]->n_frames, 0u);
    EXPECT_STREQ(first->name, "main-loop");
    // A thread without a name has no name field at all, which protobuf-c shows as null and not as
    // an empty string.
    EXPECT_EQ(crashed->name, nullptr);
    EXPECT_STREQ(report->threads[2]->name, "silent");
    // The has_ flag tells an absent field from one written as false, so a reader of the report
    // sees the field only where it says something.
    EXPECT_FALSE(first->has_did_not_stop || crashed->has_did_not_stop) << "written only for a thread that did not stop";
    EXPECT_TRUE(report->threads[2]->has_did_not_stop && report->threads[2]->did_not_stop);
    EXPECT_GT(report->n_binary_images, 1u);
    ASSERT_NE(report->signal, nullptr);
    EXPECT_STREQ(report->signal->code, "SEGV_MAPERR");
}

TEST_F(LogWriterTest, ListsTheImagesWithBuildIdsAndCodeTypes) {
    LiveReport live = writeLiveReport(&writer);
    ASSERT_TRUE(live.report);
    const auto* report = live.report.get();
    ASSERT_GT(report->n_binary_images, 1u);
    const Crk__CrashReport__BinaryImage* executable = nullptr;
    for (size_t i = 0; i < report->n_binary_images; ++i) {
        const auto* image = report->binary_images[i];
        ASSERT_NE(image->code_type, nullptr);
        EXPECT_EQ(image->code_type->encoding, CRK__CRASH_REPORT__TYPE_ENCODING__TYPE_ENCODING_MACH);
        // The executable is recognised by its path, which the process part of the report gives as
        // well.
        if (std::string(image->name) == report->process_info->process_path) executable = image;
    }
    ASSERT_NE(executable, nullptr);
    EXPECT_EQ(executable->code_type->type, 0x1000007u);
    ASSERT_TRUE(executable->has_uuid);
    EXPECT_EQ(executable->uuid.len, 16u);
    EXPECT_GT(executable->size, 0u);
    // This function is linked into the test executable, so its address must fall into that image's
    // range, which includes the base address and excludes the base plus the size.
    const auto here = reinterpret_cast<uint64_t>(&writeLiveReport);
    EXPECT_LE(executable->base_address, here);
    EXPECT_LT(here, executable->base_address + executable->size);
}

TEST_F(LogWriterTest, WritesTheRecordedExceptionAndAMachPart) {
    const uint64_t callstack[] = {reinterpret_cast<uint64_t>(&writeLiveReport) + 4, 0x10};
    // The exception is kept in the writer and goes out with the next report, so it has to be
    // recorded before the write.
    crk_log_writer_set_exception_values(&writer, "NSRangeException", "index 3 beyond bounds", callstack, 2);
    const uint64_t codes[] = {1, 0xdead};
    // Holds the type, the codes and their number. The part is written inside the signal, next to
    // the default SIGTRAP, and does not replace it.
    crk_log_mach_signal_info mach{1, codes, 2};
    LiveReport live = writeLiveReport(&writer, &mach);
    ASSERT_TRUE(live.report);
    const auto* exception = live.report->exception;
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(exception->name, "NSRangeException");
    EXPECT_STREQ(exception->reason, "index 3 beyond bounds");
    ASSERT_EQ(exception->n_frames, 2u);
    EXPECT_EQ(exception->frames[0]->pc, callstack[0]);
    ASSERT_NE(exception->frames[0]->symbol, nullptr);
    EXPECT_EQ(exception->frames[1]->symbol, nullptr) << "an address in no image has no symbol";
    const auto* machPart = live.report->signal->mach_exception;
    ASSERT_NE(machPart, nullptr);
    EXPECT_EQ(machPart->type, 1u);
    ASSERT_EQ(machPart->n_codes, 2u);
    EXPECT_EQ(machPart->codes[1], 0xdeadu);
}

TEST(LogWriter, StrategyZeroNamesNoFrame) {
    crk_log_writer_t writer;
    ASSERT_EQ(crk_log_writer_init(&writer, "id", "1", 0, false), CRK_ESUCCESS);
    LiveReport live = writeLiveReport(&writer);
    // The decoded report has its own copy of everything, so the writer can be freed before the
    // checks.
    crk_log_writer_free(&writer);
    ASSERT_TRUE(live.report);
    EXPECT_FALSE(live.report->report_info->user_requested);
    for (size_t t = 0; t < live.report->n_threads; ++t)
        for (size_t f = 0; f < live.report->threads[t]->n_frames; ++f)
            EXPECT_EQ(live.report->threads[t]->frames[f]->symbol, nullptr);
}

TEST(LogWriter, NamesSignalsAndCodesByThisSystemsNumbers) {
    // An expected text that begins with # is the plain number, used where there is no name:
    // SI_TKILL is -6 on Linux and appears as #-6, and signal 64 appears as #64.
    struct Case {
        int signo, code;
        const char* name;
        const char* codeName;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, "SIGSEGV", "SEGV_MAPERR"},
        {SIGSEGV, SEGV_ACCERR, "SIGSEGV", "SEGV_ACCERR"},
        {SIGBUS, BUS_ADRERR, "SIGBUS", "BUS_ADRERR"},
        {SIGFPE, FPE_INTDIV, "SIGFPE", "FPE_INTDIV"},
        {SIGILL, ILL_ILLOPN, "SIGILL", "ILL_ILLOPN"},
        {SIGABRT, SI_TKILL, "SIGABRT", "#-6"},
        {SIGABRT, 0, "SIGABRT", "#0"},
        {SIGTRAP, TRAP_BRKPT, "SIGTRAP", "TRAP_BRKPT"},
        {SIGSYS, 1, "SIGSYS", "#1"},
        {SIGUSR1, 0, "SIGUSR1", "#0"},
        {64, 3, "#64", "#3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = crk_async_signal_signame(c.signo);
        const char* code = crk_async_signal_sigcode(c.signo, c.code);
        // For a number without a name the lookup itself returns null; the # form is made only when
        // the report is written.
        if (c.name[0] == '#') {
            EXPECT_EQ(name, nullptr);
        } else {
            EXPECT_STREQ(name, c.name);
        }
        crk_log_writer_t writer;
        ASSERT_EQ(crk_log_writer_init(&writer, "id", "1", 0, false), CRK_ESUCCESS);
        crk_log_bsd_signal_info bsd{c.signo, c.code, 0};
        LiveReport live = writeLiveReportWithSignal(&writer, &bsd);
        crk_log_writer_free(&writer);
        ASSERT_TRUE(live.report);
        EXPECT_STREQ(live.report->signal->name, c.name);
        EXPECT_STREQ(live.report->signal->code, c.codeName);
        // The code lookup may have no name, as for code 0, and then only the text in the report is
        // compared.
        if (code) {
            EXPECT_STREQ(code, c.codeName);
        }
    }
}

TEST(MachExceptionMapping, MapsTypesAndCodesToSignals) {
    // The member first is codes[0]. It decides the result within types 1 and 5: type 1 gives
    // SIGSEGV for 1 and SIGBUS for 2, and type 5 tells four signals apart by it. Rows that are not
    // mapped have no signal to compare.
    struct Case {
        uint64_t type, first;
        bool mapped;
        int signo, code;
    } cases[] = {
        {1, 1, true, SIGSEGV, SEGV_MAPERR},
        {1, 2, true, SIGBUS, BUS_ADRERR},
        {2, 0, true, SIGILL, 0},
        {3, 0, true, SIGFPE, 0},
        {4, 0, false, 0, 0},
        {5, 0x10000, true, SIGSYS, 0},
        {5, 0x10001, true, SIGPIPE, 0},
        {5, 0x10002, true, SIGABRT, 0},
        {5, 0x10003, true, SIGKILL, 0},
        {6, 0, true, SIGTRAP, TRAP_BRKPT},
        {7, 0, false, 0, 0},
        {0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " first code " << c.first);
        // The second code comes back as the address of the signal for each mapped type, hence
        // 0xfeed below.
        const uint64_t codes[] = {c.first, 0xfeed};
        crk_log_bsd_signal_info info{};
        ASSERT_EQ(crk_async_mach_exception_get_siginfo(c.type, codes, 2, 0, &info), c.mapped);
        if (!c.mapped) continue;
        EXPECT_EQ(info.signo, c.signo);
        EXPECT_EQ(info.code, c.code);
        EXPECT_EQ(info.address, 0xfeedu);
    }
    const uint64_t one[] = {1};
    crk_log_bsd_signal_info info{};
    // With a count of 1 there is no second code to take the address from, so even a type that is
    // otherwise mapped is refused.
    EXPECT_FALSE(crk_async_mach_exception_get_siginfo(1, one, 1, 0, &info)) << "fewer than two codes";
    // 0x6E has the bits 1, 2, 3, 5 and 6 set, which are the types mapped in the table above. With
    // 13 as the argument, bit 12 is added.
    EXPECT_EQ(crk_mach_exception_mask(12), 0x6Eu);
    EXPECT_EQ(crk_mach_exception_mask(13), 0x106Eu);
}

#if defined(__SANITIZE_ADDRESS__)
// The hooks are called for allocations of whichever thread makes them, so the state they share
// with the test is atomic.
std::atomic<bool> hooksArmed{false};
// Limits the count to the thread that writes, so that allocations of other threads during the
// write do not fail the test.
std::atomic<pid_t> hookedThread{0};
std::atomic<int> allocations{0};
void countMalloc(const volatile void*, size_t) {
    if (hooksArmed.load() && gettid() == hookedThread.load()) allocations.fetch_add(1);
}
// Freeing counts like allocating, since both go through the allocator that the writer has to stay
// out of.
void countFree(const volatile void*) {
    if (hooksArmed.load() && gettid() == hookedThread.load()) allocations.fetch_add(1);
}
#endif

TEST(LogWriter, AllocatesNothingWhileItWrites) {
#if defined(__SANITIZE_ADDRESS__)
    // Static, so the hooks are installed once even if the test is repeated in the same process.
    // They stay installed, and hooksArmed turns the counting on and off.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree);
    ASSERT_NE(installed, 0);
    crk_log_writer_t writer;
    ASSERT_EQ(crk_log_writer_init(&writer, "id", "1", CRK_SYMBOL_STRATEGY_SYMBOL_TABLE, true), CRK_ESUCCESS);
    plframe_test_thread_t other;
    plframe_test_thread_spawn(&other);
    MemoryFile memory;
    (void)processImages();  // the test's image list is made and synchronised before
    // The thread and the counter are set before the hooks are armed, so that nothing is counted
    // against old values.
    hookedThread = gettid();
    allocations = 0;
    hooksArmed = true;
    const crk_error_t result = writeLiveReportInto(&writer, memory.fd());
    // Read before the trial allocation below, which would otherwise be added to the writer's
    // count.
    const int duringWrite = allocations.load();
    // The hooks do see an allocation of this thread.
    void* volatile probe = std::malloc(16);
    // The pointer is volatile so that the compiler cannot drop the unused pair of calls.
    std::free(probe);
    // Disarmed before the checks, because the test framework may allocate on this thread too.
    hooksArmed = false;
    // One allocation and one release. Without this proof, hooks that never fire would also give
    // the expected count of 0 for the write.
    EXPECT_EQ(allocations.load() - duringWrite, 2);
    plframe_test_thread_stop(&other);
    crk_log_writer_free(&writer);
    EXPECT_EQ(result, CRK_ESUCCESS);
    EXPECT_EQ(duringWrite, 0);
    // A write that gave up early would allocate nothing either, so the report must have a
    // plausible size.
    EXPECT_GT(memory.contents().size(), 1000u);
#else
    GTEST_SKIP() << "the allocation hooks come with AddressSanitizer";
#endif
}

}  // namespace
