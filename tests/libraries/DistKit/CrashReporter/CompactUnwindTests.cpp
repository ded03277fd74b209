// The compact unwind reader: decoding per architecture, the register permutation,
// lookups in the fixtures' "__unwind_info" (compared with llvm-objdump) and in
// synthetic sections with regular pages and damage, entries applied to synthetic
// stacks, and the cursor's walk through the running x86-64 fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "CrashReporter/CRKCompactUnwind.h"
#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporterTestSupport.h"
#include "MachOTestSupport.h"

using namespace machotest;
using machofixtures::Fixture;

namespace {

constexpr uint32_t X = CRK_CFE_REG_INVALID;

struct DecodeCase {
    int32_t cpu;
    uint32_t encoding;
    crk_error_t status;
    crk_async_cfe_entry_type type;
    int64_t stackOffset;
    uint32_t adjustment;
    uint32_t returnRegister;
    std::vector<uint32_t> registers;
};

std::string describe(const DecodeCase& c) {
    char text[64];
    std::snprintf(text, sizeof text, "cpu %#x encoding %#010x", static_cast<unsigned>(c.cpu), c.encoding);
    return text;
}

}  // namespace

TEST(CompactUnwindDecoding, EveryModeAndRegisterSlotOfEachArchitecture) {
    const auto none = CRK_CFE_ENTRY_TYPE_NONE, frame = CRK_CFE_ENTRY_TYPE_FRAME_PTR,
               immediate = CRK_CFE_ENTRY_TYPE_FRAMELESS_IMMD, indirect = CRK_CFE_ENTRY_TYPE_FRAMELESS_INDIRECT,
               dwarf = CRK_CFE_ENTRY_TYPE_DWARF;
    const int32_t arm64 = CRK_CPU_TYPE_ARM64, x64 = CRK_CPU_TYPE_X86_64, x86 = CRK_CPU_TYPE_X86;
    // x86-64 numbers: rbx 4, r12 13, r13 14, r14 15, r15 16, rbp 1; x86: ebx 6, ecx 5, edx 4, edi 8,
    // esi 7, ebp 1; 64-bit ARM: x19-x28 are 22-31, lr 32.
    const DecodeCase cases[] = {
        // 64-bit ARM.
        {arm64, 0x00000000, CRK_ESUCCESS, none, 0, 0, X, {}},
        {arm64, 0x02003000, CRK_ESUCCESS, immediate, 48, 0, 32, {}},
        {arm64, 0x02FFF01F, CRK_ESUCCESS, immediate, 0xFFF * 16, 0, 32, {31, 30, 29, 28, 27, 26, 25, 24, 23, 22}},
        {arm64, 0x03000014, CRK_ESUCCESS, dwarf, 0x14, 0, X, {}},
        {arm64, 0x04000011, CRK_ESUCCESS, frame, -32, 0, X, {31, 30, 23, 22}},
        {arm64, 0x0400000F, CRK_ESUCCESS, frame, -64, 0, X, {29, 28, 27, 26, 25, 24, 23, 22}},
        {arm64, 0x04000F02, CRK_ESUCCESS, frame, -16, 0, X, {25, 24}},  // floating-point pairs ignored
        {arm64, 0x01000000, CRK_ENOTSUP, none, 0, 0, X, {}},
        {arm64, 0x05000000, CRK_ENOTSUP, none, 0, 0, X, {}},
        // x86-64.
        {x64, 0x00000000, CRK_ESUCCESS, none, 0, 0, X, {}},
        {x64, 0x01020021, CRK_ESUCCESS, frame, -16, 0, X, {4, 15}},
        {x64, 0x010558D1, CRK_ESUCCESS, frame, -40, 0, X, {4, 13, 14, 15, 16}},
        {x64, 0x01010006, CRK_ESUCCESS, frame, -8, 0, X, {1}},
        {x64, 0x01040201, CRK_ESUCCESS, frame, -32, 0, X, {4, X, X, 4}},  // empty slots keep their place
        {x64, 0x01010007, CRK_EINVAL, frame, -8, 0, X, {}},
        {x64, 0x02080000, CRK_ESUCCESS, immediate, 64, 0, X, {}},
        {x64, 0x02100C00, CRK_ESUCCESS, immediate, 128, 0, X, {4, 13, 14}},
        {x64, 0x02001ACF, CRK_ESUCCESS, immediate, 0, 0, X, {1, 16, 15, 14, 13, 4}},
        {x64, 0x02000406, CRK_EINVAL, immediate, 0, 0, X, {}},
        {x64, 0x03032000, CRK_ESUCCESS, indirect, 3, 8, X, {}},
        {x64, 0x0305E400, CRK_ESUCCESS, indirect, 5, 56, X, {4}},
        {x64, 0x04000058, CRK_ESUCCESS, dwarf, 0x58, 0, X, {}},
        {x64, 0x05000000, CRK_ENOTSUP, none, 0, 0, X, {}},
        // x86.
        {x86, 0x00000000, CRK_ESUCCESS, none, 0, 0, X, {}},
        {x86, 0x01020021, CRK_ESUCCESS, frame, -8, 0, X, {6, 8}},
        {x86, 0x010558D1, CRK_ESUCCESS, frame, -20, 0, X, {6, 5, 4, 8, 7}},
        {x86, 0x01010006, CRK_ESUCCESS, frame, -4, 0, X, {1}},
        {x86, 0x02100C00, CRK_ESUCCESS, immediate, 64, 0, X, {6, 5, 4}},
        {x86, 0x03032000, CRK_ESUCCESS, indirect, 3, 4, X, {}},
        {x86, 0x04000010, CRK_ESUCCESS, dwarf, 0x10, 0, X, {}},
        {x86, 0x06000000, CRK_ENOTSUP, none, 0, 0, X, {}},
        // No other processor.
        {CRK_CPU_TYPE_ARM, 0x04000000, CRK_ENOTSUP, none, 0, 0, X, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        crk_async_cfe_entry entry;
        ASSERT_EQ(crk_async_cfe_entry_init(&entry, c.cpu, c.encoding), c.status);
        if (c.status != CRK_ESUCCESS) continue;
        EXPECT_EQ(crk_async_cfe_entry_type_of(&entry), c.type);
        EXPECT_EQ(crk_async_cfe_entry_stack_offset(&entry), c.stackOffset);
        EXPECT_EQ(crk_async_cfe_entry_stack_adjustment(&entry), c.adjustment);
        EXPECT_EQ(crk_async_cfe_entry_return_address_register(&entry), c.returnRegister);
        ASSERT_EQ(crk_async_cfe_entry_register_count(&entry), c.registers.size());
        std::vector<uint32_t> registers(c.registers.size());
        crk_async_cfe_entry_register_list(&entry, registers.data());
        EXPECT_EQ(registers, c.registers);
        crk_async_cfe_entry_free(&entry);
    }
}

TEST(CompactUnwindDecoding, ThePermutationCodecRoundTripsOverEveryCount) {
    // Hand-worked from the radices: count 1 is the index itself, count 2 has the radices 5 and 1.
    uint32_t registers[6];
    ASSERT_EQ(crk_async_cfe_register_decode(3, 1, registers), CRK_ESUCCESS);
    EXPECT_EQ(registers[0], 4u);
    ASSERT_EQ(crk_async_cfe_register_decode(7, 2, registers), CRK_ESUCCESS);
    EXPECT_EQ(registers[0], 2u);
    EXPECT_EQ(registers[1], 4u);
    EXPECT_EQ(crk_async_cfe_register_decode(0, 0, registers), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_cfe_register_decode(0, 7, registers), CRK_EINVAL);

    for (uint32_t count = 1; count <= 6; ++count) {
        SCOPED_TRACE(count);
        // Every ordered choice of count numbers among 1 to 6 encodes to its own number, below the
        // number of such choices, and decodes back.
        std::vector<uint32_t> numbers = {1, 2, 3, 4, 5, 6};
        std::set<std::vector<uint32_t>> choices;
        do {
            choices.insert(std::vector<uint32_t>(numbers.begin(), numbers.begin() + count));
        } while (std::next_permutation(numbers.begin(), numbers.end()));
        std::set<uint32_t> codes;
        for (const auto& choice : choices) {
            const uint32_t code = crk_async_cfe_register_encode(choice.data(), count);
            EXPECT_LT(code, choices.size());
            codes.insert(code);
            std::vector<uint32_t> decoded(count);
            ASSERT_EQ(crk_async_cfe_register_decode(code, count, decoded.data()), CRK_ESUCCESS);
            EXPECT_EQ(decoded, choice) << "code " << code;
        }
        EXPECT_EQ(codes.size(), choices.size());
        // The first number past them names no register.
        EXPECT_EQ(crk_async_cfe_register_decode(static_cast<uint32_t>(choices.size()), count, registers), CRK_EINVAL);
    }
}

namespace {

// The fixture's "__unwind_info" opened for its processor.
struct OpenedUnwindInfo {
    explicit OpenedUnwindInfo(const Fixture& fixture)
        : file(readFixture(fixture)), laid(LaidOutImage::anywhere(file)), macho(laid->header()) {
        EXPECT_EQ(macho.status, CRK_ESUCCESS);
        EXPECT_EQ(crk_async_macho_map_section(&macho.image, "__TEXT", "__unwind_info", &section), CRK_ESUCCESS);
        EXPECT_EQ(crk_async_cfe_reader_init(&reader, &section, fixture.header.cputype), CRK_ESUCCESS);
    }
    File file;
    std::unique_ptr<LaidOutImage> laid;
    ScopedMachO macho;
    crk_async_mobject section;
    crk_async_cfe_reader reader;
};

struct Found {
    crk_error_t status;
    uint64_t functionOffset = 0;
    uint32_t encoding = 0;
};

Found find(const crk_async_cfe_reader& reader, uint64_t pc) {
    Found found;
    found.status = crk_async_cfe_reader_find_pc(&reader, pc, &found.functionOffset, &found.encoding);
    return found;
}

}  // namespace

TEST(CompactUnwindLookup, EveryFunctionOfTheFixturesAsObjdumpReadsIt) {
    for (const Fixture* fixture : {&machofixtures::unwind_x86_64, &machofixtures::unwind_arm64}) {
        SCOPED_TRACE(fixture->name);
        OpenedUnwindInfo info(*fixture);
        ASSERT_GT(fixture->unwind.count, 4u);
        EXPECT_EQ(info.reader.header.common_encodings_count, fixture->commonEncodings.count);
        EXPECT_EQ(info.reader.header.index_count, fixture->firstLevel.count);
        const auto& entries = fixture->unwind;
        for (size_t i = 0; i < entries.count; ++i) {
            SCOPED_TRACE(i);
            // Exactly at the entry, and at the last byte before the next one.
            const uint64_t start = entries[i].functionOffset;
            const uint64_t last = i + 1 < entries.count ? entries[i + 1].functionOffset - 1 : start + 0x100000;
            for (uint64_t pc : {start, last}) {
                const Found found = find(info.reader, pc);
                ASSERT_EQ(found.status, CRK_ESUCCESS) << pc;
                EXPECT_EQ(found.functionOffset, start);
                EXPECT_EQ(found.encoding, entries[i].encoding);
            }
        }
        EXPECT_EQ(find(info.reader, entries[0].functionOffset - 1).status, CRK_ENOTFOUND) << "below the first";
        EXPECT_EQ(find(info.reader, 0).status, CRK_ENOTFOUND);
    }
}

namespace {

// A section with one common encoding and two pages: a regular page for the functions at 0x1010,
// 0x1040 and 0x1080, and a compressed page from 0x2000 whose entries at +0, +0x20 and +0x40 use
// the common encoding, the page's first own encoding (index 1 = the common count) and its second.
struct SyntheticUnwindInfo {
    static constexpr uint32_t kCommon = 0x02001000, kOwn0 = 0x02002000, kOwn1 = 0x02003000;
    static constexpr size_t kIndexOffset = 32, kRegularPage = 68, kCompressedPage = 100;

    SyntheticUnwindInfo() {
        bytes.u32(1).u32(28).u32(1).u32(32).u32(0).u32(kIndexOffset).u32(3);  // header
        bytes.u32(kCommon);                                                   // common encodings
        bytes.u32(0x1000).u32(kRegularPage).u32(0);                           // first level
        bytes.u32(0x2000).u32(kCompressedPage).u32(0);
        bytes.u32(0x3000).u32(0).u32(0);  // end marker
        bytes.u32(2).u16(8).u16(3);       // regular page
        bytes.u32(0x1010).u32(0x04000001).u32(0x1040).u32(0x04000002).u32(0x1080).u32(0x04000003);
        bytes.u32(3).u16(12).u16(3).u16(24).u16(2);             // compressed page
        bytes.u32(0x00000000).u32(0x01000020).u32(0x02000040);  // entries
        bytes.u32(kOwn0).u32(kOwn1);                            // its own encodings
    }
    Bytes bytes;
};

}  // namespace

TEST(CompactUnwindLookup, RegularAndCompressedPages) {
    SyntheticUnwindInfo info;
    ASSERT_EQ(info.bytes.size(), SyntheticUnwindInfo::kCompressedPage + 32);
    crk_async_mobject section = windowOn(info.bytes);
    crk_async_cfe_reader reader;
    ASSERT_EQ(crk_async_cfe_reader_init(&reader, &section, CRK_CPU_TYPE_X86_64), CRK_ESUCCESS);
    struct Case {
        uint64_t pc;
        crk_error_t status;
        uint64_t functionOffset;
        uint32_t encoding;
    } cases[] = {
        {0x0FFF, CRK_ENOTFOUND, 0, 0},                 // below the first page
        {0x1008, CRK_ENOTFOUND, 0, 0},                 // in the first page, below its first entry
        {0x1010, CRK_ESUCCESS, 0x1010, 0x04000001},    // exactly at an entry
        {0x107F, CRK_ESUCCESS, 0x1040, 0x04000002},    //
        {0x1FFF, CRK_ESUCCESS, 0x1080, 0x04000003},    // the last entry of a regular page
        {0x2000, CRK_ESUCCESS, 0x2000, info.kCommon},  // compressed: a common encoding
        {0x2020, CRK_ESUCCESS, 0x2020, info.kOwn0},    // the index equal to the common count
        {0x2040, CRK_ESUCCESS, 0x2040, info.kOwn1},    //
        {0x9000, CRK_ESUCCESS, 0x2040, info.kOwn1},    // past the end marker: still the last range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pc);
        const Found found = find(reader, c.pc);
        ASSERT_EQ(found.status, c.status);
        if (c.status != CRK_ESUCCESS) continue;
        EXPECT_EQ(found.functionOffset, c.functionOffset);
        EXPECT_EQ(found.encoding, c.encoding);
    }
}

TEST(CompactUnwindLookup, DamagedSectionsGiveTheirStatus) {
    const size_t regular = SyntheticUnwindInfo::kRegularPage, compressed = SyntheticUnwindInfo::kCompressedPage;
    struct Damage {
        const char* name;
        size_t at;
        uint32_t value;
        bool wide;  // a 32-bit field, else 16-bit
        crk_error_t init, lookup;
        uint64_t pc;
    } damages[] = {
        {"version 2", 0, 2, true, CRK_ENOTSUP, CRK_ESUCCESS, 0},
        {"no first-level entries", 24, 0, true, CRK_ESUCCESS, CRK_ENOTFOUND, 0x1010},
        {"common encodings outside the section", 4, 0x1000, true, CRK_ESUCCESS, CRK_EINVAL, 0x1010},
        {"first level outside the section", 20, 0x1000, true, CRK_ESUCCESS, CRK_EINVAL, 0x1010},
        {"first level running past the section", 24, 100, true, CRK_ESUCCESS, CRK_EINVAL, 0x1010},
        {"a page outside the section", SyntheticUnwindInfo::kIndexOffset + 4, 0x1000, true, CRK_ESUCCESS, CRK_EINVAL,
         0x1010},
        {"an unknown page kind", regular, 7, true, CRK_ESUCCESS, CRK_EINVAL, 0x1010},
        {"regular entries running past the section", regular + 6, 0x100, false, CRK_ESUCCESS, CRK_EINVAL, 0x1010},
        {"compressed entries outside the section", compressed + 4, 0x400, false, CRK_ESUCCESS, CRK_EINVAL, 0x2000},
        {"page encodings outside the section", compressed + 8, 0x400, false, CRK_ESUCCESS, CRK_EINVAL, 0x2000},
        {"an encoding index past the page's encodings", compressed + 12 + 8, 0x03000040, true, CRK_ESUCCESS, CRK_EINVAL,
         0x2040},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        SyntheticUnwindInfo info;
        if (damage.wide)
            info.bytes.patch32(damage.at, damage.value);
        else
            std::memcpy(&info.bytes.data[damage.at], &damage.value, 2);
        crk_async_mobject section = windowOn(info.bytes);
        crk_async_cfe_reader reader;
        ASSERT_EQ(crk_async_cfe_reader_init(&reader, &section, CRK_CPU_TYPE_X86_64), damage.init);
        if (damage.init == CRK_ESUCCESS) {
            EXPECT_EQ(find(reader, damage.pc).status, damage.lookup);
        }
    }
    // A 32-bit ARM image is refused at set-up (the linker gives it no compact unwind information).
    SyntheticUnwindInfo intact;
    crk_async_mobject whole = windowOn(intact.bytes);
    crk_async_cfe_reader arm;
    EXPECT_EQ(crk_async_cfe_reader_init(&arm, &whole, CRK_CPU_TYPE_ARM), CRK_ENOTSUP);
    // A section too short for its header.
    SyntheticUnwindInfo info;
    info.bytes.data.resize(20);
    crk_async_mobject section = windowOn(info.bytes);
    crk_async_cfe_reader reader;
    EXPECT_EQ(crk_async_cfe_reader_init(&reader, &section, CRK_CPU_TYPE_X86_64), CRK_EINVAL);
}

namespace {

crk_async_thread_state arm64Frame() {
    crk_async_thread_state state;
    crk_async_thread_state_init(&state, CRK_CPU_TYPE_ARM64);
    return state;
}

uint64_t at(const std::vector<uint64_t>& stack, size_t index) { return reinterpret_cast<uint64_t>(&stack[index]); }

crk_async_cfe_entry decoded(int32_t cpu, uint32_t encoding) {
    crk_async_cfe_entry entry;
    EXPECT_EQ(crk_async_cfe_entry_init(&entry, cpu, encoding), CRK_ESUCCESS);
    return entry;
}

}  // namespace

TEST(CompactUnwindApply, ASixtyFourBitArmFrameRestoresItsPairsBelowTheFramePointer) {
    // x28, x27, x20, x19 below the frame pointer, then the saved frame pointer and lr.
    std::vector<uint64_t> stack = {0x28, 0x27, 0x20, 0x19, 0, 0x7000};
    stack[4] = at(stack, 5);
    crk_async_thread_state current = arm64Frame(), caller;
    crk_async_thread_state_set_reg(&current, CRK_REG_IP, 0x5000);
    crk_async_thread_state_set_reg(&current, CRK_REG_FP, at(stack, 4));
    crk_async_thread_state_set_reg(&current, 3, 0x1234);  // x0: volatile
    const crk_async_cfe_entry entry = decoded(CRK_CPU_TYPE_ARM64, 0x04000011);
    ASSERT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &current, &entry, &caller), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_IP), 0x7000u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_FP), at(stack, 5));
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_SP), at(stack, 6));
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, 31), 0x28u) << "x28 at fp - 32";
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, 30), 0x27u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, 23), 0x20u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, 22), 0x19u) << "x19 at fp - 8";
    EXPECT_FALSE(crk_async_thread_state_has_reg(&caller, 3)) << "volatile registers are not carried";

    crk_async_thread_state_clear_reg(&current, CRK_REG_FP);
    EXPECT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &current, &entry, &caller), CRK_ENOTFOUND);
}

