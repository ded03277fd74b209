// The crash report file: writing and reading one report of 21 threads (the crashed one with its
// registers and 20 parked ones), 40 frames each, and 200 images, against protobuf-c.
//
// Writing: the crash log writer writes the report from threads captured beforehand into a memory
// file; in the same run protobuf-c builds the same message tree from the same content with its
// generated structures, packs it into a buffer and writes the header and the buffer to a memory
// file. Both start from the same writer state, threads, image list and signal, and end with the
// same number of bytes in the file (checked before the runs: protobuf-c's unpacking and packing
// of the writer's bytes gives exactly protobuf-c's own bytes).
//
// Reading: the reader decodes those bytes into the model (CRKReport); in the same run protobuf-c
// only unpacks them and frees what it unpacked.
#include <benchmark/benchmark.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchDeepCall.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKLogWriter.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKSharedState.h"
#include "CrashReporter/CRKSignalTables.h"
#include "CrashReporter/CRKThreadState.h"
#include "crash_report.pb-c.h"

namespace {

constexpr uint32_t kThreads = 21;  // the crashed thread and 20 parked ones
// Also sets the depth of the waiting threads in the live benchmark. It must not exceed the frames
// a crk_log_writer_thread has room for, since the Content constructor fills that many.
constexpr uint32_t kFrames = 40;
constexpr size_t kImages = 200;

// Being marked as not returning, it may end a function that has to give a value, as in
// writtenReport.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "CrashReportBench: %s\n", what);
    std::abort();
}

// --- The content both sides write --------------------------------------------------------------------

struct HeaderSearch {
    std::vector<std::pair<crk_vm_address_t, std::string>> images;
};

// Called by dl_iterate_phdr once for each loaded object; returning 0 keeps the walk going, also
// for objects that are skipped. The main program is reported with an empty name, so its path is
// read from /proc/self/exe.
int collect(dl_phdr_info* info, size_t, void* context) {
    auto* search = static_cast<HeaderSearch*>(context);
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    if (name.empty()) {
        char path[4096];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return 0;
        // readlink does not terminate the string, so the length it returned is passed along.
        name.assign(path, static_cast<size_t>(n));
    }
    if (name.front() != '/') return 0;  // the vDSO has no file
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            // The first loadable segment gives the address where the image starts. In a
            // position-independent image p_vaddr is normally 0 and dlpi_addr is the whole answer;
            // in a fixed one dlpi_addr is 0 and p_vaddr holds the address.
            search->images.emplace_back(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr, name);
            break;
        }
    return 0;
}

// Runs as the callback of crk_async_thread_state_current and copies the captured registers into
// the thread record. It appends at register_count, so the caller must have set that to zero, and
// it stops at the record's capacity.
crk_error_t copyRegisters(crk_async_thread_state* state, void* context) {
    auto* thread = static_cast<crk_log_writer_thread*>(context);
    const size_t count = crk_async_thread_state_get_reg_count(state);
    for (uint32_t reg = 0; reg < count && reg < CRK_LOG_WRITER_MAX_REGISTERS; ++reg)
        thread->registers[thread->register_count++] = {crk_async_thread_state_get_reg_name(state, reg),
                                                       crk_async_thread_state_get_reg(state, reg)};
    return CRK_ESUCCESS;
}

struct Content {
    crk_log_writer_t writer{};
    crk_async_image_list images{};
    std::vector<crk_log_writer_thread> threads;
    crk_log_bsd_signal_info bsd{SIGSEGV, SEGV_MAPERR, 0x10};
    // Holds the address of this object's own bsd member, so a Content must not be copied: the copy
    // would still point into the original.
    crk_log_signal_info signal{&bsd, nullptr};

