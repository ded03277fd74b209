// The device Wayminder runs as: one phone model, one system version and its
// screens, defined here once with their final values. UIDevice and UIScreen
// (platform/UIKit) answer with them, and code that must not link UIKit (a
// crash report's header) reads them here. Plain constants: this header needs
// nothing else and links nothing.
#pragma once

// The interface idioms a device answers with; the emulated device is a phone.
enum UIUserInterfaceIdiom : long {
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

namespace UIKitDeviceFacts {

inline constexpr char kModel[] = "iPhone";
inline constexpr char kSystemName[] = "iOS";
inline constexpr char kSystemVersion[] = "7.1";
inline constexpr UIUserInterfaceIdiom kUserInterfaceIdiom = UIUserInterfaceIdiomPhone;

// A phone screen in portrait, in points. The status bar runs across the top;
// the application frame is the rest of the screen below it.
struct Screen {
    double width;
    double height;
    double scale;  // pixels per point
    double statusBarHeight;

    constexpr double pixelWidth() const { return width * scale; }
    constexpr double pixelHeight() const { return height * scale; }
    // The application frame: x, y, width and height.
    constexpr double applicationFrameX() const { return 0.0; }
    constexpr double applicationFrameY() const { return statusBarHeight; }
    constexpr double applicationFrameWidth() const { return width; }
    constexpr double applicationFrameHeight() const { return height - statusBarHeight; }
};

// The screen of the emulated phone: 4-inch Retina.
inline constexpr Screen kScreen4Inch{320.0, 568.0, 2.0, 20.0};
// The 3.5-inch Retina screen, chosen instead for tests (and later from the command line).
inline constexpr Screen kScreen35Inch{320.0, 480.0, 2.0, 20.0};

static_assert(kScreen4Inch.pixelWidth() == 640.0 && kScreen4Inch.pixelHeight() == 1136.0);
static_assert(kScreen4Inch.applicationFrameY() == 20.0 && kScreen4Inch.applicationFrameHeight() == 548.0);
static_assert(kScreen35Inch.pixelWidth() == 640.0 && kScreen35Inch.pixelHeight() == 960.0);
static_assert(kScreen35Inch.applicationFrameY() == 20.0 && kScreen35Inch.applicationFrameHeight() == 460.0);

}  // namespace UIKitDeviceFacts