TEST(CompactUnwindApply, FramelessEntriesFindTheReturnAddressInLrOrOnTheStack) {
    // 64-bit ARM: the return address is lr, which only the first frame knows.
    std::vector<uint64_t> stack(8);
    crk_async_thread_state current = arm64Frame(), caller;
    crk_async_thread_state_set_reg(&current, CRK_REG_IP, 0x5000);
    crk_async_thread_state_set_reg(&current, CRK_REG_SP, at(stack, 0));
    crk_async_thread_state_set_reg(&current, 32, 0x6000);
    const crk_async_cfe_entry arm = decoded(CRK_CPU_TYPE_ARM64, 0x02003000);
    ASSERT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &current, &arm, &caller), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_IP), 0x6000u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_SP), at(stack, 6));
    EXPECT_FALSE(crk_async_thread_state_has_reg(&caller, 32));
    EXPECT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &caller, &arm, &current), CRK_ENOTFOUND)
        << "lr is no longer known";

    // x86-64, 128 bytes: the return address in the frame's last word, rbx, r12 and r13 below it.
    std::vector<uint64_t> frame(16);
    frame[12] = 0xB0, frame[13] = 0xC12, frame[14] = 0xC13, frame[15] = 0x8000;
    crk_async_thread_state x64;
    crk_async_thread_state_init(&x64, CRK_CPU_TYPE_X86_64);
    crk_async_thread_state_set_reg(&x64, CRK_REG_SP, at(frame, 0));
    const crk_async_cfe_entry immediate = decoded(CRK_CPU_TYPE_X86_64, 0x02100C00);
    ASSERT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &x64, &immediate, &caller), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_IP), 0x8000u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_SP), at(frame, 0) + 128);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_X86_64_RBX), 0xB0u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_X86_64_R12), 0xC12u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_X86_64_R13), 0xC13u);

    // The stack size read from the function's code (sub $0x68, %rsp at its start) plus 8.
    const uint8_t code[] = {0x48, 0x81, 0xEC, 0x68, 0x00, 0x00, 0x00};
    frame.assign(16, 0);
    frame[13] = 0x9000;
    const crk_async_cfe_entry indirect = decoded(CRK_CPU_TYPE_X86_64, 0x03032000);
    ASSERT_EQ(crk_async_cfe_entry_apply(crk_task_self(), reinterpret_cast<uint64_t>(code), &x64, &indirect, &caller),
              CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_IP), 0x9000u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_SP), at(frame, 0) + 0x70);

    crk_async_thread_state_clear_reg(&x64, CRK_REG_SP);
    EXPECT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &x64, &immediate, &caller), CRK_ENOTFOUND);
    for (uint32_t encoding : {0x04000058u, 0u}) {
        const crk_async_cfe_entry other = decoded(CRK_CPU_TYPE_X86_64, encoding);
        EXPECT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &x64, &other, &caller), CRK_ENOTSUP);
    }
    // An entry of another processor than the frame's names registers the frame does not have.
    crk_async_thread_state_set_reg(&x64, CRK_REG_SP, at(frame, 0));
    EXPECT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &x64, &arm, &caller), CRK_EINVAL);
    const crk_async_cfe_entry x86 = decoded(CRK_CPU_TYPE_X86, 0x02100C00);
    EXPECT_EQ(crk_async_cfe_entry_apply(crk_task_self(), 0x4000, &x64, &x86, &caller), CRK_EINVAL);
}

