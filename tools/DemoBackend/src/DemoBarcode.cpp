/*
 * Encodes a byte string as a PDF417 symbol with libzint and turns zint's raster into a PNG through
 * demoPNG. The symbol lives in a holder for the length of one call, so no return path leaks it,
 * and a failure comes back as empty bytes with a message.
 */
#include "DemoBarcode.h"

#include <zint.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Error correction level 5 of 0 to 8: 64 of the symbol's code words.
constexpr int kErrorCorrectionLevel = 5;
// zint draws a module 2 pixels wide at scale 1 in its raster output.
constexpr float kScale = 1.0f;
constexpr int kQuietZoneModules = 2;

// A zint symbol, deleted with the holder whatever path the encoding took.
class ZintSymbol {
public:
    ZintSymbol() : symbol_(ZBarcode_Create()) {}
    ~ZintSymbol() {
        if (symbol_) ZBarcode_Delete(symbol_);
    }
    // A copy would delete the same symbol a second time.
    ZintSymbol(const ZintSymbol&) = delete;
    ZintSymbol& operator=(const ZintSymbol&) = delete;
    zint_symbol* get() const { return symbol_; }

private:
    zint_symbol* symbol_;
};

}  // namespace

DemoMadeFile demoPDF417PNG(const std::string& bytes) {
    // zint takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {"", "the data are too long for a barcode"};
    ZintSymbol holder;
    zint_symbol* symbol = holder.get();
    if (!symbol) return {"", "zint could not make a symbol"};
    symbol->symbology = BARCODE_PDF417;
    symbol->input_mode = DATA_MODE;
    symbol->option_1 = kErrorCorrectionLevel;
    symbol->scale = kScale;
    symbol->whitespace_width = kQuietZoneModules;
    symbol->whitespace_height = kQuietZoneModules;
    const int result = ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), 0);
    if (result >= ZINT_ERROR) return {"", symbol->errtxt};
    if (!symbol->bitmap || symbol->bitmap_width <= 0 || symbol->bitmap_height <= 0) return {"", "zint drew no image"};
    // Three bytes a pixel: 100 by 40 pixels are 12,000 bytes. The cast comes first so that the
    // product is not worked out in int.
    const std::size_t size = static_cast<std::size_t>(symbol->bitmap_width) * symbol->bitmap_height * 3;
    const std::vector<std::uint8_t> rgb(symbol->bitmap, symbol->bitmap + size);
    return {demoPNG(symbol->bitmap_width, symbol->bitmap_height, rgb), ""};
}
