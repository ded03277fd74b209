// Replays the fuzzer's seed corpus and every input the fuzzer ever found
// (data/regressions) with the fuzzer's checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecLocal/NSObject+JCEncoding.h"

namespace {

// Gives an empty list both when the variable is unset and when the folder is missing, so the
// caller decides whether that matters: the seed test asserts that files were found, the
// regressions test simply loops over nothing.
std::vector<std::filesystem::path> inputs(const char* folder) {
    std::vector<std::filesystem::path> files;
    const char* root = std::getenv("WAYMINDER_TEST_DATA");
    if (!root) return files;
    const auto dir = std::filesystem::path(root) / folder;
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename() != "README") files.push_back(entry.path());
    }
    return files;
}

// A failed ASSERT leaves only this function, so the test's loop still goes on to the next file.
void replay(const std::filesystem::path& file) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto data = NSData::dataWithString(bytes);
    for (JCParseOptionFlags options : {JCParseOptionStrict, JCParseOptionValidFlags}) {
        std::shared_ptr<NSError> error;
        id object = objectFromJSONDataWithParseOptions(*data, options, &error);
        if (!object) {
            ASSERT_TRUE(error);
            auto index = as<NSNumber>(error->userInfo()->objectForKey(std::string_view(JCAtIndexKey)));
            ASSERT_TRUE(index);
            // The index may equal the size, since an error at the end of the buffer points just
            // past the last byte.
            EXPECT_LE(index->unsignedLongLongValue(), bytes.size());
            continue;
        }
        std::shared_ptr<NSData> encoded;
        // Only one of the two casts can match; if neither does, encoded stays null and the
        // assertion below fails.
        if (auto dictionary = as<NSDictionary>(object)) encoded = JSONData(*dictionary);
        if (auto array = as<NSArray>(object)) encoded = JSONData(*array);
        ASSERT_TRUE(encoded);
        // The encoder's output is read back without options, so a tree first read with loose
        // options must still be written as plain JSON.
        id again = objectFromJSONData(*encoded);
        ASSERT_TRUE(again) << encoded->view();
        EXPECT_TRUE(again->isEqual(object)) << encoded->view();
    }
}

}  // namespace

TEST(JSONCodecCorpus, SeedsDecodeOrFailCleanlyAndRoundTrip) {
    const auto files = inputs("corpus");
    ASSERT_FALSE(files.empty()) << "no seed corpus under WAYMINDER_TEST_DATA";
    for (const auto& file : files) replay(file);
}

TEST(JSONCodecCorpus, InputsTheFuzzerFoundStayFixed) {
    for (const auto& file : inputs("regressions")) replay(file);
}
