// The reference side of the benchmarks that store a downloaded picture:
// gdk-pixbuf decoding into a Cairo ARGB32 surface, Cairo's PNG encoder, and a
// write through a temporary file renamed over the target.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIImage.h"

namespace bench {

// Writes through a temporary file renamed over the target; durable: the file
// synced before the rename and the folder after it.
inline bool writeAtomically(const std::string& path, const std::string& bytes, bool durable) {
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (durable && ::fsync(fd) != 0) written = false;
    if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) return false;
    if (durable) {
        const int folder = ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || ::fsync(folder) != 0) written = false;
        if (folder >= 0) ::close(folder);
    }
    return written;
}

inline cairo_status_t appendPNG(void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
    return CAIRO_STATUS_SUCCESS;
}

// The answer decoded with gdk-pixbuf into a premultiplied ARGB32 surface and
// encoded to PNG; "" when it is no image.
inline std::string decodedAndEncodedAgain(const std::string& body) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool loaded =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(body.data()), body.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::string png;
    if (pixbuf) {
        const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf), rowstride = gdk_pixbuf_get_rowstride(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const guchar* in = pixels + y * rowstride;
            auto* out = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x, in += channels) {
                const uint32_t a = alpha ? in[3] : 255;
                auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
                out[x] = a << 24 | premultiplied(in[0]) << 16 | premultiplied(in[1]) << 8 | premultiplied(in[2]);
            }
        }
        cairo_surface_mark_dirty(surface);
        if (cairo_surface_write_to_png_stream(surface, appendPNG, &png) != CAIRO_STATUS_SUCCESS) png.clear();
        cairo_surface_destroy(surface);
    }
    g_object_unref(loader);
    return png;
}

// The PNG file decoded by gdk-pixbuf into a premultiplied image; nil when it
// is no image.
inline std::shared_ptr<UIImage> pixbufFileImage(const std::string& path) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pixbuf) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<uint32_t> argb(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const guchar* in = pixels + static_cast<std::ptrdiff_t>(y) * rowstride;
        uint32_t* out = argb.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x, in += channels) {
            const uint32_t a = alpha ? in[3] : 255;
            auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | premultiplied(in[0]) << 16 | premultiplied(in[1]) << 8 | premultiplied(in[2]);
        }
    }
    g_object_unref(pixbuf);
    return std::make_shared<UIImage>(static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                                     std::move(argb));
}

}  // namespace bench
