// The report reader: real reports of the writer decoded into the model, the same
// reports cut or patched into every kind of bad file the reader refuses, and
// reports whose writing a fault ended, read up to their last whole record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CrashReporter/CRKLogWriter.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKReportTextFormatter.h"
#include "CrashReporter/CRKSymbolLookup.h"
#include "CrashReporter/CRKSystemInfo.h"
#include "CrashReporterTestSupport.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"
#include "LogWriterTestSupport.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "crash_report.pb-c.h"

namespace {

// Sets a field for the length of a scope and puts the decoded value back, so that protobuf-c
// frees what it allocated.
template <typename T>
class Patch {
public:
    // The template argument is deduced from both parameters, so the value must have exactly the
    // field's type; this is why the tests write size_t{0} and cast nullptr to the field's pointer
    // type. The old value is copied before the new one is stored.
    Patch(T& field, T value) : field_(field), old_(field) { field_ = value; }
    // Patches of one scope are undone in reverse order. A function that returns pack(m) packs
    // first and restores afterwards, so the bytes hold the patched value.
    ~Patch() { field_ = old_; }
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

private:
    T& field_;
    T old_;
};

// Encodes a message as a report file: the eight bytes of the head, then the packed protobuf. In
// the head, "crk" and four zero bytes are followed by the version, 1, at index 7, the byte that
// the version case below changes to 2.
std::vector<uint8_t> pack(const Crk__CrashReport* message) {
    std::vector<uint8_t> bytes{'c', 'r', 'k', 0, 0, 0, 0, 1};
    const size_t size = crk__crash_report__get_packed_size(message);
    // The packer writes without a bound of its own, so the buffer first grows to the size it
    // needs: a message of 100 bytes gives a file of 108.
    bytes.resize(8 + size);
    crk__crash_report__pack(message, bytes.data() + 8);
    return bytes;
}

// One live report, written before the first test and deleted after the last, serves the suite.
// Tests change its decoded message in place through Patch, so a change left behind would show up
// in the next test.
class ReportReaderTest : public ::testing::Test {
protected:
    // The values set here come back as expectations: the identifier and version, the exception
    // with its two addresses, and the Mach codes 1 and 2. The writer has to stay initialised until
    // writeLiveReport has returned.
    static void SetUpTestSuite() {
        crk_log_writer_t writer;
        ASSERT_EQ(crk_log_writer_init(&writer, "com.example.app", "1.2", CRK_SYMBOL_STRATEGY_SYMBOL_TABLE, false),
                  CRK_ESUCCESS);
        const uint64_t callstack[] = {0x1000, 0x2000};
        crk_log_writer_set_exception_values(&writer, "NSGenericException", "reason", callstack, 2);
        const uint64_t codes[] = {1, 2};
        crk_log_mach_signal_info mach{1, codes, 2};
        live = new LiveReport(writeLiveReport(&writer, &mach));
        crk_log_writer_free(&writer);
    }
    static void TearDownTestSuite() {
        delete live;
        live = nullptr;
    }

    // The bytes as protobuf-c decodes them, in a structure that the live report owns. It is
    // mutable so that tests can patch it, and must not be freed by them.
    static Crk__CrashReport* message() { return live->report.get(); }

    static std::shared_ptr<CRKReport> read(const std::vector<uint8_t>& bytes, std::shared_ptr<NSError>* error) {
        return CRKReport::reportWithBytes(bytes.data(), bytes.size(), error);
    }

