#include "CrashReporter/CRKLogWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CRKInternal.h"
#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporter/CRKProtobufEncode.h"
#include "CrashReporter/CRKSymbolLookup.h"
#include "CrashReporter/CRKSystemInfo.h"
#include "CrashReporter/CRKThreadSuspend.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKitDeviceFacts/UIKitDeviceFacts.h"

namespace {

// A full barrier after the writer's state is set, before a signal handler on any thread reads it. A
// sequentially consistent read-modify-write does what a fence does here, and unlike a standalone
// fence ThreadSanitizer can follow it.
std::atomic<unsigned> writerStatePublications{0};
void publishWriterState() { writerStatePublications.fetch_add(1, std::memory_order_seq_cst); }

// Field numbers of the report (proto/crash_report.proto).
namespace field {
enum : uint32_t {
    kSystemInfo = 1,
    kApplicationInfo = 2,
    kThreads = 3,
    kBinaryImages = 4,
    kException = 5,
    kSignal = 6,
    kProcessInfo = 7,
    kMachineInfo = 8,
    kReportInfo = 9,
};
}  // namespace field

char* copy(const char* text) { return text ? strdup(text) : nullptr; }

// --- Before a crash ---------------------------------------------------------------------------------

char* nsstring_copy(const std::shared_ptr<NSString>& text) { return text ? strdup(text->UTF8String()) : nullptr; }

void new_uuid(uint8_t uuid[16]) {
    size_t have = 0;
    while (have < 16) {
        ssize_t n = getrandom(uuid + have, 16 - have, 0);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    // A random (version 4, RFC 4122 variant) identifier.
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
}

// --- At crash time ----------------------------------------------------------------------------------

// A message nested in a field: its content is sized first, then written after the key and the length.
template <typename Content>
size_t nested(crk_async_file_t* file, uint32_t number, Content&& content) {
    size_t size = content(nullptr);
    size_t head = crk_protobuf_encode(file, number, CRK_PROTOBUF_TYPE_MESSAGE, &size);
    if (file) content(file);
    return head + size;
}

size_t put_string(crk_async_file_t* file, uint32_t number, const char* text) {
    return crk_protobuf_encode(file, number, CRK_PROTOBUF_TYPE_STRING, text);
}
size_t put_uint64(crk_async_file_t* file, uint32_t number, uint64_t value) {
    return crk_protobuf_encode(file, number, CRK_PROTOBUF_TYPE_UINT64, &value);
}
size_t put_uint32(crk_async_file_t* file, uint32_t number, uint32_t value) {
    return crk_protobuf_encode(file, number, CRK_PROTOBUF_TYPE_UINT32, &value);
}
size_t put_bool(crk_async_file_t* file, uint32_t number, bool value) {
    uint8_t byte = value ? 1 : 0;
    return crk_protobuf_encode(file, number, CRK_PROTOBUF_TYPE_BOOL, &byte);
}
size_t put_enum(crk_async_file_t* file, uint32_t number, int32_t value) {
    return crk_protobuf_encode(file, number, CRK_PROTOBUF_TYPE_ENUM, &value);
}

// "#" and the decimal number, into a buffer of at least 13 bytes.
const char* number_text(char* buffer, int value) {
    char digits[12];
    int n = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    char* at = buffer;
    *at++ = '#';
    if (value < 0) *at++ = '-';
    while (n) *at++ = digits[--n];
    *at = '\0';
    return buffer;
}

struct Report {
    crk_log_writer_t* writer;
    crk_async_image_list* images;
    crk_async_symbol_cache* symbols;
    crk_task_t task;
};

struct SymbolWrite {
    crk_async_file_t* file;
    size_t size;
};

void symbol_found(crk_vm_address_t address, const char* name, void* context) {
    auto* write = static_cast<SymbolWrite*>(context);
    write->size =
        nested(write->file, 6, [&](crk_async_file_t* f) { return put_string(f, 1, name) + put_uint64(f, 2, address); });
}

// A frame: its program counter and, when the strategy asks, its symbol. The program counter of a
// caller's frame is a return address, which lies past the call; where the call was the function's
// last instruction (a call that does not return) it is already the next function's first byte. Such
// a frame is named at the return address less one, where the unwinder looks up its call frame
// information too.
size_t frame_content(crk_async_file_t* file, const Report& report, uint64_t pc, bool return_address) {
    size_t size = put_uint64(file, 3, pc);
    if (report.writer->symbol_strategy == 0) return size;
    const uint64_t call = return_address && pc > 0 ? pc - 1 : pc;
    crk_async_image* image = crk_async_image_containing_address(report.images, call);
    if (!image) return size;
    SymbolWrite write{file, 0};
    if (crk_async_find_symbol(image, report.writer->symbol_strategy, report.symbols, call, symbol_found, &write) ==
        CRK_ESUCCESS)
        size += write.size;
    return size;
}

// The thread's kernel name from /proc/self/task/<id>/comm, without its line end; empty when it
// cannot be read.
void read_thread_name(pid_t thread, char (&name)[CRK_LOG_WRITER_THREAD_NAME_SIZE]) {
    name[0] = '\0';
    char path[48] = "/proc/self/task/";
    char* at = path + 16;
    char digits[12];
    int n = 0;
    for (uint32_t value = static_cast<uint32_t>(thread); n == 0 || value; value /= 10)
        digits[n++] = static_cast<char>('0' + value % 10);
    while (n) *at++ = digits[--n];
    for (const char* tail = "/comm"; *tail;) *at++ = *tail++;
    *at = '\0';
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t length = read(fd, name, sizeof name - 1);
    close(fd);
    if (length <= 0) return;
    while (length > 0 && (name[length - 1] == '\n' || name[length - 1] == '\0')) --length;
    name[length] = '\0';
}

// Walks a thread once: its name, its frames' program counters and, for the crashed thread, the
// registers of its first frame. A thread that did not stop keeps its place and its name, without
// frames.
void capture_thread(const Report& report, pid_t thread, bool crashed, bool stopped, const crk_async_thread_state* state,
                    crk_log_writer_thread* capture) {
    capture->crashed = crashed;
    capture->did_not_stop = !stopped;
    capture->register_count = 0;
    capture->frame_count = 0;
    read_thread_name(thread, capture->name);
    if (!stopped) return;
    plframe_cursor_t cursor;
    plframe_error_t started = state ? plframe_cursor_init(&cursor, report.task, state, report.images)
                                    : plframe_cursor_thread_init(&cursor, report.task, thread, report.images);
    if (started != PLFRAME_ESUCCESS) return;
    for (uint32_t depth = 0; depth < CRK_LOG_WRITER_MAX_FRAMES; ++depth) {
        if (plframe_cursor_next(&cursor) != PLFRAME_ESUCCESS) break;
        if (crashed && depth == 0) {
            size_t count = plframe_cursor_get_regcount(&cursor);
            if (count > CRK_LOG_WRITER_MAX_REGISTERS) count = CRK_LOG_WRITER_MAX_REGISTERS;
            for (uint32_t reg = 0; reg < count; ++reg) {
                uint64_t value = 0;
                if (plframe_cursor_get_reg(&cursor, reg, &value) != PLFRAME_ESUCCESS) value = 0;
                capture->registers[reg] = {plframe_cursor_get_regname(&cursor, reg), value};
            }
            capture->register_count = static_cast<uint32_t>(count);
        }
        uint64_t pc = 0;
        if (plframe_cursor_get_reg(&cursor, CRK_REG_IP, &pc) != PLFRAME_ESUCCESS) break;
        capture->frames[capture->frame_count++] = pc;
    }
    plframe_cursor_free(&cursor);
}

size_t thread_content(crk_async_file_t* file, const Report& report, uint32_t number,
                      const crk_log_writer_thread& thread) {
    size_t size = put_uint32(file, 1, number) + put_bool(file, 3, thread.crashed);
    if (thread.name[0]) size += put_string(file, 5, thread.name);
    if (thread.did_not_stop) size += put_bool(file, 6, true);
    for (uint32_t reg = 0; reg < thread.register_count; ++reg) {
        const crk_log_writer_register& value = thread.registers[reg];
        size += nested(
            file, 4, [&](crk_async_file_t* f) { return put_string(f, 1, value.name) + put_uint64(f, 2, value.value); });
    }
    for (uint32_t i = 0; i < thread.frame_count && i < CRK_LOG_WRITER_MAX_FRAMES; ++i) {
        const uint64_t pc = thread.frames[i];
        size += nested(file, 2, [&](crk_async_file_t* f) { return frame_content(f, report, pc, i > 0); });
    }
    return size;
}

size_t processor(crk_async_file_t* file, uint64_t type, uint64_t subtype) {
    return put_enum(file, 1, CRK_REPORT_TYPE_ENCODING_MACH) + put_uint64(file, 2, type) + put_uint64(file, 3, subtype);
}

size_t image_content(crk_async_file_t* file, const crk_async_image* image) {
    uint64_t base, size;
    const char* name;
    const uint8_t* uuid = nullptr;
    uint32_t type, subtype;
    if (image->format == CRK_ASYNC_IMAGE_MACHO) {
        const crk_async_macho& macho = image->macho;
        base = macho.header_addr;
        size = macho.text_size;
        name = macho.name;
        if (const void* command = crk_async_macho_find_command(&macho, CRK_LC_UUID))
            uuid = static_cast<const uint8_t*>(command) + 8;
        type = static_cast<uint32_t>(crk_async_macho_cpu_type(&macho));
        subtype = static_cast<uint32_t>(crk_async_macho_cpu_subtype(&macho));
    } else {
        const crk_async_elf& elf = image->elf;
        base = elf.header_address;
        size = elf.size;
        name = elf.name;
        if (elf.has_uuid) uuid = elf.uuid;
        type = static_cast<uint32_t>(elf.cpu_type);
        subtype = static_cast<uint32_t>(elf.cpu_subtype);
    }
    size_t total = put_uint64(file, 2, size) + put_uint64(file, 1, base) + put_string(file, 3, name ? name : "");
    if (uuid) {
        crk_protobuf_bytes bytes{16, uuid};
        total += crk_protobuf_encode(file, 4, CRK_PROTOBUF_TYPE_BYTES, &bytes);
    }
    // The image's CPU type and subtype, zero-extended.
    total += nested(file, 5, [&](crk_async_file_t* f) { return processor(f, type, subtype); });
    return total;
}

size_t report_info(crk_async_file_t* file, const crk_log_writer_t* writer) {
    crk_protobuf_bytes uuid{sizeof writer->uuid, writer->uuid};
    return put_bool(file, 1, writer->user_requested) + crk_protobuf_encode(file, 2, CRK_PROTOBUF_TYPE_BYTES, &uuid);
}

size_t system_info(crk_async_file_t* file, const crk_log_writer_t* writer, int64_t timestamp) {
    size_t size = put_enum(file, 1, writer->operating_system) + put_string(file, 2, writer->os_version);
    if (writer->os_build) size += put_string(file, 5, writer->os_build);
    size += put_enum(file, 3, writer->architecture);
    size += crk_protobuf_encode(file, 4, CRK_PROTOBUF_TYPE_INT64, &timestamp);
    return size;
}

size_t machine_info(crk_async_file_t* file, const crk_log_writer_t* writer) {
    size_t size = writer->machine_model ? put_string(file, 1, writer->machine_model) : 0;
    // The CPU type and subtype are signed: widened with their sign.
    const auto type = static_cast<uint64_t>(static_cast<int64_t>(writer->cpu_type));
    const auto subtype = static_cast<uint64_t>(static_cast<int64_t>(writer->cpu_subtype));
    size += nested(file, 2, [&](crk_async_file_t* f) { return processor(f, type, subtype); });
    return size + put_uint32(file, 3, writer->processor_count) + put_uint32(file, 4, writer->logical_processor_count);
}

size_t process_info(crk_async_file_t* file, const crk_log_writer_t* writer) {
    size_t size = 0;
    if (writer->process_name) size += put_string(file, 1, writer->process_name);
    size += put_uint32(file, 2, writer->process_id);
    if (writer->process_path) size += put_string(file, 3, writer->process_path);
    if (writer->parent_process_name) size += put_string(file, 4, writer->parent_process_name);
    size += put_uint32(file, 5, writer->parent_process_id);
    size += put_bool(file, 6, writer->native);
    return size + put_uint64(file, 7, writer->process_start_time);
}

size_t exception_content(crk_async_file_t* file, const Report& report) {
    const auto& exception = report.writer->exception;
    size_t size = put_string(file, 1, exception.name) + put_string(file, 2, exception.reason);
    size_t count = exception.callstack_count;
    if (count > CRK_LOG_WRITER_MAX_FRAMES) count = CRK_LOG_WRITER_MAX_FRAMES;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t pc = exception.callstack[i];
        // An exception's call stack holds return addresses only.
        size += nested(file, 3, [&](crk_async_file_t* f) { return frame_content(f, report, pc, true); });
    }
    return size;
}

size_t signal_content(crk_async_file_t* file, const crk_log_signal_info* info) {
    const crk_log_bsd_signal_info* bsd = info->bsd_info;
    char name_buffer[16], code_buffer[16];
    const char* name = crk_async_signal_signame(bsd->signo);
    if (!name) name = number_text(name_buffer, bsd->signo);
    const char* code = crk_async_signal_sigcode(bsd->signo, bsd->code);
    if (!code) code = number_text(code_buffer, bsd->code);
    size_t size = put_string(file, 1, name) + put_string(file, 2, code) + put_uint64(file, 3, bsd->address);
    if (const crk_log_mach_signal_info* mach = info->mach_info) {
        size += nested(file, 4, [&](crk_async_file_t* f) {
            size_t n = put_uint64(f, 1, mach->type);
            for (size_t i = 0; i < mach->code_count; ++i) n += put_uint64(f, 2, mach->code[i]);
            return n;
        });
    }
    return size;
}

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

}  // namespace

