/*
 * Runs a DWARF expression as a stack machine and returns the value left on top. Operation bytes
 * and operands come from a dwarf_opstream over the memory object, while dereferenced values are
 * read from the task and register values from the thread state. The caller's initial values are
 * pushed first; then a loop decodes one opcode at a time until the stream ends, an operation fails
 * or the operation limit is reached. Values are held as machine_ptr, so results wrap at that word
 * size, and the 32-bit and 64-bit forms are instantiated at the end.
 */
#include "CrashReporter/CRKDwarfExpression.h"

#include "CRKDwarfOpstream.h"
#include "CRKInternal.h"

namespace {

// Fixed-capacity stack held inside the object, so it needs no heap. Live entries run from
// values_[0] to values_[depth_ - 1], the top last. On a fault push, pop and peek return false and
// change nothing, which lets the evaluator choose the error code.
template <typename machine_ptr>
class value_stack {
public:
    static constexpr size_t kCapacity = 100;
    bool push(machine_ptr value) {
        if (depth_ == kCapacity) return false;
        values_[depth_++] = value;
        return true;
    }
    bool pop(machine_ptr* value) {
        if (depth_ == 0) return false;
        *value = values_[--depth_];
        return true;
    }
    // The entry index places below the top (0 = the top).
    bool peek(size_t index, machine_ptr* value) const {
        // With three entries, index 0 reads values_[2] and index 2 reads values_[0]; index 3 is
        // refused before the subtraction below can wrap.
        if (index >= depth_) return false;
        *value = values_[depth_ - 1 - index];
        return true;
    }
    bool full() const { return depth_ == kCapacity; }
    size_t depth() const { return depth_; }

private:
    machine_ptr values_[kCapacity];
    size_t depth_ = 0;
};

// Reads size bytes from the task and widens them without sign extension: a byte 0xFF becomes 255.
// A size other than 1, 2, 4 or 8 gives CRK_EINVAL, and a failed read passes on its own error with
// value left unwritten.
template <typename machine_ptr>
crk_error_t read_word(crk_task_t task, const crk_async_byteorder* byteorder, machine_ptr address, uint8_t size,
                      machine_ptr* value) {
    switch (size) {
        case 1: {
            uint8_t v;
            if (crk_error_t error = crk_async_task_read_uint8(task, address, 0, &v)) return error;
            *value = v;
            return CRK_ESUCCESS;
        }
        case 2: {
            uint16_t v;
            if (crk_error_t error = crk_async_task_read_uint16(task, byteorder, address, 0, &v)) return error;
            *value = v;
            return CRK_ESUCCESS;
        }
        case 4: {
            uint32_t v;
            if (crk_error_t error = crk_async_task_read_uint32(task, byteorder, address, 0, &v)) return error;
            *value = static_cast<machine_ptr>(v);
            return CRK_ESUCCESS;
        }
        case 8: {
            // An 8-byte value does not fit a 32-bit word, so it is refused, not truncated.
            if (sizeof(machine_ptr) < 8) return CRK_EINVAL;
            uint64_t v;
            if (crk_error_t error = crk_async_task_read_uint64(task, byteorder, address, 0, &v)) return error;
            *value = static_cast<machine_ptr>(v);
            return CRK_ESUCCESS;
        }
        default:
            return CRK_EINVAL;
    }
}

}  // namespace

