// Running tools/run/run-app on this build tree, and reading what a run leaves
// in its output folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/ChildProcess.h"

// run-app --build <this build tree> with the arguments and environment changes given, waited for.
ChildResult runApp(const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {});

// The folder as run-app prints it: absolute, symbolic links resolved.
std::string resolvedPath(const std::string& path);

// A file's whole text; empty when it cannot be read.
std::string fileText(const std::string& path);

// The request log's lines (apps-api.jsonl and the others), each a JSON object as text.
std::vector<std::string> logLinesOf(const std::string& file);

// A field of a request log line: "path", or the header "X-UDID" (the line's one "headers" object holds
// it). Enough of JSON for the log's plain texts.
std::string logField(const std::string& line, const std::string& name);

// The pixel size of a PNG file from its header; nullopt when the file is not a PNG.
std::optional<std::pair<unsigned, unsigned>> pngSize(const std::string& path);

// Whether a screen picture that a run wrote matches, below its status bar, the golden file given.
::testing::AssertionResult pictureMatchesGolden(const std::string& png, const std::string& goldenFile);

// Whether each channel of a pixel (0xAARRGGBB, as CGImage's pixelAt gives it) lies between those of
// lowest and highest.
bool pixelWithin(uint32_t shown, uint32_t lowest, uint32_t highest);

// Whether a screen picture that a run wrote matches, below its status bar, the golden of that name
// among the app tour's goldens (which the in-process tour makes).
::testing::AssertionResult pictureMatchesTourGolden(const std::string& png, const std::string& golden);

// The keys of the app's defaults in a home folder (its bundle identifier's preferences file); nullopt
// when there is no such file or it is no dictionary.
std::optional<std::vector<std::string>> defaultsKeys(const std::string& home);

// Whether a running process has an argument containing `text` (a run's unique output folder names
// the demo servers' log folder).
bool processWithArgumentRuns(const std::string& text);

// A folder of links to every program on PATH except the ones named: a PATH without them.
void linkProgramsExcept(const std::string& folder, const std::vector<std::string>& left_out);