uint32_t crk_async_list_threads(pid_t* threads, uint32_t capacity) {
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint32_t count = 0;
    alignas(8) char buffer[2048];
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            auto* entry = reinterpret_cast<linux_dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] < '0' || name[0] > '9') continue;
            pid_t tid = 0;
            for (const char* c = name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
            if (count < capacity) threads[count++] = tid;
        }
    }
    close(fd);
    return count;
}

crk_error_t crk_log_writer_init(crk_log_writer_t* writer, const char* application_identifier,
                                const char* application_version, uint32_t symbol_strategy, bool user_requested) {
    std::memset(writer, 0, sizeof *writer);
    writer->symbol_strategy = symbol_strategy & (CRK_SYMBOL_STRATEGY_SYMBOL_TABLE | CRK_SYMBOL_STRATEGY_OBJC);
    writer->user_requested = user_requested;
    new_uuid(writer->uuid);
    writer->application_identifier = copy(application_identifier);
    writer->application_version = copy(application_version);

    auto process = CRKProcessInfo::currentProcessInfo();
    if (!process) {
        crk_log_writer_free(writer);
        return CRK_EINVAL;
    }
    writer->process_id = static_cast<uint32_t>(process->processID());
    writer->process_name = nsstring_copy(process->processName());
    writer->process_start_time = static_cast<uint64_t>(process->startTime().seconds);
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        writer->process_path = strdup(path);
    }
    writer->parent_process_id = static_cast<uint32_t>(process->parentProcessID());
    if (auto parent = CRKProcessInfo::processInfoWithProcessID(process->parentProcessID()))
        writer->parent_process_name = nsstring_copy(parent->processName());

    // This system has no value of its own in the report's operating-system enumeration.
    writer->operating_system = CRK_REPORT_OS_UNKNOWN;
