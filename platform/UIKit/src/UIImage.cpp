#include "UIKit/UIImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

using namespace std::string_view_literals;

namespace {

// --- The pixel layout ---------------------------------------------------------------------------------

// round(colour x alpha / 255), exactly, in integers.
uint32_t premultiply(uint32_t colour, uint32_t alpha) {
    uint32_t t = colour * alpha + 0x80;
    return ((t >> 8) + t) >> 8;
}

// The inverse: the straight colour whose premultiplied value is the given one. A colour above its
// alpha (no premultiplied pixel has one) comes out as 255; a transparent pixel has no colour and gives 0.
uint8_t unpremultiply(uint32_t colour, uint32_t alpha) {
    if (alpha == 0) return 0;
    return static_cast<uint8_t>(std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

uint32_t argb32(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << 24 | premultiply(r, a) << 16 | premultiply(g, a) << 8 | premultiply(b, a);
}

bool validScale(CGFloat scale) { return std::isfinite(scale) && scale > 0; }

// --- gdk-pixbuf ---------------------------------------------------------------------------------------

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;

// The formats images are decoded from, told by their first bytes: gdk-pixbuf's name for each; whether
// its decoder hands over colours already premultiplied by alpha (the TIFF decoder reads through libtiff's
// RGBA interface, which premultiplies); and whether it reports the rows it has written where they are
// (the GIF decoder reports a frame's area relative to the frame, but notices a file cut short itself).
// Data of any other format is refused before any decoder sees it.
struct Format {
    const char* name;
    bool premultiplied;
    bool reportsRows;
};

const Format* formatOf(std::string_view bytes) {
    struct Signature {
        std::string_view prefix;
        Format format;
    };
    static constexpr Signature signatures[] = {
        {"\x89PNG\r\n\x1a\n"sv, {"png", false, true}},
        {"\xff\xd8"sv, {"jpeg", false, true}},
        {"GIF87a"sv, {"gif", false, false}},
        {"GIF89a"sv, {"gif", false, false}},
        {"MM\0*"sv, {"tiff", true, true}},
        {"II*\0"sv, {"tiff", true, true}},
        {"\0\0\1\0"sv, {"ico", false, true}},
        {"\0\0\2\0"sv, {"ico", false, true}},
        {"BM"sv, {"bmp", false, true}},
        {"#define "sv, {"xbm", false, true}},
    };
    for (const auto& signature : signatures)
        if (bytes.starts_with(signature.prefix)) return &signature.format;
    return nullptr;
}

// Which rows of the image the decoder has written. A file cut short leaves rows unwritten, and some
// decoders say nothing about it: the image is refused then. Rows start transparent rather than holding
// whatever the memory held.
struct Progress {
    std::vector<bool> rows;

    static void prepared(GdkPixbufLoader* loader, gpointer self) {
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        gdk_pixbuf_fill(pixbuf, 0);
        static_cast<Progress*>(self)->rows.assign(static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf)), false);
    }
    static void updated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer self) {
        auto& rows = static_cast<Progress*>(self)->rows;
        const auto first = static_cast<std::size_t>(std::max(y, 0));
        const auto end = std::min(static_cast<std::size_t>(std::max(y + height, 0)), rows.size());
        for (std::size_t row = first; row < end; ++row) rows[row] = true;
    }
    bool complete() const { return !rows.empty() && std::find(rows.begin(), rows.end(), false) == rows.end(); }
};

// The decoded pixbuf (owned by the loader), or null when the data does not decode completely.
GdkPixbuf* decode(GdkPixbufLoader* loader, const NSData& data, const Format& format) {
    Progress progress;
    g_signal_connect(loader, "area-prepared", G_CALLBACK(&Progress::prepared), &progress);
    g_signal_connect(loader, "area-updated", G_CALLBACK(&Progress::updated), &progress);
    GError* error = nullptr;
    // A loader whose write fails has closed itself; only a loader that took every byte is closed here,
    // which is when some decoders notice a file cut short.
    bool decoded =
        gdk_pixbuf_loader_write(loader, data.bytes(), data.length(), &error) && gdk_pixbuf_loader_close(loader, &error);
    g_clear_error(&error);
    // The handlers refer to this frame: none may run after it.
    g_signal_handlers_disconnect_by_data(loader, &progress);
    return decoded && (progress.complete() || !format.reportsRows) ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
}

