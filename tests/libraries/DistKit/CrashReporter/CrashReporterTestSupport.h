// Helpers of the crash reporter tests: the process's image list, byte buffers laid
// out as DWARF or ELF data, windows onto them, and walks of the current thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKMemoryObject.h"
#include "CrashReporter/CRKThreadState.h"

// The sanitizer options of a child process that crashes on purpose: AddressSanitizer and
// UndefinedBehaviorSanitizer leave the fatal signals, and the alternate stack, to the reporter.
inline constexpr char kChildSanitizerOptions[] =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:use_sigaltstack=0:detect_leaks=0";

// The images of the test process, synchronised when first asked for.
crk_async_image_list* processImages();

// Bytes put together little-endian.
class Bytes {
public:
    Bytes& u8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return raw(&v, 2); }
    Bytes& u32(uint32_t v) { return raw(&v, 4); }
    Bytes& u64(uint64_t v) { return raw(&v, 8); }
    Bytes& uleb(uint64_t v) {
        do {
            uint8_t byte = v & 0x7F;
            v >>= 7;
            data.push_back(byte | (v ? 0x80 : 0));
        } while (v);
        return *this;
    }
    Bytes& sleb(int64_t v) {
        for (bool more = true; more;) {
            uint8_t byte = v & 0x7F;
            v >>= 7;
            more = !((v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40)));
            data.push_back(byte | (more ? 0x80 : 0));
        }
        return *this;
    }
    Bytes& text(const char* s) { return raw(s, std::strlen(s) + 1); }
    Bytes& raw(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    Bytes& append(const Bytes& other) { return raw(other.data.data(), other.data.size()); }
    void patch32(size_t at, uint32_t v) { std::memcpy(&data[at], &v, 4); }
    size_t size() const { return data.size(); }
    crk_vm_address_t address() const { return reinterpret_cast<crk_vm_address_t>(data.data()); }

    std::vector<uint8_t> data;
};

// A window onto the bytes (probed, like any range outside an image).
crk_async_mobject windowOn(const Bytes& bytes);

// A 64-bit eh_frame CIE with the given augmentation, code and data alignment 1 and -8, return
// address column 16, and the given augmentation data and initial instructions. The length field
// is filled in.
Bytes cieEntry(const char* augmentation, const Bytes& augmentationData, const Bytes& instructions, uint8_t version = 1);
// An eh_frame FDE at offset `at` of the section that points back to the CIE at offset `cie`,
// with an absolute 8-byte start and range (or the pointer encoding's bytes given as raw).
Bytes fdeEntry(size_t at, size_t cie, const Bytes& addressFields, const Bytes& augmentationData,
               const Bytes& instructions, bool augmented);

// The program counters of a walk, frame by frame.
struct Walk {
    std::vector<uint64_t> pcs;
    std::vector<crk_async_thread_state> frames;
    plframe_error_t end = PLFRAME_ESUCCESS;
};
Walk walkFrom(const crk_async_thread_state& state, size_t limit = 256,
              const std::vector<plframe_cursor_frame_reader_t>& readers = {});
// Walks the calling thread from the call of this function.
Walk walkCurrentThread(size_t limit = 256, const std::vector<plframe_cursor_frame_reader_t>& readers = {});
// The name of the symbol that holds the address ("" when none).
std::string symbolAt(uint64_t pc);
