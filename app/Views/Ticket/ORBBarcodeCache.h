// The barcode files of tickets and boarding cards, and the barcode's
// download, shared by the ticket's front side and the boarding card. A file
// holds one traveller's barcode on one flight, under the name
// ORBTicket::barCodeCacheFilePathFor gives it, so a barcode cached by either
// screen is found by the other.
//
// - Files are written atomically (a temporary file, synced, then renamed
//   over the old one) on a serial queue of their own, in the order they were
//   stored, never on the main thread: a slow disk costs the screen no frame,
//   and a reader sees no file, the old one or the whole new one.
// - A downloaded barcode is handed to the screen at once, from memory; its
//   file is written even when the screen has gone (the bytes are good). A
//   failed write (no room, no permission, a folder of that name) is not
//   reported: the next screen downloads again.
// - The images of the files read and of the barcodes downloaded are kept
//   with the bytes they were decoded from (a few, the most recent, within a
//   bound of pixels). A checked-in barcode is downloaded anew at every
//   display and mostly comes back unchanged: bytes equal to those of a kept
//   image whose file is still there are not decoded again, and that image is
//   handed over. A file that has gone takes its kept image with it.
//
// Main thread only, but for writeQueue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/Dispatch.h"
#include "Foundation/NSObject.h"

class NSData;
class UIImage;

class ORBBarcodeCache : public NSObject {
public:
    ORBBarcodeCache() = delete;

    using Downloaded = std::function<void(const std::shared_ptr<UIImage>&)>;
    using Failed = std::function<void()>;

    // The image of the file (decoded, and kept); nil when there is none or it
    // does not decode.
    static std::shared_ptr<UIImage> imageInFile(const std::string& path);
    // The image of the file once every file stored before is written: the
    // file is read and decoded on the write queue, and `read` runs on the main
    // thread with the image, or nil.
    static void imageInFileWhenWritten(const std::string& path, Downloaded read);
    // How many of those reads wait on the write queue (not yet read).
    static int readsWaitingForWrites();
    // Writes the PNG bytes to the file on the write queue; returns at once.
    // Nothing for an empty path or nil bytes, nor when the file already
    // holds these bytes.
    static void storeInFile(const std::shared_ptr<NSData>& png, const std::string& path);
    // Downloads the barcode at the API path through the API client. On an
    // image: its PNG bytes stored in `path` (when not empty), then
    // `downloaded` with the image, decoded off the main thread at scale 1, or
    // the kept image of the same bytes. On a failure, or an answer that is no
    // image: `failed`. Both run on the main thread.
    static void download(const std::string& url, const std::string& path, Downloaded downloaded, Failed failed);
    // The serial queue the files are written on; a block submitted to it runs
    // after every file stored before.
    static dispatch_queue_t writeQueue();

    std::string className() const override { return "ORBBarcodeCache"; }
};