    Content() {
        if (crk_nasync_load_shared_state() != CRK_ESUCCESS) fail("no shared state");
        if (crk_log_writer_init(&writer, "com.wayminder.app", "4.2 (4207)", 0, false) != CRK_ESUCCESS)
            fail("the writer cannot be set up");

        // 200 image records made from the process's loaded images, in turn.
        HeaderSearch search;
        dl_iterate_phdr(collect, &search);
        crk_nasync_image_list_init(&images, crk_task_self());
        size_t count = 0;
        // Goes round the loaded images until 200 records have been accepted; with five images that
        // all succeed, each appears 40 times. The bound on i ends the loop when images keep being
        // refused, and with no images found it does not run at all, so the check below fails.
        for (size_t i = 0; count < kImages && i < kImages * search.images.size(); ++i) {
            const auto& [header, name] = search.images[i % search.images.size()];
            if (crk_nasync_image_list_append(&images, header, name.c_str()) == CRK_ESUCCESS) ++count;
        }
        if (count != kImages) fail("the images cannot be described");

        // Frames at addresses within the first megabyte of the loaded images, as return addresses are.
        threads.resize(kThreads);
        uint64_t seed = 0x9E3779B97F4A7C15;
        for (uint32_t t = 0; t < kThreads; ++t) {
            crk_log_writer_thread& thread = threads[t];
            thread.crashed = t == 0;
            thread.register_count = 0;
            // Only thread 0 has registers, and they are those of the thread running this
            // constructor. The others keep a count of zero.
            if (thread.crashed) crk_async_thread_state_current(copyRegisters, &thread);
            thread.frame_count = kFrames;
            for (uint32_t f = 0; f < kFrames; ++f) {
                // A linear congruential step from a fixed seed; unsigned arithmetic wraps, so
                // overflow is well defined. The sequence is the same in every run, though the
                // addresses move with the loaded images.
                seed = seed * 6364136223846793005 + 1442695040888963407;
                // Bits 33 and up choose the image and bits 12 to 31 give the offset, so the two do
                // not share bits. The mask keeps the offset below 1,048,576.
                const auto& image = search.images[(seed >> 33) % search.images.size()];
                thread.frames[f] = image.first + ((seed >> 12) & 0xFFFFF);
            }
        }
    }
};

// Built on first use and never destroyed. Both sides read this one object, which is what makes
// their reports comparable.
Content& content() {
    static Content* shared = new Content;
    return *shared;
}

// A file that lives in memory, so the write calls are measured without the speed of a disk. The
// object owns the descriptor and closes it at the end.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("crash-report", MFD_CLOEXEC)) {
        if (fd_ < 0) fail("memfd_create failed");
    }
    ~MemoryFile() { close(fd_); }
    int fd() const { return fd_; }
    // Back to an empty file before each report.
    void rewind() const {
        // Truncating leaves the file position where it was. Without the seek, the next report
        // would be written behind a gap of zero bytes.
        if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) fail("the memory file cannot be rewound");
    }
    std::vector<uint8_t> contents() const {
        // Seeking to the end yields the size but also moves the position there. pread reads from
        // offset 0 regardless, and the next rewind puts the position back.
        std::vector<uint8_t> bytes(static_cast<size_t>(lseek(fd_, 0, SEEK_END)));
        if (pread(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) fail("short read");
        return bytes;
    }

private:
    int fd_;
};

// --- The crash log writer ----------------------------------------------------------------------------

void writeReport(Content& c, const MemoryFile& memory) {
    memory.rewind();
    crk_async_file_t file;
    crk_async_file_init(&file, memory.fd(), CRK_LOG_WRITER_MAX_REPORT_BYTES);
    (void)crk_log_writer_write_threads(&c.writer, c.threads.data(), static_cast<uint32_t>(c.threads.size()), &c.images,
                                       &file, &c.signal);
    // The flush has to come before the file is read or its size is taken, since bytes may still be
    // waiting in the file's buffer.
    if (!crk_async_file_flush(&file)) fail("the writer's report did not reach the file");
}

// --- The same report through protobuf-c --------------------------------------------------------------

// The message tree's storage, made once; every report fills it from the content again.
struct ProtobufReport {
    Crk__CrashReport report;
    Crk__CrashReport__ReportInfo reportInfo;
    Crk__CrashReport__SystemInfo systemInfo;
    Crk__CrashReport__MachineInfo machineInfo;
    Crk__CrashReport__Processor machineProcessor;
    Crk__CrashReport__ApplicationInfo applicationInfo;
    Crk__CrashReport__ProcessInfo processInfo;
    Crk__CrashReport__Signal signal;
    // protobuf-c wants a repeated message field as an array of pointers, hence a list of pointers
    // beside each array of structures. The arrays are sized in the constructor and must not grow
    // later, because the pointers lead into them.
    std::vector<Crk__CrashReport__Thread> threads;
    std::vector<Crk__CrashReport__Thread*> threadList;
    std::vector<Crk__CrashReport__Thread__StackFrame> frames;
    std::vector<Crk__CrashReport__Thread__StackFrame*> frameList;
    std::vector<Crk__CrashReport__Thread__RegisterValue> registers;
    std::vector<Crk__CrashReport__Thread__RegisterValue*> registerList;
    std::vector<Crk__CrashReport__BinaryImage> images;
    std::vector<Crk__CrashReport__BinaryImage*> imageList;
    std::vector<Crk__CrashReport__Processor> codeTypes;
    std::vector<uint8_t> buffer;
    // Used when a signal or code has no name. The text must outlive the filling code, as the
    // packing reads it through a pointer.
    char signalName[16], signalCode[16];

