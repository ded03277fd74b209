/*
 * Keeps drawn barcodes in a least-recently-used table: a list orders the keys and a map holds each
 * PNG with its place in that list, both changed under one mutex.
 */
#include "DemoBarcodeTable.h"

#include <algorithm>
#include <utility>

#include "DemoBarcode.h"

DemoBarcodeTable::DemoBarcodeTable(std::size_t capacity, Drawing draw)
    : capacity_(std::max<std::size_t>(capacity, 1)), draw_(draw ? std::move(draw) : Drawing(demoPDF417PNG)) {}

DemoMadeFile DemoBarcodeTable::barcode(const std::string& data) {
    {
        std::lock_guard lock(mutex_);
        if (auto found = kept_.find(data); found != kept_.end()) {
            // Splicing moves the node without invalidating iterators, so the stored place stays
            // right.
            recency_.splice(recency_.begin(), recency_, found->second.place);
            return {found->second.png, ""};
        }
    }
    DemoMadeFile drawn = draw_(data);
    if (!drawn.made()) return drawn;
    std::lock_guard lock(mutex_);
    // Another thread may have drawn the same data while the lock was released.
    if (kept_.count(data) == 0) {
        if (kept_.size() >= capacity_) {
            kept_.erase(recency_.back());
            recency_.pop_back();
        }
        recency_.push_front(data);
        kept_.emplace(data, Kept{drawn.bytes, recency_.begin()});
    }
    return drawn;
}
