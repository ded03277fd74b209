// The screen the two cold-start programs make, in points on the 320 x 568
// screen (640 x 1136 pixels): a 44-point bar image under the status bar, ten
// rows of an icon (an image view) and two labels, and a row of five buttons.
// The image files are written by the benchmark into a folder it hands to both
// programs; both decode them at start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cold_start {

struct Box {
    double x, y, width, height;
};

struct LabelItem {
    std::string text;
    Box box;
    bool bold;
    double size;
};

struct ImageItem {
    std::string file;
    Box box;
};

struct ButtonItem {
    const char* title;
    Box box;
};

// The bar: one colour, 640 x 88 pixels at scale 2.
inline constexpr uint32_t kBarColor = 0xFF2060A0u;
inline const ImageItem kBar = {"bar@2x.png", {0, 20, 320, 44}};
// Icons: 72 x 72 pixels at scale 2.
inline constexpr int kIconPixels = 72;

inline std::array<ImageItem, 10> icons() {
    std::array<ImageItem, 10> result;
    for (int i = 0; i < 10; ++i) {
        result[static_cast<std::size_t>(i)] = {"icon" + std::to_string(i) + "@2x.png", {12, 72.0 + i * 42, 36, 36}};
    }
    return result;
}

inline std::array<LabelItem, 20> labels() {
    static const std::array<const char*, 10> flights = {"SK 1415 Copenhagen",      "SK 903 New York Newark",
                                                        "SK 2863 Oslo Gardermoen", "SK 1469 Stockholm Arlanda",
                                                        "SK 4605 Bergen",          "SK 1767 Aalborg",
                                                        "SK 537 London Heathrow",  "SK 2549 Brussels",
                                                        "SK 1691 Helsinki",        "SK 1025 Gothenburg Landvetter"};
    static const std::array<const char*, 10> states = {"Boarding 07:45", "On time",  "Gate B12", "Delayed 20 min",
                                                       "Gate closed",    "Departed", "On time",  "Boarding 11:05",
                                                       "Cancelled",      "Gate A4"};
    std::array<LabelItem, 20> result;
    for (int i = 0; i < 10; ++i) {
        const double y = 72.0 + i * 42;
        result[static_cast<std::size_t>(2 * i)] = {flights[static_cast<std::size_t>(i)], {58, y, 170, 20}, true, 15};
        result[static_cast<std::size_t>(2 * i + 1)] = {
            states[static_cast<std::size_t>(i)], {58, y + 20, 250, 16}, false, 12};
    }
    return result;
}

inline constexpr std::array<ButtonItem, 5> kButtons = {
    ButtonItem{"Book", {0, 510, 64, 44}}, ButtonItem{"Trips", {64, 510, 64, 44}},
    ButtonItem{"Check in", {128, 510, 64, 44}}, ButtonItem{"Status", {192, 510, 64, 44}},
    ButtonItem{"More", {256, 510, 64, 44}}};

// A pixel in the middle of the bar, which both programs check in their frame.
inline constexpr int kProbeX = 320, kProbeY = 2 * 20 + 44;

}  // namespace cold_start
