// The barcode area of a ticket's front side against the demo apps API: the
// cache rule (open tickets read it, checked-in ones download anew), the three
// states, the retry, the answers that are no image, damaged or unwritable
// cache files, a cache name too long to write, a side that goes while its
// download runs, and the files written off the main thread, atomically.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSData.h"
#include "TestSupport/ConsoleCapture.h"
#include "TicketSideTest.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "Views/Ticket/ORBBarcodeCache.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace ticket_side_tests {
namespace {

enum class BarCode { Loading, Shown, Failed, Mixed };

const char* name(BarCode state) {
    switch (state) {
        case BarCode::Loading:
            return "loading";
        case BarCode::Shown:
            return "shown";
        case BarCode::Failed:
            return "failed";
        case BarCode::Mixed:
            return "mixed";
    }
    return "?";
}

// The state the area shows; Mixed when it is not exactly one of the three.
BarCode stateOf(const ORBTicketFrontSideController& side) {
    const bool image = !side.barCodeImageView()->isHidden() && side.barCodeImageView()->image();
    const bool spinner = !side.barCodeActivityIndicator()->isHidden() && side.barCodeActivityIndicator()->isAnimating();
    const bool fallback = !side.barCodeFallbackView()->isHidden();
    if (image + spinner + fallback != 1) return BarCode::Mixed;
    return image ? BarCode::Shown : spinner ? BarCode::Loading : BarCode::Failed;
}

// A small PNG of one colour, as a file or an answer body.
std::string solidPNG(uint32_t argb) {
    auto image = std::make_shared<UIImage>(4, 4, std::vector<uint32_t>(16, argb));
    auto png = UIImagePNGRepresentation(image);
    return std::string(reinterpret_cast<const char*>(png->bytes()), png->length());
}

class TicketBarcode : public TicketSideTest {
protected:
    void SetUp() override {
        TicketSideTest::SetUp();
        logIn();
        demoBackend().clearRequests();
    }
    std::shared_ptr<ORBTicketFrontSideController> frontOf(const std::shared_ptr<ORBTicket>& ticket) {
        auto side = UIViewController::make<ORBTicketFrontSideController>();
        side->setTicket(ticket);
        show(side, false);
        return side;
    }
    // Waits until the area leaves the loading state and the download's file is written.
    void settle(const ORBTicketFrontSideController& side) {
        ASSERT_TRUE(waitFor([&] { return stateOf(side) != BarCode::Loading; })) << "the barcode download";
        app_->advance(0.1);
        barcodeFilesWritten();
    }
    static constexpr const char* kBarcode = "/V1/Files/Barcode/";
};

// An open ticket (WMRT01's outbound, Ada): the first display downloads and
// writes the file, the next reads it without a request.
TEST_F(TicketBarcode, OpenTicketDownloadsOnceThenShowsTheCachedFile) {
    auto ticket = ticketOf("WMRT01", 1, 1);
    ASSERT_TRUE(ticket->statusIsOpen());
    const std::string file = textOf(ticket->barCodeCacheFilePath());
    ASSERT_FALSE(std::filesystem::exists(file));

    ConsoleCapture console(::testing::TempDir() + "ticket-barcode-console.txt");
    auto screens = [&] {
        const std::string text = console.text();
        std::size_t count = 0;
        for (auto at = text.find("screen Booking - Barcode"); at != std::string::npos;
             at = text.find("screen Booking - Barcode", at + 1))
            ++count;
        return count;
    };
    auto first = frontOf(ticket);
    EXPECT_EQ(stateOf(*first), BarCode::Loading);
    EXPECT_TRUE(first->barCodeFallbackView()->isHidden()) << "no retry while the download runs";
    settle(*first);
    EXPECT_EQ(stateOf(*first), BarCode::Shown) << name(stateOf(*first));
    EXPECT_EQ(requestsTo(kBarcode), 1u);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
    EXPECT_EQ(screens(), 1u);

    auto second = frontOf(ticketOf("WMRT01", 1, 1));
    EXPECT_EQ(stateOf(*second), BarCode::Shown);
    app_->advance(0.5);
    EXPECT_EQ(requestsTo(kBarcode), 1u);
    EXPECT_EQ(second->barCodeImageView()->image()->size().width, first->barCodeImageView()->image()->size().width);
    EXPECT_EQ(screens(), 2u);
}

// A checked-in ticket (WMCI03) with a file: downloaded anew; a failure shows
// the retry text, never the file; the retry downloads and replaces it.
TEST_F(TicketBarcode, CheckedInTicketDownloadsAnewAndRetriesOnlyWhenTapped) {
    auto ticket = ticketOf("WMCI03", 1, 1);
    ASSERT_FALSE(ticket->statusIsOpen());
    const std::string file = textOf(ticket->barCodeCacheFilePath());
    const std::string old = solidPNG(0xFFFF0000u);
    writeFile(file, old);
    demoBackend().script("V1/Files/Barcode", DemoAnswer::status(500, "down"));

    auto side = frontOf(ticket);
    EXPECT_EQ(stateOf(*side), BarCode::Loading);
    settle(*side);
    EXPECT_EQ(stateOf(*side), BarCode::Failed) << name(stateOf(*side));
    EXPECT_EQ(labelText(side->barCodeFallbackLabel()), "The barcode could not be loaded. Tap to try again.");
    EXPECT_EQ(fileText(file), old);
    // No automatic retry.
    app_->advance(5);
    EXPECT_EQ(requestsTo(kBarcode), 1u);

    app_->tap(side->barCodeFallbackView());
    settle(*side);
    EXPECT_EQ(stateOf(*side), BarCode::Shown) << name(stateOf(*side));
    EXPECT_EQ(requestsTo(kBarcode), 2u);
    EXPECT_NE(fileText(file), old);
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
}

// What each bad answer or cache file ends in: one of the three states, and a
// cache holding the old file or a whole new image.
TEST_F(TicketBarcode, BadAnswersAndFilesEndInOneStateWithAWholeCache) {
    const std::string png = solidPNG(0xFF00FF00u);
    struct Case {
        const char* what;
        std::function<DemoAnswer()> answer;  // nullptr: the server's own
        const char* file;                    // the cache file before, nullptr for none
        BarCode state;
        bool newFile;  // the cache then holds a new decodable image, as PNG
    };
    auto jpeg = UIImageJPEGRepresentation(std::make_shared<UIImage>(8, 8, std::vector<uint32_t>(64, 0xFF0000FFu)), 0.9);
    const std::string jpegBytes(reinterpret_cast<const char*>(jpeg->bytes()), jpeg->length());
    // The largest barcode a server could plausibly send, and more: 64 MB of pixels.
    auto huge = UIImagePNGRepresentation(
        std::make_shared<UIImage>(4096, 4096, std::vector<uint32_t>(4096 * 4096, 0xFF000000u)));
    const std::string hugeBytes(reinterpret_cast<const char*>(huge->bytes()), huge->length());
    const std::string damaged = "\x89PNG\r\n\x1a\n damaged";
    const std::string html = "<html><body>Maintenance</body></html>";
    const Case cases[] = {
        {"404", [] { return DemoAnswer::status(404); }, nullptr, BarCode::Failed, false},
        {"HTML with 200", [&] { return DemoAnswer::status(200, html, "text/html"); }, nullptr, BarCode::Failed, false},
        {"empty body", [] { return DemoAnswer::status(200, "", "image/png"); }, nullptr, BarCode::Failed, false},
        {"truncated PNG", [&] { return DemoAnswer::status(200, png.substr(0, png.size() / 2), "image/png"); }, nullptr,
         BarCode::Failed, false},
        {"a JPEG", [&] { return DemoAnswer::status(200, jpegBytes, "image/jpeg"); }, nullptr, BarCode::Shown, true},
        {"4096 x 4096", [&] { return DemoAnswer::status(200, hugeBytes, "image/png"); }, nullptr, BarCode::Shown, true},
        {"damaged cache file", nullptr, damaged.c_str(), BarCode::Shown, true},
        {"empty cache file", nullptr, "", BarCode::Shown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto ticket = ticketOf("WMRT01", 1, 2);
        const std::string file = textOf(ticket->barCodeCacheFilePath());
        std::filesystem::remove(file);
        if (c.file) writeFile(file, c.file);
        if (c.answer) demoBackend().script("V1/Files/Barcode", c.answer());
        demoBackend().clearRequests();
        auto side = frontOf(ticket);
        settle(*side);
        EXPECT_EQ(stateOf(*side), c.state) << name(stateOf(*side));
        EXPECT_EQ(requestsTo(kBarcode), 1u);
        if (c.newFile) {
            EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
            EXPECT_EQ(fileText(file).substr(0, 8), "\x89PNG\r\n\x1a\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        remove(side);
    }
}

// A cache path that cannot be written (a folder of that name, a caches
// "folder" that is a file): the image shows all the same, nothing is reported.
TEST_F(TicketBarcode, AnUnwritableCacheStillShowsTheImage) {
    auto ticket = ticketOf("WMRT01", 1, 1);
    const std::string file = textOf(ticket->barCodeCacheFilePath());
    std::filesystem::create_directories(file);
    auto side = frontOf(ticket);
    settle(*side);
    EXPECT_EQ(stateOf(*side), BarCode::Shown) << name(stateOf(*side));
    EXPECT_TRUE(std::filesystem::is_directory(file));

    std::filesystem::remove_all(caches_);
    writeFile(caches_, "not a folder");
    auto again = frontOf(ticketOf("WMRT01", 1, 1));
    settle(*again);
    EXPECT_EQ(stateOf(*again), BarCode::Shown) << name(stateOf(*again));
    EXPECT_EQ(fileText(caches_), "not a folder");
    std::filesystem::remove(caches_);
}

// A traveller's name that makes the cache file's name longer than the file
// system allows: no file, the image shown, and the next display downloads.
TEST_F(TicketBarcode, ACacheNameTooLongForTheFileSystemStillShowsTheImage) {
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::findByPnr(NSStr("WMRT01"), context);
        booking->firstTravellerWithPaxRef(1)->setLastName(NSStr(std::string(300, 'X')));
    });
    auto ticket = ticketOf("WMRT01", 1, 1);
    const std::string file = textOf(ticket->barCodeCacheFilePath());
    ASSERT_GT(std::filesystem::path(file).filename().string().size(), 255u);
    for (int display = 1; display <= 2; ++display) {
        auto side = frontOf(ticket);
        settle(*side);
        EXPECT_EQ(stateOf(*side), BarCode::Shown) << name(stateOf(*side));
        EXPECT_EQ(requestsTo(kBarcode), static_cast<std::size_t>(display));
        remove(side);
    }
    EXPECT_TRUE(std::filesystem::is_empty(caches_));
}

// A side that goes while its download is held: the answer still lands in the
// cache (the bytes are good), and nothing is shown on a side that has gone.
TEST_F(TicketBarcode, ASideThatWentStillCachesItsBarcode) {
    auto ticket = ticketOf("WMRT01", 1, 1);
    const std::string file = textOf(ticket->barCodeCacheFilePath());
    demoBackend().script("V1/Files/Barcode", DemoAnswer::endpoint().held());
    std::weak_ptr<ORBTicketFrontSideController> gone;
    {
        auto side = frontOf(ticket);
        ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Files/Barcode"));
        remove(side);
        gone = side;
    }
    app_->advance(0.1);
    EXPECT_TRUE(gone.expired());
    demoBackend().release("V1/Files/Barcode");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); }));
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
}

