// The flight status screens' images and the segmented control's are in the
// app's bundle, found by the app's lookup (without its missing-image line) at
// the sizes the screens and the control rely on.
#include <gtest/gtest.h>

#include <string>

#include "Helpers/ORBImages.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace flight_status_images_tests {

struct FlightStatusImage {
    const char* name;
    double width, height;  // points
};

constexpr FlightStatusImage kFlightStatusImages[] = {
    {"icon_location.png", 20, 20},           // a row's airport icon
    {"icon_flight.png", 20, 20},             // a row's flight icon
    {"button_navbar_back_s.png", 50, 30},    // as large as the back button's normal image
    {"button_refresh.png", 50, 30},          // a bar button
    {"button_refresh_s.png", 50, 30},        //
    {"normal_left.png", 13, 30},             // the control's first segment: a left cap of 6, one column
    {"normal_middle.png", 3, 30},            // stretched and a right cap of 6; the others a left cap of 1
    {"normal_right.png", 13, 30},            // all as high as the control
    {"selected_left.png", 13, 30},           //
    {"selected_middle.png", 3, 30},          //
    {"selected_right.png", 13, 30},          //
    {"normal_separator.png", 1, 30},         // one boundary's line, the control's height
    {"selected_separator.png", 1, 30},       //
    {"indication_arrow.png", 14, 8},         // under the segments
    {"searchbar_background.png", 320, 44},   // the search screen's bar
    {"searchbar_field.png", 30, 30},         // the query field, stretched by its caps
    {"button_clear.png", 30, 30},            // the field's clear button
    {"button_clear_s.png", 30, 30},          //
    {"bg_sectionHeader.png", 320, 22},       // the three section headers
    {"bg_sectionFooter.png", 320, 1},        // the one-point footer
    {"bg_flightStatusHeader.png", 320, 44},  // the results' header
    {"button_previous_day.png", 30, 30},     // day paging
    {"button_previous_day_s.png", 30, 30},   //
    {"button_next_day.png", 30, 30},         //
    {"button_next_day_s.png", 30, 30},       //
    {"button_direction.png", 30, 30},        // departures and arrivals, stretched
    {"button_direction_s.png", 30, 30},      //
};

TEST(FlightStatusImages, TheLookupFindsEveryImageAtItsSizeWithoutAMissingLine) {
    ASSERT_EQ(UIScreen::mainScreen()->scale(), 2.0);
    ::testing::internal::CaptureStderr();
    for (const auto& image : kFlightStatusImages) {
        SCOPED_TRACE(image.name);
        const auto found = ORBImageNamed(image.name);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->scale(), 2.0);
        EXPECT_EQ(found->size().width, image.width);
        EXPECT_EQ(found->size().height, image.height);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[UI] missing image"), std::string::npos) << log;
}

}  // namespace flight_status_images_tests
