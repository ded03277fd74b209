// DWARF call frame information, expressions and the CFA program on small sections
// laid out byte by byte, and the image reader on the test program's own images.
#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CrashReporter/CRKDwarf.h"
#include "CrashReporter/CRKDwarfCFAState.h"
#include "CrashReporter/CRKDwarfExpression.h"
#include "CrashReporter/CRKElfImage.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKSharedState.h"
#include "CrashReporterTestSupport.h"

namespace {

const crk_async_byteorder* little() { return crk_async_byteorder_little_endian(); }

// A section of one CIE and one FDE covering [start, start + range) with absolute pointers.
Bytes sectionWith(const char* augmentation, const Bytes& augmentationData, uint8_t version, uint64_t start,
                  uint64_t range, const Bytes& instructions = {}) {
    // The CIE goes first, so the FDE's back reference is to offset 0.
    Bytes section = cieEntry(augmentation, augmentationData, Bytes(), version);
    Bytes fields;
    fields.u64(start).u64(range);
    // An FDE carries the length of its augmentation data only if its CIE's augmentation starts
    // with z, so the flag is taken from that string. The FDE's offset is read from the section's
    // size before the entry is appended.
    section.append(fdeEntry(section.size(), 0, fields, Bytes(), instructions, augmentation[0] == 'z'));
    // A zero length field ends the section, and a walk that matches nothing stops there.
    section.u32(0);
    return section;
}

// Looks a pc up by walking the entries from offset 0 with a 64-bit reader. The section must stay
// alive and unchanged during the call, because the window refers to its bytes.
crk_error_t findIn(const Bytes& section, uint64_t pc, crk_async_dwarf_fde_info_t* fde, bool debugFrame = false) {
    crk_async_mobject mobj = windowOn(section);
    crk::async::dwarf_frame_reader<uint64_t> reader;
    reader.init(&mobj, little(), true, debugFrame);
    return reader.find_fde(0, pc, fde);
}

}  // namespace

TEST(DwarfFrames, FindingEntries) {
    crk_async_dwarf_fde_info_t fde;
    Bytes empty;
    empty.u32(0).u32(0);
    EXPECT_EQ(findIn(empty, 0x1000, &fde), CRK_ENOTFOUND) << "a zero length ends the walk";

    const Bytes section = sectionWith("", Bytes(), 1, 0x1000, 0x100);
    // The range is half open: 0x1000 + 0x100 makes 0x10FF the last address that is found and
    // 0x1100 the first that is not. 0xFFF checks the lower edge.
    struct {
        uint64_t pc;
        crk_error_t status;
    } cases[] = {{0x1000, CRK_ESUCCESS}, {0x10FF, CRK_ESUCCESS}, {0x1100, CRK_ENOTFOUND}, {0xFFF, CRK_ENOTFOUND}};
    for (const auto& c : cases) EXPECT_EQ(findIn(section, c.pc, &fde), c.status) << std::hex << c.pc;
    ASSERT_EQ(findIn(section, 0x1000, &fde), CRK_ESUCCESS);
    EXPECT_EQ(fde.pc_start, 0x1000u);
    EXPECT_EQ(fde.pc_end, 0x1100u);
    // Here the offset is that of the CIE's length field, counted from the start of the section.
    // The parsed CIE in the search table test reports 4 instead, the position after that field.
    EXPECT_EQ(fde.cie_offset, 0u);
}

TEST(DwarfFrames, BadEntriesEndInStatusCodes) {
    crk_async_dwarf_fde_info_t fde;
    // The wanted pc has no bearing on how the bad entries are judged. The last case starts 5 below
    // the top of the address space, so adding 0x100 wraps around to 0xFB, and that is reported as
    // an invalid entry rather than as a pc not found.
    struct {
        const char* what;
        Bytes section;
        crk_error_t status;
    } cases[] = {
        {"augmentation not starting with z", sectionWith("eh", Bytes(), 1, 0x1000, 0x100), CRK_ENOTSUP},
        {"version 2", sectionWith("", Bytes(), 2, 0x1000, 0x100), CRK_EINVAL},
        {"range overflowing", sectionWith("", Bytes(), 1, ~uint64_t{0} - 4, 0x100), CRK_EINVAL},
    };
    for (auto& c : cases) EXPECT_EQ(findIn(c.section, 0x1000, &fde), c.status) << c.what;

    Bytes pastEnd = sectionWith("", Bytes(), 1, 0x1000, 0x100);
    pastEnd.patch32(0, 0x1000);  // the CIE's length runs past the section: the walk steps off its end
    EXPECT_EQ(findIn(pastEnd, 0x1000, &fde), CRK_ENOTFOUND);
    // The size of an identical CIE is the offset at which the FDE starts, and the length field is
    // the FDE's first four bytes.
    const size_t fdeStart = cieEntry("", Bytes(), Bytes()).size();
    Bytes fdePastEnd = sectionWith("", Bytes(), 1, 0x1000, 0x100);
    fdePastEnd.patch32(fdeStart, 0x1000);  // the FDE's length runs past the section
    // An overlong FDE is an error, whereas the overlong CIE above just ended the walk without a
    // match.
    EXPECT_EQ(findIn(fdePastEnd, 0x1000, &fde), CRK_EINVAL);

    Bytes wrongId = sectionWith("", Bytes(), 1, 0x1000, 0x100);
    wrongId.patch32(wrongId.size() - 4, 0);
    const size_t fdeAt = cieEntry("", Bytes(), Bytes()).size();
    wrongId.patch32(fdeAt + 4, 2);  // the FDE's CIE pointer lands inside the CIE: its "id" is not one
    EXPECT_NE(findIn(wrongId, 0x1000, &fde), CRK_ESUCCESS);
}