namespace {

const machofixtures::Symbol* symbolHolding(const Fixture& fixture, uint64_t linked) {
    const machofixtures::Symbol* best = nullptr;
    for (const auto& symbol : fixture.symbols)
        if (symbol.value <= linked && (!best || symbol.value >= best->value)) best = &symbol;
    return best;
}

std::string fixtureSymbol(const Fixture& fixture, const LaidOutImage& laid, uint64_t pc) {
    const auto* symbol = symbolHolding(fixture, pc - static_cast<uint64_t>(laid.slide()));
    return symbol ? symbol->name : "";
}

}  // namespace

TEST(CompactUnwindWalks, SyntheticSixtyFourBitArmStacksThroughTheFixture) {
    const Fixture& fixture = machofixtures::unwind_arm64;
    const File file = readFixture(fixture);
    auto laid = LaidOutImage::anywhere(file);
    ListedImage listed(laid->header(), "unwind_arm64");
    ASSERT_EQ(listed.status, CRK_ESUCCESS);
    const uint64_t leafLocals = laid->loaded(symbolNamed(fixture, "_wm_leaf_locals")->value);  // frameless, 48
    const uint64_t frameEntry = laid->loaded(symbolNamed(fixture, "_wm_frame_entry")->value);  // frame, 4 pairs

    // Frame 0 in wm_leaf_locals: its 48 bytes, then wm_frame_entry's eight saved registers below its
    // frame pointer, the saved frame pointer and the return address (into wm_leaf_locals again).
    std::vector<uint64_t> stack(32);
    for (size_t i = 0; i < 8; ++i) stack[6 + i] = 0x100 + i;
    stack[14] = at(stack, 24);
    stack[15] = leafLocals + 4;
    crk_async_thread_state start = arm64Frame();
    crk_async_thread_state_set_reg(&start, CRK_REG_IP, leafLocals + 8);
    crk_async_thread_state_set_reg(&start, CRK_REG_SP, at(stack, 0));
    crk_async_thread_state_set_reg(&start, CRK_REG_FP, at(stack, 14));
    crk_async_thread_state_set_reg(&start, 32, frameEntry + 0x20);
    crk_async_thread_state_set_reg(&start, 31, 0x28);  // x28: callee-saved, not saved by either frame

    const Walk walk = walkFrom(start, 8, {plframe_cursor_read_compact_unwind});
    ASSERT_EQ(walk.pcs.size(), 3u) << plframe_strerror(walk.end);
    EXPECT_EQ(walk.pcs[1], frameEntry + 0x20);
    EXPECT_EQ(crk_async_thread_state_get_reg(&walk.frames[1], CRK_REG_SP), at(stack, 6));
    EXPECT_EQ(walk.pcs[2], leafLocals + 4);
    const crk_async_thread_state& caller = walk.frames[2];
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_FP), at(stack, 24));
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_SP), at(stack, 16));
    // x26, x25, x24, x23, x22, x21, x20, x19 from fp - 64 on.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(crk_async_thread_state_get_reg(&caller, 29 - i), 0x100u + i) << i;
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, 31), 0x28u);
    // The frameless function again, without lr: the entry cannot be applied and the walk ends.
    EXPECT_EQ(walk.end, PLFRAME_ENOFRAME);
}

