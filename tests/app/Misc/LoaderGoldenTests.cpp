// The loader as the user sees it: the overlay shown on the 4-inch screen of
// an upright, untouched phone, once the panel has slid in.
#include <gtest/gtest.h>

#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "LoaderTestApp.h"
#include "TestSupportImages/ImageComparison.h"

namespace loader_golden_tests {

using loader_test_app::LoaderTest;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

// The status bar's clock shows 09:41.
constexpr double kPinnedDate = 1773481260;  // 14 March 2026, 09:41:00 UTC

class LoaderGolden : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    }
    void TearDown() override {
        LoaderTest::TearDown();
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSLocale::setCurrentLocale(nullptr);
    }
};

TEST_F(LoaderGolden, TheLoaderAtRestMatchesItsGolden) {
    auto& app =
        launch("LoaderTestsApp", UIEmulatedScreen::Phone4Inch, NSDate::dateWithTimeIntervalSince1970(kPinnedDate));
    testing::internal::CaptureStderr();
    Loader::instance()->show();
    app.advance(0.5);
    const std::string log = testing::internal::GetCapturedStderr();
    // Every picture the overlay names is in the bundle.
    EXPECT_EQ(log.find("image"), std::string::npos) << log;
    EXPECT_TRUE(matchesGolden(app.snapshot(), goldenPath("loader-at-rest")));
}

}  // namespace loader_golden_tests