TEST(DwarfFrames, PointerEncodingsAndAugmentations) {
    // "zR" with pc-relative signed 4-byte pointers: the start is the field's own address plus the value.
    Bytes section = cieEntry("zR", Bytes().u8(0x1B), Bytes());
    const size_t fdeAt = section.size();
    Bytes fields;
    // Just the start is relative to its field. The range is a plain length, so the end is the
    // start plus 0x20.
    fields.u32(0x100).u32(0x20);
    section.append(fdeEntry(fdeAt, 0, fields, Bytes(), Bytes().u8(0), true)).u32(0);
    // The field follows the FDE's 4-byte length and 4-byte CIE pointer, hence the 8. The address
    // is taken after the last append, because growing the vector can move its bytes and the
    // pc-relative start moves with them.
    const uint64_t field = section.address() + fdeAt + 8;
    crk_async_dwarf_fde_info_t fde;
    ASSERT_EQ(findIn(section, field + 0x100, &fde), CRK_ESUCCESS);
    EXPECT_EQ(fde.pc_start, field + 0x100);
    EXPECT_EQ(fde.pc_end, field + 0x120);

    // "zPLR": personality (absolute), LSDA encoding, pointer encoding; the FDE's LSDA is skipped.
    Bytes cieData;
    // The data follows the order of the letters P, L and R: the personality's encoding and its
    // 8-byte value, then the LSDA encoding, then the pointer encoding. Encoding 0 means an
    // absolute pointer of the machine's size.
    cieData.u8(0x00).u64(0xABCDEF).u8(0x00).u8(0x00);
    Bytes zplr = cieEntry("zPLR", cieData, Bytes());
    const size_t at = zplr.size();
    zplr.append(fdeEntry(at, 0, Bytes().u64(0x2000).u64(0x10), Bytes().u64(0x5555), Bytes().u8(0x0C).u8(7).u8(8), true))
        .u32(0);
    crk_async_mobject mobj = windowOn(zplr);
    crk::async::gnu_ehptr_reader<uint64_t> reader(little());
    crk_async_dwarf_cie_info_t cie;
    // The CIE is parsed directly as well, because finding an FDE does not hand back the
    // personality.
    ASSERT_EQ(crk_async_dwarf_cie_info_init<uint64_t>(&cie, &mobj, little(), &reader, zplr.address()), CRK_ESUCCESS);
    EXPECT_TRUE(cie.eh_augmentation.has_personality_address);
    EXPECT_EQ(cie.eh_augmentation.personality_address, 0xABCDEFu);
    ASSERT_EQ(findIn(zplr, 0x2000, &fde), CRK_ESUCCESS);
    // The three instruction bytes are 0x0C, 7 and 8. A longer count would mean that the LSDA
    // pointer, or its length, had been taken for instructions.
    EXPECT_EQ(fde.fde_instruction_length, 3u) << "the instructions start after the LSDA pointer";

    // The aligned encoding skips to the next 8-byte boundary and counts the skipped bytes.
    Bytes aligned;
    // Eight filler bytes put the value at offset 8. The read starts at offset 2, so it skips 6
    // bytes and then reads 8, which makes the 14 bytes counted below.
    aligned.u16(0).u8(0).u8(0).u32(0).u64(0x1122334455667788);
    crk_async_mobject window = windowOn(aligned);
    crk::async::gnu_ehptr_reader<uint64_t> alignedReader(little());
    // The reader is told where the section starts before it meets the aligned encoding; here that
    // is the start of the buffer itself.
    alignedReader.set_frame_section_base(static_cast<uint64_t>(aligned.address()), 0);
    uint64_t value = 0;
    crk_vm_size_t size = 0;
    ASSERT_EQ(alignedReader.read(&window, aligned.address() + 2, 0, DW_EH_PE_aligned, &value, &size), CRK_ESUCCESS);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(value, 0x1122334455667788u);
    // This reader was never given a text base, and a text-relative pointer comes back as
    // unsupported. The omit encoding says that there is no pointer, which has a status of its own
    // so that a caller can tell the two apart.
    EXPECT_EQ(reader.read(&window, aligned.address(), 0, DW_EH_PE_textrel, &value, &size), CRK_ENOTSUP);
    EXPECT_EQ(reader.read(&window, aligned.address(), 0, DW_EH_PE_omit, &value, &size), CRK_ENOTFOUND);
}

namespace {

// Parses the FDE at offset `at` of the section in a window of its first `length` bytes, through the
// read cache given (and the CIE cache it carries) or without one.
template <typename machine_ptr>
crk_error_t parseFde(const Bytes& section, size_t length, size_t at, crk_async_read_cache* cache,
                     crk_async_dwarf_fde_info_t* fde, crk_async_dwarf_cie_info_t* cie) {
    // The task is a copy, so the cache set here affects just this parse and not later uses of the
    // process's own task. A null cache gives the plain parse that cached results are compared
    // with.
    crk_task_t task = crk_task_self();
    task.cache = cache;
    crk_async_mobject mobj;
    // The window may be shorter than the section. That is how a test cuts off an entry while the
    // bytes behind the window still exist.
    EXPECT_EQ(crk_async_mobject_init(&mobj, task, section.address(), length, true), CRK_ESUCCESS);
    *cie = crk_async_dwarf_cie_info_t{};
    return crk_async_dwarf_fde_info_init<machine_ptr>(fde, &mobj, little(), section.address() + at, false, cie);
}

// Compares the CIEs member by member, so padding bytes in the structures play no part. A member
// added to the structure has to be added here too, or a cache that loses it would go unnoticed.
void expectSameCie(const crk_async_dwarf_cie_info_t& a, const crk_async_dwarf_cie_info_t& b) {
    EXPECT_EQ(a.cie_offset, b.cie_offset);
    EXPECT_EQ(a.cie_length, b.cie_length);
    EXPECT_EQ(a.cie_version, b.cie_version);
    EXPECT_EQ(a.code_alignment_factor, b.code_alignment_factor);
    EXPECT_EQ(a.data_alignment_factor, b.data_alignment_factor);
    EXPECT_EQ(a.return_address_register, b.return_address_register);
    EXPECT_EQ(a.has_eh_augmentation, b.has_eh_augmentation);
    EXPECT_EQ(a.eh_augmentation.has_personality_address, b.eh_augmentation.has_personality_address);
    EXPECT_EQ(a.eh_augmentation.personality_address, b.eh_augmentation.personality_address);
    EXPECT_EQ(a.eh_augmentation.lsda_encoding, b.eh_augmentation.lsda_encoding);
    EXPECT_EQ(a.eh_augmentation.pointer_encoding, b.eh_augmentation.pointer_encoding);
    EXPECT_EQ(a.initial_instructions_offset, b.initial_instructions_offset);
    EXPECT_EQ(a.initial_instructions_length, b.initial_instructions_length);
}

}  // namespace

TEST(DwarfFrames, TheCIECacheOfAWalkAnswersAsAParseWould) {
    // "zPLR" whose personality is read through a pointer, as compilers emit it.
    uint64_t personality = 0xABCDEF;
    Bytes data;
    // With the indirect flag the 8 bytes hold the address of the variable, and the parser has to
    // read the personality from there. The variable can then be changed later without touching the
    // section, which shows whether the CIE was read again.
    data.u8(DW_EH_PE_indirect | DW_EH_PE_udata8).u64(reinterpret_cast<uint64_t>(&personality)).u8(0).u8(0);
    const Bytes cie = cieEntry("zPLR", data, Bytes().u8(0x0C).u8(7).u8(8));
    const size_t at = cie.size();
    const Bytes fde = fdeEntry(at, 0, Bytes().u64(0x2000).u64(0x10), Bytes().u64(0), Bytes().u8(0), true);
    Bytes section = Bytes().append(cie).append(fde).u32(0);
    // The same, with a CIE whose length runs on to the section's end: whole in the section, cut by
    // a window that ends after the FDE.
    Bytes overlong = section;
    // The length field does not count its own 4 bytes, so size - 4 makes the CIE end exactly at
    // the section's end, over the FDE and the terminator.
    overlong.patch32(0, static_cast<uint32_t>(overlong.size() - 4));
    // A window of this length ends 4 bytes before the section does, just ahead of the terminator.
    // The FDE is whole in it, but the overlong CIE runs 4 bytes past its end.
    const size_t fdeEnd = at + fde.size();

    crk_async_read_cache cache;
    // The two caches are set up separately and then linked. The read cache merely points at the
    // CIE cache, so both must live as long as the parses that use them.
    crk_async_read_cache_init(&cache);
    crk_async_dwarf_cie_cache cies;
    crk_async_dwarf_cie_cache_init(&cies);
    cache.cies = &cies;
    crk_async_dwarf_fde_info_t fdeInfo;
    crk_async_dwarf_cie_info_t cieInfo;
    // These two parses fill the cache: section and overlong are separate buffers, so their CIEs
    // have different addresses and each gets remembered.
    ASSERT_EQ(parseFde<uint64_t>(section, section.size(), at, &cache, &fdeInfo, &cieInfo), CRK_ESUCCESS);
    EXPECT_EQ(cieInfo.eh_augmentation.personality_address, 0xABCDEFu);
    ASSERT_EQ(parseFde<uint64_t>(overlong, overlong.size(), at, &cache, &fdeInfo, &cieInfo), CRK_ESUCCESS);

    // Each parse through the cache that now holds both CIEs gives what a parse without it gives.
    struct {
        const char* what;
        const Bytes* bytes;
        size_t length;
        bool m64;
    } cases[] = {
        {"the window parsed before", &section, section.size(), true},
        {"32-bit pointers", &section, section.size(), false},
        {"a window that cuts the CIE", &overlong, fdeEnd, true},
        {"the whole overlong CIE", &overlong, overlong.size(), true},
    };
    // The cases after the first ask for a CIE the cache has seen, but under other conditions:
    // another pointer size, or a window that no longer holds all of it. A cache that matched by
    // address alone would answer these wrongly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        crk_async_dwarf_fde_info_t cachedFde, plainFde;
        crk_async_dwarf_cie_info_t cachedCie, plainCie;
        const auto parse = [&](crk_async_read_cache* through, crk_async_dwarf_fde_info_t* f,
                               crk_async_dwarf_cie_info_t* e) {
            return c.m64 ? parseFde<uint64_t>(*c.bytes, c.length, at, through, f, e)
                         : parseFde<uint32_t>(*c.bytes, c.length, at, through, f, e);
        };
        const crk_error_t plain = parse(nullptr, &plainFde, &plainCie);
        // The status is compared even when the plain parse fails, since an entry in the cache must
        // not turn a failure into a success. The members are compared on success alone, as a
        // failed parse need not fill them.
        ASSERT_EQ(parse(&cache, &cachedFde, &cachedCie), plain);
        if (plain != CRK_ESUCCESS) continue;
        expectSameCie(cachedCie, plainCie);
        EXPECT_EQ(cachedFde.pc_start, plainFde.pc_start);
        EXPECT_EQ(cachedFde.pc_end, plainFde.pc_end);
        EXPECT_EQ(cachedFde.fde_instruction_offset, plainFde.fde_instruction_offset);
    }
    // Pins down that the cut window really fails, so the matching case in the loop compares two
    // failures and not two successes.
    EXPECT_EQ(parseFde<uint64_t>(overlong, fdeEnd, at, nullptr, &fdeInfo, &cieInfo), CRK_EINVAL);

    // Within a walk memory does not change: the cache answers without reading the CIE again. A
    // fresh cache reads it as it is now.
    personality = 0x1234;
    ASSERT_EQ(parseFde<uint64_t>(section, section.size(), at, &cache, &fdeInfo, &cieInfo), CRK_ESUCCESS);
    EXPECT_EQ(cieInfo.eh_augmentation.personality_address, 0xABCDEFu);
    // Just the CIE cache is emptied while the read cache stays as it was. The new value then shows
    // that the old one came from the remembered CIE.
    crk_async_dwarf_cie_cache_init(&cies);
    ASSERT_EQ(parseFde<uint64_t>(section, section.size(), at, &cache, &fdeInfo, &cieInfo), CRK_ESUCCESS);
    EXPECT_EQ(cieInfo.eh_augmentation.personality_address, 0x1234u);
}