TEST(CompactUnwindWalks, AnEncodingOfZeroEndsTheWalk) {
    // A synthetic image: its compressed page's common encoding is 0 (no frame), its regular page
    // defers to DWARF (which it does not have).
    SyntheticUnwindInfo info;
    info.bytes.patch32(28, 0);  // the common encoding
    MachOBuilder builder(true, false, CRK_CPU_TYPE_X86_64, 0x300000000);
    builder.segment("__TEXT", PROT_READ | PROT_EXEC);
    builder.section("__text", 0x2100);
    builder.section("__unwind_info", info.bytes.size());
    builder.contents("__TEXT", "__unwind_info") = info.bytes.data;
    auto laid = LaidOutImage::anywhere(builder.build());
    ListedImage listed(laid->header());
    ASSERT_EQ(listed.status, CRK_ESUCCESS);
    crk_async_thread_state start;
    crk_async_thread_state_init(&start, CRK_CPU_TYPE_X86_64);
    crk_async_thread_state_set_reg(&start, CRK_REG_IP, laid->header() + 0x2000);
    crk_async_thread_state caller;
    EXPECT_EQ(plframe_cursor_read_compact_unwind(crk_task_self(), processImages(), &start, nullptr, &caller),
              PLFRAME_ENOFRAME);
    crk_async_thread_state_set_reg(&start, CRK_REG_IP, laid->header() + 0x1010);  // 0x04000001: DWARF
    EXPECT_EQ(plframe_cursor_read_compact_unwind(crk_task_self(), processImages(), &start, nullptr, &caller),
              PLFRAME_ENOFRAME);
    crk_async_thread_state_set_reg(&start, CRK_REG_IP, laid->header() + 0x0800);  // below every entry
    EXPECT_EQ(plframe_cursor_read_compact_unwind(crk_task_self(), processImages(), &start, nullptr, &caller),
              PLFRAME_ENOTSUP);
}

