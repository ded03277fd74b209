#include "Views/Ticket/ORBBarcodeCache.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "HTTPClient/ORBAPIClient.h"
#include "UIKit/UIImage.h"

namespace {

// A barcode's image is some 200 KB of pixels: the bounds keep a pager's
// twelve cards and leave out an image far larger than a barcode.
constexpr std::size_t kMostKeptImages = 16;
constexpr std::size_t kMostKeptPixelBytes = std::size_t{4} << 20;

// The images of the barcode files by path, with the bytes each was decoded
// from, the least recently used first.
class KeptImages {
public:
    // The kept image of the path when it was decoded from these bytes.
    std::shared_ptr<UIImage> find(const std::string& path, const NSData& bytes) {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(kept_.begin(), kept_.end(), [&path](const Kept& kept) { return kept.path == path; });
        if (found == kept_.end() || !found->source->isEqualToData(&bytes)) return nullptr;
        std::rotate(found, found + 1, kept_.end());
        return kept_.back().image;
    }
    void keep(const std::string& path, const std::shared_ptr<NSData>& source, const std::shared_ptr<UIImage>& image) {
        const std::size_t pixelBytes = image->pixelWidth() * image->pixelHeight() * 4;
        std::lock_guard lock(mutex_);
        forgetLocked(path);
        if (path.empty() || pixelBytes > kMostKeptPixelBytes) return;
        while (!kept_.empty() && (kept_.size() >= kMostKeptImages || pixelBytes_ + pixelBytes > kMostKeptPixelBytes)) {
            pixelBytes_ -= kept_.front().pixelBytes;
            kept_.erase(kept_.begin());
        }
        kept_.push_back({path, source, image, pixelBytes});
        pixelBytes_ += pixelBytes;
    }
    void forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        forgetLocked(path);
    }

private:
    struct Kept {
        std::string path;
        std::shared_ptr<NSData> source;
        std::shared_ptr<UIImage> image;
        std::size_t pixelBytes;
    };
    void forgetLocked(const std::string& path) {
        auto found = std::find_if(kept_.begin(), kept_.end(), [&path](const Kept& kept) { return kept.path == path; });
        if (found == kept_.end()) return;
        pixelBytes_ -= found->pixelBytes;
        kept_.erase(found);
    }

    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::size_t pixelBytes_ = 0;
};

KeptImages& keptImages() {
    // Lives as long as the process, like the write queue.
    static auto* kept = new KeptImages;
    return *kept;
}

// The kept image of a file that is still there, decoded from these bytes.
std::shared_ptr<UIImage> keptImageOf(const std::string& path, const NSData& bytes) {
    if (path.empty()) return nullptr;
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) {
        keptImages().forget(path);
        return nullptr;
    }
    return keptImages().find(path, bytes);
}

}  // namespace

std::shared_ptr<UIImage> ORBBarcodeCache::imageInFile(const std::string& path) {
    if (path.empty() || !NSFileManager::defaultManager()->fileExistsAtPath(path)) return nullptr;
    auto bytes = NSData::dataWithContentsOfFile(path);
    auto image = UIImage::imageWithData(bytes);
    if (image)
        keptImages().keep(path, bytes, image);
    else
        keptImages().forget(path);
    return image;
}

dispatch_queue_t ORBBarcodeCache::writeQueue() {
    // Lives as long as the process: a write may still run while it exits.
    static auto* queue = new dispatch_queue_t(dispatch_queue_create("wayminder.barcode-files", DISPATCH_QUEUE_SERIAL));
    return *queue;
}

void ORBBarcodeCache::storeInFile(const std::shared_ptr<NSData>& png, const std::string& path) {
    if (!png || path.empty()) return;
    // The atomic write syncs the file and its folder: seconds on a busy disk,
    // which the main thread does not wait for. A checked-in barcode is
    // downloaded anew at every display and mostly comes back unchanged: a
    // file that already holds these bytes is left as it is (reading a few
    // kilobytes costs far less than the write and its syncs).
    dispatch_async(writeQueue(), [png, path] {
        auto stored = NSData::dataWithContentsOfFile(path);
        if (stored && stored->isEqualToData(png.get())) return;
        (void)png->writeToFile(path, true);
    });
}

namespace {

std::atomic<int> barcodeReadsWaiting{0};

}  // namespace

int ORBBarcodeCache::readsWaitingForWrites() { return barcodeReadsWaiting.load(); }

void ORBBarcodeCache::imageInFileWhenWritten(const std::string& path, Downloaded read) {
    ++barcodeReadsWaiting;
    dispatch_async(writeQueue(), [path, read] {
        --barcodeReadsWaiting;
        auto image = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
        dispatch_async(dispatch_get_main_queue(), [image, read] {
            if (read) read(image);
        });
    });
}

void ORBBarcodeCache::download(const std::string& url, const std::string& path, Downloaded downloaded, Failed failed) {
    ORBAPIClient::sharedClient()->downloadImageDataAtPath(
        url,
        [path, downloaded, failed](const std::shared_ptr<NSData>& answer) {
            if (auto kept = keptImageOf(path, *answer)) {
                // The file's own bytes again: nothing to decode, and the
                // write queue leaves the file as it is.
                storeInFile(UIImagePNGRepresentation(kept), path);
                if (downloaded) downloaded(kept);
                return;
            }
            dispatch_async(
                dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT), [path, answer, downloaded, failed] {
                    // Shown at scale 1, as a file's image is. A PNG answer is its
                    // image's PNG representation; another image is encoded here.
                    auto image = UIImage::imageWithData(answer, 1);
                    auto png = image ? UIImagePNGRepresentation(image) : nullptr;
                    dispatch_async(dispatch_get_main_queue(), [path, answer, image, png, downloaded, failed] {
                        if (!image || !png) {
                            if (failed) failed();
                            return;
                        }
                        keptImages().keep(path, answer, image);
                        storeInFile(png, path);
                        if (downloaded) downloaded(image);
                    });
                });
        },
        [failed](const std::shared_ptr<NSError>& /*error*/) {
            if (failed) failed();
        });
}