    explicit ProtobufReport(const Content& c) {
        threads.resize(c.threads.size());
        threadList.resize(c.threads.size());
        // Frames and registers of all threads share one flat array each, so the totals are needed
        // first: 21 threads of 40 frames make 840.
        size_t frameCount = 0, registerCount = 0;
        for (const auto& thread : c.threads) {
            frameCount += thread.frame_count;
            registerCount += thread.register_count;
        }
        frames.resize(frameCount);
        frameList.resize(frameCount);
        registers.resize(registerCount);
        registerList.resize(registerCount);
        images.resize(kImages);
        imageList.resize(kImages);
        codeTypes.resize(kImages);
    }
};

using Report = Crk__CrashReport;

void fillProcessor(Crk__CrashReport__Processor* processor, uint64_t type, uint64_t subtype) {
    *processor = CRK__CRASH_REPORT__PROCESSOR__INIT;
    // protobuf-c packs an optional number only if its has_ flag is set. The INIT value clears
    // these flags, so a field assigned without its flag would be missing from the bytes.
    processor->has_encoding = 1;
    processor->encoding = CRK__CRASH_REPORT__TYPE_ENCODING__TYPE_ENCODING_MACH;
    processor->has_type = processor->has_subtype = 1;
    processor->type = type;
    processor->subtype = subtype;
}