// A ticket without a traveller has no cache file: every display downloads.
TEST_F(TicketBarcode, ATicketWithoutTravellerNeverUsesACacheFile) {
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::findByPnr(NSStr("WMRT01"), context);
        context->deleteObject(booking->firstTravellerWithPaxRef(1));
    });
    auto withoutTraveller = ticketOf("WMRT01", 1, 1);
    ASSERT_EQ(withoutTraveller->traveller(), nullptr);
    for (int display = 1; display <= 2; ++display) {
        auto side = frontOf(withoutTraveller);
        settle(*side);
        EXPECT_EQ(stateOf(*side), BarCode::Shown);
        EXPECT_EQ(requestsTo(kBarcode), static_cast<std::size_t>(display));
    }
    EXPECT_TRUE(std::filesystem::is_empty(caches_));
}

// The main thread never waits for a barcode's file (its atomic write syncs
// the disk): with the files' queue held, a download still shows its image,
// the cache keeps the old file whole meanwhile, and the new one lands once
// the queue runs.
TEST_F(TicketBarcode, TheImageShowsWithoutWaitingForItsFile) {
    auto ticket = ticketOf("WMCI03", 1, 1);
    const std::string file = textOf(ticket->barCodeCacheFilePath());
    const std::string old = solidPNG(0xFFFF0000u);
    writeFile(file, old);
    HeldBarcodeWrites held;
    auto side = frontOf(ticket);
    ASSERT_TRUE(waitFor([&] { return stateOf(*side) != BarCode::Loading; })) << "the barcode download";
    EXPECT_EQ(stateOf(*side), BarCode::Shown) << name(stateOf(*side));
    EXPECT_GT(side->barCodeImageView()->image()->size().width, 4);
    EXPECT_EQ(fileText(file), old) << "written on the main thread";
    held.release();
    EXPECT_NE(fileText(file), old);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(file)->size().width, side->barCodeImageView()->image()->size().width);
}

