/*
 * Starts the run-app program as a child process and supplies the checks a test makes afterwards on
 * logs, pictures, preferences and processes. The functions share no mutable state; each looks at
 * the file system afresh on every call. Log lines, PNG headers and process arguments all pass
 * through fileText, so an unreadable file turns into no lines, nullopt or no match instead of an
 * exception.
 */
#include "RunAppSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "TestSupportImages/ImageComparison.h"

namespace fs = std::filesystem;

ChildResult runApp(const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::optional<std::string>>>& environment) {
    ChildProcess::Options options;
    options.arguments = {"--build", RUN_APP_BUILD_TREE};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = environment;
    ChildProcess run(RUN_APP_PROGRAM, options);
    return run.wait(std::chrono::seconds(100));
}

// The weak form accepts a path whose last parts do not exist yet: the existing front is resolved
// and the rest is appended in normalized form.
std::string resolvedPath(const std::string& path) { return fs::weakly_canonical(path).string(); }

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Bytes arrive unchanged, NULs included, which pngSize and processWithArgumentRuns depend on.
    // A stream that failed to open equals the end iterator at once, giving "".
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> logLinesOf(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream text(fileText(file));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

std::string logField(const std::string& line, const std::string& name) {
    // The key includes the colon and the opening quote, so only a string value written without a
    // space after the colon is found, and the first match in the line wins. For name "path", the
    // line {"path":"/a"} gives /a.
    const std::string key = "\"" + name + "\":\"";
    const auto at = line.find(key);
    if (at == std::string::npos) return "";
    const auto end = line.find('"', at + key.size());
    return line.substr(at + key.size(), end - at - key.size());
}

std::optional<std::pair<unsigned, unsigned>> pngSize(const std::string& path) {
    // The signature, then the IHDR chunk: length, type, width and height (big-endian).
    const std::string text = fileText(path);
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    // The size check comes first because the width and height end at byte 24: 8 of signature, 4 of
    // length, 4 of type, then 4 each.
    if (text.size() < 24 || text.compare(0, 8, signature) != 0 || text.compare(12, 4, "IHDR") != 0) return std::nullopt;
    auto number = [&](std::size_t at) {
        unsigned value = 0;
        // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bits.
        // Bytes 00 00 01 40 give 320.
        for (std::size_t i = at; i < at + 4; ++i) value = (value << 8) | static_cast<unsigned char>(text[i]);
        return value;
    };
    return std::make_pair(number(16), number(20));
}

::testing::AssertionResult pictureMatchesGolden(const std::string& png, const std::string& goldenFile) {
    const auto picture = wayminder::testing::readPNGImage(png);
    if (!picture) return ::testing::AssertionFailure() << "no PNG picture " << png;
    return wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(picture), goldenFile);
}

::testing::AssertionResult pictureMatchesTourGolden(const std::string& png, const std::string& golden) {
    return pictureMatchesGolden(png, std::string(RUN_APP_TOUR_GOLDENS) + "/" + golden + ".png");
}

std::optional<std::vector<std::string>> defaultsKeys(const std::string& home) {
    const fs::path folder = fs::path(home) / "Library" / "Preferences";
    std::error_code error;
    // With the error code, a missing folder yields an empty loop and so nullopt. The first .plist
    // met decides the result, even when it cannot be read.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".plist") continue;
        const auto data = NSData::dataWithContentsOfFile(entry.path().string());
        if (!data) return std::nullopt;
        const auto dictionary =
            std::dynamic_pointer_cast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(data, 0));
        if (!dictionary) return std::nullopt;
        std::vector<std::string> keys;
        const auto all = dictionary->allKeys();
        for (std::size_t i = 0; i < all->count(); ++i) {
            if (auto key = std::dynamic_pointer_cast<NSString>(all->objectAtIndex(i))) keys.push_back(key->text());
        }
        return keys;
    }
    return std::nullopt;
}

bool processWithArgumentRuns(const std::string& text) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // The arguments, each ended by a NUL; a zombie has none.
        std::istringstream arguments(fileText(entry.path().string() + "/cmdline"));
        for (std::string argument; std::getline(arguments, argument, '\0');) {
            // The text must lie within a single argument. A process that ends before its file is
            // read gives empty text and is passed over.
            if (argument.find(text) != std::string::npos) return true;
        }
    }
    return false;
}

void linkProgramsExcept(const std::string& folder, const std::vector<std::string>& left_out) {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string directory; std::getline(path, directory, ':');) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error)) {
            const std::string name = entry.path().filename().string();
            // The name is skipped in every PATH directory, so a second copy further along is not
            // linked either.
            if (std::find(left_out.begin(), left_out.end(), name) != left_out.end()) continue;
            // The first directory on PATH wins, as it does for the shell.
            std::error_code exists;
            // Linking fails when the name is already there, and ignoring that error keeps the
            // earlier link.
            fs::create_symlink(entry.path(), fs::path(folder) / name, exists);
        }
    }
}

bool pixelWithin(uint32_t shown, uint32_t lowest, uint32_t highest) {
    // Channels are compared one by one because a higher channel would hide a lower one in a
    // whole-number comparison: 0xff10ff10 lies between 0xff000000 and 0xff202020 as a number, yet
    // its green 0xff exceeds 0x20. Both bounds are inclusive.
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t channel = (shown >> shift) & 0xff;
        if (channel < ((lowest >> shift) & 0xff) || channel > ((highest >> shift) & 0xff)) return false;
    }
    return true;
}
