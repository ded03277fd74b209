/*
 * Builds call frame entries byte by byte, opens memory windows on test bytes, and turns thread
 * states or addresses into walks and symbol names for the tests. Walks and symbol lookups share
 * one image list of the test process, created on first use. The global environment loads the
 * reporter's shared state before the first test runs.
 */
#include "CrashReporterTestSupport.h"

#include <gtest/gtest.h>

#include "CrashReporter/CRKElfImage.h"
#include "CrashReporter/CRKSharedState.h"

namespace {

// The crash reporter's shared state, set up once for the test program as a program's main does.
class SharedStateEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS); }
};
// Registered during static initialisation, so it is in place before the tests start; googletest
// owns the object and deletes it.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new SharedStateEnvironment);

}  // namespace

crk_async_image_list* processImages() {
    // Built and synchronised once, on the first call, and kept until the process exits.
    static crk_async_image_list* list = [] {
        auto* images = new crk_async_image_list;
        crk_nasync_image_list_init(images, crk_task_self());
        crk_nasync_image_list_synchronise(images);
        return images;
    }();
    return list;
}

crk_async_mobject windowOn(const Bytes& bytes) {
    crk_async_mobject mobj;
    // EXPECT, because ASSERT can't be used in a function that returns a value; after a failure the
    // caller still gets the object.
    EXPECT_EQ(crk_async_mobject_init(&mobj, crk_task_self(), bytes.address(), bytes.size(), true), CRK_ESUCCESS);
    return mobj;
}

Bytes cieEntry(const char* augmentation, const Bytes& augmentationData, const Bytes& instructions, uint8_t version) {
    Bytes body;
    // In order: the zero id that marks a CIE, version, augmentation, code alignment 1, data
    // alignment -8, return address column 16. 16 takes one byte as ULEB128, so it also suits
    // version 1, where that field is a plain byte.
    body.u32(0).u8(version).text(augmentation).uleb(1).sleb(-8).uleb(16);
    if (augmentation[0] == 'z') body.uleb(augmentationData.size()).append(augmentationData);
    body.append(instructions);
    Bytes entry;
    // The length leaves out its own four bytes.
    entry.u32(static_cast<uint32_t>(body.size())).append(body);
    return entry;
}

Bytes fdeEntry(size_t at, size_t cie, const Bytes& addressFields, const Bytes& augmentationData,
               const Bytes& instructions, bool augmented) {
    Bytes body;
    // The CIE pointer counts back from its own field, four bytes into the entry: an FDE at 24
    // whose CIE is at 0 stores 28. So `at` must be the offset where the entry really ends up.
    body.u32(static_cast<uint32_t>(at + 4 - cie)).append(addressFields);
    // `augmented` must match a 'z' in the CIE's augmentation, or a reader takes the length for an
    // instruction.
    if (augmented) body.uleb(augmentationData.size()).append(augmentationData);
    body.append(instructions);
    Bytes entry;
    entry.u32(static_cast<uint32_t>(body.size())).append(body);
    return entry;
}

Walk walkFrom(const crk_async_thread_state& state, size_t limit,
              const std::vector<plframe_cursor_frame_reader_t>& readers) {
    Walk walk;
    plframe_cursor_t cursor;
    plframe_cursor_init(&cursor, crk_task_self(), &state, processImages());
    while (walk.pcs.size() < limit) {
        plframe_error_t status = readers.empty()
                                     ? plframe_cursor_next(&cursor)
                                     : plframe_cursor_next_with_readers(&cursor, readers.data(), readers.size());
        if (status != PLFRAME_ESUCCESS) {
            // Set only when the cursor stops; a walk cut off by `limit` leaves `end` at its
            // initial value.
            walk.end = status;
            break;
        }
        uint64_t pc = 0;
        plframe_cursor_get_reg(&cursor, CRK_REG_IP, &pc);
        walk.pcs.push_back(pc);
        walk.frames.push_back(cursor.frame);
    }
    plframe_cursor_free(&cursor);
    return walk;
}

namespace {

struct WalkRequest {
    size_t limit;
    const std::vector<plframe_cursor_frame_reader_t>* readers;
    Walk walk;
};

crk_error_t walkCaptured(crk_async_thread_state* state, void* context) {
    auto* request = static_cast<WalkRequest*>(context);
    // The walk runs inside the callback, while the captured frames are still live, and hands its
    // result back through the request.
    request->walk = walkFrom(*state, request->limit, *request->readers);
    return CRK_ESUCCESS;
}

}  // namespace

Walk walkCurrentThread(size_t limit, const std::vector<plframe_cursor_frame_reader_t>& readers) {
    WalkRequest request{limit, &readers, {}};
    crk_async_thread_state_current(walkCaptured, &request);
    return request.walk;
}

// Returns an empty string when no image holds the address, the image isn't ELF, or no symbol is
// found.
std::string symbolAt(uint64_t pc) {
    std::string name;
    crk_async_image_list* images = processImages();
    crk_async_image_list_set_reading(images, true);
    crk_async_image* image = crk_async_image_containing_address(images, pc);
    if (image && image->format == CRK_ASYNC_IMAGE_ELF) {
        crk_async_elf_find_symbol_by_pc(
            &image->elf, pc,
            [](crk_vm_address_t, const char* found, void* context) { *static_cast<std::string*>(context) = found; },
            &name);
    }
    // The image pointer is used only between the two set_reading calls, so an early return must
    // not skip this one.
    crk_async_image_list_set_reading(images, false);
    return name;
}
