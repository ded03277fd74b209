// Walks the call stack of one thread frame by frame from a register set (a
// signal's context, a capture of the current thread, or a parked thread),
// without heap, locks or faults. Each step asks a list of frame readers in turn
// to compute the caller's registers; the first that succeeds wins. The default
// readers are a call that went to an address in no image (the first frame only),
// the compact unwind information of the image that holds the program counter
// (Mach-O images only), its DWARF call frame information ("__eh_frame" or
// "__debug_frame" of a Mach-O image, .eh_frame of an ELF image), then the frame
// pointer chain. The cursor has no frame limit: callers bound the walk.
//
// From the second frame on, a frame's program counter is a return address: where
// the call was a function's last instruction (a call to a function that does not
// return) it lies past the function, so the readers look the frame up at pc - 1.
// The recorded program counter does not change.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKDwarf.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKThreadState.h"

enum plframe_error_t : uint32_t {
    PLFRAME_ESUCCESS = 0,   // "No error"
    PLFRAME_EUNKNOWN = 1,   // "Unknown error"
    PLFRAME_ENOFRAME = 2,   // "No frames are available"
    PLFRAME_EBADFRAME = 3,  // "Corrupted frame"
    PLFRAME_ENOTSUP = 4,    // "Operation not supported"
    PLFRAME_EINVAL = 5,     // "Invalid argument"
    PLFRAME_INTERNAL = 6,   // "Internal error"
    PLFRAME_EBADREG = 7,    // "Invalid register"
};
const char* plframe_strerror(plframe_error_t error);

// A frame reader: computes the caller's registers from the current frame's. The previous frame
// (the one walked before the current) is given from the second step on, else null.
using plframe_cursor_frame_reader_t = plframe_error_t (*)(crk_task_t task, crk_async_image_list* image_list,
                                                          const crk_async_thread_state* current_frame,
                                                          const crk_async_thread_state* previous_frame,
                                                          crk_async_thread_state* next_frame);

// A cursor reads task memory through a cache of its own for the length of its walk, and keeps
// the common information entries of the call frame information it parsed; it is not to be copied.
struct plframe_cursor_t {
    crk_task_t task;
    crk_async_image_list* image_list;
    uint32_t depth;
    // The current frame. A step moves it to the slot of earlier that does not hold the frame walked
    // before it, and the readers make the next frame here: one copy a step.
    crk_async_thread_state frame;
    crk_async_thread_state earlier[2];
    uint32_t previous;  // the slot of earlier that holds the frame walked before the current one
    crk_async_read_cache cache;
    crk_async_dwarf_cie_cache cies;
};

plframe_error_t plframe_cursor_init(plframe_cursor_t* cursor, crk_task_t task,
                                    const crk_async_thread_state* thread_state, crk_async_image_list* image_list);
// Starts from a parked thread's registers (CRKThreadSuspend.h); 6 when it is not parked.
plframe_error_t plframe_cursor_thread_init(plframe_cursor_t* cursor, crk_task_t task, pid_t thread,
                                           crk_async_image_list* image_list);
// One step with the default readers. The first step yields the initial registers.
plframe_error_t plframe_cursor_next(plframe_cursor_t* cursor);
plframe_error_t plframe_cursor_next_with_readers(plframe_cursor_t* cursor, const plframe_cursor_frame_reader_t* readers,
                                                 size_t reader_count);
// 0, or 4 when the current frame does not know the register.
plframe_error_t plframe_cursor_get_reg(const plframe_cursor_t* cursor, uint32_t regnum, uint64_t* reg);
const char* plframe_cursor_get_regname(const plframe_cursor_t* cursor, uint32_t regnum);
size_t plframe_cursor_get_regcount(const plframe_cursor_t* cursor);
void plframe_cursor_free(plframe_cursor_t* cursor);

// The readers.
// The first frame of a call through a null or otherwise unmapped function pointer: its program
// counter lies in no listed image, and the call has just left the return address on the top of the
// stack (x86-64) or in the link register (ARM). The caller is that return address with the stack
// pointer above it and the callee-saved registers as they are. 4 for any later frame, a program
// counter in an image, or a return address that lies in no image.
plframe_error_t plframe_cursor_read_unmapped_call(crk_task_t task, crk_async_image_list* image_list,
                                                  const crk_async_thread_state* current_frame,
                                                  const crk_async_thread_state* previous_frame,
                                                  crk_async_thread_state* next_frame);
plframe_error_t plframe_cursor_read_compact_unwind(crk_task_t task, crk_async_image_list* image_list,
                                                   const crk_async_thread_state* current_frame,
                                                   const crk_async_thread_state* previous_frame,
                                                   crk_async_thread_state* next_frame);
plframe_error_t plframe_cursor_read_dwarf_unwind(crk_task_t task, crk_async_image_list* image_list,
                                                 const crk_async_thread_state* current_frame,
                                                 const crk_async_thread_state* previous_frame,
                                                 crk_async_thread_state* next_frame);
// The same without the .eh_frame_hdr search table: every FDE is found by walking .eh_frame (as
// both readers do in a Mach-O image, which has no search table).
plframe_error_t plframe_cursor_read_dwarf_unwind_walk(crk_task_t task, crk_async_image_list* image_list,
                                                      const crk_async_thread_state* current_frame,
                                                      const crk_async_thread_state* previous_frame,
                                                      crk_async_thread_state* next_frame);
plframe_error_t plframe_cursor_read_frame_ptr(crk_task_t task, crk_async_image_list* image_list,
                                              const crk_async_thread_state* current_frame,
                                              const crk_async_thread_state* previous_frame,
                                              crk_async_thread_state* next_frame);

// A second, live thread that waits on a condition variable, to walk a stack that is not the
// caller's. spawn returns once the thread runs; stop wakes and joins it.
struct plframe_test_thread_t {
    pthread_t thread;
    pid_t tid;
    pthread_mutex_t lock;
    pthread_cond_t cond;
    bool running;
    bool stop;
};
void plframe_test_thread_spawn(plframe_test_thread_t* record);
void plframe_test_thread_stop(plframe_test_thread_t* record);

// Loads distinct patterns into the callee-saved registers (x86-64: rbx, r12-r15; 64-bit ARM:
// x19-x28), stores the address of its own frame through frame_address, and calls the function
// with frame_address. Returns 0 when every pattern survived the call, else the thread-state
// number of the first register whose pattern changed (rbx first; x19 first).
extern "C" uint32_t unwind_tester(void (*function)(void** frame_address), void** frame_address);
// The pattern unwind_tester loads into a register (by thread-state number), 0 for others.
uint64_t unwind_tester_pattern(const crk_async_thread_state* state, uint32_t regnum);
