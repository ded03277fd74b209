#include "Views/Ticket/ORBBarcodeCache.h"

#include <atomic>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "HTTPClient/ORBAPIClient.h"
#include "UIKit/UIImage.h"

std::shared_ptr<UIImage> ORBBarcodeCache::imageInFile(const std::string& path) {
    if (path.empty() || !NSFileManager::defaultManager()->fileExistsAtPath(path)) return nullptr;
    return UIImage::imageWithContentsOfFile(path);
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
    ORBAPIClient::sharedClient()->downloadDecodedImageAtPath(
        url,
        [path, downloaded, failed](const std::shared_ptr<UIImage>& decoded, const std::shared_ptr<NSData>& png) {
            // The client decoded the image off the main thread, at the
            // screen's scale; it is shown at scale 1, as a file's image is.
            auto image = decoded && decoded->scale() != 1 ? UIImage::imageWithCGImage(decoded->CGImage(), 1) : decoded;
            if (!image || !png) {
                if (failed) failed();
                return;
            }
            storeInFile(png, path);
            if (downloaded) downloaded(image);
        },
        [failed](const std::shared_ptr<NSError>& /*error*/) {
            if (failed) failed();
        });
}