void packReport(Content& c, ProtobufReport& p, const MemoryFile& memory) {
    memory.rewind();
    const crk_log_writer_t& w = c.writer;
    Report& r = p.report;
    r = CRK__CRASH_REPORT__INIT;

    p.reportInfo = CRK__CRASH_REPORT__REPORT_INFO__INIT;
    p.reportInfo.has_user_requested = 1;
    p.reportInfo.user_requested = w.user_requested;
    p.reportInfo.has_uuid = 1;
    // Length and pointer, not a copy. Packing just reads the bytes, so casting away const does no
    // harm, and the same goes for the names further down.
    p.reportInfo.uuid = {sizeof w.uuid, const_cast<uint8_t*>(w.uuid)};
    r.report_info = &p.reportInfo;

    timespec now{};
    p.systemInfo = CRK__CRASH_REPORT__SYSTEM_INFO__INIT;
    p.systemInfo.has_operating_system = 1;
    p.systemInfo.operating_system = static_cast<Crk__CrashReport__OperatingSystem>(w.operating_system);
    p.systemInfo.os_version = w.os_version;
    p.systemInfo.os_build = w.os_build;
    p.systemInfo.has_architecture = 1;
    p.systemInfo.architecture = static_cast<Crk__Architecture>(w.architecture);
    p.systemInfo.has_timestamp = 1;
    // Read anew for each report, so two reports of the same content can differ when a second
    // passes between them; writtenReport allows for this.
    p.systemInfo.timestamp = clock_gettime(CLOCK_REALTIME, &now) == 0 ? now.tv_sec : 0;
    r.system_info = &p.systemInfo;

    p.machineInfo = CRK__CRASH_REPORT__MACHINE_INFO__INIT;
    p.machineInfo.model = w.machine_model;
    // Widened with the sign, so a type of -1 fills all 64 bits. The images below go through
    // uint32_t instead, where -1 becomes 4,294,967,295. The two differ for negative values, and
    // the byte comparison in writtenReport would notice a mix-up.
    fillProcessor(&p.machineProcessor, static_cast<uint64_t>(static_cast<int64_t>(w.cpu_type)),
                  static_cast<uint64_t>(static_cast<int64_t>(w.cpu_subtype)));
    p.machineInfo.processor = &p.machineProcessor;
    p.machineInfo.has_processor_count = p.machineInfo.has_logical_processor_count = 1;
    p.machineInfo.processor_count = w.processor_count;
    p.machineInfo.logical_processor_count = w.logical_processor_count;
    r.machine_info = &p.machineInfo;

    p.applicationInfo = CRK__CRASH_REPORT__APPLICATION_INFO__INIT;
    p.applicationInfo.identifier = w.application_identifier;
    p.applicationInfo.version = w.application_version;
    r.application_info = &p.applicationInfo;

    p.processInfo = CRK__CRASH_REPORT__PROCESS_INFO__INIT;
    p.processInfo.process_name = w.process_name;
    p.processInfo.has_process_id = 1;
    p.processInfo.process_id = w.process_id;
    p.processInfo.process_path = w.process_path;
    p.processInfo.parent_process_name = w.parent_process_name;
    p.processInfo.has_parent_process_id = 1;
    p.processInfo.parent_process_id = w.parent_process_id;
    p.processInfo.has_native = 1;
    p.processInfo.native = w.native;
    p.processInfo.has_start_time = 1;
    p.processInfo.start_time = w.process_start_time;
    r.process_info = &p.processInfo;

    // Running positions in the flat arrays. They are not reset between threads, so the frames of
    // thread 2 begin at 80, after the 40 of thread 0 and the 40 of thread 1.
    size_t frameAt = 0, registerAt = 0;
    for (size_t t = 0; t < c.threads.size(); ++t) {
        const crk_log_writer_thread& source = c.threads[t];
        Crk__CrashReport__Thread& thread = p.threads[t];
        thread = CRK__CRASH_REPORT__THREAD__INIT;
        thread.has_thread_number = thread.has_crashed = 1;
        thread.thread_number = static_cast<uint32_t>(t);
        thread.crashed = source.crashed;
        thread.n_registers = source.register_count;
        thread.registers = &p.registerList[registerAt];
        for (uint32_t i = 0; i < source.register_count; ++i, ++registerAt) {
            Crk__CrashReport__Thread__RegisterValue& value = p.registers[registerAt];
            value = CRK__CRASH_REPORT__THREAD__REGISTER_VALUE__INIT;
            value.name = const_cast<char*>(source.registers[i].name);
            value.has_value = 1;
            value.value = source.registers[i].value;
            p.registerList[registerAt] = &value;
        }
        thread.n_frames = source.frame_count;
        thread.frames = &p.frameList[frameAt];
        for (uint32_t i = 0; i < source.frame_count; ++i, ++frameAt) {
            Crk__CrashReport__Thread__StackFrame& frame = p.frames[frameAt];
            frame = CRK__CRASH_REPORT__THREAD__STACK_FRAME__INIT;
            frame.has_pc = 1;
            frame.pc = source.frames[i];
            p.frameList[frameAt] = &frame;
        }
        p.threadList[t] = &thread;
    }
    r.n_threads = c.threads.size();
    r.threads = p.threadList.data();

    size_t imageAt = 0;
    // The list is marked as being read for as long as records are followed, and every path out of
    // the loop reaches the matching call that ends it. The name and UUID pointers taken here stay
    // in the tree until packing.
    crk_async_image_list_set_reading(&c.images, true);
    for (crk_async_image* record = crk_async_image_list_next(&c.images, nullptr); record;
         record = crk_async_image_list_next(&c.images, record), ++imageAt) {
        const crk_async_elf& elf = record->elf;
        // The array has room for kImages entries; this holds because the Content constructor
        // insists on exactly that many records.
        Crk__CrashReport__BinaryImage& image = p.images[imageAt];
        image = CRK__CRASH_REPORT__BINARY_IMAGE__INIT;
        image.has_base_address = image.has_size = 1;
        image.base_address = elf.header_address;
        image.size = elf.size;
        image.name = elf.name;
        if (elf.has_uuid) {
            image.has_uuid = 1;
            image.uuid = {sizeof elf.uuid, const_cast<uint8_t*>(elf.uuid)};
        }
        fillProcessor(&p.codeTypes[imageAt], static_cast<uint32_t>(elf.cpu_type),
                      static_cast<uint32_t>(elf.cpu_subtype));
        image.code_type = &p.codeTypes[imageAt];
        p.imageList[imageAt] = &image;
    }
    crk_async_image_list_set_reading(&c.images, false);
    r.n_binary_images = imageAt;
    r.binary_images = p.imageList.data();

    p.signal = CRK__CRASH_REPORT__SIGNAL__INIT;
    const char* name = crk_async_signal_signame(c.bsd.signo);
    const char* code = crk_async_signal_sigcode(c.bsd.signo, c.bsd.code);
    // Falls back to the number, so an unknown signal 77 would read "#77". Sixteen bytes are enough
    // for any int with its sign and the terminator.
    if (!name) {
        std::snprintf(p.signalName, sizeof p.signalName, "#%d", c.bsd.signo);
        name = p.signalName;
    }
    if (!code) {
        std::snprintf(p.signalCode, sizeof p.signalCode, "#%d", c.bsd.code);
        code = p.signalCode;
    }
    p.signal.name = const_cast<char*>(name);
    p.signal.code = const_cast<char*>(code);
    p.signal.has_address = 1;
    p.signal.address = c.bsd.address;
    r.signal = &p.signal;

    // The header and the packed message, written at once.
    const size_t size = crk__crash_report__get_packed_size(&r);
    // The buffer grows when needed and never shrinks, so after the first report of a given size no
    // allocation is left in the timed loop.
    if (p.buffer.size() < 8 + size) p.buffer.resize(8 + size);
    static const uint8_t header[8] = {'c', 'r', 'k', 0, 0, 0, 0, 1};
    std::memcpy(p.buffer.data(), header, sizeof header);
    // Packing has no bound of its own: it relies on the size computed above, so the tree must not
    // change between the two calls.
    crk__crash_report__pack(&r, p.buffer.data() + 8);
    if (write(memory.fd(), p.buffer.data(), 8 + size) != static_cast<ssize_t>(8 + size))
        fail("protobuf-c's report did not reach the file");
}