#if defined(__x86_64__)
    writer->architecture = CRK_REPORT_ARCHITECTURE_X86_64;
#else
    writer->architecture = CRK_REPORT_ARCHITECTURE_UNKNOWN;
#endif
    writer->machine_model = crk_sysctl_string("hw.machine");
    int32_t value = 0;
    if (crk_sysctl_int("hw.cputype", &value)) writer->cpu_type = value;
    if (crk_sysctl_int("hw.cpusubtype", &value)) writer->cpu_subtype = value;
    if (crk_sysctl_int("hw.physicalcpu_max", &value)) writer->processor_count = static_cast<uint32_t>(value);
    if (crk_sysctl_int("hw.logicalcpu_max", &value)) writer->logical_processor_count = static_cast<uint32_t>(value);
    writer->native = true;
    if (crk_sysctl_int("sysctl.proc_native", &value) && value == 0) writer->native = false;
    writer->os_build = crk_sysctl_string("kern.osversion");
    writer->os_version = strdup(UIKitDeviceFacts::kSystemVersion);

    // A signal handler on any thread sees the complete state.
    publishWriterState();
    return CRK_ESUCCESS;
}

void crk_log_writer_set_exception(crk_log_writer_t* writer, const NSException* exception) {
    const auto& addresses = exception->callStackReturnAddresses();
    std::unique_ptr<uint64_t[]> callstack(new uint64_t[addresses.size() ? addresses.size() : 1]);
    for (size_t i = 0; i < addresses.size(); ++i) callstack[i] = reinterpret_cast<uintptr_t>(addresses[i]);
    crk_log_writer_set_exception_values(writer, exception->name().c_str(), exception->reason().c_str(), callstack.get(),
                                        addresses.size());
}

