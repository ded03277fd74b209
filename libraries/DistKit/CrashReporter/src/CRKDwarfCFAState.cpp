/*
 * Runs the DWARF call frame instructions of a task up to a given pc and applies the resulting row
 * of rules to a thread state, which yields the caller's registers. eval_program builds the row: a
 * rule for the canonical frame address (CFA) plus a small hash table of register rules. It has to
 * run before apply_state, which only reads the row at the current level. Remembered rows are
 * stacked as levels, and their chains share one fixed pool of entries linked by 8-bit indices, so
 * push_state and pop_state copy and recycle entries instead of allocating memory.
 */
#include "CrashReporter/CRKDwarfCFAState.h"

#include <new>

#include "CRKDwarfOpstream.h"
#include "CRKInternal.h"
#include "CrashReporter/CRKDwarfExpression.h"

namespace crk::async {

template <typename machine_ptr, typename machine_ptr_s>
dwarf_cfa_state<machine_ptr, machine_ptr_s>::dwarf_cfa_state() {
    // Only level 0 is prepared. push_state writes the CFA, count and buckets of a higher level
    // before making it current, and pool entries are filled when they are taken.
    levels_[0].cfa = {};
    levels_[0].count = 0;
    for (auto& bucket : levels_[0].buckets) bucket = kEmpty;
    free_ = kEmpty;
    unused_ = 0;
}

// Hands out a pool index, preferring released entries and then the part of the pool that has not
// been used yet. When both are exhausted index still holds kEmpty, which is how callers learn that
// the pool is full.
template <typename machine_ptr, typename machine_ptr_s>
uint8_t dwarf_cfa_state<machine_ptr, machine_ptr_s>::take_entry() {
    uint8_t index = free_;
    if (index != kEmpty)
        free_ = entries_[index].next;
    else if (unused_ < kMaxEntries)
        index = unused_++;
    return index;
}

// Puts an entry at the head of the free list. This overwrites its next link, so a caller has to
// unlink the entry or save that link first.
template <typename machine_ptr, typename machine_ptr_s>
void dwarf_cfa_state<machine_ptr, machine_ptr_s>::release_entry(uint8_t index) {
    entries_[index].next = free_;
    free_ = index;
}

// Replaces the register's rule at the current level or appends a new one to its chain. Replacing
// needs no pool entry, so it works even with a full pool. False means a new entry was needed and
// none was left, and the row is then unchanged.
template <typename machine_ptr, typename machine_ptr_s>
bool dwarf_cfa_state<machine_ptr, machine_ptr_s>::set_register(uint32_t regnum, crk_dwarf_cfa_reg_rule_t rule,
                                                               machine_ptr value) {
    level& current = levels_[level_];
    // link points at the index field to be patched, either the bucket head or the next field of
    // the last entry visited. The append below therefore needs no special case for an empty chain.
    uint8_t* link = &current.buckets[regnum % kBuckets];
    while (*link != kEmpty) {
        entry& e = entries_[*link];
        if (e.regnum == regnum) {
            e.rule = rule;
            e.value = value;
            return true;
        }
        link = &e.next;
    }
    uint8_t index = take_entry();
    if (index == kEmpty) return false;
    entries_[index] = {value, regnum, rule, kEmpty};
    *link = index;
    // count has to match the number of chained entries at this level, because push_state uses it
    // to decide whether a copy fits.
    current.count++;
    return true;
}

// Searches the register's chain at the current level only. On false, the outputs are left
// untouched.
template <typename machine_ptr, typename machine_ptr_s>
bool dwarf_cfa_state<machine_ptr, machine_ptr_s>::get_register_rule(uint32_t regnum, crk_dwarf_cfa_reg_rule_t* rule,
                                                                    machine_ptr* value) const {
    for (uint8_t i = levels_[level_].buckets[regnum % kBuckets]; i != kEmpty; i = entries_[i].next) {
        if (entries_[i].regnum == regnum) {
            *rule = entries_[i].rule;
            *value = entries_[i].value;
            return true;
        }
    }
    return false;
}

// Drops the register's rule from the current level and recycles its entry. A register without a
// rule is left as it is.
template <typename machine_ptr, typename machine_ptr_s>
void dwarf_cfa_state<machine_ptr, machine_ptr_s>::remove_register(uint32_t regnum) {
    level& current = levels_[level_];
    uint8_t* link = &current.buckets[regnum % kBuckets];
    while (*link != kEmpty) {
        uint8_t index = *link;
        if (entries_[index].regnum == regnum) {
            *link = entries_[index].next;
            // Released only after the chain has been linked past it, since release_entry reuses
            // the next field for the free list.
            release_entry(index);
            current.count--;
            return;
        }
        link = &entries_[index].next;
    }
}

template <typename machine_ptr, typename machine_ptr_s>
void dwarf_cfa_state<machine_ptr, machine_ptr_s>::set_cfa_register(uint32_t regnum, machine_ptr offset) {
    auto& cfa = levels_[level_].cfa;
    // Clearing the whole rule first keeps an earlier expression's address and length from
    // lingering beside the register and offset.
    cfa = {};
    cfa.type = CRK_DWARF_CFA_RULE_TYPE_REGISTER;
    cfa.regnum = regnum;
    cfa.offset = offset;
}

// Stores the signed offset as its two's complement bit pattern, so apply_state can add either kind
// of offset with the same wrapping addition. With 32-bit words, -8 is kept as 0xFFFFFFF8, and
// 0x1000 plus that gives 0xFF8.
template <typename machine_ptr, typename machine_ptr_s>
void dwarf_cfa_state<machine_ptr, machine_ptr_s>::set_cfa_register_signed(uint32_t regnum, machine_ptr_s offset) {
    auto& cfa = levels_[level_].cfa;
    cfa = {};
    cfa.type = CRK_DWARF_CFA_RULE_TYPE_REGISTER_SIGNED;
    cfa.regnum = regnum;
    cfa.offset = static_cast<machine_ptr>(offset);
}

// Records where the expression lies in the task. It is not evaluated until apply_state has a
// thread state to run it against.
template <typename machine_ptr, typename machine_ptr_s>
void dwarf_cfa_state<machine_ptr, machine_ptr_s>::set_cfa_expression(crk_vm_address_t address, crk_vm_size_t length) {
    auto& cfa = levels_[level_].cfa;
    cfa = {};
    cfa.type = CRK_DWARF_CFA_RULE_TYPE_EXPRESSION;
    cfa.expression_address = address;
    cfa.expression_length = length;
}

// Duplicates the current row one level up, so later changes leave the remembered row alone. Both
// limits, the number of levels and the free pool entries, are checked before anything is written,
// so a failed push leaves the state as it was.
template <typename machine_ptr, typename machine_ptr_s>
bool dwarf_cfa_state<machine_ptr, machine_ptr_s>::push_state() {
    if (level_ + 1u >= kMaxLevels) return false;
    const level& current = levels_[level_];
    // Free entries are those never used plus those on the free list. With 3 never used and 2
    // released, a row of up to 5 rules can be copied.
    unsigned available = kMaxEntries - unused_;
    for (uint8_t i = free_; i != kEmpty; i = entries_[i].next) ++available;
    if (available < current.count) return false;
    level& pushed = levels_[level_ + 1];
    pushed.cfa = current.cfa;
    pushed.count = current.count;
    for (unsigned b = 0; b < kBuckets; ++b) {
        uint8_t* link = &pushed.buckets[b];
        for (uint8_t i = current.buckets[b]; i != kEmpty; i = entries_[i].next) {
            // Cannot come back as kEmpty, because the count check above reserved enough entries
            // for the whole row.
            uint8_t copy = take_entry();
            entries_[copy] = entries_[i];
            // The struct copy brought along the link into the old row's chain. It is cut here, and
            // the next round or the end of the loop sets the new one, so the two levels never
            // share entries.
            entries_[copy].next = kEmpty;
            *link = copy;
            link = &entries_[copy].next;
        }
        *link = kEmpty;
    }
    level_++;
    return true;
}

// Discards the current row and returns its entries to the pool, which brings back the remembered
// rules together with their CFA. Level 0 cannot be popped, so a restore without a matching
// remember returns false.
template <typename machine_ptr, typename machine_ptr_s>
bool dwarf_cfa_state<machine_ptr, machine_ptr_s>::pop_state() {
    if (level_ == 0) return false;
    level& top = levels_[level_];
    for (auto& bucket : top.buckets) {
        for (uint8_t i = bucket; i != kEmpty;) {
            // Read before the release, which redirects this field into the free list.
            uint8_t next = entries_[i].next;
            release_entry(i);
            i = next;
        }
        bucket = kEmpty;
    }
    top.count = 0;
    level_--;
    return true;
}

// Walks the buckets in order and each chain from its head, so rules do not come out sorted by
// register number. The state must not be changed between calls: the step to the next entry is
// taken at the start of the following call, and a removed entry's link would by then lead into the
// free list.
template <typename machine_ptr, typename machine_ptr_s>
bool dwarf_cfa_state_iterator<machine_ptr, machine_ptr_s>::next(uint32_t* regnum, crk_dwarf_cfa_reg_rule_t* rule,
                                                                machine_ptr* value) {
    using state_type = dwarf_cfa_state<machine_ptr, machine_ptr_s>;
    const auto& level = state_->levels_[state_->level_];
    if (started_ && entry_ != state_type::kEmpty) entry_ = state_->entries_[entry_].next;
    // The loop below increments bucket_ before loading a chain, so the first bucket has to be
    // loaded here or its rules would be skipped.
    if (!started_) {
        started_ = true;
        entry_ = level.buckets[0];
    }
    while (entry_ == state_type::kEmpty) {
        if (++bucket_ >= state_type::kBuckets) return false;
        entry_ = level.buckets[bucket_];
    }
    const auto& e = state_->entries_[entry_];
    *regnum = e.regnum;
    *rule = e.rule;
    *value = e.value;
    return true;
}

// Executes the instructions in the given range on top of the current row and stops once the
// location passes pc, leaving the row that covers pc. A pc of 0 disables that stop and runs the
// program to its end. An error can leave the row partly updated.
template <typename machine_ptr, typename machine_ptr_s>
crk_error_t dwarf_cfa_state<machine_ptr, machine_ptr_s>::eval_program(
    const crk_async_mobject* mobj, machine_ptr pc, machine_ptr initial_loc, const crk_async_dwarf_cie_info_t* cie_info,
    const gnu_ehptr_reader<machine_ptr>* ptr_reader, const crk_async_byteorder* byteorder, crk_vm_address_t address,
    crk_vm_off_t offset, crk_vm_size_t length) {
    // The rules restore instructions go back to: those in force when the program starts (a copy
    // only when there are any: a CIE's program starts without rules).
    alignas(dwarf_cfa_state) unsigned char initial_storage[sizeof(dwarf_cfa_state)];
    const dwarf_cfa_state* initial = nullptr;
    if (levels_[level_].count > 0) {
        // Built in stack storage, so taking the snapshot needs no heap. The copy has its own pool
        // of the same size, separate from the one the program is about to modify.
        auto* copy = new (initial_storage) dwarf_cfa_state;
        dwarf_cfa_state_iterator<machine_ptr, machine_ptr_s> rules(this);
        uint32_t regnum;
        crk_dwarf_cfa_reg_rule_t rule;
        machine_ptr value;
        while (rules.next(&regnum, &rule, &value))
            if (!copy->set_register(regnum, rule, value)) return CRK_ENOMEM;
        initial = copy;
    }
    // Operands of set_loc are plain absolute pointers unless the caller supplied a pointer reader
    // and the CIE's augmentation names another encoding.
    uint8_t set_loc_encoding = DW_EH_PE_absptr;
    if (ptr_reader && cie_info->has_eh_augmentation && cie_info->eh_augmentation.has_pointer_encoding)
        set_loc_encoding = cie_info->eh_augmentation.pointer_encoding;
    gnu_ehptr_reader<machine_ptr> plain_reader(byteorder);
    if (!ptr_reader) ptr_reader = &plain_reader;

    dwarf_opstream stream;
    if (crk_error_t error = stream.init(mobj, byteorder, address, offset, length)) return error;

    const machine_ptr code_align = static_cast<machine_ptr>(cie_info->code_alignment_factor);
    const machine_ptr_s data_align = static_cast<machine_ptr_s>(cie_info->data_alignment_factor);
    machine_ptr location = initial_loc;
    // The first row already starts after pc, so no instruction applies.
    if (pc != 0 && location > pc) return CRK_ESUCCESS;

    auto read_reg = [&](uint32_t* regnum) -> crk_error_t {
        uint64_t value;
        if (crk_error_t error = stream.read_uleb128(&value)) return error;
        // A ULEB128 can exceed 32 bits. Failing here prevents truncation from turning the number
        // into that of a different register.
        if (value > 0xFFFFFFFF) return CRK_ENOTSUP;
        *regnum = static_cast<uint32_t>(value);
        return CRK_ESUCCESS;
    };
    // Returns a register to its rule from the snapshot, or removes its rule if the snapshot has
    // none. It fails only when set_register finds the pool full.
    auto restore = [&](uint32_t regnum) {
        crk_dwarf_cfa_reg_rule_t rule;
        machine_ptr value;
        if (initial && initial->get_register_rule(regnum, &rule, &value)) return set_register(regnum, rule, value);
        remove_register(regnum);
        return true;
    };
    // N times the data alignment, wrapping in the machine word as the target's arithmetic does.
    auto scaled = [&](int64_t n) {
        // Multiplying as unsigned words avoids signed overflow. With a data alignment of -8 and n
        // = 2, a 32-bit word gives 0xFFFFFFF0, which is -16.
        return static_cast<machine_ptr>(static_cast<machine_ptr>(n) * static_cast<machine_ptr>(data_align));
    };

    while (!stream.at_end()) {
        uint8_t opcode = 0;  // the loop condition leaves a byte to read
        stream.read_uint8(&opcode);
        const uint8_t operand = opcode & 0x3F;
        uint32_t regnum = 0, regnum2 = 0;
        uint64_t u = 0;
        int64_t s = 0;
        // The top two bits select three compact instructions that carry their operand in the low
        // six bits; with both bits clear, the whole byte is the opcode. For example, 0x86 splits
        // into 0x80 and operand 6. If the ULEB128 after it is 2 and the data alignment is -8,
        // register 6 is saved at CFA - 16.
        switch (opcode & 0xC0) {
            case 0x40:  // DW_CFA_advance_loc
                // Deltas count code alignment units: with a factor of 4, opcode 0x41 moves the
                // location by 4 bytes.
                location += static_cast<machine_ptr>(operand * code_align);
                break;
            case 0x80:  // DW_CFA_offset
                if (crk_error_t error = stream.read_uleb128(&u)) return error;
                if (!set_register(operand, CRK_DWARF_CFA_REG_RULE_OFFSET, scaled(static_cast<int64_t>(u))))
                    return CRK_ENOMEM;
                break;
            case 0xC0:  // DW_CFA_restore
                if (!restore(operand)) return CRK_ENOMEM;
                break;
            default:
                switch (opcode) {
                    case 0x00:  // DW_CFA_nop
                        break;
                    case 0x01: {  // DW_CFA_set_loc
                        if (cie_info->segment_size != 0) return CRK_ENOTSUP;
                        machine_ptr target;
                        crk_vm_size_t size;
                        // The pointer is read by task address and not through the stream, so the
                        // stream has to be moved past the size that was consumed.
                        if (crk_error_t error =
                                ptr_reader->read(mobj, stream.task_address(), 0, set_loc_encoding, &target, &size))
                            return error;
                        if (!stream.skip(static_cast<int64_t>(size))) return CRK_EINVAL;
                        // The target replaces the location, unlike the advance instructions, which
                        // add to it.
                        location = target;
                        break;
                    }
                    case 0x02: {  // DW_CFA_advance_loc1
                        uint8_t delta;
                        if (!stream.read_uint8(&delta)) return CRK_EINVAL;
                        location += static_cast<machine_ptr>(delta * code_align);
                        break;
                    }
                    case 0x03: {  // DW_CFA_advance_loc2
                        uint16_t delta;
                        if (!stream.read_uint16(&delta)) return CRK_EINVAL;
                        location += static_cast<machine_ptr>(delta * code_align);
                        break;
                    }
                    case 0x04: {  // DW_CFA_advance_loc4
                        uint32_t delta;
                        if (!stream.read_uint32(&delta)) return CRK_EINVAL;
                        location += static_cast<machine_ptr>(delta * code_align);
                        break;
                    }
                    case 0x05:  // DW_CFA_offset_extended
                    case 0x14:  // DW_CFA_val_offset
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        if (crk_error_t error = stream.read_uleb128(&u)) return error;
                        // Both opcodes store the same scaled offset from the CFA. The rule type
                        // decides whether apply_state loads the register from that address or
                        // takes the address itself as the value.
                        if (!set_register(
                                regnum,
                                opcode == 0x05 ? CRK_DWARF_CFA_REG_RULE_OFFSET : CRK_DWARF_CFA_REG_RULE_VAL_OFFSET,
                                scaled(static_cast<int64_t>(u))))
                            return CRK_ENOMEM;
                        break;
                    case 0x11:  // DW_CFA_offset_extended_sf
                    case 0x15:  // DW_CFA_val_offset_sf
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        if (crk_error_t error = stream.read_sleb128(&s)) return error;
                        if (!set_register(
                                regnum,
                                opcode == 0x11 ? CRK_DWARF_CFA_REG_RULE_OFFSET : CRK_DWARF_CFA_REG_RULE_VAL_OFFSET,
                                scaled(s)))
                            return CRK_ENOMEM;
                        break;
                    case 0x06:  // DW_CFA_restore_extended
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        if (!restore(regnum)) return CRK_ENOMEM;
                        break;
                    case 0x07:  // DW_CFA_undefined
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        // Undefined is represented by the absence of a rule, the same as for a
                        // register the program never mentioned.
                        remove_register(regnum);
                        break;
                    case 0x08:  // DW_CFA_same_value
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        // An explicit rule differs from having none: apply_state clears volatile
                        // registers in the new state, and this rule writes the old value back. The
                        // operand is unused.
                        if (!set_register(regnum, CRK_DWARF_CFA_REG_RULE_SAME_VALUE, 0)) return CRK_ENOMEM;
                        break;
                    case 0x09:  // DW_CFA_register
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        if (crk_error_t error = read_reg(&regnum2)) return error;
                        // The value field holds the number of the source register here, not an
                        // offset.
                        if (!set_register(regnum, CRK_DWARF_CFA_REG_RULE_REGISTER, regnum2)) return CRK_ENOMEM;
                        break;
                    case 0x0A:  // DW_CFA_remember_state
                        // Reported as out of memory both when the levels run out and when the pool
                        // cannot hold a second copy of the row.
                        if (!push_state()) return CRK_ENOMEM;
                        break;
                    case 0x0B:  // DW_CFA_restore_state
                        // The location is not part of a level, so it stays where it is while the
                        // rules and the CFA go back.
                        if (!pop_state()) return CRK_EINVAL;
                        break;
                    case 0x0C:  // DW_CFA_def_cfa
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        if (crk_error_t error = stream.read_uleb128(&u)) return error;
                        set_cfa_register(regnum, static_cast<machine_ptr>(u));
                        break;
                    case 0x12:  // DW_CFA_def_cfa_sf
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        if (crk_error_t error = stream.read_sleb128(&s)) return error;
                        set_cfa_register_signed(regnum, static_cast<machine_ptr_s>(scaled(s)));
                        break;
                    case 0x0D: {  // DW_CFA_def_cfa_register
                        auto& cfa = levels_[level_].cfa;
                        // Only the register is replaced and the offset is kept, so the current CFA
                        // must already be a register plus an offset. An expression has no offset
                        // to carry over.
                        if (cfa.type != CRK_DWARF_CFA_RULE_TYPE_REGISTER &&
                            cfa.type != CRK_DWARF_CFA_RULE_TYPE_REGISTER_SIGNED)
                            return CRK_EINVAL;
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        cfa.regnum = regnum;
                        break;
                    }
                    case 0x0E:    // DW_CFA_def_cfa_offset
                    case 0x13: {  // DW_CFA_def_cfa_offset_sf
                        auto cfa = levels_[level_].cfa;
                        if (cfa.type != CRK_DWARF_CFA_RULE_TYPE_REGISTER &&
                            cfa.type != CRK_DWARF_CFA_RULE_TYPE_REGISTER_SIGNED)
                            return CRK_EINVAL;
                        // The unsigned form is a plain byte count, while the signed form is scaled
                        // by the data alignment: -2 with an alignment of -8 gives an offset of 16.
                        // Either one keeps the register and sets the rule type to match its form.
                        if (opcode == 0x0E) {
                            if (crk_error_t error = stream.read_uleb128(&u)) return error;
                            set_cfa_register(cfa.regnum, static_cast<machine_ptr>(u));
                        } else {
                            if (crk_error_t error = stream.read_sleb128(&s)) return error;
                            set_cfa_register_signed(cfa.regnum, static_cast<machine_ptr_s>(scaled(s)));
                        }
                        break;
                    }
                    case 0x0F: {  // DW_CFA_def_cfa_expression
                        if (crk_error_t error = stream.read_uleb128(&u)) return error;
                        crk_vm_address_t block = stream.task_address();
                        // Comparing against the remaining bytes first keeps a huge length from
                        // turning negative in the cast to a signed skip distance.
                        if (u > stream.remaining() || !stream.skip(static_cast<int64_t>(u))) return CRK_EINVAL;
                        set_cfa_expression(block, u);
                        break;
                    }
                    case 0x10:    // DW_CFA_expression
                    case 0x16: {  // DW_CFA_val_expression
                        if (crk_error_t error = read_reg(&regnum)) return error;
                        // A register rule has room for one value, so it keeps the address of the
                        // length field and apply_state decodes the length again. With a one-byte
                        // length of 3 at 0x2000, the rule stores 0x2000 and the block starts at
                        // 0x2001.
                        crk_vm_address_t length_field = stream.task_address();
                        if (crk_error_t error = stream.read_uleb128(&u)) return error;
                        if (u > stream.remaining() || !stream.skip(static_cast<int64_t>(u))) return CRK_EINVAL;
                        if (!set_register(regnum,
                                          opcode == 0x10 ? CRK_DWARF_CFA_REG_RULE_EXPRESSION
                                                         : CRK_DWARF_CFA_REG_RULE_VAL_EXPRESSION,
                                          static_cast<machine_ptr>(length_field)))
                            return CRK_ENOMEM;
                        break;
                    }
                    case 0x2E:  // DW_CFA_GNU_args_size: the size of pushed arguments; the row stays
                        if (crk_error_t error = stream.read_uleb128(&u)) return error;
                        break;
                    default:
                        // The operands of an unknown opcode have an unknown size, so the
                        // instructions after it could not be located.
                        return CRK_ENOTSUP;
                }
        }
        // A row holds from its location up to the next one, so the test is strict. For pc 0x1004,
        // an advance to 0x1004 continues and one to 0x1008 stops before the later rules are
        // applied. Levels still pushed at this point do no harm, since apply_state reads the
        // topmost.
        if (pc != 0 && location > pc) return CRK_ESUCCESS;
    }
    return CRK_ESUCCESS;
}

namespace {

// Reads a word of the frame's width.
crk_error_t read_frame_word(crk_task_t task, const crk_async_byteorder* byteorder, size_t width,
                            crk_vm_address_t address, uint64_t* value) {
    // A 4-byte word is zero-extended into the 64-bit result; other widths are read as 8 bytes.
    if (width == 4) {
        uint32_t v;
        crk_error_t error = crk_async_task_read_uint32(task, byteorder, address, 0, &v);
        *value = v;
        return error;
    }
    return crk_async_task_read_uint64(task, byteorder, address, 0, value);
}

// Evaluates an expression block of the task with the variant of the frame's width.
crk_error_t eval_block(crk_task_t task, const crk_async_thread_state* frame, const crk_async_byteorder* byteorder,
                       crk_vm_address_t address, crk_vm_size_t length, const uint64_t* initial, size_t initial_count,
                       uint64_t* result) {
    crk_async_mobject block;
    if (crk_error_t error = crk_async_mobject_init(&block, task, address, length, true)) return error;
    crk_error_t error;
    if (crk_async_thread_state_get_greg_size(frame) == 4) {
        uint32_t start = initial_count ? static_cast<uint32_t>(initial[0]) : 0, value = 0;
        error = crk_async_dwarf_expression_eval<uint32_t, int32_t>(&block, task, frame, byteorder, address, 0, length,
                                                                   &start, initial_count, &value);
        *result = value;
    } else {
        uint64_t start = initial_count ? initial[0] : 0;
        error = crk_async_dwarf_expression_eval<uint64_t, int64_t>(&block, task, frame, byteorder, address, 0, length,
                                                                   &start, initial_count, result);
    }
    crk_async_mobject_free(&block);
    return error;
}

}  // namespace

// Computes the caller's registers from the current row. Old values are read from thread_state
// while results go to new_thread_state, so the two must be separate objects; the order of the
// rules then does not matter, even if two registers swap values. After an error the new state may
// be partly filled.
template <typename machine_ptr, typename machine_ptr_s>
crk_error_t dwarf_cfa_state<machine_ptr, machine_ptr_s>::apply_state(crk_task_t task,
                                                                     const crk_async_dwarf_cie_info_t* cie_info,
                                                                     const crk_async_thread_state* thread_state,
                                                                     const crk_async_byteorder* byteorder,
                                                                     crk_async_thread_state* new_thread_state) const {
    const size_t width = crk_async_thread_state_get_greg_size(thread_state);
    crk_async_thread_state_copy(new_thread_state, thread_state);
    crk_async_thread_state_clear_volatile_regs(new_thread_state);

    // The canonical frame address.
    const auto& cfa_rule = levels_[level_].cfa;
    machine_ptr cfa = 0;
    switch (cfa_rule.type) {
        // Without a CFA, neither the caller's stack pointer nor the rules relative to it can be
        // computed.
        case CRK_DWARF_CFA_RULE_TYPE_UNDEFINED:
            return CRK_EINVAL;
        case CRK_DWARF_CFA_RULE_TYPE_REGISTER:
        case CRK_DWARF_CFA_RULE_TYPE_REGISTER_SIGNED: {
            uint32_t regnum;
            if (!crk_async_thread_state_map_dwarf_to_reg(thread_state, cfa_rule.regnum, &regnum)) return CRK_ENOTSUP;
            if (!crk_async_thread_state_has_reg(thread_state, regnum)) return CRK_ENOTFOUND;
            // The sum wraps in the machine word, which is what makes a negative offset stored as
            // an unsigned value work.
            cfa = static_cast<machine_ptr>(crk_async_thread_state_get_reg(thread_state, regnum)) + cfa_rule.offset;
            break;
        }
        case CRK_DWARF_CFA_RULE_TYPE_EXPRESSION: {
            uint64_t value;
            if (crk_error_t error = eval_block(task, thread_state, byteorder, cfa_rule.expression_address,
                                               cfa_rule.expression_length, nullptr, 0, &value))
                return error;
            cfa = static_cast<machine_ptr>(value);
            break;
        }
    }
    // The CFA serves as the caller's stack pointer. It is set before the rules run, so an explicit
    // rule for that register overrides it.
    crk_async_thread_state_set_reg(new_thread_state, CRK_REG_SP, cfa);

    const uint64_t return_column = cie_info->return_address_register;
    dwarf_cfa_state_iterator<machine_ptr, machine_ptr_s> rules(this);
    uint32_t dwarf_reg;
    crk_dwarf_cfa_reg_rule_t rule;
    machine_ptr operand;
    while (rules.next(&dwarf_reg, &rule, &operand)) {
        uint32_t regnum;
        const bool mapped = crk_async_thread_state_map_dwarf_to_reg(thread_state, dwarf_reg, &regnum);
        // A column with no matching register is accepted only if it is the return address, whose
        // value can still go to the instruction pointer.
        if (!mapped && dwarf_reg != return_column) return CRK_EINVAL;
        uint64_t value = 0;
        switch (rule) {
            case CRK_DWARF_CFA_REG_RULE_OFFSET:
                // The register was saved in memory: with a CFA of 0x7010 and an operand of -8, the
                // word at 0x7008 is loaded.
                if (crk_error_t error =
                        read_frame_word(task, byteorder, width, static_cast<machine_ptr>(cfa + operand), &value))
                    return error;
                break;
            case CRK_DWARF_CFA_REG_RULE_VAL_OFFSET:
                value = static_cast<machine_ptr>(cfa + operand);
                break;
            case CRK_DWARF_CFA_REG_RULE_REGISTER: {
                uint32_t source;
                if (!crk_async_thread_state_map_dwarf_to_reg(thread_state, operand, &source)) return CRK_EINVAL;
                if (!crk_async_thread_state_has_reg(thread_state, source)) return CRK_ENOTFOUND;
                value = crk_async_thread_state_get_reg(thread_state, source);
                break;
            }
            case CRK_DWARF_CFA_REG_RULE_EXPRESSION:
            case CRK_DWARF_CFA_REG_RULE_VAL_EXPRESSION: {
                uint64_t length;
                crk_vm_size_t size;
                // The operand is the address of the length field. size is the number of bytes the
                // length occupies, so the block begins at operand + size.
                if (crk_error_t error = crk_async_dwarf_read_task_uleb128(task, operand, 0, &length, &size))
                    return error;
                // Register expressions start with the CFA on the stack, whereas the expression
                // that defines the CFA starts with an empty one.
                const uint64_t initial = cfa;
                if (crk_error_t error =
                        eval_block(task, thread_state, byteorder, operand + size, length, &initial, 1, &value))
                    return error;
                // A plain expression yields the address where the register was saved, so one more
                // load is needed. The val form yields the value itself.
                if (rule == CRK_DWARF_CFA_REG_RULE_EXPRESSION)
                    if (crk_error_t error = read_frame_word(task, byteorder, width, value, &value)) return error;
                break;
            }
            case CRK_DWARF_CFA_REG_RULE_SAME_VALUE:
                // An unmapped return column gets this far, but it has no register whose old value
                // could be kept.
                if (!mapped || !crk_async_thread_state_has_reg(thread_state, regnum)) return CRK_ENOTFOUND;
                value = crk_async_thread_state_get_reg(thread_state, regnum);
                break;
        }
        // The return column can be written twice, to its own register and to the instruction
        // pointer, since its value is where the caller resumes.
        if (mapped) crk_async_thread_state_set_reg(new_thread_state, regnum, value);
        if (dwarf_reg == return_column) crk_async_thread_state_set_reg(new_thread_state, CRK_REG_IP, value);
    }

    // Presence of the instruction pointer is taken as proof that a rule supplied it. This depends
    // on the clearing step above removing the copied one; otherwise the current pc would pass for
    // the caller's.
    if (crk_async_thread_state_has_reg(new_thread_state, CRK_REG_IP)) return CRK_ESUCCESS;
    // No rule for the return address: the caller returns to the unchanged return address register,
    // as after a leaf function. Where that column stands for the program counter itself (x86-64),
    // the current program counter is no return address, and the frame has no caller.
    uint32_t return_reg;
    if (crk_async_thread_state_map_dwarf_to_reg(thread_state, return_column, &return_reg) && return_reg != CRK_REG_IP &&
        crk_async_thread_state_has_reg(thread_state, return_reg)) {
        // Taken from the old state, because clearing the volatile registers can have removed it
        // from the copy.
        crk_async_thread_state_set_reg(new_thread_state, CRK_REG_IP,
                                       crk_async_thread_state_get_reg(thread_state, return_reg));
        return CRK_ESUCCESS;
    }
    return CRK_EINVAL;
}

// The member definitions live in this source file, so other translation units can link only
// against the widths instantiated here, 32-bit and 64-bit.
template class dwarf_cfa_state<uint32_t, int32_t>;
template class dwarf_cfa_state<uint64_t, int64_t>;
template class dwarf_cfa_state_iterator<uint32_t, int32_t>;
template class dwarf_cfa_state_iterator<uint64_t, int64_t>;

}  // namespace crk::async