// Its arrays are sized from content() on first use, which fits later reports because the content's
// thread, frame and register counts stay the same.
ProtobufReport& protobufReport() {
    static ProtobufReport* shared = new ProtobufReport(content());
    return *shared;
}

// protobuf-c's packing of the writer's bytes, which orders the fields by number as protobuf-c's own
// packing does.
std::vector<uint8_t> repacked(const std::vector<uint8_t>& bytes) {
    // The 8 bytes ahead of the message are not protobuf data, so they are skipped here and copied
    // unchanged into the result. That way the comparison covers the header too. The input has to
    // be at least 8 bytes long.
    Report* decoded = crk__crash_report__unpack(nullptr, bytes.size() - 8, bytes.data() + 8);
    if (!decoded) fail("the writer's report does not decode");
    std::vector<uint8_t> result(8 + crk__crash_report__get_packed_size(decoded));
    std::memcpy(result.data(), bytes.data(), 8);
    crk__crash_report__pack(decoded, result.data() + 8);
    crk__crash_report__free_unpacked(decoded, nullptr);
    return result;
}

// The writer's report, after checking that both sides write the same content in the same bytes.
const std::vector<uint8_t>& writtenReport() {
    static const std::vector<uint8_t>* shared = [] {
        const MemoryFile ours, theirs;
        for (int attempt = 0; attempt < 3; ++attempt) {  // the timestamps may straddle a second
            writeReport(content(), ours);
            packReport(content(), protobufReport(), theirs);
            auto bytes = ours.contents();
            const auto reference = theirs.contents();
            // The sizes are compared first, so repacked is never given fewer bytes than the
            // header. Equal fields in a different order pass, since repacking puts them in order;
            // a different value or a missing field does not.
            if (bytes.size() == reference.size() && repacked(bytes) == reference)
                return new std::vector<uint8_t>(std::move(bytes));
        }
        fail("the writer and protobuf-c wrote different reports");
    }();
    return *shared;
}

