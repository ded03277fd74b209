// Reading a pass archive of about 1 MB: through PKPass::initWithData (every
// file unpacked, pass.json read and checked, every file's SHA-1 compared with
// the manifest) against unpacking the same entries with libzip directly, and
// against that plus the SHA-1 of every entry.
// The images are noise, as compressed pixels are: deflate cannot shrink them.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSData.h"
#include "PassArchives.h"
#include "PassKit/PKPass.h"

namespace {

using namespace pass_archives;

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// A boarding pass with its icon, logo and strip at both scales and a background.
const std::string& archive() {
    static const std::string bytes = [] {
        json fields = json::array();
        for (int i = 0; i < 4; ++i) fields.push_back(field("k" + std::to_string(i), "Label", "Value"));
        const json pass = {{"formatVersion", 1},
                           {"passTypeIdentifier", "pass.com.quillfare.wayminder"},
                           {"serialNumber", "0701234567890"},
                           {"teamIdentifier", "QF7TEAM"},
                           {"organizationName", "Quillfare"},
                           {"description", "Boarding pass QF 311 OSL-BGO"},
                           {"backgroundColor", "rgb(20,40,90)"},
                           {"boardingPass",
                            {{"headerFields", fields},
                             {"primaryFields", fields},
                             {"secondaryFields", fields},
                             {"auxiliaryFields", fields}}},
                           {"barcode", {{"message", "M1NORDMANN/KARI QF311 OSLBGO 14C 042"}}}};
        Files files{{"pass.json", pass.dump(2)},           {"icon.png", noise(3 << 10, 1)},
                    {"icon@2x.png", noise(8 << 10, 2)},    {"logo.png", noise(20 << 10, 3)},
                    {"logo@2x.png", noise(60 << 10, 4)},   {"strip.png", noise(150 << 10, 5)},
                    {"strip@2x.png", noise(400 << 10, 6)}, {"background@2x.png", noise(380 << 10, 7)}};
        files.emplace_back("manifest.json", manifestOf(files));
        files.emplace_back("signature", noise(3 << 10, 8));
        return zipOf(files);
    }();
    return bytes;
}

void BM_PassFromArchive(benchmark::State& state) {
    const auto data = NSData::dataWithString(archive());
    for (auto _ : state) {
        std::shared_ptr<NSError> error;
        auto pass = PKPass::initWithData(data, &error);
        if (!pass) state.SkipWithError("the archive is no pass");
        benchmark::DoNotOptimize(pass);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data->length()));
}
BENCHMARK(BM_PassFromArchive);

// The reference: every entry unpacked into a string, nothing checked. With
// hashes, the SHA-1 of every entry is computed as well: the least that
// checking a manifest costs.
void entriesWithLibzip(benchmark::State& state, bool hashes) {
    const auto data = NSData::dataWithString(archive());
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(data->bytes(), data->length(), 0, &error);
        zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        std::vector<std::pair<std::string, std::string>> entries;
        const zip_int64_t count = zip_get_num_entries(zip, 0);
        for (zip_int64_t index = 0; index < count; ++index) {
            zip_stat_t stat;
            zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat);
            std::string content(stat.size, '\0');
            zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
            zip_fread(file, content.data(), stat.size);
            zip_fclose(file);
            if (hashes) benchmark::DoNotOptimize(sha1Hex(content));
            entries.emplace_back(stat.name, std::move(content));
        }
        zip_discard(zip);
        zip_error_fini(&error);
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data->length()));
}
void BM_EntriesWithLibzip(benchmark::State& state) { entriesWithLibzip(state, false); }
BENCHMARK(BM_EntriesWithLibzip);

void BM_EntriesWithLibzipAndSHA1(benchmark::State& state) { entriesWithLibzip(state, true); }
BENCHMARK(BM_EntriesWithLibzipAndSHA1);

}  // namespace