// The pixbuf's pixels as an image, converted straight into the image's memory; nil when the pixbuf has a
// layout gdk-pixbuf does not make.
CGImageRef imageOf(GdkPixbuf* pixbuf, bool premultiplied) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        channels != (alpha ? 4 : 3) || width <= 0 || height <= 0)
        return nullptr;
    const auto rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
    return CGImage::imageWithRows(
        static_cast<std::size_t>(width), static_cast<std::size_t>(height), [&](std::size_t y, uint32_t* out) {
            const guint8* in = rows + y * rowstride;
            if (!alpha) {
                // Opaque colours are their own premultiplied values.
                for (int x = 0; x < width; ++x, in += 3) *out++ = 0xff000000u | in[0] << 16 | in[1] << 8 | in[2];
                return true;
            }
            uint32_t alphas = 0xff;
            for (int x = 0; x < width; ++x, in += channels) {
                const uint32_t a = in[3];
                alphas &= a;
                *out++ = premultiplied ? a << 24 | std::min<uint32_t>(in[0], a) << 16 |
                                             std::min<uint32_t>(in[1], a) << 8 | std::min<uint32_t>(in[2], a)
                                       : argb32(in[0], in[1], in[2], a);
            }
            return alphas == 0xff;
        });
}

// The image written by gdk-pixbuf's saver for the format; withAlpha keeps straight RGBA, otherwise the
// premultiplied colours are written as RGB.
std::shared_ptr<NSData> encode(const UIImage& image, bool withAlpha, const char* format, const char* const* keys,
                               const char* const* values) {
    const std::size_t width = image.pixelWidth(), height = image.pixelHeight();
    const std::size_t channels = withAlpha ? 4 : 3;
    if (width == 0 || height == 0 || width > INT_MAX / channels || height > INT_MAX) return nullptr;
    std::vector<guint8> bytes(width * height * channels);
    guint8* out = bytes.data();
    // Straight from the image's rows: a copy of its pixels first would double the memory of a large one.
    const CGImage& source = *image.CGImage();
    for (std::size_t y = 0; y < height; ++y) {
        const uint8_t* row = source.bytes() + y * source.bytesPerRow();
        for (std::size_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + x * 4, 4);
            const uint32_t a = pixel >> 24, r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            if (withAlpha) {
                *out++ = unpremultiply(r, a);
                *out++ = unpremultiply(g, a);
                *out++ = unpremultiply(b, a);
                *out++ = static_cast<guint8>(a);
            } else {
                *out++ = static_cast<guint8>(r);
                *out++ = static_cast<guint8>(g);
                *out++ = static_cast<guint8>(b);
            }
        }
    }
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(bytes.data(), GDK_COLORSPACE_RGB, withAlpha, 8,
                                                          static_cast<int>(width), static_cast<int>(height),
                                                          static_cast<int>(width * channels), nullptr, nullptr));
    if (!pixbuf) return nullptr;
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_bufferv(pixbuf.get(), &buffer, &size, format, const_cast<char**>(keys),
                                                  const_cast<char**>(values), &error);
    g_clear_error(&error);
    std::shared_ptr<NSData> data = saved ? NSData::dataWithBytes(buffer, size) : nullptr;
    g_free(buffer);
    return data;
}

}  // namespace

