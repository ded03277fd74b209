#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIImage.h"
#include "platform/UIKit/Pixels.h"

using namespace std::string_view_literals;

using namespace uikit_tests;

namespace {

// --- Fixtures -----------------------------------------------------------------------------------------

struct RGBA {
    uint8_t r, g, b, a;
};

using PixelFunction = std::function<RGBA(int x, int y)>;

// The pixel in the image layout for a straight colour, computed as the layout defines it.
uint32_t expectedPixel(RGBA c) {
    auto premultiplied = [&](uint8_t colour) { return static_cast<uint32_t>(std::lround(colour * c.a / 255.0)); };
    return uint32_t{c.a} << 24 | premultiplied(c.r) << 16 | premultiplied(c.g) << 8 | premultiplied(c.b);
}

// The bytes gdk-pixbuf's saver writes for an image of straight colours (alpha kept when withAlpha).
std::shared_ptr<NSData> savedFile(const char* format, int width, int height, bool withAlpha, const PixelFunction& pixel,
                                  std::vector<std::pair<const char*, const char*>> options = {}) {
    const int channels = withAlpha ? 4 : 3;
    std::vector<guint8> bytes(static_cast<std::size_t>(width * height * channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            RGBA c = pixel(x, y);
            guint8* out = &bytes[static_cast<std::size_t>((y * width + x) * channels)];
            out[0] = c.r, out[1] = c.g, out[2] = c.b;
            if (withAlpha) out[3] = c.a;
        }
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(bytes.data(), GDK_COLORSPACE_RGB, withAlpha, 8, width, height,
                                                 width * channels, nullptr, nullptr);
    std::vector<char*> keys, values;
    for (auto& [key, value] : options)
        keys.push_back(const_cast<char*>(key)), values.push_back(const_cast<char*>(value));
    keys.push_back(nullptr), values.push_back(nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, format, keys.data(), values.data(), &error);
    EXPECT_TRUE(saved) << format << ": " << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(pixbuf);
    auto data = NSData::dataWithBytes(buffer, size);
    g_free(buffer);
    return data;
}

PixelFunction uniform(RGBA colour) {
    return [colour](int, int) { return colour; };
}

// A small image whose every pixel differs, so that a swapped channel, a flipped row or a shifted column shows.
RGBA varied(int x, int y) {
    return {static_cast<uint8_t>(40 + 50 * x), static_cast<uint8_t>(30 + 90 * y),
            static_cast<uint8_t>(220 - 35 * x - 20 * y), 255};
}
// The same with a transparent corner and a semi-transparent pixel.
RGBA variedWithAlpha(int x, int y) {
    RGBA c = varied(x, y);
    if (x == 0 && y == 0) c.a = 0;
    if (x == 2 && y == 1) c.a = 128;
    return c;
}

// An icon file turned into a cursor file: the type in its header says cursor (2), and its one directory
// entry holds a hot spot (0, 0) where an icon has its planes and bit count.
std::shared_ptr<NSData> asCursor(const std::shared_ptr<NSData>& icon) {
    std::vector<uint8_t> bytes = icon->vector();
    bytes[2] = 2;
    std::fill(bytes.begin() + 10, bytes.begin() + 14, 0);
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

// Four blocks of 16 x 16 pixels of one colour each, for the lossy format: red, green / blue, yellow.
RGBA quadrants(int x, int y) {
    const RGBA colours[2][2] = {{{230, 30, 30, 255}, {30, 200, 40, 255}}, {{20, 40, 220, 255}, {240, 220, 60, 255}}};
    return colours[y / 16][x / 16];
}

// A GIF with a four-colour palette (0 red, 1 green, 2 blue, 3 white) whose white is transparent, and one
// frame of the given indexes, placed at (x, y) on a screen of 3 x 2 pixels. The image data is LZW with a
// clear code before each index, so every code keeps its 3 bits.
std::shared_ptr<NSData> handmadeGIF(uint8_t x = 0, uint8_t y = 0, uint8_t width = 3, uint8_t height = 2,
                                    std::vector<int> indexes = {0, 1, 2, 3, 2, 1}) {
    std::vector<uint8_t> file;
    auto append = [&](std::initializer_list<uint8_t> bytes) { file.insert(file.end(), bytes); };
    append({'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x91, 0, 0});  // a screen of 3 x 2 with a palette of 4
    append({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});        // the palette
    append({0x21, 0xF9, 4, 0x01, 0, 0, 3, 0});                       // graphic control: index 3 is transparent
    append({0x2C, x, 0, y, 0, width, 0, height, 0, 0});              // where the frame lies
    append({2});                                                     // LZW minimum code size
    std::vector<int> codes;
    for (int index : indexes) codes.push_back(4), codes.push_back(index);  // clear, then the index
    codes.push_back(5);                                                    // end of information
    std::vector<uint8_t> packed;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= static_cast<uint32_t>(code) << count;
        count += 3;
        while (count >= 8) packed.push_back(static_cast<uint8_t>(bits)), bits >>= 8, count -= 8;
    }
    if (count > 0) packed.push_back(static_cast<uint8_t>(bits));
    file.push_back(static_cast<uint8_t>(packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
    file.push_back(0);     // end of the image's data blocks
    file.push_back(0x3B);  // trailer
    return NSData::dataWithBytes(file.data(), file.size());
}

// An X bitmap of 3 x 2 pixels: row 0 has bits 0 and 2 set, row 1 bit 1.
std::shared_ptr<NSData> handmadeXBM() {
    return NSData::dataWithString(
        "#define mark_width 3\n#define mark_height 2\nstatic unsigned char mark_bits[] = {\n   0x05, 0x02 };\n");
}

// Compares every pixel with the expected one, exactly or within a tolerance per channel.
void expectPixels(const UIImage& image, int width, int height, const std::function<uint32_t(int, int)>& expected,
                  int tolerance, const std::string& what) {
    ASSERT_EQ(image.pixelWidth(), static_cast<std::size_t>(width)) << what;
    ASSERT_EQ(image.pixelHeight(), static_cast<std::size_t>(height)) << what;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t actual = image.pixelAt(x, y), wanted = expected(x, y);
            EXPECT_LE(channelDistance(actual, wanted), tolerance)
                << what << " at (" << x << ", " << y << "): " << hex(actual) << ", expected " << hex(wanted);
        }
}

}  // namespace

// --- Decoding -----------------------------------------------------------------------------------------

TEST(UIImageDecoding, EveryAcceptedFormat) {
    auto pixelOf = [](RGBA (*pixel)(int, int)) { return [pixel](int x, int y) { return expectedPixel(pixel(x, y)); }; };
    struct Case {
        const char* format;
        std::shared_ptr<NSData> data;
        int width, height;
        std::function<uint32_t(int, int)> expected;
        int tolerance;
    } cases[] = {
        {"PNG", savedFile("png", 4, 3, true, variedWithAlpha), 4, 3, pixelOf(variedWithAlpha), 0},
        {"TIFF", savedFile("tiff", 4, 3, true, variedWithAlpha), 4, 3, pixelOf(variedWithAlpha), 0},
        {"BMP", savedFile("bmp", 4, 3, false, varied), 4, 3, pixelOf(varied), 0},
        {"ICO", savedFile("ico", 4, 3, true, variedWithAlpha), 4, 3, pixelOf(variedWithAlpha), 0},
        {"CUR", asCursor(savedFile("ico", 4, 3, true, variedWithAlpha)), 4, 3, pixelOf(variedWithAlpha), 0},
        {"GIF", handmadeGIF(), 3, 2,
         [](int x, int y) {
             const uint32_t rows[2][3] = {{0xffff0000, 0xff00ff00, 0xff0000ff}, {kClear, 0xff0000ff, 0xff00ff00}};
             return rows[y][x];
         },
         0},
        {"GIF, a frame smaller than the screen", handmadeGIF(1, 1, 2, 1, {0, 1}), 3, 2,
         [](int x, int y) { return y == 1 && x > 0 ? (x == 1 ? 0xffff0000 : 0xff00ff00) : kClear; }, 0},
        {"XBM", handmadeXBM(), 3, 2,
         [](int x, int y) {
             const uint32_t rows[2][3] = {{kBlack, kWhite, kBlack}, {kWhite, kBlack, kWhite}};
             return rows[y][x];
         },
         0},
    };
    for (const auto& c : cases) {
        auto image = UIImage::imageWithData(c.data);
        ASSERT_TRUE(image) << c.format;
        EXPECT_EQ(image->scale(), 1.0) << c.format;
        EXPECT_EQ(image->size(), CGSizeMake(c.width, c.height)) << c.format;
        EXPECT_EQ(image->bytesPerRow(), static_cast<std::size_t>(c.width) * 4) << c.format;
        expectPixels(*image, c.width, c.height, c.expected, c.tolerance, c.format);
    }
}

// JPEG is lossy and blurs colour across the blocks' edges: the middle of each block keeps its colour.
TEST(UIImageDecoding, JPEG) {
    auto image = UIImage::imageWithData(savedFile("jpeg", 32, 32, false, quadrants, {{"quality", "100"}}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(32, 32));
    for (int y : {4, 8, 12, 20, 24, 28})
        for (int x : {4, 8, 12, 20, 24, 28}) {
            const uint32_t actual = image->pixelAt(x, y), wanted = expectedPixel(quadrants(x, y));
            EXPECT_LE(channelDistance(actual, wanted), 8)
                << "(" << x << ", " << y << "): " << hex(actual) << ", expected " << hex(wanted);
        }
}

// A TIFF file may store alpha in either of two ways: with straight colours (what gdk-pixbuf's saver
// writes) or with colours already multiplied by alpha ("associated"). Both give the same image.
TEST(UIImageDecoding, TIFFAlphaStraightOrAssociated) {
    auto extraSamplesSetTo = [](std::shared_ptr<NSData> file, uint8_t kind) {
        // The saver writes one ExtraSamples entry (tag 338, type SHORT, count 1) with the value 2 (straight).
        std::vector<uint8_t> bytes = file->vector();
        const uint8_t entry[] = {0x52, 0x01, 3, 0, 1, 0, 0, 0, 2, 0};
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(entry), std::end(entry));
        EXPECT_NE(at, bytes.end()) << "no ExtraSamples entry";
        if (at != bytes.end()) at[8] = kind;
        return NSData::dataWithBytes(bytes.data(), bytes.size());
    };
    auto straight = savedFile("tiff", 1, 1, true, uniform({200, 100, 50, 128}));
    auto associated = extraSamplesSetTo(savedFile("tiff", 1, 1, true, uniform({100, 50, 25, 128})), 1);
    for (const auto& [name, file] : {std::pair{"straight", straight}, std::pair{"associated", associated}}) {
        auto image = UIImage::imageWithData(file);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(hex(image->pixelAt(0, 0)), "80643219") << name;
    }
}

// Every straight colour at every alpha: red runs with x, alpha with y, green and blue mix both.
RGBA everyColourAtEveryAlpha(int x, int y) {
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), static_cast<uint8_t>(x ^ y),
            static_cast<uint8_t>(y)};
}

TEST(UIImageDecoding, ColoursArePremultipliedByAlpha) {
    // (255, 128, 0) at alpha 128: 255 x 128 / 255 = 128, 128 x 128 / 255 = 64.25.
    auto one = UIImage::imageWithData(savedFile("png", 1, 1, true, uniform({255, 128, 0, 128})));
    ASSERT_TRUE(one);
    EXPECT_EQ(hex(one->pixelAt(0, 0)), "80804000");
    // The 32-bit word holds alpha, red, green, blue from the top byte down, in the machine's byte order.
    EXPECT_EQ(one->pixels().at(0), 0x80804000u);

    auto all = UIImage::imageWithData(savedFile("png", 256, 256, true, everyColourAtEveryAlpha));
    ASSERT_TRUE(all);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (all->pixelAt(x, y) != expectedPixel(everyColourAtEveryAlpha(x, y)) && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << hex(all->pixelAt(x, y)) << ", expected "
                              << hex(expectedPixel(everyColourAtEveryAlpha(x, y)));
    EXPECT_EQ(wrong, 0);
}

TEST(UIImageDecoding, ScaleFromTheCaller) {
    auto file = savedFile("png", 6, 4, true, variedWithAlpha);
    auto atOne = UIImage::imageWithData(file);
    ASSERT_TRUE(atOne);
    EXPECT_EQ(atOne->scale(), 1.0);
    EXPECT_EQ(atOne->size(), CGSizeMake(6, 4));
    for (auto image : {UIImage::imageWithData(file, 2.0), UIImage::initWithData(file, 2.0)}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 2.0);
        EXPECT_EQ(image->size(), CGSizeMake(3, 2));
        EXPECT_EQ(image->pixelWidth(), 6u);
        EXPECT_EQ(image->pixels(), atOne->pixels());
    }
    for (double scale : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(UIImage::imageWithData(file, scale)) << scale;
}

// Whatever the bytes, decoding gives an image or nil and never crashes. Files that are cut short or
// damaged give nil, not part of an image.
TEST(UIImageDecoding, BadDataGivesNil) {
    auto png = savedFile("png", 8, 8, true, variedWithAlpha)->vector();
    auto tiff = savedFile("tiff", 8, 8, true, variedWithAlpha)->vector();
    auto bmp = savedFile("bmp", 8, 8, false, varied)->vector();
    auto ico = savedFile("ico", 8, 8, true, variedWithAlpha)->vector();
    auto gif = handmadeGIF()->vector();
    auto jpeg = savedFile("jpeg", 16, 16, false, quadrants)->vector();
    auto bytes = [](std::vector<uint8_t> v) { return NSData::dataWithBytes(v.data(), v.size()); };
    auto prefix = [](const std::vector<uint8_t>& v, std::size_t n) {
        return std::vector<uint8_t>(v.begin(), v.begin() + n);
    };
    auto damaged = [](std::vector<uint8_t> v, std::size_t at) {
        v[at] ^= 0x5a;
        return v;
    };
    auto text = [](std::string_view t) { return NSData::dataWithString(t); };
    struct Case {
        const char* what;
        std::shared_ptr<NSData> data;
    } cases[] = {
        {"nil", nullptr},
        {"empty", NSData::data()},
        {"text", text("not an image at all")},
        {"PNG signature only", bytes(prefix(png, 8))},
        {"PNG cut in half", bytes(prefix(png, png.size() / 2))},
        {"PNG with a damaged byte in its image data", bytes(damaged(png, png.size() - 20))},
        {"JPEG cut in half", bytes(prefix(jpeg, jpeg.size() / 2))},
        {"TIFF cut in half", bytes(prefix(tiff, tiff.size() / 2))},
        {"BMP cut in half", bytes(prefix(bmp, bmp.size() / 2))},
        {"BMP without its last byte", bytes(prefix(bmp, bmp.size() - 1))},
        {"ICO cut in half", bytes(prefix(ico, ico.size() / 2))},
        {"GIF header only", text("GIF89a")},
        {"GIF without its last image data block", bytes(prefix(gif, gif.size() - 4))},
        {"TIFF header and nonsense", text("II*\0xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"sv)},
        {"X bitmap without bits", text("#define x_width 4\n#define x_height 4\nstatic char x_bits[] = {\n")},
        // Formats gdk-pixbuf may read but images are not decoded from.
        {"PPM", text("P6\n1 1\n255\n\xff\x00\x00"sv)},
        {"SVG", text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
                     "height=\"4\"/></svg>")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(UIImage::imageWithData(c.data)) << c.what;
        EXPECT_FALSE(UIImage::initWithData(c.data)) << c.what;
    }
}

TEST(UIImageDecoding, ImagesMadeFromPixels) {
    UIImage image(2, 1, {0xff102030, 0x80400000}, 2.0);
    EXPECT_EQ(image.size(), CGSizeMake(1, 0.5));
    EXPECT_EQ(image.pixelAt(1, 0), 0x80400000u);
    EXPECT_RAISES(NSRangeException, image.pixelAt(2, 0));
    EXPECT_RAISES(NSRangeException, image.pixelAt(0, 1));
    EXPECT_RAISES(NSInvalidArgumentException, UIImage(2, 2, {1, 2, 3}));
    EXPECT_RAISES(NSInvalidArgumentException, UIImage(0, 2, {1}));
    EXPECT_RAISES(NSInvalidArgumentException, UIImage(SIZE_MAX, 2, {}));
    EXPECT_RAISES(NSInvalidArgumentException, UIImage(1, 1, {1}, 0.0));
}

// --- Encoding -----------------------------------------------------------------------------------------

// PNG keeps every pixel: straight colours are written, and decoding premultiplies them back to the same words.
TEST(UIImageEncoding, PNGDecodesToTheSamePixels) {
    auto decoded = UIImage::imageWithData(savedFile("png", 256, 256, true, everyColourAtEveryAlpha), 2.0);
    ASSERT_TRUE(decoded);
    // Made from the pixels, so that the encoder writes them (a decoded file is written as it was).
    auto all = std::make_shared<UIImage>(256, 256, decoded->pixels(), 2.0);
    auto png = UIImagePNGRepresentation(all);
    ASSERT_TRUE(png);
    auto again = UIImage::imageWithData(png);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixelWidth(), 256u);
    EXPECT_EQ(again->pixelHeight(), 256u);
    EXPECT_TRUE(again->pixels() == all->pixels());

    // A colour above its alpha is no premultiplied colour; it is written at full strength.
    auto odd = std::make_shared<UIImage>(1, 1, std::vector<uint32_t>{0x40ff2010});
    auto oddAgain = UIImage::imageWithData(UIImagePNGRepresentation(odd));
    ASSERT_TRUE(oddAgain);
    EXPECT_EQ(hex(oddAgain->pixelAt(0, 0)), "40402010");
}

// An image decoded from a PNG file is written as that file, which decodes to its pixels; an image of
// another format, or made from pixels, is encoded anew.
TEST(UIImageEncoding, AnImageDecodedFromAPNGFileIsWrittenAsThatFile) {
    // Stored without compression: the encoder's own file would differ from it.
    const auto file = savedFile("png", 16, 16, true, variedWithAlpha, {{"compression", "0"}});
    auto image = UIImage::imageWithData(file, 2.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(UIImagePNGRepresentation(image), file);
    EXPECT_EQ(UIImagePNGRepresentation(image->resizableImageWithCapInsets(UIEdgeInsetsMake(2, 2, 2, 2))), file);

    // Mutable bytes are copied: changing them later does not change what the image writes.
    auto mutableFile = std::make_shared<NSMutableData>(file->vector());
    auto fromMutable = UIImage::imageWithData(mutableFile);
    ASSERT_TRUE(fromMutable);
    mutableFile->setLength(8);
    auto written = UIImagePNGRepresentation(fromMutable);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->isEqualToData(file.get()));

    for (const auto& [what, other] :
         {std::pair{"JPEG", UIImage::imageWithData(savedFile("jpeg", 16, 16, false, varied))},
          std::pair{"pixels", std::make_shared<UIImage>(16, 16, image->pixels())}}) {
        ASSERT_TRUE(other) << what;
        auto png = UIImagePNGRepresentation(other);
        ASSERT_TRUE(png) << what;
        EXPECT_FALSE(png->isEqualToData(file.get())) << what;
        auto again = UIImage::imageWithData(png);
        ASSERT_TRUE(again) << what;
        EXPECT_TRUE(again->pixels() == other->pixels()) << what;
    }
}

TEST(UIImageEncoding, JPEGDecodesToCloseColours) {
    auto image = UIImage::imageWithData(savedFile("png", 32, 32, false, quadrants));
    ASSERT_TRUE(image);
    auto jpeg = UIImageJPEGRepresentation(image, 0.9);
    ASSERT_TRUE(jpeg);
    auto again = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), CGSizeMake(32, 32));
    for (int y : {4, 12, 20, 28})
        for (int x : {4, 12, 20, 28})
            EXPECT_LE(channelDistance(again->pixelAt(x, y), image->pixelAt(x, y)), 8)
                << "(" << x << ", " << y << "): " << hex(again->pixelAt(x, y)) << ", expected "
                << hex(image->pixelAt(x, y));