namespace {

// A word of the test program's own data, in a segment of an image of the process.
const uint64_t personalityInImage = 0x5EED0FF1CE;

}  // namespace

TEST(DwarfFrames, AnIndirectPersonalityReadsInPlaceOnlyInAnImageFoundPresent) {
    // Once a walk has found the test program present, a pointer into its data is read in place;
    // a pointer elsewhere is read through the task, and one that cannot be read fails the parse
    // as it does without a cache.
    crk_async_image_list* images = processImages();
    // The list is searched between switching reading on and off again, as in the other tests that
    // look at images. The image found here is used below to mark the test program as present.
    crk_async_image_list_set_reading(images, true);
    const crk_async_image* own =
        crk_async_image_containing_address(images, reinterpret_cast<uint64_t>(&personalityInImage));
    crk_async_image_list_set_reading(images, false);
    ASSERT_NE(own, nullptr);
    // A local variable lies on the stack, in memory that can be read but belongs to no image.
    const uint64_t onStack = 0xC0FFEE;
    struct {
        const char* what;
        uint64_t pointer;
        bool present;
    } cases[] = {
        {"in an image found present", reinterpret_cast<uint64_t>(&personalityInImage), true},
        {"in an image not found present yet", reinterpret_cast<uint64_t>(&personalityInImage), false},
        {"outside every image", reinterpret_cast<uint64_t>(&onStack), true},
        {"on an unmapped page", 0x10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data;
        data.u8(DW_EH_PE_indirect | DW_EH_PE_udata8).u64(c.pointer).u8(0).u8(0);
        const Bytes cie = cieEntry("zPLR", data, Bytes().u8(0x0C).u8(7).u8(8));
        const size_t at = cie.size();
        const Bytes section = Bytes()
                                  .append(cie)
                                  .append(fdeEntry(at, 0, Bytes().u64(0x2000).u64(0x10), Bytes().u64(0), Bytes(), true))
                                  .u32(0);
        crk_async_read_cache cache;
        // The cache is set up afresh for each case. Otherwise the first case would leave the image
        // marked as present, and the second could no longer check the state before that.
        crk_async_read_cache_init(&cache);
        crk_task_t task = crk_task_self();
        task.cache = &cache;
        if (c.present) {
            // The call matters for its side effect too: through the task's cache it records that
            // the image is present, and the parse below can rely on that.
            ASSERT_TRUE(crk_async_elf_is_present(&own->elf, task));
        }
        crk_async_dwarf_fde_info_t cachedFde, plainFde;
        crk_async_dwarf_cie_info_t cachedCie, plainCie;
        const crk_error_t plain = parseFde<uint64_t>(section, section.size(), at, nullptr, &plainFde, &plainCie);
        ASSERT_EQ(parseFde<uint64_t>(section, section.size(), at, &cache, &cachedFde, &cachedCie), plain);
        // The unmapped case ends here with both parses failing alike. It must not go on, because
        // the comparison below reads through the pointer itself and would crash the test.
        if (c.pointer == 0x10) {
            EXPECT_NE(plain, CRK_ESUCCESS);
            continue;
        }
        ASSERT_EQ(plain, CRK_ESUCCESS);
        EXPECT_EQ(cachedCie.eh_augmentation.personality_address, *reinterpret_cast<const uint64_t*>(c.pointer));
        expectSameCie(cachedCie, plainCie);
    }
}

TEST(DwarfFrames, LEB128Values) {
    // E5 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. Nine bytes carry 63 bits, so the
    // tenth can add just one more, and the second case is the largest 64-bit value. An eleventh
    // byte is too wide and unsupported, while a last byte that still announces another one is
    // invalid because the data ends.
    struct {
        Bytes bytes;
        crk_error_t status;
        uint64_t value;
        crk_vm_size_t size;
    } cases[] = {
        {Bytes().u8(0xE5).u8(0x8E).u8(0x26), CRK_ESUCCESS, 624485, 3},
        {Bytes().raw("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 10), CRK_ESUCCESS, ~uint64_t{0}, 10},
        {Bytes().raw("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x81\x01", 11), CRK_ENOTSUP, 0, 0},
        {Bytes().u8(0x80).u8(0x80), CRK_EINVAL, 0, 0},
    };
    for (auto& c : cases) {
        crk_async_mobject mobj = windowOn(c.bytes);
        uint64_t value = 0;
        crk_vm_size_t size = 0;
        EXPECT_EQ(crk_async_dwarf_read_uleb128(&mobj, c.bytes.address(), 0, &value, &size), c.status);
        if (c.status == CRK_ESUCCESS) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(size, c.size);
        }
    }
    Bytes negative;
    // Bit 0x40 of the last byte is the sign, so 0x7F extends to -1; read as unsigned it would be
    // 127.
    negative.u8(0x7F);
    crk_async_mobject mobj = windowOn(negative);
    int64_t value = 0;
    crk_vm_size_t size = 0;
    ASSERT_EQ(crk_async_dwarf_read_sleb128(&mobj, negative.address(), 0, &value, &size), CRK_ESUCCESS);
    EXPECT_EQ(value, -1);
}

namespace {

// Evaluates the bytes as one whole expression. The two types are the machine's unsigned and signed
// word, so one test can run both widths. Without a frame the evaluation gets a 64-bit ARM state in
// which no register is set, and the initial values are on the stack before the first operation.
template <typename machine_ptr, typename machine_ptr_s>
crk_error_t evaluate(const Bytes& expression, machine_ptr* result, const crk_async_thread_state* frame = nullptr,
                     std::initializer_list<machine_ptr> initial = {}) {
    crk_async_thread_state empty;
    crk_async_thread_state_init(&empty, CRK_CPU_TYPE_ARM64);
    crk_async_mobject mobj;
    crk_async_mobject_init_trusted(&mobj, crk_task_self(), expression.address(), expression.size());
    return crk_async_dwarf_expression_eval<machine_ptr, machine_ptr_s>(
        &mobj, crk_task_self(), frame ? frame : &empty, little(), expression.address(), 0, expression.size(),
        initial.begin(), initial.size(), result);
}

}  // namespace

TEST(DwarfExpressions, Operations) {
    // A skip of 0xFFFD is -3, the size of the operation itself, so it would jump to its own start
    // for ever and is refused. The taken branch steps over one byte, lit2, and leaves 4. After rot
    // the stack of 1, 2, 3 has 2 on top, then 1, then 3, so two drops leave 3. An expression that
    // leaves nothing on the stack has no result and fails.
    struct {
        const char* what;
        Bytes bytes;
        crk_error_t status;
        uint64_t value;
    } cases[] = {
        {"lit5 lit3 minus", Bytes().u8(0x35).u8(0x33).u8(0x1C), CRK_ESUCCESS, 2},
        {"lit3 lit5 lt", Bytes().u8(0x33).u8(0x35).u8(0x2D), CRK_ESUCCESS, 1},
        {"reg0", Bytes().u8(0x50), CRK_ENOTSUP, 0},
        {"addr", Bytes().u8(0x03), CRK_ENOTSUP, 0},
        {"skip out of the stream", Bytes().u8(0x2F).u16(10), CRK_EINVAL, 0},
        {"skip to itself", Bytes().u8(0x2F).u16(0xFFFD), CRK_EINVAL, 0},
        {"bra taken", Bytes().u8(0x31).u8(0x28).u16(1).u8(0x32).u8(0x34), CRK_ESUCCESS, 4},
        {"div by zero", Bytes().u8(0x31).u8(0x30).u8(0x1B), CRK_EINVAL, 0},
        {"drop on empty", Bytes().u8(0x13), CRK_EINVAL, 0},
        {"plus on empty", Bytes().u8(0x22), CRK_EINTERNAL, 0},
        {"pick beyond", Bytes().u8(0x31).u8(0x15).u8(1), CRK_EINVAL, 0},
        {"rot", Bytes().u8(0x31).u8(0x32).u8(0x33).u8(0x17).u8(0x13).u8(0x13), CRK_ESUCCESS, 3},
        {"const8s", Bytes().u8(0x0F).u64(~uint64_t{1}), CRK_ESUCCESS, ~uint64_t{1}},
        {"operand cut off", Bytes().u8(0x0C).u8(1), CRK_EINVAL, 0},
        {"empty", Bytes(), CRK_EINVAL, 0},
    };
    for (auto& c : cases) {
        uint64_t result = 0;
        // The result is compared on success alone. The extra parentheses keep the comma between
        // the template arguments from splitting the macro's arguments.
        EXPECT_EQ((evaluate<uint64_t, int64_t>(c.bytes, &result)), c.status) << c.what;
        if (c.status == CRK_ESUCCESS) {
            EXPECT_EQ(result, c.value) << c.what;
        }
    }
    uint32_t narrow = 0;
    // 0xFFFFFFFE divided by 2 is 0x7FFFFFFF when both are unsigned; a signed division would take
    // the first as -2 and give 0xFFFFFFFF.
    ASSERT_EQ((evaluate<uint32_t, int32_t>(Bytes().u8(0x0C).u32(0xFFFFFFFE).u8(0x32).u8(0x1B), &narrow)), CRK_ESUCCESS);
    EXPECT_EQ(narrow, 0x7FFFFFFFu) << "unsigned division";
    // A sized dereference asks for 8 bytes where a machine word has 4, and is refused.
    EXPECT_EQ((evaluate<uint32_t, int32_t>(Bytes().u8(0x31).u8(0x94).u8(8), &narrow)), CRK_EINVAL);
    uint64_t value = 0;
    // The same empty expression that fails above succeeds here, because the initial value is still
    // on the stack at the end.
    ASSERT_EQ((evaluate<uint64_t, int64_t>(Bytes(), &value, nullptr, {7})), CRK_ESUCCESS);
    EXPECT_EQ(value, 7u);

    crk_async_thread_state frame;
    crk_async_thread_state_init(&frame, CRK_CPU_TYPE_ARM64);
    crk_async_thread_state_set_reg(&frame, CRK_REG_SP, 0x1000);
    // 0x8F is 0x70 + 31, the short form for register 31, and the operand 16 is added to its value:
    // 0x1000 + 16 = 0x1010. The longer form 0x92 below names the register in an operand and must
    // give the same.
    ASSERT_EQ((evaluate<uint64_t, int64_t>(Bytes().u8(0x8F).sleb(16), &value, &frame)), CRK_ESUCCESS);
    EXPECT_EQ(value, 0x1010u) << "breg31 is sp on 64-bit ARM";
    ASSERT_EQ((evaluate<uint64_t, int64_t>(Bytes().u8(0x92).uleb(31).sleb(16), &value, &frame)), CRK_ESUCCESS);
    EXPECT_EQ(value, 0x1010u);
    // A register that exists but has no value in the frame is not found, while column 40 further
    // down, which has no register on this processor, is unsupported. The evaluation never takes an
    // unknown register for zero.
    EXPECT_EQ((evaluate<uint64_t, int64_t>(Bytes().u8(0x70).sleb(0), &value, &frame)), CRK_ENOTFOUND)
        << "x0 is not known";
    EXPECT_EQ((evaluate<uint64_t, int64_t>(Bytes().u8(0x92).uleb(40).sleb(0), &value, &frame)), CRK_ENOTSUP);
    uint64_t word = 0x1234;
    Bytes deref;
    // Pushes the address of a local variable and reads through it, so the test needs no memory
    // beyond its own.
    deref.u8(0x0E).u64(reinterpret_cast<uint64_t>(&word)).u8(0x06);
    ASSERT_EQ((evaluate<uint64_t, int64_t>(deref, &value)), CRK_ESUCCESS);
    EXPECT_EQ(value, 0x1234u);
}

namespace {

using State = crk::async::dwarf_cfa_state<uint64_t, int64_t>;

// A CIE with just the members a CFA program needs. The data alignment of -8 scales the offsets: an
// operand of 2 in an offset rule means CFA - 16. The return column is 16 for x86-64 and 30 for
// 64-bit ARM.
crk_async_dwarf_cie_info_t cieFor(uint64_t returnColumn) {
    crk_async_dwarf_cie_info_t cie{};
    cie.code_alignment_factor = 1;
    cie.data_alignment_factor = -8;
    cie.return_address_register = returnColumn;
    return cie;
}

// Runs a program on the given state, which keeps its rules afterwards, so a second run starts from
// what the first one left. A pc of 0 runs the program to its end; another pc stops it before the
// rows that begin after that address.
crk_error_t run(State& state, const Bytes& program, uint64_t pc = 0, uint64_t start = 0x1000,
                const crk_async_dwarf_cie_info_t& cie = cieFor(16)) {
    crk_async_mobject mobj;
    crk_async_mobject_init_trusted(&mobj, crk_task_self(), program.address(), program.size());
    return state.eval_program(&mobj, pc, start, &cie, nullptr, little(), program.address(), 0, program.size());
}

}  // namespace

TEST(DwarfCFAProgram, RememberedStatesAndRestores) {
    State state;
    // def_cfa r7+16, offset r3 at cfa-16, remember, def_cfa_offset 32, restore.
    ASSERT_EQ(run(state, Bytes().u8(0x0C).uleb(7).uleb(16).u8(0x83).uleb(2).u8(0x0A).u8(0x0E).uleb(32).u8(0x0B)),
              CRK_ESUCCESS);
    // The offset is 16 again and not 32, so the restore brought back the CFA rule as well as the
    // registers.
    EXPECT_EQ(state.get_cfa_rule().offset, 16u);
    crk_dwarf_cfa_reg_rule_t rule;
    uint64_t value;
    ASSERT_TRUE(state.get_register_rule(3, &rule, &value));
    EXPECT_EQ(rule, CRK_DWARF_CFA_REG_RULE_OFFSET);
    // The value is kept unsigned, so a negative offset has to be cast back before it is compared:
    // 2 * -8 = -16.
    EXPECT_EQ(static_cast<int64_t>(value), -16);

    State deep;
    Bytes six;
    // Five remembered states is the limit, and nothing restores one in between, so the sixth has
    // no room.
    for (int i = 0; i < 6; ++i) six.u8(0x0A);
    EXPECT_EQ(run(deep, six), CRK_ENOMEM) << "a sixth remembered state";
    State shallow;
    EXPECT_EQ(run(shallow, Bytes().u8(0x0B)), CRK_EINVAL) << "restore at level 0";
    State expression;
    // The expression is a single byte that pushes 0. The instruction after it changes just the
    // offset of a register-based rule, and there is no register to go with it.
    EXPECT_EQ(run(expression, Bytes().u8(0x0F).uleb(1).u8(0x30).u8(0x0E).uleb(8)), CRK_EINVAL)
        << "def_cfa_offset while the CFA is an expression";

    // A restore gives back the rule the program started with, or none.
    State restored;
    // The first run stands for the CIE's initial instructions and leaves register 3 at CFA - 8.
    // The second run moves it to CFA - 40 and adds a rule for register 6, then restores both.
    ASSERT_EQ(run(restored, Bytes().u8(0x83).uleb(1)), CRK_ESUCCESS);
    ASSERT_EQ(run(restored, Bytes().u8(0x83).uleb(5).u8(0x86).uleb(3).u8(0xC3).u8(0xC6)), CRK_ESUCCESS);
    ASSERT_TRUE(restored.get_register_rule(3, &rule, &value));
    EXPECT_EQ(static_cast<int64_t>(value), -8);
    // Register 6 had no rule when the second run began, so restoring it removes the rule instead
    // of leaving the one at CFA - 24.
    EXPECT_FALSE(restored.get_register_rule(6, &rule, &value));
}

TEST(DwarfCFAProgram, LimitsLocationsAndVendorInstructions) {
    State full;
    Bytes rules;
    // Each rule names a different register, 100 to 200, since a repeated register could replace
    // its old rule and never fill the table.
    for (int r = 0; r < 101; ++r) rules.u8(0x05).uleb(100 + r).uleb(1);
    EXPECT_EQ(run(full, rules), CRK_ENOMEM) << "101 rules";

    // advance 4 then an offset rule: at pc 0x1002 the rule does not apply yet, at pc 0 it does.
    const Bytes advancing = Bytes().u8(0x44).u8(0x83).uleb(1);
    State early, whole;
    // The advance moves the location from 0x1000 to 0x1004. The pc 0x1002 lies before that, so the
    // program stops with the rules of the earlier row.
    ASSERT_EQ(run(early, advancing, 0x1002), CRK_ESUCCESS);
    crk_dwarf_cfa_reg_rule_t rule;
    uint64_t value;
    EXPECT_FALSE(early.get_register_rule(3, &rule, &value));
    ASSERT_EQ(run(whole, advancing, 0), CRK_ESUCCESS);
    EXPECT_TRUE(whole.get_register_rule(3, &rule, &value));

    State arguments;
    // The instruction has an operand that must be read past although its value is not used. The
    // offset rule behind it shows that the program goes on at the right byte.
    EXPECT_EQ(run(arguments, Bytes().u8(0x2E).uleb(32).u8(0x83).uleb(1)), CRK_ESUCCESS) << "GNU_args_size";
    EXPECT_TRUE(arguments.get_register_rule(3, &rule, &value));
    State vendor;
    EXPECT_EQ(run(vendor, Bytes().u8(0x2D)), CRK_ENOTSUP);
}

TEST(DwarfCFAProgram, ApplyingARow) {
    const crk_async_dwarf_cie_info_t armCie = cieFor(30), x86Cie = cieFor(16);
    // 64-bit ARM, return column 30 (lr): without a rule for it, the caller returns to lr.
    State state;
    // The CFA is register 31, the stack pointer, plus 16. No rule is given for column 30, the
    // return column.
    ASSERT_EQ(run(state, Bytes().u8(0x0C).uleb(31).uleb(16)), CRK_ESUCCESS);
    crk_async_thread_state frame, caller;
    crk_async_thread_state_init(&frame, CRK_CPU_TYPE_ARM64);
    crk_async_thread_state_set_reg(&frame, CRK_REG_SP, 0x7000);
    // The library's own number for the link register is 32, not the DWARF column 30, so the two
    // numberings must not be mixed up here.
    crk_async_thread_state_set_reg(&frame, 32, 0x4321);
    ASSERT_EQ(state.apply_state(crk_task_self(), &armCie, &frame, little(), &caller), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_IP), 0x4321u);
    // The caller's stack pointer is the CFA itself, 0x7000 + 16 = 0x7010, without any rule for the
    // register.
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_SP), 0x7010u);
    crk_async_thread_state_clear_reg(&frame, 32);
    // With the link register unknown as well there is no return address left, and the step fails
    // instead of giving a caller without a pc.
    EXPECT_EQ(state.apply_state(crk_task_self(), &armCie, &frame, little(), &caller), CRK_EINVAL);

    // x86-64: the return address saved at CFA - 8; rbx at CFA - 16.
    alignas(16) uint64_t stack[4] = {0, 0xBB, 0x5000, 0};
    State x86;
    // With rsp at stack[0], the CFA is 24 bytes further, at stack[3]. Column 16 with operand 1 is
    // CFA - 8, which is stack[2] and holds 0x5000. Register 3 with operand 2 is CFA - 16, which is
    // stack[1] and holds 0xBB.
    ASSERT_EQ(run(x86, Bytes().u8(0x0C).uleb(7).uleb(24).u8(0x90).uleb(1).u8(0x83).uleb(2)), CRK_ESUCCESS);
    crk_async_thread_state_init(&frame, CRK_CPU_TYPE_X86_64);
    crk_async_thread_state_set_reg(&frame, CRK_REG_SP, reinterpret_cast<uint64_t>(&stack[0]));
    // Set so that its absence in the caller means something: a call does not preserve rax, so its
    // value must not be handed on.
    crk_async_thread_state_set_reg(&frame, CRK_X86_64_RAX, 1);
    ASSERT_EQ(x86.apply_state(crk_task_self(), &x86Cie, &frame, little(), &caller), CRK_ESUCCESS);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_IP), 0x5000u);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_X86_64_RBX), 0xBBu);
    EXPECT_EQ(crk_async_thread_state_get_reg(&caller, CRK_REG_SP), reinterpret_cast<uint64_t>(&stack[3]));
    EXPECT_FALSE(crk_async_thread_state_has_reg(&caller, CRK_X86_64_RAX)) << "volatile";
    // Without a rule for rip the frame has no caller: the current pc is no return address.
    State outermost;
    ASSERT_EQ(run(outermost, Bytes().u8(0x0C).uleb(7).uleb(8)), CRK_ESUCCESS);
    // The pc is set on purpose, to show that it is not taken for the return address when the rule
    // is missing.
    crk_async_thread_state_set_reg(&frame, CRK_REG_IP, 0x9999);
    EXPECT_EQ(outermost.apply_state(crk_task_self(), &x86Cie, &frame, little(), &caller), CRK_EINVAL);
}