namespace {

// The bitmap of the pixels, which must be as many as the size asks; nil for an image without pixels.
CGImageRef bitmapOf(std::size_t width, std::size_t height, const std::vector<uint32_t>& pixels) {
    if (width == 0 || height == 0) return nullptr;
    const bool opaque = std::all_of(pixels.begin(), pixels.end(), [](uint32_t pixel) { return pixel >> 24 == 0xff; });
    return CGImage::imageWithPixels(width, height, pixels.data(), width * sizeof(uint32_t), opaque);
}

}  // namespace

UIImage::UIImage(std::size_t pixelWidth, std::size_t pixelHeight, std::vector<uint32_t> pixels, CGFloat scale)
    : scale_(scale) {
    const bool overflows = pixelWidth != 0 && pixelHeight > SIZE_MAX / pixelWidth;
    if (overflows || pixels.size() != pixelWidth * pixelHeight)
        NSException::raise(NSInvalidArgumentException, "UIImage: " + std::to_string(pixels.size()) +
                                                           " pixels for an image of " + std::to_string(pixelWidth) +
                                                           " x " + std::to_string(pixelHeight));
    if (!validScale(scale_)) NSException::raise(NSInvalidArgumentException, "UIImage: invalid scale");
    image_ = bitmapOf(pixelWidth, pixelHeight, pixels);
}

UIImage::UIImage(CGImageRef image, CGFloat scale) : image_(std::move(image)), scale_(scale) {
    if (!validScale(scale_)) NSException::raise(NSInvalidArgumentException, "UIImage: invalid scale");
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(const CGImageRef& image, CGFloat scale) {
    if (!image || !validScale(scale)) return nullptr;
    return std::make_shared<UIImage>(image, scale);
}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::shared_ptr<NSData>& data) {
    return imageWithData(data, 1.0);
}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::shared_ptr<NSData>& data, CGFloat scale) {
    if (!data || !validScale(scale)) return nullptr;
    const Format* format = formatOf(data->view());
    if (!format) return nullptr;
    GError* error = nullptr;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(format->name, &error));
    g_clear_error(&error);
    if (!loader) return nullptr;
    GdkPixbuf* pixbuf = decode(loader.get(), *data, *format);
    if (!pixbuf) return nullptr;
    auto image = imageWithCGImage(imageOf(pixbuf, format->premultiplied), scale);
    // A PNG file is kept as the image's PNG representation: writing a downloaded or read image out
    // again then costs no encoding. Mutable bytes are copied, so that later changes do not reach it.
    if (image && std::string_view(format->name) == "png")
        image->sourcePNG_ = dynamic_cast<const NSMutableData*>(data.get())
                                ? NSData::dataWithBytes(data->bytes(), data->length())
                                : data;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    return imageWithData(NSData::dataWithContentsOfFile(path));
}

std::size_t UIImage::pixelWidth() const { return image_ ? image_->width() : 0; }

std::size_t UIImage::pixelHeight() const { return image_ ? image_->height() : 0; }

std::vector<uint32_t> UIImage::pixels() const {
    const std::size_t width = pixelWidth(), height = pixelHeight();
    std::vector<uint32_t> pixels(width * height);
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + y * width, image_->bytes() + y * image_->bytesPerRow(), width * sizeof(uint32_t));
    return pixels;
}

uint32_t UIImage::pixelAt(std::size_t x, std::size_t y) const {
    if (x >= pixelWidth() || y >= pixelHeight())
        NSException::raise(NSRangeException, "UIImage: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                                 ") outside an image of " + std::to_string(pixelWidth()) + " x " +
                                                 std::to_string(pixelHeight()));
    return image_->pixelAt(x, y);
}

std::shared_ptr<NSData> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    if (image->sourcePNG_) return image->sourcePNG_;
    const char* const none[] = {nullptr};
    return encode(*image, true, "png", none, none);
}

