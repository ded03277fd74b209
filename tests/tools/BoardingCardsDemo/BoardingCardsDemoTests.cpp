// wayminder-boarding-cards-demo out of process: against the demo servers held
// at one instant, logged in as the demo profile, its script opens WMRT01's
// boarding cards, turns the third over and closes the strip with the bar's
// button, and the shots (the open strip, the turn-over at its middle, the
// back, the closing at its middle) match their goldens on a stepped clock;
// bad arguments end it before anything starts.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"

namespace boarding_cards_demo_tests {

using namespace std::chrono_literals;

constexpr const char* kInstant = "2026-12-15T09:41:00Z";

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The NAME=VALUE lines the servers printed before READY.
Environment printedVariables(const std::string& output) {
    Environment variables;
    std::istringstream lines(output.substr(0, output.find("READY\n")));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        variables.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return variables;
}

// A screen shot's part below the navigation bar and the app's notification
// drop-down (whose titles take turns on a clock of their own), compared with
// the golden of that name.
::testing::AssertionResult shotMatchesGolden(const std::string& png, const std::string& name) {
    const auto picture = wayminder::testing::readPNGImage(png);
    if (!picture) return ::testing::AssertionFailure() << "no PNG picture " << png;
    const CGRect belowDropDown = CGRectMake(0, 2 * 136, 640, 1136 - 2 * 136);
    return wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(picture, belowDropDown),
                                             wayminder::testing::goldenPath(name));
}

TEST(BoardingCardsDemo, TheScriptOpensTurnsOverAndClosesTheBoardingCards) {
    TemporaryFolder folder("wayminder-boarding-cards-demo");
    const std::string out = folder.path();
    ChildProcess servers(DEMO_SERVERS_PROGRAM,
                         {.arguments = {"--store-id", APP_STORE_ID, "--bundle", APP_BUNDLE, "--pki", TEST_PKI_DIR,
                                        "--log-dir", out + "/servers", "--now", kInstant},
                          .environment = {}},
                         ChildInput::Pipe);
    ASSERT_TRUE(servers.waitForOutput("READY\n", 60s)) << servers.outputSoFar();

    Environment environment = printedVariables(servers.outputSoFar());
    environment.insert(environment.end(), {{"WAYMINDER_HOME", out + "/home"},
                                           {"WAYMINDER_NOW", kInstant},
                                           {"WAYMINDER_BUNDLE", std::nullopt},
                                           {"DISPLAY", std::nullopt},
                                           {"WAYLAND_DISPLAY", std::nullopt},
                                           {"TZ", "UTC"},
                                           {"LC_ALL", "en_US.UTF-8"}});
    // In the output folder, where the script's shots land.
    ChildProcess demo("/bin/sh", {.arguments = {"-c", "cd \"$0\" && exec \"$@\"", out, BOARDING_CARDS_DEMO_PROGRAM,
                                                "--login", "demo@wayminder.test", "Fjord-Demo-42", "--booking",
                                                "WMRT01", "--headless", "--script", BOARDING_CARDS_SCRIPT},
                                  .environment = environment});
    const ChildResult result = demo.wait(180s);
    servers.closeInput();
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_NE(result.output.find("booking WMRT01 is stored"), std::string::npos) << result.output;

    for (const char* shot :
         {"boarding-cards-1-open", "boarding-cards-2-turning", "boarding-cards-3-back", "boarding-cards-4-closing"}) {
        SCOPED_TRACE(shot);
        EXPECT_TRUE(shotMatchesGolden(out + "/" + shot + ".png", shot));
    }
}

TEST(BoardingCardsDemo, BadArgumentsEndItBeforeAnythingStarts) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--booking"},
        {"--booking", ""},
        {"--login", "demo@wayminder.test"},
        {"--booking", "WMRT01", "--colour", "blue"},
    };
    for (const auto& arguments : cases) {
        std::string described;
        for (const auto& argument : arguments) described += "[" + argument + "]";
        SCOPED_TRACE(described);
        const ChildResult result =
            runChild(BOARDING_CARDS_DEMO_PROGRAM, {.arguments = arguments, .environment = {}}, 30s);
        EXPECT_TRUE(result.exitedWith(2)) << result.describe();
        EXPECT_NE(result.output.find("usage: wayminder-boarding-cards-demo"), std::string::npos) << result.output;
    }
}

}  // namespace boarding_cards_demo_tests
