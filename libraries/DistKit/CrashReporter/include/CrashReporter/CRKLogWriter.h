// The crash log writer: one crash report file (the "crk" header and version 1,
// then the CrashReport message of proto/crash_report.proto) written from inside a
// crashed or live process.
//
// Everything that can be learnt before a crash is read into the writer's state by
// crk_log_writer_init, when the reporter is enabled: application, system version
// (the emulated device's), kernel version, machine, processors, process. At crash
// time crk_log_writer_write lists the threads of /proc/self/task in the kernel's
// order, parks every thread but the caller at once (CRKThreadSuspend.h: every
// signal first, then one deadline of 2 s for all), walks each with the frame cursor, names frames with the symbol
// lookup when the strategy asks, lists the images and writes every message twice, sizing and writing
// (CRKProtobufEncode.h), through the buffered file output. Each top-level record
// (report, system, machine, application and process information, each thread,
// each image, the exception, the signal) goes to the file as soon as it is whole,
// so a fault in the middle of the writing loses only the record it hits: the
// reader reads such a report as truncated (CRKReport.h). It allocates nothing
// and takes no lock. Every thread is written with its kernel name; a thread that
// does not park in time keeps its number and its place in the report, marked as
// not stopped, without frames.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKSignalTables.h"
#include "CrashReporter/CRKThreadState.h"

class NSException;

// The report's limits: frames per thread or exception, and the file's size.
constexpr uint32_t CRK_LOG_WRITER_MAX_FRAMES = 512;
constexpr off_t CRK_LOG_WRITER_MAX_REPORT_BYTES = 262144;
// The threads a report lists at most (the rest of /proc/self/task is left out).
constexpr uint32_t CRK_LOG_WRITER_MAX_THREADS = 1024;

// The enumeration values of the report.
constexpr int32_t CRK_REPORT_OS_UNKNOWN = 3;
constexpr int32_t CRK_REPORT_ARCHITECTURE_X86_64 = 1;
constexpr int32_t CRK_REPORT_ARCHITECTURE_UNKNOWN = 6;
constexpr int32_t CRK_REPORT_TYPE_ENCODING_MACH = 1;

// The state read before any crash. Strings are private NUL-terminated heap copies (null: absent).
struct crk_log_writer_t {
    uint32_t symbol_strategy;
    bool user_requested;
    uint8_t uuid[16];

    char* application_identifier;
    char* application_version;

    int32_t operating_system;
    int32_t architecture;
    char* os_version;
    char* os_build;
    char* machine_model;
    int32_t cpu_type;
    int32_t cpu_subtype;
    uint32_t processor_count;
    uint32_t logical_processor_count;

    char* process_name;
    uint32_t process_id;
    char* process_path;
    uint64_t process_start_time;
    uint32_t parent_process_id;
    char* parent_process_name;
    bool native;

    struct {
        bool has_exception;
        char* name;
        char* reason;
        uint64_t* callstack;
        size_t callstack_count;
    } exception;

    // Called once the header has reached the file and again after each whole top-level record, with
    // the number of records written so far (tests fault the writer there). Null: none.
    void (*record_written)(uint32_t records);
};

// Fills the state: strategy (bits 0 and 1), user_requested, a new UUID, the application's
// identifier and version, system, machine and process. 5 when the process cannot be read. Not
// async-safe.
crk_error_t crk_log_writer_init(crk_log_writer_t* writer, const char* application_identifier,
                                const char* application_version, uint32_t symbol_strategy, bool user_requested);
// Records an uncaught exception (name, reason, its call stack's return addresses); a second call
// ends the process. Not async-safe.
void crk_log_writer_set_exception(crk_log_writer_t* writer, const NSException* exception);
// The same from its parts.
void crk_log_writer_set_exception_values(crk_log_writer_t* writer, const char* name, const char* reason,
                                         const uint64_t* callstack, size_t callstack_count);

// One thread as the writer takes it: the program counters of its frames, innermost first, and, for
// the crashed thread, the registers of its first frame (names are static strings). A live write
// walks each thread once into one of these on its stack, then sizes and writes the thread from it.
constexpr uint32_t CRK_LOG_WRITER_MAX_REGISTERS = 64;
struct crk_log_writer_register {
    const char* name;
    uint64_t value;
};
// A thread's name is its kernel name (/proc/self/task/<id>/comm), at most 15 bytes; empty when unknown.
constexpr uint32_t CRK_LOG_WRITER_THREAD_NAME_SIZE = 16;
struct crk_log_writer_thread {
    bool crashed;
    // Set for a thread that did not stop for the report: it is written with its name and no stack.
    bool did_not_stop;
    char name[CRK_LOG_WRITER_THREAD_NAME_SIZE];
    uint32_t register_count;
    crk_log_writer_register registers[CRK_LOG_WRITER_MAX_REGISTERS];
    uint32_t frame_count;
    uint64_t frames[CRK_LOG_WRITER_MAX_FRAMES];
};

// Writes the report. The crashed thread is marked crashed. The calling thread is written only
// when its state is given (a signal's context, a capture of the current thread); it is then
// written with that state. Async-safe.
crk_error_t crk_log_writer_write(crk_log_writer_t* writer, pid_t crashed_thread, crk_async_image_list* image_list,
                                 crk_async_file_t* file, const crk_log_signal_info* signal_info,
                                 const crk_async_thread_state* current_state);
// Writes a report of threads captured before, numbered in the order given, with no thread parked
// or walked; everything else as crk_log_writer_write. Async-safe.
crk_error_t crk_log_writer_write_threads(crk_log_writer_t* writer, const crk_log_writer_thread* threads,
                                         uint32_t thread_count, crk_async_image_list* image_list,
                                         crk_async_file_t* file, const crk_log_signal_info* signal_info);
crk_error_t crk_log_writer_close(crk_log_writer_t* writer);
void crk_log_writer_free(crk_log_writer_t* writer);

// The threads of the own process from /proc/self/task, in the kernel's order, at most
// capacity of them: their count; 0 when the folder cannot be read. Async-safe.
uint32_t crk_async_list_threads(pid_t* threads, uint32_t capacity);
