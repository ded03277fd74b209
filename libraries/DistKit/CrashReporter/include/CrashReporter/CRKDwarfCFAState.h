// The rule table of DWARF call frame instructions: runs the instructions of a CIE
// and an FDE up to a program counter, and applies the resulting row to a frame's
// registers to obtain its caller's. The table has a fixed size (6 levels of
// remembered state, 14 buckets per level, one pool of 100 register rules) and
// lives on the stack. 32-bit and 64-bit variants.
#pragma once

#include <cstdint>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKDwarf.h"
#include "CrashReporter/CRKMemoryObject.h"
#include "CrashReporter/CRKThreadState.h"

// Register rules, in this order: saved at CFA + N, the value CFA + N, in register R, saved at the
// address an expression computes, the value an expression computes, the same value.
enum crk_dwarf_cfa_reg_rule_t : uint8_t {
    CRK_DWARF_CFA_REG_RULE_OFFSET = 0,
    CRK_DWARF_CFA_REG_RULE_VAL_OFFSET,
    CRK_DWARF_CFA_REG_RULE_REGISTER,
    CRK_DWARF_CFA_REG_RULE_EXPRESSION,
    CRK_DWARF_CFA_REG_RULE_VAL_EXPRESSION,
    CRK_DWARF_CFA_REG_RULE_SAME_VALUE,
};

enum crk_dwarf_cfa_rule_type : uint8_t {
    CRK_DWARF_CFA_RULE_TYPE_UNDEFINED = 0,
    CRK_DWARF_CFA_RULE_TYPE_EXPRESSION,
    CRK_DWARF_CFA_RULE_TYPE_REGISTER,         // register + unsigned offset
    CRK_DWARF_CFA_RULE_TYPE_REGISTER_SIGNED,  // register + signed offset
};

namespace crk::async {

template <typename machine_ptr, typename machine_ptr_s>
struct dwarf_cfa_rule {
    crk_dwarf_cfa_rule_type type = CRK_DWARF_CFA_RULE_TYPE_UNDEFINED;
    uint32_t regnum = 0;
    machine_ptr offset = 0;  // unsigned, or the signed offset's bits
    crk_vm_address_t expression_address = 0;
    crk_vm_size_t expression_length = 0;

    machine_ptr_s signed_offset() const { return static_cast<machine_ptr_s>(offset); }
};

template <typename machine_ptr, typename machine_ptr_s>
class dwarf_cfa_state {
public:
    static constexpr unsigned kMaxLevels = 6;  // level 0 and at most 5 remembered
    static constexpr unsigned kBuckets = 14;
    static constexpr unsigned kMaxEntries = 100;
    static constexpr uint8_t kEmpty = 255;

    dwarf_cfa_state();

    // Updates the register's rule on the current level, or adds one; false when the pool is empty.
    [[nodiscard]] bool set_register(uint32_t regnum, crk_dwarf_cfa_reg_rule_t rule, machine_ptr value);
    [[nodiscard]] bool get_register_rule(uint32_t regnum, crk_dwarf_cfa_reg_rule_t* rule, machine_ptr* value) const;
    void remove_register(uint32_t regnum);
    uint8_t get_register_count() const { return levels_[level_].count; }

    void set_cfa_register(uint32_t regnum, machine_ptr offset);
    void set_cfa_register_signed(uint32_t regnum, machine_ptr_s offset);
    void set_cfa_expression(crk_vm_address_t address, crk_vm_size_t length);
    dwarf_cfa_rule<machine_ptr, machine_ptr_s> get_cfa_rule() const { return levels_[level_].cfa; }

    // A new level as a copy of the current one; false with 5 levels remembered or a pool too full.
    [[nodiscard]] bool push_state();
    // Drops the top level; false at level 0.
    [[nodiscard]] bool pop_state();

    // Runs the instructions at [address + offset, + length) from the initial location up to pc
    // (the whole program when pc is 0).
    crk_error_t eval_program(const crk_async_mobject* mobj, machine_ptr pc, machine_ptr initial_loc,
                             const crk_async_dwarf_cie_info_t* cie_info,
                             const gnu_ehptr_reader<machine_ptr>* ptr_reader, const crk_async_byteorder* byteorder,
                             crk_vm_address_t address, crk_vm_off_t offset, crk_vm_size_t length);
    // Applies the current row to a frame's registers to make its caller's.
    crk_error_t apply_state(crk_task_t task, const crk_async_dwarf_cie_info_t* cie_info,
                            const crk_async_thread_state* thread_state, const crk_async_byteorder* byteorder,
                            crk_async_thread_state* new_thread_state) const;

private:
    template <typename, typename>
    friend class dwarf_cfa_state_iterator;

    struct entry {
        machine_ptr value;
        uint32_t regnum;
        crk_dwarf_cfa_reg_rule_t rule;
        uint8_t next;
    };
    struct level {
        dwarf_cfa_rule<machine_ptr, machine_ptr_s> cfa;
        uint8_t count;
        uint8_t buckets[kBuckets];
    };

    uint8_t take_entry();
    void release_entry(uint8_t index);

    level levels_[kMaxLevels];
    uint8_t level_ = 0;
    entry entries_[kMaxEntries];
    uint8_t free_ = kEmpty;  // released entries
    uint8_t unused_ = 0;     // entries from here on were never taken
};

// Walks the current level's rules, bucket by bucket, each chain in order.
template <typename machine_ptr, typename machine_ptr_s>
class dwarf_cfa_state_iterator {
public:
    explicit dwarf_cfa_state_iterator(const dwarf_cfa_state<machine_ptr, machine_ptr_s>* state) : state_(state) {}
    bool next(uint32_t* regnum, crk_dwarf_cfa_reg_rule_t* rule, machine_ptr* value);

private:
    const dwarf_cfa_state<machine_ptr, machine_ptr_s>* state_;
    unsigned bucket_ = 0;
    uint8_t entry_ = dwarf_cfa_state<machine_ptr, machine_ptr_s>::kEmpty;
    bool started_ = false;
};

}  // namespace crk::async