// initial_state is pushed in array order, so its last element starts on top; more than 100 values
// give CRK_EINTERNAL. An empty expression returns that top value, and one that ends with an empty
// stack gives CRK_EINVAL. result is written on success alone.
template <typename machine_ptr, typename machine_ptr_s>
crk_error_t crk_async_dwarf_expression_eval(const crk_async_mobject* mobj, crk_task_t task,
                                            const crk_async_thread_state* thread_state,
                                            const crk_async_byteorder* byteorder, crk_vm_address_t address,
                                            crk_vm_off_t offset, crk_vm_size_t length,
                                            const machine_ptr initial_state[], size_t initial_count,
                                            machine_ptr* result) {
    // Shift counts are compared with this width, because shifting a C++ integer by its width or
    // more is undefined.
    constexpr unsigned kBits = sizeof(machine_ptr) * 8;
    dwarf_opstream stream;
    if (crk_error_t error = stream.init(mobj, byteorder, address, offset, length)) return error;
    value_stack<machine_ptr> stack;
    for (size_t i = 0; i < initial_count; ++i)
        if (!stack.push(initial_state[i])) return CRK_EINTERNAL;

// Stack access of the arithmetic operations: a fault is an internal error.
#define POP(v) \
    if (!stack.pop(&(v))) return CRK_EINTERNAL
// The cast stores bool and int results as one machine word. The macros return from the evaluator
// itself and expand to a bare if, so a use under another if needs its own braces.
#define PUSH(v) \
    if (!stack.push(static_cast<machine_ptr>(v))) return CRK_EINTERNAL
// Stack access of the stack operations: a fault is an invalid argument.
#define POP_ARG(v) \
    if (!stack.pop(&(v))) return CRK_EINVAL
#define PUSH_ARG(v) \
    if (!stack.push(static_cast<machine_ptr>(v))) return CRK_EINVAL

    // Branches may go backwards: an expression that has not ended after this many operations
    // never will.
    constexpr unsigned kMaxOperations = 10000;
    for (unsigned operations = 0; !stream.at_end(); ++operations) {
        // An expression may use exactly 10000 operations; it is rejected only if bytes are still
        // left after them.
        if (operations == kMaxOperations) return CRK_EINVAL;
        uint8_t opcode = 0;  // the loop condition leaves a byte to read
        stream.read_uint8(&opcode);
        // Binary operations pop b before a, since the right operand is on top: pushing 7, then 2,
        // and running minus gives 7 - 2 = 5.
        machine_ptr a, b, c;
        switch (opcode) {
            case 0x06: {  // DW_OP_deref
                POP(a);
                machine_ptr value;
                if (crk_error_t error = read_word(task, byteorder, a, sizeof(machine_ptr), &value)) return error;
                PUSH(value);
                break;
            }
            case 0x08:    // DW_OP_const1u
            case 0x09: {  // DW_OP_const1s
                uint8_t v;
                if (!stream.read_uint8(&v)) return CRK_EINVAL;
                // Going through int8_t spreads the sign bit over the word: in 32 bits the operand
                // 0xFE becomes 0xFFFFFFFE for const1s and stays 254 for const1u.
                PUSH(opcode == 0x09 ? static_cast<machine_ptr>(static_cast<int8_t>(v)) : v);
                break;
            }
            case 0x0A:
            case 0x0B: {  // DW_OP_const2u, DW_OP_const2s
                uint16_t v;
                if (!stream.read_uint16(&v)) return CRK_EINVAL;
                PUSH(opcode == 0x0B ? static_cast<machine_ptr>(static_cast<int16_t>(v)) : v);
                break;
            }
            case 0x0C:
            case 0x0D: {  // DW_OP_const4u, DW_OP_const4s
                uint32_t v;
                if (!stream.read_uint32(&v)) return CRK_EINVAL;
                PUSH(opcode == 0x0D ? static_cast<machine_ptr>(static_cast<int32_t>(v)) : v);
                break;
            }
            case 0x0E:
            case 0x0F: {  // DW_OP_const8u, DW_OP_const8s (cut to the word)
                uint64_t v;
                if (!stream.read_uint64(&v)) return CRK_EINVAL;
                // Both forms share this path: the operand is already as wide as the widest word,
                // so no sign has to be extended, and a 32-bit word keeps the low half.
                PUSH(static_cast<machine_ptr>(v));
                break;
            }
            case 0x10: {  // DW_OP_constu
                uint64_t v;
                if (crk_error_t error = stream.read_uleb128(&v)) return error;
                PUSH(static_cast<machine_ptr>(v));
                break;
            }
            case 0x11: {  // DW_OP_consts
                int64_t v;
                if (crk_error_t error = stream.read_sleb128(&v)) return error;
                PUSH(static_cast<machine_ptr>(v));
                break;
            }
            case 0x12:  // DW_OP_dup
                if (!stack.peek(0, &a)) return CRK_EINVAL;
                PUSH_ARG(a);
                break;
            case 0x13:  // DW_OP_drop
                POP_ARG(a);
                break;
            case 0x14:  // DW_OP_over
                if (!stack.peek(1, &a)) return CRK_EINVAL;
                if (!stack.full()) stack.push(a);
                break;
            case 0x15: {  // DW_OP_pick
                uint8_t index;
                if (!stream.read_uint8(&index)) return CRK_EINVAL;
                // index counts down from the top, so 0 selects the entry that dup copies and 1 the
                // entry that over copies.
                if (!stack.peek(index, &a)) return CRK_EINVAL;
                if (!stack.full()) stack.push(a);
                break;
            }
            case 0x16:  // DW_OP_swap
                POP_ARG(a);
                POP_ARG(b);
                PUSH_ARG(a);
                PUSH_ARG(b);
                break;
            case 0x17:  // DW_OP_rot: the top moves to third place
                // With 1 2 3 on the stack and 3 on top, a = 3, b = 2 and c = 1; the pushes leave 3
                // 1 2, with 2 on top.
                POP_ARG(a);
                POP_ARG(b);
                POP_ARG(c);
                PUSH_ARG(a);
                PUSH_ARG(c);
                PUSH_ARG(b);
                break;
            case 0x18: {  // DW_OP_xderef
                // Two entries must be present. The top is the address; the one below it is removed
                // but plays no part in the read.
                POP_ARG(a);
                POP_ARG(b);
                machine_ptr value;
                if (crk_error_t error = read_word(task, byteorder, a, sizeof(machine_ptr), &value)) return error;
                PUSH_ARG(value);
                break;
            }
            case 0x19:  // DW_OP_abs
                POP(a);
                // Subtracting in the unsigned type is defined even for the smallest negative
                // value, which maps to itself: 0x80000000 stays 0x80000000 in 32 bits.
                PUSH(static_cast<machine_ptr_s>(a) < 0 ? static_cast<machine_ptr>(0 - a) : a);
                break;
            case 0x1A:  // DW_OP_and
                POP(b);
                POP(a);
                PUSH(a & b);
                break;
            case 0x1B:  // DW_OP_div
            case 0x1D:  // DW_OP_mod
                POP(b);
                POP(a);
                // Both / and % are undefined for a zero divisor and could stop the evaluating
                // process.
                if (b == 0) return CRK_EINVAL;
                PUSH(opcode == 0x1B ? a / b : a % b);
                break;
            case 0x1C:  // DW_OP_minus
                POP(b);
                POP(a);
                PUSH(a - b);
                break;
            case 0x1E:  // DW_OP_mul
                POP(b);
                POP(a);
                PUSH(a * b);
                break;
            case 0x1F:  // DW_OP_neg
                POP(a);
                PUSH(0 - a);
                break;
            case 0x20:  // DW_OP_not
                POP(a);
                PUSH(~a);
                break;
            case 0x21:  // DW_OP_or
                POP(b);
                POP(a);
                PUSH(a | b);
                break;
            case 0x22:  // DW_OP_plus
                POP(b);
                POP(a);
                PUSH(a + b);
                break;
            case 0x23: {  // DW_OP_plus_uconst
                uint64_t v;
                if (crk_error_t error = stream.read_uleb128(&v)) return error;
                POP(a);
                PUSH(a + static_cast<machine_ptr>(v));
                break;
            }
            case 0x24:  // DW_OP_shl
            case 0x25:  // DW_OP_shr
            case 0x26:  // DW_OP_shra
                POP(b);
                POP(a);
                if (opcode == 0x24) {
                    PUSH(b >= kBits ? 0 : a << b);
                } else if (opcode == 0x25) {
                    PUSH(b >= kBits ? 0 : a >> b);
                } else {
                    machine_ptr_s s = static_cast<machine_ptr_s>(a);
                    // An over-wide arithmetic shift leaves nothing but copies of the sign: -8
                    // shifted by 2 gives -2, and by the full width gives -1.
                    PUSH(static_cast<machine_ptr>(b >= kBits ? (s < 0 ? -1 : 0) : s >> b));
                }
                break;
            case 0x27:  // DW_OP_xor
                POP(b);
                POP(a);
                PUSH(a ^ b);
                break;
            case 0x28:    // DW_OP_bra
            case 0x2F: {  // DW_OP_skip
                uint16_t raw;
                // The offset is read whether or not the branch is taken, so a branch not taken
                // continues behind its operand.
                if (!stream.read_uint16(&raw)) return CRK_EINVAL;
                bool branch = true;
                if (opcode == 0x28) {
                    POP(a);
                    branch = a != 0;
                }
                // The signed offset counts from the byte after the operand: -3 leads back to the
                // branch opcode itself. A target exactly at the end is accepted and finishes the
                // expression; one outside the stream is an error.
                if (branch && !stream.skip(static_cast<int16_t>(raw))) return CRK_EINVAL;
                break;
            }
            case 0x29:  // DW_OP_eq
            case 0x2A:  // DW_OP_ge
            case 0x2B:  // DW_OP_gt
            case 0x2C:  // DW_OP_le
            case 0x2D:  // DW_OP_lt
            case 0x2E:  // DW_OP_ne
                // The result is 1 or 0, ready for bra to test. The deeper entry is on the left: 3,
                // then 5, then lt gives 1.
                POP(b);
                POP(a);
                switch (opcode) {
                    case 0x29:
                        PUSH(a == b);
                        break;
                    case 0x2A:
                        PUSH(a >= b);
                        break;
                    case 0x2B:
                        PUSH(a > b);
                        break;
                    case 0x2C:
                        PUSH(a <= b);
                        break;
                    case 0x2D:
                        PUSH(a < b);
                        break;
                    default:
                        PUSH(a != b);
                        break;
                }
                break;
            case 0x92:             // DW_OP_bregx
            case 0x70 ... 0x8F: {  // DW_OP_breg0 ... DW_OP_breg31
                // breg0 to breg31 carry the register in the opcode, so 0x76 means register 6. For
                // bregx this first value is replaced by the LEB128 operand that precedes the
                // displacement.
                uint64_t dwarf_reg = opcode - 0x70u;
                if (opcode == 0x92)
                    if (crk_error_t error = stream.read_uleb128(&dwarf_reg)) return error;
                int64_t displacement;
                if (crk_error_t error = stream.read_sleb128(&displacement)) return error;
                uint32_t regnum;
                // A DWARF number without a counterpart in the thread state is unsupported; a known
                // register without a value there is not found. regnum may be used only after the
                // mapping succeeded.
                if (!crk_async_thread_state_map_dwarf_to_reg(thread_state, dwarf_reg, &regnum)) return CRK_ENOTSUP;
                if (!crk_async_thread_state_has_reg(thread_state, regnum)) return CRK_ENOTFOUND;
                machine_ptr value = static_cast<machine_ptr>(crk_async_thread_state_get_reg(thread_state, regnum));
                // A negative displacement works through unsigned wrap-around: 0x1000 plus -16
                // gives 0xFF0.
                PUSH(value + static_cast<machine_ptr>(displacement));
                break;
            }
            case 0x94:    // DW_OP_deref_size
            case 0x95: {  // DW_OP_xderef_size
                uint8_t size;
                if (!stream.read_uint8(&size)) return CRK_EINVAL;
                // The size is checked before anything is popped, and 8 is accepted only with
                // 64-bit words.
                if (size != 1 && size != 2 && size != 4 && !(size == 8 && sizeof(machine_ptr) == 8)) return CRK_EINVAL;
                machine_ptr value;
                if (opcode == 0x94) {
                    POP(a);
                } else {
                    POP_ARG(a);
                    POP_ARG(b);
                }
                if (crk_error_t error = read_word(task, byteorder, a, size, &value)) return error;
                if (opcode == 0x94) {
                    PUSH(value);
                } else {
                    PUSH_ARG(value);
                }
                break;
            }
            case 0x96:  // DW_OP_nop
                break;
            default:
                // The literal is the distance from 0x30, so 0x35 pushes 5. Any other opcode that
                // reaches this point ends the evaluation: its operand length is not known, so the
                // next operation could not be located.
                if (opcode >= 0x30 && opcode <= 0x4F) {  // DW_OP_lit0 ... DW_OP_lit31
                    PUSH(opcode - 0x30u);
                    break;
                }
                return CRK_ENOTSUP;
        }
    }
#undef POP
#undef PUSH
#undef POP_ARG
#undef PUSH_ARG
    // Entries left below the top are ignored and are no error.
    if (!stack.peek(0, result)) return CRK_EINVAL;
    return CRK_ESUCCESS;
}

// The template body is in this source file, so each word size that callers link against needs an
// instantiation here.
template crk_error_t crk_async_dwarf_expression_eval<uint32_t, int32_t>(const crk_async_mobject*, crk_task_t,
                                                                        const crk_async_thread_state*,
                                                                        const crk_async_byteorder*, crk_vm_address_t,
                                                                        crk_vm_off_t, crk_vm_size_t, const uint32_t[],
                                                                        size_t, uint32_t*);
template crk_error_t crk_async_dwarf_expression_eval<uint64_t, int64_t>(const crk_async_mobject*, crk_task_t,
                                                                        const crk_async_thread_state*,
                                                                        const crk_async_byteorder*, crk_vm_address_t,
                                                                        crk_vm_off_t, crk_vm_size_t, const uint64_t[],
                                                                        size_t, uint64_t*);