// A barcode downloaded anew that came back unchanged leaves its file as it is
// (the same file, not a new one renamed over it); other bytes replace it.
TEST_F(TicketBarcode, StoringTheSameBytesLeavesTheFileAlone) {
    const std::string file = caches_ + "/WMRT01_1_1_STORED_TWICE.png";
    const std::string first = solidPNG(0xFF00FF00u), second = solidPNG(0xFF0000FFu);
    const auto store = [&file](const std::string& bytes) {
        ORBBarcodeCache::storeInFile(NSData::dataWithBytes(bytes.data(), bytes.size()), file);
        barcodeFilesWritten();
    };
    const auto fileId = [&file] {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    store(first);
    const ino_t written = fileId();
    ASSERT_NE(written, ino_t(0));
    store(first);
    EXPECT_EQ(fileId(), written) << "rewritten with the same bytes";
    EXPECT_EQ(fileText(file), first);
    store(second);
    EXPECT_EQ(fileText(file), second);
    EXPECT_NE(fileId(), written);
}

// A checked-in ticket downloads its barcode at every display. Bytes equal to
// those of its file are not decoded again (the image of the display before
// is shown: the same image) and leave the file alone; a file that has gone,
// or a changed barcode, is decoded, written and shown.
TEST_F(TicketBarcode, AnUnchangedBarcodeIsNeitherDecodedNorWrittenAgain) {
    auto ticket = ticketOf("WMCI03", 1, 1);
    ASSERT_FALSE(ticket->statusIsOpen());
    const std::string file = textOf(ticket->barCodeCacheFilePath());
    const auto fileId = [&file] {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const std::string green = solidPNG(0xFF00FF00u);
    struct Step {
        const char* what;
        std::function<void()> before;
        bool sameImage;  // the image of the display before
        bool written;    // the file made anew
    } steps[] = {
        {"the first display", [] {}, false, true},
        {"the same barcode", [] {}, true, false},
        {"the same again", [] {}, true, false},
        {"the file gone", [&file] { std::filesystem::remove(file); }, false, true},
        {"the same after the file came back", [] {}, true, false},
        {"a changed barcode",
         [&green] { demoBackend().script("V1/Files/Barcode", DemoAnswer::status(200, green, "image/png")); }, false,
         true},
        {"the server's barcode again", [] {}, false, true},
    };
    std::shared_ptr<UIImage> shown;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        const ino_t before = fileId();
        demoBackend().clearRequests();
        auto side = frontOf(ticket);
        EXPECT_EQ(stateOf(*side), BarCode::Loading);
        settle(*side);
        EXPECT_EQ(requestsTo(kBarcode), 1u);
        ASSERT_EQ(stateOf(*side), BarCode::Shown) << name(stateOf(*side));
        auto image = side->barCodeImageView()->image();
        EXPECT_EQ(image == shown, step.sameImage);
        EXPECT_EQ(fileId() != before, step.written);
        // The file holds the barcode shown.
        auto png = UIImagePNGRepresentation(image);
        EXPECT_EQ(fileText(file), std::string(reinterpret_cast<const char*>(png->bytes()), png->length()));
        shown = image;
        remove(side);
    }
    EXPECT_EQ(shown->size().width, UIImage::imageWithContentsOfFile(file)->size().width);
    EXPECT_GT(shown->size().width, 4);
}

// Files stored again and again while the main thread reads them: every read
// finds the old file or the whole new one, never a part.
TEST_F(TicketBarcode, AReadDuringAWriteSeesAWholeFile) {
    const std::string file = caches_ + "/WMRT01_1_1_READ_WHILE_WRITTEN.png";
    const std::string smallBytes = solidPNG(0xFF00FF00u);
    auto small = NSData::dataWithBytes(smallBytes.data(), smallBytes.size());
    // A large file, so that a write takes long enough to be read halfway.
    std::vector<uint32_t> noise(600 * 600);
    uint32_t seed = 7;
    for (auto& pixel : noise) pixel = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    auto large = UIImagePNGRepresentation(std::make_shared<UIImage>(600, 600, noise));
    ASSERT_GT(large->length(), 500000u);
    ORBBarcodeCache::storeInFile(small, file);
    barcodeFilesWritten();
    constexpr int kWrites = 16;
    for (int i = 0; i < kWrites; ++i) ORBBarcodeCache::storeInFile(i % 2 ? small : large, file);
    auto done = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(ORBBarcodeCache::writeQueue(), [done] { done->store(true); });
    int reads = 0, whole = 0;
    while (!done->load()) {
        auto image = ORBBarcodeCache::imageInFile(file);
        ++reads;
        if (image && (image->size().width == 4 || image->size().width == 600)) ++whole;
    }
    EXPECT_EQ(whole, reads);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(ORBBarcodeCache::imageInFile(file)->size().width, 4);
}

}  // namespace
}  // namespace ticket_side_tests