// The total is the size of one report times the iterations, from which the library works out the
// throughput.
void reportBytes(benchmark::State& state, size_t bytes) {
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_WriteReport(benchmark::State& state) {
    // Also runs the comparison and builds the shared content before the loop, so neither is timed.
    const size_t bytes = writtenReport().size();
    const MemoryFile memory;
    for (auto _ : state) writeReport(content(), memory);
    reportBytes(state, bytes);
}

void BM_ProtobufPackReport(benchmark::State& state) {
    const size_t bytes = writtenReport().size();
    const MemoryFile memory;
    // The storage in protobufReport() already exists from the check, so the loop measures filling
    // the tree, packing it and writing it to the file.
    for (auto _ : state) packReport(content(), protobufReport(), memory);
    reportBytes(state, bytes);
}

void BM_ReadReport(benchmark::State& state) {
    const auto& bytes = writtenReport();
    for (auto _ : state) {
        // The model is also destroyed at the end of each iteration, so its release counts, just as
        // freeing the message does in the protobuf-c benchmark.
        auto report = CRKReport::reportWithBytes(bytes.data(), bytes.size(), nullptr);
        if (!report) fail("the reader refused the report");
        benchmark::DoNotOptimize(report);
    }
    reportBytes(state, bytes.size());
}

void BM_ProtobufUnpackReport(benchmark::State& state) {
    const auto& bytes = writtenReport();
    for (auto _ : state) {
        Report* decoded = crk__crash_report__unpack(nullptr, bytes.size() - 8, bytes.data() + 8);
        if (!decoded) fail("protobuf-c refused the report");
        benchmark::DoNotOptimize(decoded);
        crk__crash_report__free_unpacked(decoded, nullptr);
    }
    reportBytes(state, bytes.size());
}

// --- A live report: the writer parks and walks real threads ------------------------------------------

struct WaitingThreads {
    // Nothing here writes to the pipe, so the threads stay blocked in read at the bottom of their
    // call chains while reports are made.
    int fds[2];
    std::vector<std::thread> threads;

    // The threads use fds through this pointer, so the object has to stay where it is. It must not
    // be destroyed while they wait either: destroying a std::thread that was not joined ends the
    // program.
    WaitingThreads(uint32_t count, int depth) {
        if (pipe(fds) != 0) fail("pipe failed");
        for (uint32_t i = 0; i < count; ++i)
            threads.emplace_back([this, depth] { bench::descendAndRead(depth, fds[0]); });
    }
};

// Carries two pointers through the single void pointer of the callback. Both lead to objects of
// the caller, which must still exist when the callback runs.
struct LiveWrite {
    Content* content;
    crk_async_file_t* file;
};

// Hands the writer the captured state of the calling thread together with that thread's identity.
// Unlike writeReport, no prepared thread records are passed, so finding the threads and walking
// their stacks is part of the work.
crk_error_t writeWithState(crk_async_thread_state* state, void* context) {
    auto* live = static_cast<LiveWrite*>(context);
    return crk_log_writer_write(&live->content->writer, pl_mach_thread_self(), &live->content->images, live->file,
                                &live->content->signal, state);
}

void writeLiveReport(Content& c, const MemoryFile& memory) {
    memory.rewind();
    crk_async_file_t file;
    crk_async_file_init(&file, memory.fd(), CRK_LOG_WRITER_MAX_REPORT_BYTES);
    LiveWrite live{&c, &file};
    (void)crk_async_thread_state_current(writeWithState, &live);
    if (!crk_async_file_flush(&file)) fail("the live report did not reach the file");
}

// The writer walks the 20 waiting threads and the calling one; the frames of a waiting thread are
// counted from the report (the chain of calls and what starts a thread and waits in read).
void BM_WriteLiveReport(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the number
    // of iterations; otherwise each call would add 20 more waiting threads. The depth of 35 leaves
    // room for the frames that start a thread and wait in read.
    static WaitingThreads* waiting = new WaitingThreads(kThreads - 1, kFrames - 5);
    const MemoryFile memory;
    // One report outside the timing, written to count the threads and frames it really contains.
    writeLiveReport(content(), memory);
    const auto bytes = memory.contents();
    Crk__CrashReport* decoded = crk__crash_report__unpack(nullptr, bytes.size() - 8, bytes.data() + 8);
    if (!decoded) fail("the live report does not decode");
    size_t waitingFrames = 0;
    for (size_t t = 0; t < decoded->n_threads; ++t)
        if (!decoded->threads[t]->crashed) waitingFrames += decoded->threads[t]->n_frames;
    state.counters["threads"] = static_cast<double>(decoded->n_threads);
    // The crashed thread is left out of the sum, so the divisor is one less than the number of
    // threads.
    state.counters["frames/waiting thread"] =
        static_cast<double>(waitingFrames) / static_cast<double>(decoded->n_threads - 1);
    crk__crash_report__free_unpacked(decoded, nullptr);

    for (auto _ : state) writeLiveReport(content(), memory);
    // Uses the size of that first report for all iterations.
    reportBytes(state, bytes.size());
    benchmark::DoNotOptimize(waiting);
}

}  // namespace

BENCHMARK(BM_WriteReport);
BENCHMARK(BM_ProtobufPackReport);
BENCHMARK(BM_ReadReport);
BENCHMARK(BM_ProtobufUnpackReport);
BENCHMARK(BM_WriteLiveReport);
