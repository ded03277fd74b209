// The barcodes the demo apps API has drawn, kept by what they show: a
// traveller's barcode is asked for at every display of a checked-in ticket or
// card and mostly shows the same boarding data, so it is drawn once, as a
// real server would keep it, and the same bytes go out again.
//
// The server draws one kind of symbol at one size (DemoBarcode.h), so the
// data alone name a barcode. The table holds the most recently asked ones, up
// to its capacity; a refusal (data zint cannot encode) is not kept. Thread
// safe; drawing happens outside the table's lock.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "DemoFiles.h"

class DemoBarcodeTable {
public:
    using Drawing = std::function<DemoMadeFile(const std::string& data)>;
    static constexpr std::size_t kDefaultCapacity = 64;

    // A table of `capacity` barcodes (at least one) drawn by `draw`
    // (by default demoPDF417PNG).
    explicit DemoBarcodeTable(std::size_t capacity = kDefaultCapacity, Drawing draw = {});
    DemoBarcodeTable(const DemoBarcodeTable&) = delete;
    DemoBarcodeTable& operator=(const DemoBarcodeTable&) = delete;

    // The barcode of the data: the kept one, or drawn now and kept when made.
    DemoMadeFile barcode(const std::string& data);

private:
    using Recency = std::list<std::string>;  // the data kept, the most recently asked first
    struct Kept {
        std::string png;
        Recency::iterator place;
    };

    std::size_t capacity_;
    Drawing draw_;
    std::mutex mutex_;
    Recency recency_;
    std::unordered_map<std::string, Kept> kept_;
};