namespace {

struct RunningWalk {
    Walk walk;
};

__attribute__((noinline)) void walkFromTheCallback(void* context) {
    static_cast<RunningWalk*>(context)->walk = walkCurrentThread(64);
}

using ChainEntry = long (*)(void (*)(void*), void*);

}  // namespace

TEST(CompactUnwindWalks, TheRunningX8664FixtureIsWalkedFromElfThroughMachOBackToElf) {
    const Fixture& fixture = machofixtures::unwind_x86_64;
    const File file = readFixture(fixture);
    auto laid = LaidOutImage::anywhere(file);
    ASSERT_TRUE(laid);
    ListedImage listed(laid->header(), "unwind_x86_64");
    ASSERT_EQ(listed.status, CRK_ESUCCESS);

    // The fixture's code imports nothing and runs here once its "__TEXT" is executable.
    RunningWalk result;
    const auto chain = reinterpret_cast<ChainEntry>(laid->loaded(symbolNamed(fixture, "_wm_unwind_chain")->value));
    chain(walkFromTheCallback, &result);

    const Walk& walk = result.walk;
    const auto* text = sectionNamed(fixture, "__TEXT", "__text");
    auto inFixture = [&](uint64_t pc) {
        return pc >= laid->loaded(text->address) && pc < laid->loaded(text->address + text->size);
    };
    size_t first = 0;
    while (first < walk.pcs.size() && !inFixture(walk.pcs[first])) ++first;
    ASSERT_LT(first, walk.pcs.size()) << "the walk never reached the fixture: " << plframe_strerror(walk.end);
    ASSERT_GE(first, 1u);
    EXPECT_NE(symbolAt(walk.pcs[first - 1]).find("walkFromTheCallback"), std::string::npos);
    // DWARF (the entry defers to "__eh_frame"), frameless with the size read from the code,
    // frameless with the size in the encoding, frame pointer, frameless again.
    const char* expected[] = {"_wm_preserving", "_wm_big_frame", "_wm_frameless", "_wm_frame_entry",
                              "_wm_unwind_chain"};
    ASSERT_GE(walk.pcs.size(), first + 6) << plframe_strerror(walk.end);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(fixtureSymbol(fixture, *laid, walk.pcs[first + i] - 1), expected[i]) << "frame " << first + i;
    // Back in the test program: this test's body called the chain.
    EXPECT_NE(symbolAt(walk.pcs[first + 5]).find("TheRunningX8664FixtureIsWalkedFromElfThroughMachOBackToElf"),
              std::string::npos)
        << symbolAt(walk.pcs[first + 5]);
}