    // JPEG has no alpha: the image is written as laid over black, and transparent pixels turn black.
    auto halfRed = std::make_shared<UIImage>(16, 8, std::vector<uint32_t>(128, 0x80800000));
    auto clear = std::make_shared<UIImage>(16, 8, std::vector<uint32_t>(128, 0));
    for (const auto& [what, source, expected] :
         {std::tuple{"half red", halfRed, 0xff800000u}, std::tuple{"transparent", clear, kBlack}}) {
        auto decoded = UIImage::imageWithData(UIImageJPEGRepresentation(source, 1.0));
        ASSERT_TRUE(decoded) << what;
        for (uint32_t pixel : decoded->pixels())
            ASSERT_LE(channelDistance(pixel, expected), 3) << what << ": " << hex(pixel);
    }
}

// The quality 0 to 1 maps to the encoder's 0 to 100, clamped: the files are the ones the encoder writes
// at that level from the same pixels.
TEST(UIImageEncoding, JPEGQualityMapsToTheEncodersLevel) {
    auto image = UIImage::imageWithData(savedFile("png", 32, 32, false, varied));
    ASSERT_TRUE(image);
    auto atLevel = [](const char* level) { return savedFile("jpeg", 32, 32, false, varied, {{"quality", level}}); };
    struct {
        double quality;
        const char* level;
    } cases[] = {
        {1.0, "100"}, {100.0, "100"}, {0.5, "50"}, {0.923, "92"}, {0.0, "0"}, {-2.0, "0"}, {std::nan(""), "0"},
    };
    for (const auto& c : cases) {
        auto jpeg = UIImageJPEGRepresentation(image, c.quality);
        ASSERT_TRUE(jpeg) << c.quality;
        EXPECT_TRUE(jpeg->isEqualToData(atLevel(c.level).get())) << c.quality << " should write at " << c.level;
    }
    EXPECT_GT(UIImageJPEGRepresentation(image, 1.0)->length(), UIImageJPEGRepresentation(image, 0.1)->length());
}