void crk_log_writer_set_exception_values(crk_log_writer_t* writer, const char* name, const char* reason,
                                         const uint64_t* callstack, size_t callstack_count) {
    if (writer->exception.has_exception) crk_async_fatal("an uncaught exception was recorded twice");
    writer->exception.has_exception = true;
    writer->exception.name = strdup(name);
    writer->exception.reason = strdup(reason);
    writer->exception.callstack =
        static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * (callstack_count ? callstack_count : 1)));
    if (callstack_count) std::memcpy(writer->exception.callstack, callstack, sizeof(uint64_t) * callstack_count);
    writer->exception.callstack_count = callstack_count;
    publishWriterState();
}

namespace {

// The report's top-level records go to the file one by one, each as soon as it is whole, and the
// record hook hears of each. A fault later in the writing ends the process by the signal's default
// action: the file then holds every record before the one the fault hit, which the reader reads
// as a truncated report.
struct Records {
    const crk_log_writer_t* writer;
    crk_async_file_t* file;
    uint32_t written = 0;

    void boundary() {
        (void)crk_async_file_flush(file);
        if (writer->record_written) writer->record_written(written);
    }
    template <typename Content>
    void write(uint32_t number, Content&& content) {
        nested(file, number, content);
        ++written;
        boundary();
    }
};

// Steps 2 to 8 of a report: the threads come from write_threads(report, records), which writes one
// record per thread with write_thread.
template <typename WriteThreads>
void write_report(crk_log_writer_t* writer, crk_async_image_list* image_list, crk_async_file_t* file,
                  const crk_log_signal_info* signal_info, WriteThreads&& write_threads) {
    // The report's many small writes collect in a few kilobytes of the stack: a handful of system
    // calls instead of one for every 256 bytes.
    char staging[4096];
    crk_async_file_lend_buffer(file, staging, sizeof staging);

    // 2. The symbol cache.
    crk_async_symbol_cache symbols;
    (void)crk_async_symbol_cache_init(&symbols);
    crk_async_image_list_set_reading(image_list, true);
    const Report report{writer, image_list, &symbols, crk_task_self()};

    // 3. Header, report, system, machine, application and process.
    // The header is 8 bytes: a 7-byte magic field holding "crk" and zero bytes, then the version,
    // so that the message starts at offset 8 as the format has it.
    static const char header[8] = {'c', 'r', 'k', 0, 0, 0, 0, 1};
    Records records{writer, file};
    (void)crk_async_file_write(file, header, sizeof header);
    records.boundary();
    records.write(field::kReportInfo, [&](crk_async_file_t* f) { return report_info(f, writer); });
    timespec now{};
    const int64_t timestamp = clock_gettime(CLOCK_REALTIME, &now) == 0 ? static_cast<int64_t>(now.tv_sec) : 0;
    records.write(field::kSystemInfo, [&](crk_async_file_t* f) { return system_info(f, writer, timestamp); });
    records.write(field::kMachineInfo, [&](crk_async_file_t* f) { return machine_info(f, writer); });
    records.write(field::kApplicationInfo, [&](crk_async_file_t* f) {
        return put_string(f, 1, writer->application_identifier) + put_string(f, 2, writer->application_version);
    });
    records.write(field::kProcessInfo, [&](crk_async_file_t* f) { return process_info(f, writer); });

    // 4. Threads.
    write_threads(report, records);

    // 6. Images in list order.
    for (crk_async_image* image = crk_async_image_list_next(image_list, nullptr); image;
         image = crk_async_image_list_next(image_list, image))
        records.write(field::kBinaryImages, [&](crk_async_file_t* f) { return image_content(f, image); });

    // 7. The uncaught exception, 8. the signal.
    if (writer->exception.has_exception)
        records.write(field::kException, [&](crk_async_file_t* f) { return exception_content(f, report); });
    records.write(field::kSignal, [&](crk_async_file_t* f) { return signal_content(f, signal_info); });

    crk_async_image_list_set_reading(image_list, false);
    crk_async_symbol_cache_free(&symbols);
    (void)crk_async_file_take_back_buffer(file);  // the writer does not check its output
}

void write_thread(Records& records, const Report& report, uint32_t number, const crk_log_writer_thread& thread) {
    records.write(field::kThreads, [&](crk_async_file_t* f) { return thread_content(f, report, number, thread); });
}

}  // namespace

