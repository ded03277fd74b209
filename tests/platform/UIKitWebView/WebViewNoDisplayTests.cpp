// Without any X display the engine cannot run: a web view is still made and
// drawn without failing, scripts answer "" and loads fail with
// NSURLErrorDomain -1 on the main run loop (a child program run with DISPLAY unset).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport/ChildProcess.h"

namespace {

TEST(WebViewNoDisplay, ScriptsAnswerNothingAndLoadsFailWithMinusOne) {
    const ChildResult result =
        runChild(testChildPath("WebViewNoDisplayChild"),
                 {.arguments = {}, .environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    // The sanitizers' summary of suppressed leaks may come first.
    EXPECT_THAT(result.output, ::testing::EndsWith("script \"\"\n"
                                                   "loading 1\n"
                                                   "fail NSURLErrorDomain -1\n"
                                                   "fail NSURLErrorDomain -1\n"
                                                   "loading 0\n"
                                                   "snapshot 640\n"));
}

}  // namespace