namespace {

// The build id that readelf prints for a file, as 16 bytes (zero-padded), or empty.
std::string buildIdOf(const std::string& path) {
    std::string command = "readelf -n '" + path + "' 2>/dev/null";
    // The deleter closes the pipe on every way out, also when the line is found early. It is not
    // called for a null pointer, so a failed popen just returns an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "";
    char line[512];
    while (fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        size_t at = text.find("Build ID: ");
        if (at == std::string::npos) continue;
        std::string hex = text.substr(at + 10);
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
        // The longer ids, such as the usual 20 bytes with 40 digits, are cut to the first 32
        // digits, and shorter ones are filled with zeros. The result has the same 16 bytes as the
        // UUID it is compared with.
        hex = hex.substr(0, 32);
        while (hex.size() < 32) hex += "0";
        return hex;
    }
    return "";
}

// Each byte becomes two lower-case digits with a leading zero, the form in which the expected
// build ids are written. The buffer has room for the two digits and the terminating zero.
std::string hexOf(const uint8_t* bytes, size_t n) {
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

// The unnamed namespace gives the function internal linkage, so it is not among the exported
// dynamic symbols and has to come from the full symbol table. The attribute keeps a real body at
// an address of its own.
__attribute__((noinline)) int localFunctionOfTheTests(int x) { return x * 2 + 1; }

// The names are copied into strings while reading is switched on, so the caller can compare them
// after the list has changed.
std::vector<std::string> listedNames(crk_async_image_list* list) {
    std::vector<std::string> names;
    crk_async_image_list_set_reading(list, true);
    for (auto* image = crk_async_image_list_next(list, nullptr); image; image = crk_async_image_list_next(list, image))
        names.push_back(image->elf.name);
    crk_async_image_list_set_reading(list, false);
    return names;
}

}  // namespace

namespace {

// An .eh_frame_hdr-like block followed by its .eh_frame: 8 bytes of header, the search table of
// one (initial location, FDE address) pair per FDE in the given encoding (relative to the block
// or to the field), then a section of one CIE and FDEs with gaps between them, for code at the
// block's address plus kStarts (so that every encoding can reach it).
struct TabledSection {
    // The offsets leave gaps between the ranges, such as 0x1040 to 0x1100, in which a lookup must
    // find nothing. The largest, 0x2040, still fits a signed 2-byte field. They must stay in
    // ascending order, because the table is written in this order.
    static constexpr uint64_t kStarts[] = {0x1000, 0x1100, 0x1180, 0x2000, 0x2040};  // the last two adjacent
    static constexpr uint64_t kRange = 0x40;