std::shared_ptr<NSData> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat compressionQuality) {
    if (!image) return nullptr;
    const CGFloat quality = std::isnan(compressionQuality) ? 0.0 : std::clamp(compressionQuality, 0.0, 1.0);
    const std::string level = std::to_string(std::lround(quality * 100));
    const char* const keys[] = {"quality", nullptr};
    const char* const values[] = {level.c_str(), nullptr};
    return encode(*image, false, "jpeg", keys, values);
}

// --- Named images ---------------------------------------------------------------------------------------

namespace {

struct NamedImages {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<UIImage>> images;
};

NamedImages& namedImages() {
    static NamedImages cache;
    return cache;
}

// The image of a bundle resource at the scale, or nil when there is no such file or it does not decode.
std::shared_ptr<UIImage> resourceImage(const NSBundle& bundle, const std::string& file, CGFloat scale) {
    auto path = bundle.pathForResource(file, "");
    if (!path) return nullptr;
    return UIImage::imageWithData(NSData::dataWithContentsOfFile(path->UTF8String()), scale);
}

}  // namespace

std::shared_ptr<UIImage> UIImage::imageNamed(std::string_view name) {
    if (name.empty()) return nullptr;
    auto bundle = NSBundle::mainBundle();
    const CGFloat screenScale = UIScreen::mainScreen()->scale();
    // The scale's bytes, not its decimal text: a screen loads dozens of named
    // images, and formatting a double for each look-up cost more than the look-up.
    std::string key = bundle->bundlePath() + '\0' + std::string(name) + '\0';
    key.append(reinterpret_cast<const char*>(&screenScale), sizeof screenScale);
    auto& cache = namedImages();
    {
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.images.find(key); found != cache.images.end()) return found->second;
    }
    // The name's extension is the part after the last dot of its last component; ".png" when there is none.
    std::string base(name), extension = "png";
    const auto slash = base.rfind('/');
    if (const auto dot = base.rfind('.'); dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = base.substr(dot + 1);
        base.erase(dot);
    }
    std::shared_ptr<UIImage> image;
    if (screenScale >= 2 && !base.ends_with("@2x")) image = resourceImage(*bundle, base + "@2x." + extension, 2.0);
    if (!image) image = resourceImage(*bundle, base + "." + extension, base.ends_with("@2x") ? 2.0 : 1.0);
    if (!image) return nullptr;
    image->name_ = std::string(name);
    std::lock_guard lock(cache.mutex);
    // Another thread may have read the same image meanwhile: the first one kept is the one answered.
    return cache.images.emplace(key, image).first->second;
}

