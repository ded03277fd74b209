// The demo apps API's images decoded by gdk-pixbuf, and its barcodes read back
// as a gate's scanner reads them: the PNG's PDF417 symbol read by zxing-cpp.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <ZXing/ReadBarcode.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace barcode_reading {

// RGB bytes, row by row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool dark(int x, int y) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3] < 128; }
};

// The pixels of an 8-bit RGB or RGBA image of gdk-pixbuf's `type` ("png",
// "jpeg"); nullopt for bytes that do not decode.
inline std::optional<Pixels> decodedImage(const std::string& bytes, const char* type) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!loader) return std::nullopt;
    const bool read =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<Pixels> pixels;
    if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        pixels = Pixels{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
        const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
        for (int y = 0; y < pixels->height; ++y) {
            const guchar* row = data + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf);
            for (int x = 0; x < pixels->width; ++x)
                pixels->rgb.insert(pixels->rgb.end(), row + x * channels, row + x * channels + 3);
        }
    }
    if (!read) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return pixels;
}

// The text of the PDF417 symbol in the pixels; nullopt when none is found.
inline std::optional<std::string> pdf417Text(const Pixels& pixels) {
    const ZXing::ImageView image(pixels.rgb.data(), pixels.width, pixels.height, ZXing::ImageFormat::RGB);
    const ZXing::Result result =
        ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::PDF417));
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

inline std::optional<Pixels> pixelsOfPNG(const std::string& png) { return decodedImage(png, "png"); }

inline std::optional<std::string> pdf417TextOfPNG(const std::string& png) {
    auto pixels = pixelsOfPNG(png);
    return pixels ? pdf417Text(*pixels) : std::nullopt;
}

}  // namespace barcode_reading