    // Builds the section for code at the given base and, if asked, records the offset of each FDE
    // before it is appended. The base fills fixed 8-byte fields, so it does not change the size.
    Bytes sectionFor(uint64_t base, std::vector<size_t>* fdes) const {
        Bytes section = cieEntry("", Bytes(), Bytes());
        for (uint64_t start : kStarts) {
            if (fdes) fdes->push_back(section.size());
            section.append(fdeEntry(section.size(), 0, Bytes().u64(base + start).u64(kRange), Bytes(), Bytes(), false));
        }
        return section.u32(0);
    }

    TabledSection(uint8_t encoding, size_t field) {
        const size_t table = 8, sectionAt = table + std::size(kStarts) * 2 * field;
        // The block gets its final size before its address is used. The section is built once with
        // base 0 just to measure it, then again with the real base, as the entries hold absolute
        // addresses inside the block. With 4-byte fields the section starts at 8 + 5 * 2 * 4 = 48.
        block.data.resize(sectionAt + sectionFor(0, nullptr).size());
        base = block.address();
        std::vector<size_t> fdes;
        const Bytes section = sectionFor(base, &fdes);
        std::memcpy(&block.data[sectionAt], section.data.data(), section.size());
        for (size_t i = 0; i < fdes.size(); ++i) {
            // The two halves of a table entry: where the code starts, and where its FDE lies.
            const uint64_t targets[] = {base + kStarts[i], base + sectionAt + fdes[i]};
            for (size_t j = 0; j < 2; ++j) {
                const size_t at = table + (2 * i + j) * field;
                // What the stored value is relative to: the field's own address, the start of the
                // block, or nothing. The start 0x1100 of the second entry with 4-byte fields sits
                // at offset 16, so it is stored as 0x1100 relative to the block and as 0x10F0
                // relative to the field.
                const uint64_t relative = (encoding & 0x70) == DW_EH_PE_pcrel     ? base + at
                                          : (encoding & 0x70) == DW_EH_PE_datarel ? base
                                                                                  : 0;
                const uint64_t value = targets[j] - relative;
                // Copies the lowest bytes of the value, which come first on a little-endian
                // machine, so one copy serves fields of 2, 4 and 8 bytes.
                std::memcpy(&block.data[at], &value, field);
            }
        }
        // One window covers the whole block, the other just the section, so an FDE address outside
        // the section can be recognised.
        hdr = windowOn(block);
        EXPECT_EQ(crk_async_mobject_init(&frames, crk_task_self(), base + sectionAt, section.size(), true),
                  CRK_ESUCCESS);
        tableAddress = base + table;
    }
    Bytes block;
    uint64_t base;
    // Both windows refer to the bytes of block, so the block must not be resized after
    // construction. A copy of the object would still look at the bytes of the first one.
    crk_async_mobject hdr, frames;
    crk_vm_address_t tableAddress;
};

}  // namespace

TEST(DwarfFrames, TheSearchTableFindsWhatTheWalkFinds) {
    const struct {
        uint8_t encoding;
        size_t field;
    } encodings[] = {
        {DW_EH_PE_datarel | DW_EH_PE_sdata4, 4},
        {DW_EH_PE_pcrel | DW_EH_PE_sdata4, 4},
        {DW_EH_PE_datarel | DW_EH_PE_udata4, 4},
        {DW_EH_PE_datarel | DW_EH_PE_sdata8, 8},
        {DW_EH_PE_datarel | DW_EH_PE_udata2, 2},
        {DW_EH_PE_pcrel | DW_EH_PE_sdata2, 2},
        {DW_EH_PE_absptr, 8},
    };
    for (const auto& e : encodings) {
        SCOPED_TRACE(testing::Message() << "encoding 0x" << std::hex << int{e.encoding});
        TabledSection tabled(e.encoding, e.field);
        crk::async::dwarf_frame_reader<uint64_t> reader;
        reader.init(&tabled.frames, little(), true, false);
        // Three extremes come first: address 0, the block's start, which lies below all the code,
        // and the highest address. For each FDE the bytes around both of its edges follow. One of
        // them, 0x203F, belongs to the FDE before the one it was derived from.
        std::vector<uint64_t> pcs = {0, tabled.base, ~uint64_t{0}};
        for (uint64_t start : TabledSection::kStarts)
            for (uint64_t offset :
                 {start - 1, start, start + 1, start + TabledSection::kRange - 1, start + TabledSection::kRange})
                pcs.push_back(tabled.base + offset);
        for (uint64_t pc : pcs) {
            crk_async_dwarf_fde_info_t walked, looked_up;
            crk_async_dwarf_cie_info_t cie;
            const crk_error_t walk = reader.find_fde(0, pc, &walked);
            const crk_error_t table = reader.find_fde_in_table(&tabled.hdr, e.encoding, tabled.tableAddress,
                                                               std::size(TabledSection::kStarts), pc, &looked_up, &cie);
            // The walk serves as the reference, also for addresses that no FDE covers, so the
            // expected status is not written out for each address.
            ASSERT_EQ(table, walk) << std::hex << pc;
            if (walk != CRK_ESUCCESS) continue;
            EXPECT_EQ(looked_up.fde_offset, walked.fde_offset) << std::hex << pc;
            EXPECT_EQ(looked_up.pc_start, walked.pc_start);
            EXPECT_EQ(looked_up.pc_end, walked.pc_end);
            EXPECT_EQ(looked_up.fde_instruction_offset, walked.fde_instruction_offset);
            EXPECT_EQ(cie.cie_offset, 4u) << "the FDE's CIE comes back with it";
            EXPECT_EQ(cie.return_address_register, 16u);
        }
        // A table that does not agree with the section is refused, for the caller to walk it.
        const size_t firstFde = 8 + e.field;
        std::memset(&tabled.block.data[firstFde], 0, e.field);
        crk_async_dwarf_fde_info_t fde;
        EXPECT_EQ(reader.find_fde_in_table(&tabled.hdr, e.encoding, tabled.tableAddress,
                                           std::size(TabledSection::kStarts), tabled.base + 0x1000, &fde),
                  CRK_EINVALID_DATA);
    }
}

TEST(ElfImages, TheSearchTablesOfTheProcessImagesFindWhatTheirWalksFind) {
    crk_async_image_list* list = processImages();
    crk_async_image_list_set_reading(list, true);
    int images = 0;
    for (auto* image = crk_async_image_list_next(list, nullptr); image;
         image = crk_async_image_list_next(list, image)) {
        const crk_async_elf& elf = image->elf;
        // Images without a search table have nothing to compare, and the reader used below is for
        // 64-bit pointers.
        if (!elf.has_search_table || !elf.m64) continue;
        SCOPED_TRACE(elf.name);
        ++images;
        crk_async_mobject frames, hdr;
        ASSERT_EQ(crk_async_elf_map(&elf, crk_task_self(), elf.eh_frame_address, elf.eh_frame_size, &frames),
                  CRK_ESUCCESS);
        ASSERT_EQ(crk_async_elf_map(&elf, crk_task_self(), elf.eh_frame_hdr_address, elf.eh_frame_hdr_size, &hdr),
                  CRK_ESUCCESS);
        crk::async::dwarf_frame_reader<uint64_t> reader;
        reader.init(&frames, elf.byteorder, true, false);
        // The entries are decoded by hand below, as pairs of signed 4-byte values relative to the
        // header. Another encoding would make that arithmetic wrong, so the test stops here
        // instead.
        ASSERT_EQ(elf.search_table_encoding, DW_EH_PE_datarel | DW_EH_PE_sdata4);
        // The step picks four entries at most, however long the table is: 100 entries give a step
        // of 26 and the entries 0, 26, 52 and 78. The added 1 keeps the step from being 0 for
        // short tables.
        const uint64_t count = elf.search_table_count, step = count / 4 + 1;
        crk_async_dwarf_fde_info_t entry;
        EXPECT_EQ(reader.find_fde_in_table(&hdr, elf.search_table_encoding, elf.search_table_address, count, 0, &entry),
                  CRK_ENOTFOUND);
        // A few of the table's entries, spread over it (each lookup of the walk reads the section
        // up to the entry): the first byte of each, and the byte before.
        for (uint64_t i = 0; i < count; i += step) {
            int32_t relative = 0;
            ASSERT_EQ(crk_async_task_memcpy(crk_task_self(), elf.search_table_address + i * 8, 0, &relative, 4),
                      CRK_ESUCCESS);
            // The value is widened as a signed number before the addition, because code often lies
            // below the header and its offset is then negative.
            const uint64_t start = elf.eh_frame_hdr_address + static_cast<uint64_t>(int64_t{relative});
            // The byte before an entry may belong to the previous function or to a gap. The walk
            // decides which, and the table has to agree.
            for (uint64_t pc : {start - 1, start}) {
                crk_async_dwarf_fde_info_t walked, looked_up;
                const crk_error_t walk = reader.find_fde(0, pc, &walked);
                ASSERT_EQ(reader.find_fde_in_table(&hdr, elf.search_table_encoding, elf.search_table_address, count, pc,
                                                   &looked_up),
                          walk)
                    << std::hex << pc;
                if (walk == CRK_ESUCCESS) {
                    EXPECT_EQ(looked_up.fde_offset, walked.fde_offset) << std::hex << pc;
                }
            }
        }
    }
    crk_async_image_list_set_reading(list, false);
    // Guards against a loop that skipped every image and so checked nothing.
    EXPECT_GE(images, 2);
}

TEST(ElfImages, AWalkFindsImagesPresentOnceAndStillTellsAChangedOrUnmappedHeader) {
    crk_async_image_list* list = processImages();
    crk_async_image_list_set_reading(list, true);
    const crk_async_elf& first = crk_async_image_list_next(list, nullptr)->elf;
    // Records of images that are gone: one whose header now reads otherwise, one whose header lies
    // in a page no longer mapped.
    auto changed = std::make_unique<crk_async_elf>(first);
    // Changes one byte in the copied record, not in memory. The image itself is intact, but what
    // is read at its address no longer matches the record.
    changed->header[EI_OSABI] ^= 0xFF;
    const long page = sysconf(_SC_PAGESIZE);
    // Mapping a page and removing it again gives an address of the right alignment with nothing
    // behind it.
    void* gone = mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    munmap(gone, static_cast<size_t>(page));
    auto unmapped = std::make_unique<crk_async_elf>(first);
    unmapped->header_address = reinterpret_cast<crk_vm_address_t>(gone);

    crk_async_read_cache cache;
    crk_async_read_cache_init(&cache);
    crk_task_t walk = crk_task_self();
    walk.cache = &cache;
    const crk_async_elf* second = &crk_async_image_list_next(list, crk_async_image_list_next(list, nullptr))->elf;
    // The bad records stand between good ones, and the first image appears twice. A mismatch or an
    // unreadable header must not spoil the answer for its neighbours, and a repeated record must
    // do no harm.
    const crk_async_elf* checked[] = {&first, changed.get(), second, unmapped.get(), &first};
    crk_async_elf_find_present(checked, std::size(checked), walk);
    EXPECT_TRUE(crk_async_elf_known_present(&first, walk));
    EXPECT_TRUE(crk_async_elf_known_present(second, walk));
    // Not known as present just means that the batch did not confirm it. The slower check below
    // gives the final answer.
    EXPECT_FALSE(crk_async_elf_known_present(changed.get(), walk));
    EXPECT_FALSE(crk_async_elf_known_present(unmapped.get(), walk));
    EXPECT_FALSE(crk_async_elf_known_present(&first, crk_task_self())) << "nothing is remembered without a cache";
    // What the one read leaves open is decided as before, and the same with or without the cache.
    for (crk_task_t task : {walk, crk_task_self()}) {
        EXPECT_TRUE(crk_async_elf_is_present(&first, task));
        EXPECT_FALSE(crk_async_elf_is_present(changed.get(), task));
        EXPECT_FALSE(crk_async_elf_is_present(unmapped.get(), task));
    }
    // A fresh walk remembers nothing.
    crk_async_read_cache_init(&cache);
    EXPECT_FALSE(crk_async_elf_known_present(&first, walk));
    crk_async_image_list_set_reading(list, false);
}

TEST(ElfImages, TheProcessImagesAreListedWithTheirBuildIds) {
    crk_async_image_list* list = processImages();
    const auto names = listedNames(list);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], crk_nasync_executable_path()) << "the main program goes by its path";
    // The kernel maps this image into the process without a file, so it is listed under a bare
    // name and not under a path.
    bool vdso = false;
    for (const auto& name : names) vdso = vdso || name == "linux-vdso.so.1";
    EXPECT_TRUE(vdso);
    EXPECT_EQ(listedNames(list), names) << "two walks, one order";
    crk_async_image_list_set_reading(list, true);
    for (auto* image = crk_async_image_list_next(list, nullptr); image;
         image = crk_async_image_list_next(list, image)) {
        const crk_async_elf& elf = image->elf;
        SCOPED_TRACE(elf.name);
        EXPECT_EQ(elf.cpu_type, CRK_CPU_TYPE_X86_64);
        EXPECT_EQ(elf.cpu_subtype, 3);
        EXPECT_GT(elf.eh_frame_size, 0u);
        // A name without a leading slash is no path, so there is no file whose build id could be
        // read.
        if (elf.name[0] != '/') continue;
        const std::string expected = buildIdOf(elf.name);
        // An empty answer means that readelf did not run or the file has no build id, neither of
        // which says anything about the list.
        if (expected.empty()) continue;
        ASSERT_TRUE(elf.has_uuid);
        EXPECT_EQ(hexOf(elf.uuid, 16), expected);
    }
    crk_async_image_list_set_reading(list, false);
}