crk_error_t crk_log_writer_write(crk_log_writer_t* writer, pid_t crashed_thread, crk_async_image_list* image_list,
                                 crk_async_file_t* file, const crk_log_signal_info* signal_info,
                                 const crk_async_thread_state* current_state) {
    const pid_t self = pl_mach_thread_self();

    // 1. The threads, every one but the caller parked at once, under one deadline for all.
    pid_t threads[CRK_LOG_WRITER_MAX_THREADS];
    bool stopped[CRK_LOG_WRITER_MAX_THREADS];
    const uint32_t thread_count = crk_async_list_threads(threads, CRK_LOG_WRITER_MAX_THREADS);
    (void)crk_async_thread_suspend_all(threads, thread_count, stopped);

    write_report(writer, image_list, file, signal_info, [&](const Report& report, Records& records) {
        // 4. Threads in the kernel's order; the caller only with its given state. Each is walked once,
        // then sized and written from what the walk found.
        crk_log_writer_thread capture;
        uint32_t number = 0;
        for (uint32_t i = 0; i < thread_count; ++i) {
            const pid_t thread = threads[i];
            const bool is_self = thread == self;
            if (is_self && !current_state) continue;
            capture_thread(report, thread, thread == crashed_thread, is_self || stopped[i],
                           is_self ? current_state : nullptr, &capture);
            write_thread(records, report, number++, capture);
        }
    });

    // 9. Release.
    for (uint32_t i = 0; i < thread_count; ++i)
        if (stopped[i]) (void)crk_async_thread_resume(threads[i]);
    return CRK_ESUCCESS;
}

crk_error_t crk_log_writer_write_threads(crk_log_writer_t* writer, const crk_log_writer_thread* threads,
                                         uint32_t thread_count, crk_async_image_list* image_list,
                                         crk_async_file_t* file, const crk_log_signal_info* signal_info) {
    write_report(writer, image_list, file, signal_info, [&](const Report& report, Records& records) {
        for (uint32_t i = 0; i < thread_count; ++i) write_thread(records, report, i, threads[i]);
    });
    return CRK_ESUCCESS;
}

crk_error_t crk_log_writer_close(crk_log_writer_t*) { return CRK_ESUCCESS; }

void crk_log_writer_free(crk_log_writer_t* writer) {
    for (char* text :
         {writer->application_identifier, writer->application_version, writer->os_version, writer->os_build,
          writer->machine_model, writer->process_name, writer->process_path, writer->parent_process_name})
        std::free(text);
    if (writer->exception.has_exception) {
        std::free(writer->exception.name);
        std::free(writer->exception.reason);
        std::free(writer->exception.callstack);
    }
    std::memset(writer, 0, sizeof *writer);
}