TEST(UIImageEncoding, NothingToWriteGivesNil) {
    auto empty = std::make_shared<UIImage>(0, 0, std::vector<uint32_t>{});
    EXPECT_EQ(empty->size(), CGSizeMake(0, 0));
    EXPECT_FALSE(UIImagePNGRepresentation(nullptr));
    EXPECT_FALSE(UIImageJPEGRepresentation(nullptr, 1.0));
    EXPECT_FALSE(UIImagePNGRepresentation(empty));
    EXPECT_FALSE(UIImageJPEGRepresentation(empty, 1.0));
}

// UIKit stays usable without a display: decoding and encoding every format loads no toolkit library.
TEST(UIKitHeadless, NoToolkitLibraryInTheProcess) {
    std::vector<std::shared_ptr<NSData>> files = {handmadeGIF(), handmadeXBM()};
    for (const auto& [format, withAlpha] : {std::pair{"png", true}, std::pair{"jpeg", false}, std::pair{"tiff", true},
                                            std::pair{"bmp", false}, std::pair{"ico", true}})
        files.push_back(savedFile(format, 2, 2, withAlpha, varied));
    for (const auto& file : files) {
        auto image = UIImage::imageWithData(file);
        ASSERT_TRUE(image);
        ASSERT_TRUE(UIImagePNGRepresentation(image));
        ASSERT_TRUE(UIImageJPEGRepresentation(image, 0.8));
    }
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps);
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libgtk"), std::string::npos) << line;
        EXPECT_EQ(line.find("libgdk-"), std::string::npos) << line;
        EXPECT_EQ(line.find("libwebkit"), std::string::npos) << line;
    }
}