TEST(ElfImages, AnAddressOfTheTestProgramIsNamedFromItsSymbolTable) {
    const auto address = reinterpret_cast<uint64_t>(&localFunctionOfTheTests);
    // The expected name is the mangled one: the unnamed namespace, then the length 23 and the
    // name, then one int parameter.
    EXPECT_EQ(symbolAt(address), "_ZN12_GLOBAL__N_123localFunctionOfTheTestsEi") << "exactly at the symbol";
    EXPECT_EQ(symbolAt(address + 3), "_ZN12_GLOBAL__N_123localFunctionOfTheTestsEi");
    // The byte before belongs to something else or to padding, so all that is claimed is that the
    // name is a different one.
    EXPECT_NE(symbolAt(address - 1), "_ZN12_GLOBAL__N_123localFunctionOfTheTestsEi") << "one byte below";
}

TEST(ElfImages, TheListFollowsDlopenAndDlcloseAtTheNextSynchronisation) {
    // The test uses a list of its own and not the shared one, so the plugin it loads and unloads
    // does not show up in what other tests see.
    crk_async_image_list list;
    crk_nasync_image_list_init(&list, crk_task_self());
    EXPECT_EQ(crk_nasync_image_list_synchronise(&list), 0u);
    const size_t before = listedNames(&list).size();
    void* plugin = dlopen(CRK_TEST_PLUGIN, RTLD_NOW);
    ASSERT_NE(plugin, nullptr) << dlerror();
    EXPECT_EQ(listedNames(&list).size(), before) << "nothing changes before the synchronisation";
    crk_nasync_image_list_synchronise(&list);
    auto names = listedNames(&list);
    // Exactly one more name, and it stands last, so a new image goes behind the known ones and
    // leaves their order alone.
    ASSERT_EQ(names.size(), before + 1);
    EXPECT_EQ(names.back(), CRK_TEST_PLUGIN);
    const auto answer = reinterpret_cast<uint64_t>(dlsym(plugin, "crk_test_plugin_answer"));
    crk_async_image_list_set_reading(&list, true);
    crk_async_image* image = crk_async_image_containing_address(&list, answer);
    ASSERT_NE(image, nullptr);
    std::string name;
    // The name is handed to a callback that copies it into the string behind the context pointer.
    // A lambda without captures is needed to pass as a plain function pointer. The address is one
    // byte into the function, so it is not an exact match with the symbol's start.
    EXPECT_EQ(
        crk_async_elf_find_symbol_by_pc(
            &image->elf, answer + 1,
            [](crk_vm_address_t, const char* found, void* context) { *static_cast<std::string*>(context) = found; },
            &name),
        CRK_ESUCCESS);
    EXPECT_EQ(name, "crk_test_plugin_answer");
    crk_async_image_list_set_reading(&list, false);
    // The image and its symbol are not used after this point, because their memory may be gone.
    // The list still holds the image until it is synchronised.
    dlclose(plugin);
    crk_nasync_image_list_synchronise(&list);
    EXPECT_EQ(listedNames(&list).size(), before);

    crk_nasync_image_list_remove(&list, 0x1000);
    EXPECT_EQ(listedNames(&list).size(), before) << "removing an unknown header changes nothing";
    Bytes notElf;
    // Stored little-endian, the first word is the ELF magic 7F 45 4C 46, so the image passes that
    // check. The four bytes of 09 behind it are no valid class, byte order or version.
    notElf.u32(0x464C457F).u32(0x09090909);
    EXPECT_NE(crk_nasync_image_list_append(&list, notElf.address(), "broken"), CRK_ESUCCESS);
    EXPECT_EQ(listedNames(&list).size(), before) << "an image that cannot be described is not added";
    crk_nasync_image_list_free(&list);
}

