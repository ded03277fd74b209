// Evaluates a DWARF location expression (DW_OP_* bytes) against a frame's
// registers and the task's memory, and gives the value left on top of its stack.
// 32-bit (machine_ptr uint32_t, arithmetic modulo 2^32) and 64-bit variants.
// Async-safe: a 100-entry stack of its own, memory read through task reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKMemoryObject.h"
#include "CrashReporter/CRKThreadState.h"

// Runs the expression at [address + offset, + length) of the object, with the initial values
// pushed in order (more than 100: 6). 4 for an operation not supported, 5 for an operand or
// branch outside the expression, a bad stack access of the stack operations, a zero divisor,
// an empty stack at the end or more than 10,000 operations (a loop), 6 for other stack faults, 8 for a register the
// frame does not know; a failed task read's status.
template <typename machine_ptr, typename machine_ptr_s>
crk_error_t crk_async_dwarf_expression_eval(const crk_async_mobject* mobj, crk_task_t task,
                                            const crk_async_thread_state* thread_state,
                                            const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                            crk_vm_off_t offset, crk_vm_size_t length,
                                            const machine_ptr initial_state[], size_t initial_count,
                                            machine_ptr* result);
