// libFuzzer target for the new-version checker's key scanner, which reads a
// store record from raw text by hand. The first byte chooses one of the
// record's keys (or, past their number, takes a key from the input itself);
// the rest is the text, copied into a buffer of its exact size so that any read
// past the end stops the fuzzer. A value found must lie within what the text
// could give: never longer than the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "Foundation/NSString.h"
#include "VersionChecker/VersionCheckerKeyScanner.h"

namespace {

constexpr const char* kKeys[] = {"bundleId", "version", "releaseNotes", "trackId", "trackViewUrl", "results"};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t choice = data[0];
    const std::size_t length = size - 1;
    std::unique_ptr<char[]> text(new char[length ? length : 1]);
    if (length) std::memcpy(text.get(), data + 1, length);
    const std::string_view json(text.get(), length);

    std::string_view key;
    if (choice < kKeyCount) {
        key = kKeys[choice];
    } else {
        // A key from the text: its first bytes up to the first quote (at most 16).
        const std::size_t end = std::min<std::size_t>({json.find('"'), json.size(), 16});
        key = json.substr(0, end);
    }
    auto value = VersionCheckerScanJSONValue(key, json);
    // Every escape shrinks or keeps its text's length, except half a surrogate pair, whose six
    // bytes become three: a value is never longer than the text.
    if (value && value->text().size() > json.size()) {
        std::fprintf(stderr, "VersionCheckerKeyScannerFuzzer: value longer than the text\n");
        std::abort();
    }
    return 0;
}