// --- Resizable images -----------------------------------------------------------------------------------

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets capInsets) const {
    return resizableImageWithCapInsets(capInsets, UIImageResizingModeTile);
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets capInsets, UIImageResizingMode mode) const {
    auto image = std::make_shared<UIImage>(image_, scale_);
    const auto cap = [](CGFloat value) { return std::isfinite(value) ? std::max<CGFloat>(value, 0) : 0; };
    image->capInsets_ = {cap(capInsets.top), cap(capInsets.left), cap(capInsets.bottom), cap(capInsets.right)};
    image->resizingMode_ = mode;
    image->name_ = name_;
    image->sourcePNG_ = sourcePNG_;
    return image;
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const {
    const CGSize points = size();
    // A cap and the one stretching column or row after it; none when the cap leaves no room for them.
    const auto caps = [](long cap, CGFloat length) {
        const CGFloat near = static_cast<CGFloat>(cap);
        return cap > 0 && near + 1 <= length ? std::pair{near, length - near - 1} : std::pair{CGFloat{0}, CGFloat{0}};
    };
    const auto [left, right] = caps(leftCapWidth, points.width);
    const auto [top, bottom] = caps(topCapHeight, points.height);
    return resizableImageWithCapInsets({top, left, bottom, right}, UIImageResizingModeStretch);
}

// --- Drawing --------------------------------------------------------------------------------------------

namespace {

// Draws the bitmap upright into rect of a top-down context (one whose y grows downwards), scaled to it,
// or, tiled, as copies of tile's size from rect's top left corner on, cut to rect.
void drawUpright(const CGContextRef& context, const CGImageRef& bitmap, CGRect rect, CGSize tile, bool tiled) {
    CGContextSaveGState(context);
    // A space with y going up within the rectangle, so that CGContextDrawImage lays the top row at the top.
    CGContextTranslateCTM(context, rect.origin.x, rect.origin.y + rect.size.height);
    CGContextScaleCTM(context, 1, -1);
    if (tiled) {
        CGContextClipToRect(context, CGRectMake(0, 0, rect.size.width, rect.size.height));
        CGContextDrawTiledImage(context, CGRectMake(0, rect.size.height - tile.height, tile.width, tile.height),
                                bitmap);
    } else {
        CGContextDrawImage(context, CGRectMake(0, 0, rect.size.width, rect.size.height), bitmap);
    }
    CGContextRestoreGState(context);
}

}  // namespace

void UIImage::drawSlices(const CGContextRef& context, CGRect rect) const {
    const CGSize points = size();
    const UIEdgeInsets caps = capInsets_;
    const CGRect target = CGRectStandardize(rect);
    if (caps == UIEdgeInsetsZero && resizingMode_ == UIImageResizingModeStretch) {
        drawUpright(context, image_, target, points, false);
        return;
    }
    // The three spans along one side: in the image (points) and in the rectangle, where caps that do not fit
    // shrink in proportion.
    struct Span {
        CGFloat from, length, to, drawnLength;
    };
    const auto spans = [](CGFloat nearCap, CGFloat farCap, CGFloat length, CGFloat origin, CGFloat drawn) {
        nearCap = std::min(nearCap, length);
        farCap = std::min(farCap, length - nearCap);
        const CGFloat shrink = nearCap + farCap > drawn ? drawn / (nearCap + farCap) : 1;
        const CGFloat middle = length - nearCap - farCap;
        const CGFloat drawnNear = nearCap * shrink, drawnFar = farCap * shrink;
        const CGFloat drawnMiddle = drawn - drawnNear - drawnFar;
        return std::array<Span, 3>{Span{0, nearCap, origin, drawnNear},
                                   Span{nearCap, middle, origin + drawnNear, drawnMiddle},
                                   Span{nearCap + middle, farCap, origin + drawnNear + drawnMiddle, drawnFar}};
    };
    const auto columns = spans(caps.left, caps.right, points.width, target.origin.x, target.size.width);
    const auto rows = spans(caps.top, caps.bottom, points.height, target.origin.y, target.size.height);
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            const Span& x = columns[column];
            const Span& y = rows[row];
            if (x.length <= 0 || y.length <= 0 || x.drawnLength <= 0 || y.drawnLength <= 0) continue;
            CGImageRef slice = CGImageCreateWithImageInRect(
                image_, CGRectMake(x.from * scale_, y.from * scale_, x.length * scale_, y.length * scale_));
            if (!slice) continue;
            // Only the middle parts tile; corners keep their size unless they shrink.
            const bool tiled = resizingMode_ == UIImageResizingModeTile && (column == 1 || row == 1);
            drawUpright(context, slice, CGRectMake(x.to, y.to, x.drawnLength, y.drawnLength),
                        CGSizeMake(x.length, y.length), tiled);
        }
    }
}

void UIImage::drawInRect(CGRect rect) const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !image_ || CGRectIsEmpty(rect)) return;
    drawSlices(context, rect);
}

void UIImage::drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !image_ || CGRectIsEmpty(rect)) return;
    CGContextSaveGState(context);
    CGContextSetBlendMode(context, blendMode);
    CGContextSetAlpha(context, alpha);
    drawSlices(context, rect);
    CGContextRestoreGState(context);
}

void UIImage::drawAtPoint(CGPoint point) const { drawInRect({point, size()}); }

void UIImage::drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const {
    drawInRect({point, size()}, blendMode, alpha);
}