    static LiveReport* live;
};
LiveReport* ReportReaderTest::live = nullptr;

// Holds the model against a second decoding of the same bytes by protobuf-c. Values that differ
// from run to run, such as the UUID, the timestamp and the threads, are compared with that
// decoding, while values the suite chose are compared with constants.
TEST_F(ReportReaderTest, DecodesTheWritersReportIntoTheModel) {
    ASSERT_TRUE(live->report);
    std::shared_ptr<NSError> error;
    auto report = read(live->bytes, &error);
    ASSERT_TRUE(report) << error->localizedDescription()->UTF8String();
    const auto* m = message();

    ASSERT_TRUE(report->uuidRef());
    EXPECT_EQ(std::memcmp(report->uuidRef()->UUIDBytes().data(), m->report_info->uuid.data, 16), 0);
    EXPECT_EQ(report->systemInfo()->operatingSystem(), 3);
    EXPECT_EQ(report->systemInfo()->operatingSystemVersion(), "7.1");
    EXPECT_EQ(report->systemInfo()->operatingSystemBuild(), std::string(m->system_info->os_build));
    EXPECT_EQ(report->systemInfo()->architecture(), 1);
    ASSERT_TRUE(report->systemInfo()->timestamp());
    EXPECT_EQ(report->systemInfo()->timestamp()->timeIntervalSince1970(),
              static_cast<double>(m->system_info->timestamp));
    ASSERT_TRUE(report->hasMachineInfo());
    EXPECT_EQ(report->machineInfo()->processorInfo()->type(), 0x1000007u);
    EXPECT_EQ(report->applicationInfo()->applicationIdentifier(), "com.example.app");
    EXPECT_EQ(report->applicationInfo()->applicationVersion(), "1.2");
    ASSERT_TRUE(report->hasProcessInfo());
    EXPECT_EQ(report->processInfo()->processID(), static_cast<uint64_t>(getpid()));
    EXPECT_TRUE(report->processInfo()->processStartTime());
    EXPECT_EQ(report->signalInfo()->name(), "SIGTRAP");
    EXPECT_EQ(report->signalInfo()->code(), "TRAP_TRACE");
    ASSERT_TRUE(report->machExceptionInfo());
    EXPECT_EQ(report->machExceptionInfo()->codes(), (std::vector<uint64_t>{1, 2}));

    ASSERT_EQ(report->threads().size(), m->n_threads);
    for (size_t t = 0; t < m->n_threads; ++t) {
        const auto& thread = report->threads()[t];
        EXPECT_EQ(thread->threadNumber(), static_cast<int64_t>(m->threads[t]->thread_number));
        EXPECT_EQ(thread->crashed(), m->threads[t]->crashed != 0);
        ASSERT_EQ(thread->stackFrames().size(), m->threads[t]->n_frames);
        for (size_t f = 0; f < m->threads[t]->n_frames; ++f) {
            EXPECT_EQ(thread->stackFrames()[f]->instructionPointer(), m->threads[t]->frames[f]->pc);
            EXPECT_EQ(thread->stackFrames()[f]->symbolInfo() != nullptr, m->threads[t]->frames[f]->symbol != nullptr);
        }
        ASSERT_EQ(thread->registers().size(), m->threads[t]->n_registers);
    }
    ASSERT_EQ(report->images().size(), m->n_binary_images);
    const auto& first = report->images()[0];
    EXPECT_EQ(first->imageName(), m->binary_images[0]->name);
    EXPECT_EQ(report->imageForAddress(first->imageBaseAddress()), first);
    ASSERT_TRUE(report->hasExceptionInfo());
    EXPECT_EQ(report->exceptionInfo()->exceptionName(), "NSGenericException");
    ASSERT_TRUE(report->exceptionInfo()->stackFrames());
    EXPECT_EQ(report->exceptionInfo()->stackFrames()->size(), 2u);
}

// Each case builds one bad file and names the message it must give. The functions run only in the
// loop at the end, one after the other, so a patch is undone before the next case packs the same
// message.
TEST_F(ReportReaderTest, RefusesBadFilesWithTheirMessages) {
    ASSERT_TRUE(live->report);
    auto* m = message();
    Crk__CrashReport__Exception* exception = m->exception;
    Crk__CrashReport__Thread* crashed = nullptr;
    // Takes the last thread with registers, which the register case needs. Without one the test
    // stops here instead of following a null pointer.
    for (size_t t = 0; t < m->n_threads; ++t)
        if (m->threads[t]->n_registers) crashed = m->threads[t];
    ASSERT_NE(crashed, nullptr);
    uint8_t fifteen[15] = {};

    struct Case {
        const char* description;
        std::function<std::vector<uint8_t>()> bytes;
    };
    const std::vector<Case> cases = {
        {"Could not decode truncated crash log",
         [&] { return std::vector<uint8_t>(live->bytes.begin(), live->bytes.begin() + 8); }},
        {"Could not decode invalid crash log header",
         [&] {
             auto b = live->bytes;
             b[1] = 'x';
             return b;
         }},
        {"Could not decode invalid crash log header",
         [&] {
             auto b = live->bytes;
             // Index 4 is one of the zero bytes after "crk": they are checked as part of the head
             // too.
             b[4] = 1;
             return b;
         }},
        {"Could not decode unsupported crash report version: 2",
         [&] {
             auto b = live->bytes;
             b[7] = 2;
             return b;
         }},
        {"Could not decode truncated crash log",
         [&] { return std::vector<uint8_t>{'c', 'r', 'k', 0, 0, 0, 0, 1, 0xFF}; }},
        {"An unknown error occured decoding the crash report",
         [&] {
             // A whole record that is no report's: a system record holding a byte that is no field.
             return std::vector<uint8_t>{'c', 'r', 'k', 0, 0, 0, 0, 1, 0x0A, 0x01, 0xFF};
         }},
        {"Report UUID value is not a standard 16 bytes",
         [&] {
             Patch p(m->report_info->uuid, ProtobufCBinaryData{15, fifteen});
             return pack(m);
         }},
        {"Crash report is missing System Information section",
         [&] {
             Patch p(m->system_info, static_cast<Crk__CrashReport__SystemInfo*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing System Information OS version field",
         [&] {
             Patch p(m->system_info->os_version, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing Application Information section",
         [&] {
             Patch p(m->application_info, static_cast<Crk__CrashReport__ApplicationInfo*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing Application Information app identifier field",
         [&] {
             Patch p(m->application_info->identifier, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing Application Information app version field",
         [&] {
             Patch p(m->application_info->version, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing signal name field",
         [&] {
             Patch p(m->signal->name, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing signal code field",
         [&] {
             Patch p(m->signal->code, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report includes too many Mach Exception codes",
         [&] {
             // One code more than the 255 that AcceptsWhatTheFormatLeavesOptional reads. Count and
             // pointer have to change together, for the live report has only two codes and packing
             // 256 from its array would run past the end.
             static uint64_t codes[256] = {};
             Patch n(m->signal->mach_exception->n_codes, size_t{256});
             Patch c(m->signal->mach_exception->codes, static_cast<uint64_t*>(codes));
             return pack(m);
         }},
        {"Crash report is missing thread state information",
         [&] {
             // Only the count changes; the array stays with the message, and the restored count
             // lets protobuf-c free its threads later.
             Patch p(m->n_threads, size_t{0});
             return pack(m);
         }},
        {"Missing register name in register value",
         [&] {
             Patch p(crashed->registers[3]->name, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing binary image information",
         [&] {
             Patch p(m->n_binary_images, size_t{0});
             return pack(m);
         }},
        {"Missing image name in image record",
         [&] {
             Patch p(m->binary_images[m->n_binary_images - 1]->name, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing exception name field",
         [&] {
             Patch p(exception->name, static_cast<char*>(nullptr));
             return pack(m);
         }},
        {"Crash report is missing exception reason field",
         [&] {
             Patch p(exception->reason, static_cast<char*>(nullptr));
             return pack(m);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::shared_ptr<NSError> error;
        const auto bytes = c.bytes();
        EXPECT_FALSE(read(bytes, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), CRKReporterErrorDomain);
        EXPECT_EQ(error->code(), CRKReporterErrorCrashReportInvalid);
        EXPECT_EQ(error->localizedDescription()->UTF8String(), std::string(c.description));
        EXPECT_FALSE(read(bytes, nullptr)) << "without an error place the result is still nil";
    }
}

// Absence shows in two ways: a thread without frames gives an empty list, while missing sections,
// a zero timestamp and an exception without frames give null.
TEST_F(ReportReaderTest, AcceptsWhatTheFormatLeavesOptional) {
    ASSERT_TRUE(live->report);
    auto* m = message();
    std::shared_ptr<NSError> error;
    {
        // No report, machine or process information, a thread without frames, 255 Mach codes.
        static uint64_t codes[255] = {};
        Patch reportInfo(m->report_info, static_cast<Crk__CrashReport__ReportInfo*>(nullptr));
        Patch machine(m->machine_info, static_cast<Crk__CrashReport__MachineInfo*>(nullptr));
        Patch process(m->process_info, static_cast<Crk__CrashReport__ProcessInfo*>(nullptr));
        Patch frames(m->threads[0]->n_frames, size_t{0});
        Patch n(m->signal->mach_exception->n_codes, size_t{255});
        Patch c(m->signal->mach_exception->codes, static_cast<uint64_t*>(codes));
        // Zero counts as no time given, so the model holds no date instead of one at the start of
        // 1970.
        Patch timestamp(m->system_info->timestamp, int64_t{0});
        auto report = read(pack(m), &error);
        ASSERT_TRUE(report) << error->localizedDescription()->UTF8String();
        EXPECT_FALSE(report->uuidRef());
        EXPECT_FALSE(report->hasMachineInfo());
        EXPECT_FALSE(report->machineInfo());
        EXPECT_FALSE(report->hasProcessInfo());
        EXPECT_TRUE(report->threads()[0]->stackFrames().empty());
        EXPECT_EQ(report->machExceptionInfo()->codes().size(), 255u);
        EXPECT_FALSE(report->systemInfo()->timestamp());
    }
    {
        // An image UUID of 0x00, 0x11 ... 0xFF, the image's end, an exception without frames.
        uint8_t bytes[16];
        // Byte i becomes i times 0x11: 1 gives 0x11, 10 gives 0xAA and 15 gives 0xFF, so a swapped
        // or dropped digit shows in the string.
        for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i * 0x11);
        auto* image = m->binary_images[0];
        // protobuf-c packs an optional bytes field only when its flag is set, so the flag and the
        // data are patched together.
        Patch has(image->has_uuid, protobuf_c_boolean{1});
        Patch uuid(image->uuid, ProtobufCBinaryData{16, bytes});
        Patch noFrames(m->exception->n_frames, size_t{0});
        auto report = read(pack(m), &error);
        ASSERT_TRUE(report);
        const auto& first = report->images()[0];
        ASSERT_TRUE(first->hasImageUUID());
        EXPECT_EQ(*first->imageUUID(), "00112233445566778899aabbccddeeff");
        // The end is exclusive: an image at 0x1000 of size 0x200 covers 0x11FF but not 0x1200.
        // Another image may begin at the end address, so the test asks only that the first is not
        // returned.
        EXPECT_NE(report->imageForAddress(first->imageBaseAddress() + first->imageSize()), first);
        EXPECT_EQ(report->imageForAddress(first->imageBaseAddress() + first->imageSize() - 1), first);
        EXPECT_FALSE(report->exceptionInfo()->stackFrames());
    }
}

// The cases below read reports that end early, as a fault in the middle of the writing leaves them.
void expectTruncated(const std::shared_ptr<CRKReport>& report) {
    // An assertion in a helper leaves the helper alone, so the callers that go on to use the
    // report test it again.
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->truncated());
    EXPECT_FALSE(report->signalInfo()) << "the signal is the last record";
    for (const auto& text : {CRKReportTextFormatter::stringValueForCrashReport(*report, 0)}) {
        EXPECT_NE(text.find("Truncated:       the report ends with its last whole record\n"), std::string::npos);
        EXPECT_NE(text.find("Exception Type:  ???\n"), std::string::npos) << text;
        for (const auto& thread : report->threads())
            EXPECT_NE(text.find("Thread " + std::to_string(thread->threadNumber())), std::string::npos);
        EXPECT_NE(text.find("Binary Images:\n"), std::string::npos);
    }
}

// A file cut at any byte of its last record (the signal), or a whole report without it: every
// record before it is read, and the report says that it is truncated.
TEST_F(ReportReaderTest, AReportCutInsideItsLastRecordIsReadUpToIt) {
    ASSERT_TRUE(live->report);
    const auto* m = message();
    const auto& bytes = live->bytes;
    // The signal record: its key (field 6, length-delimited), the length's varint and the message.
    const size_t length = protobuf_c_message_get_packed_size(&m->signal->base);
    // The record's size: one byte of key, the message, and one length byte for each started group
    // of seven bits. A message of 200 bytes has two such groups, which makes 1 + 200 + 2 = 203.
    size_t record = 1 + length;
    for (size_t n = length; n; n >>= 7) ++record;
    // Field 6 with wire type 2 gives 6 * 8 + 2 = 50, which is 0x32. If the computed size were
    // wrong or another record came last, the cuts below would fall in the wrong place.
    ASSERT_EQ(bytes[bytes.size() - record], 0x32) << "the signal comes last";
    // The first cut removes the signal exactly; the last leaves it one byte short.
    for (size_t cut = bytes.size() - record; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::shared_ptr<NSError> error;
        auto report = CRKReport::reportWithBytes(bytes.data(), cut, &error);
        expectTruncated(report);
        if (!report) continue;
        EXPECT_EQ(report->threads().size(), m->n_threads);
        EXPECT_EQ(report->images().size(), m->n_binary_images);
        EXPECT_TRUE(report->hasExceptionInfo());
    }
    // The control: with its last byte in place the same report is not truncated.
    auto whole = CRKReport::reportWithBytes(bytes.data(), bytes.size(), nullptr);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->truncated());

    auto* writable = message();
    // This file ends on a record boundary with no record cut, so the missing signal alone must
    // mark it as truncated.
    Patch noSignal(writable->signal, static_cast<Crk__CrashReport__Signal*>(nullptr));
    const auto withoutSignal = pack(writable);
    expectTruncated(CRKReport::reportWithBytes(withoutSignal.data(), withoutSignal.size(), nullptr));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The child's forks write a report of the child and fault at each record boundary in turn (a store
// to a page without access, which nothing handles): each file holds the records written before the
// fault, and reads as a truncated report once it holds the application's record.
TEST(TruncatedReports, AFaultAtEveryRecordBoundaryLeavesTheRecordsWrittenBeforeIt) {
    TemporaryHome home;
    ChildProcess::Options options;
    options.arguments = {home.root()};
    options.environment = {{"ASAN_OPTIONS", kChildSanitizerOptions}, {"UBSAN_OPTIONS", kChildSanitizerOptions}};
    const ChildResult result =
        runChild(testChildPath("CrashReporterReportFaultChild"), options, std::chrono::seconds(120));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    // The child prints the number of records after the word; eight is the length of "records "
    // with its space, and stoul stops at the first character that is no digit.
    const size_t at = result.output.find("records ");
    ASSERT_NE(at, std::string::npos) << result.output;
    const size_t records = std::stoul(result.output.substr(at + 8));

    // The file numbered with the full count has its fault after the last record, so it is whole
    // and tells how many threads and images to expect.
    const auto whole = readFile(home.path("report-" + std::to_string(records)));
    std::shared_ptr<NSError> error;
    auto complete = CRKReport::reportWithBytes(whole.data(), whole.size(), &error);
    ASSERT_TRUE(complete) << error->localizedDescription()->UTF8String();
    EXPECT_FALSE(complete->truncated());
    const size_t threads = complete->threads().size(), images = complete->images().size();
    // Report, system, machine, application and process, the threads, the images, the signal.
    ASSERT_EQ(records, 5 + threads + images + 1);
    ASSERT_GE(images, 3u);

    // Even with no record written the head's eight bytes are in the file, hence the bound of 7 for
    // boundary 0; later files must grow past the one before.
    size_t before = 0;
    for (size_t boundary = 0; boundary < records; ++boundary) {
        SCOPED_TRACE("a fault after record " + std::to_string(boundary));
        const auto bytes = readFile(home.path("report-" + std::to_string(boundary)));
        // Each boundary's file holds one record more than the one before (their times may differ).
        ASSERT_GT(bytes.size(), boundary == 0 ? 7u : before);
        ASSERT_LT(bytes.size(), whole.size());
        before = bytes.size();
        auto report = CRKReport::reportWithBytes(bytes.data(), bytes.size(), &error);
        // The application's record is the fourth, so files with 0 to 3 records are refused, and
        // from 4 on they are read.
        if (boundary < 4) {
            // Without the system and application records there is no report to read.
            EXPECT_FALSE(report);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), CRKReporterErrorCrashReportInvalid);
            continue;
        }
        expectTruncated(report);
        if (!report) continue;
        EXPECT_EQ(report->applicationInfo()->applicationIdentifier(), "com.example.fault");
        EXPECT_EQ(report->hasProcessInfo(), boundary >= 5);
        // Counts the records after the fixed five, and the min keeps the unsigned difference from
        // wrapping at boundary 4. Threads come first and images take the rest: with 2 threads,
        // boundary 9 leaves 4 records, 2 threads and 2 images.
        const size_t written = boundary - std::min<size_t>(boundary, 5);
        EXPECT_EQ(report->threads().size(), std::min(written, threads));
        EXPECT_EQ(report->images().size(), written - std::min(written, threads));
    }
}

}  // namespace
