/*
 * Reads and writes PNG files through cairo, compares images pixel by pixel and turns the result
 * into a test assertion. `matchesGolden` ties the steps together: in update mode it writes the
 * golden and compares nothing, otherwise it reads the golden, counts the differing pixels and, on
 * a mismatch, leaves image files for inspection. The count and the red marks of the difference
 * image rest on the same pixel test, so they agree. No state is kept between calls; the
 * environment is read each time it is needed.
 */
#include "TestSupportImages/ImageComparison.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace wayminder::testing {

namespace {

// Compares all four bytes, alpha included, so the channel order doesn't matter. The limit itself
// still passes: 100 against 116 is equal, 100 against 117 differs. The channels are signed so that
// their difference can go below zero before `abs`.
bool pixelsDiffer(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF);
        int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > 16) {
            return true;
        }
    }
    return false;
}

// Both images must have the same size, since the golden is read at the actual image's coordinates;
// `matchesGolden` calls this only once that is known.
CGImageRef differenceImage(const CGImage& actual, const CGImage& golden) {
    std::vector<uint32_t> pixels(actual.width() * actual.height());
    for (std::size_t y = 0; y < actual.height(); ++y) {
        for (std::size_t x = 0; x < actual.width(); ++x) {
            uint32_t p = actual.pixelAt(x, y);
            uint32_t& out = pixels[y * actual.width() + x];
            if (pixelsDiffer(p, golden.pixelAt(x, y))) {
                out = 0xFFFF0000u;
            } else {
                uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
                // Squeezes the grey into 191 to 254, so unchanged areas stay pale beside the red:
                // black gives 191, a grey of 100 gives 216, white gives 254.
                uint32_t faded = 191 + grey / 4;
                out = 0xFF000000u | faded << 16 | faded << 8 | faded;
            }
        }
    }
    return CGImage::imageWithPixels(actual.width(), actual.height(), pixels.data(), actual.width() * 4, true);
}

// Only the exact value "1" turns updating on; unset, empty or "true" leaves the comparison in
// force.
bool updatingGoldens() {
    const char* value = std::getenv("WAYMINDER_UPDATE_GOLDENS");
    return value && std::string_view(value) == "1";
}

}  // namespace

ImageDifference compareImages(const CGImage& a, const CGImage& b) {
    ImageDifference difference;
    difference.sameSize = a.width() == b.width() && a.height() == b.height();
    difference.totalPixels = a.width() * a.height();
    // Images of different sizes have no pixel-to-pixel match, so every pixel of `a` counts as
    // differing. Returning here also keeps the loop below from reading outside `b`.
    if (!difference.sameSize) {
        difference.differingPixels = difference.totalPixels;
        return difference;
    }
    for (std::size_t y = 0; y < a.height(); ++y) {
        for (std::size_t x = 0; x < a.width(); ++x) {
            if (pixelsDiffer(a.pixelAt(x, y), b.pixelAt(x, y))) {
                ++difference.differingPixels;
            }
        }
    }
    return difference;
}

CGImageRef readPNGImage(const std::string& path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        // Cairo reports a failed read through an error surface rather than a null pointer, so the
        // surface is released on this path as well.
        cairo_surface_destroy(png);
        return nullptr;
    }
    // Opaque files load without alpha; the images of the drawing layer all have it.
    int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
    bool opaque = cairo_image_surface_get_format(png) == CAIRO_FORMAT_RGB24;
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, png, 0, 0);
    // Copies colour and alpha as they are instead of blending them onto the new surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    // Finishes pending drawing before the pixels are read directly from memory.
    cairo_surface_flush(argb);
    auto image = std::make_shared<CGImage>(argb, opaque);
    cairo_surface_destroy(argb);
    return image;
}

bool writePNGImage(const CGImage& image, const std::string& path) {
    return cairo_surface_write_to_png(image.cairoSurface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

CGImageRef screenBelowStatusBar(const CGImageRef& screen) {
    if (!screen) return nullptr;
    // 20 points at scale 2 are 40 pixels: a 640 x 1136 screen becomes 640 x 1096, starting at row
    // 40.
    constexpr double kStatusBarPixels = 20 * 2;
    return CGImageCreateWithImageInRect(screen, CGRectMake(0, kStatusBarPixels, static_cast<double>(screen->width()),
                                                           static_cast<double>(screen->height()) - kStatusBarPixels));
}

std::string goldenPath(const std::string& name) {
    const char* data = std::getenv("WAYMINDER_TEST_DATA");
    // Without the variable the path is relative to the working folder: "cell" gives
    // ./goldens/cell.png.
    return std::string(data ? data : ".") + "/goldens/" + name + ".png";
}

::testing::AssertionResult matchesGolden(const CGImageRef& actual, const std::string& goldenFile) {
    // Checked before update mode, so a missing image fails there too and leaves the golden
    // untouched.
    if (!actual) {
        return ::testing::AssertionFailure() << "no image to compare with " << goldenFile;
    }
    // Comes before the golden is read, so a golden that doesn't exist yet can be created, along
    // with its folder.
    if (updatingGoldens()) {
        std::filesystem::create_directories(std::filesystem::path(goldenFile).parent_path());
        if (!writePNGImage(*actual, goldenFile)) {
            return ::testing::AssertionFailure() << "could not write the golden " << goldenFile;
        }
        return ::testing::AssertionSuccess() << "wrote the golden " << goldenFile;
    }
    std::string stem = std::filesystem::path(goldenFile).stem().string();
    std::string actualFile = (std::filesystem::current_path() / (stem + ".actual.png")).string();
    auto golden = readPNGImage(goldenFile);
    if (!golden) {
        (void)writePNGImage(*actual, actualFile);  // named in the failure; its absence is no further fault
        return ::testing::AssertionFailure() << "no golden " << goldenFile << " (the actual image is " << actualFile
                                             << "; WAYMINDER_UPDATE_GOLDENS=1 writes the golden)";
    }
    ImageDifference difference = compareImages(*actual, *golden);
    // For 640 x 1136 pixels, 727040 in all, 727 differing pixels still match and 728 don't.
    if (difference.matches()) {
        return ::testing::AssertionSuccess();
    }
    std::string differenceFile = (std::filesystem::current_path() / (stem + ".difference.png")).string();
    (void)writePNGImage(*actual, actualFile);  // as above
    auto failure = ::testing::AssertionFailure();
    // A size mismatch is reported by the two sizes alone, as no difference image can be made for
    // it.
    if (!difference.sameSize) {
        failure << "the image is " << actual->width() << " x " << actual->height() << " pixels, the golden "
                << golden->width() << " x " << golden->height();
    } else {
        (void)writePNGImage(*differenceImage(*actual, *golden), differenceFile);  // as above
        failure << difference.differingPixels << " of " << difference.totalPixels
                << " pixels differ by more than 16 from the golden; difference image " << differenceFile;
    }
    return failure << "; golden " << goldenFile << ", actual image " << actualFile;
}

}  // namespace wayminder::testing