// Describing an image reads its headers and tables, never every page of its segments (which would
// fault in and pin each page of every library at each start): a 64 MiB segment that nothing has
// touched stays untouched, and is still known whole and readable.
TEST(ElfImages, DescribingAnImageLeavesTheSegmentsPagesUntouched) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // 64 MiB, or 16384 pages of 4 KiB. The mapping reserves no memory, so the pages cost nothing
    // as long as no one touches them.
    const size_t length = size_t{64} << 20;
    auto* region = static_cast<uint8_t*>(
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    // The single program header follows the ELF header directly, so all the image's tables lie in
    // its first page.
    header.e_phoff = sizeof header;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;
    // One loadable, readable and executable segment at virtual address 0 that spans the whole
    // region, with the same size in the file and in memory.
    const Elf64_Phdr load{PT_LOAD, PF_R | PF_X, 0, 0, 0, length, length, page};
    // The two copies write 120 bytes in all and so touch the first page themselves. That is the
    // one page expected to be resident later.
    std::memcpy(region, &header, sizeof header);
    std::memcpy(region + sizeof header, &load, sizeof load);

    crk_async_image_list list;
    crk_nasync_image_list_init(&list, crk_task_self());
    ASSERT_EQ(crk_nasync_image_list_append(&list, reinterpret_cast<crk_vm_address_t>(region), "untouched"),
              CRK_ESUCCESS);
    // mincore fills one byte for each page, and the lowest bit says whether the page is in memory.
    // The call does not touch the pages it reports on.
    std::vector<unsigned char> resident(length / page);
    ASSERT_EQ(mincore(region, length, resident.data()), 0);
    size_t touched = 0;
    for (unsigned char flags : resident) touched += flags & 1;
    EXPECT_EQ(touched, 1u) << "only the header's page is read";

    crk_async_image_list_set_reading(&list, true);
    const crk_async_image* image = crk_async_image_list_next(&list, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->elf.segment_count, 1u);
    // The size recorded is that of the whole segment, although one page of it was ever read.
    EXPECT_EQ(image->elf.segments[0].size, length);
    EXPECT_TRUE(image->elf.segments[0].trusted);
    crk_async_image_list_set_reading(&list, false);
    crk_nasync_image_list_free(&list);
    // The region is unmapped after the list is freed, since the list has an image that lies in it.
    munmap(region, length);
}
