// The boarding card's barcode against the demo apps API: the cache file it
// shares with the ticket, shown at once whatever the status; the background
// refresh of a checked-in card; the first download, its failure and a file
// written meanwhile, or still being written; answers that are no image and
// damaged cache files; the files written off the main thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BoardingCardTest.h"
#include "Foundation/NSData.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "Views/Ticket/ORBBarcodeCache.h"
#include "Views/Ticket/ORBTicket.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace boarding_card_tests {
namespace {

// A small PNG of one colour, as a file or an answer body.
std::string onePNG(uint32_t argb) {
    auto image = std::make_shared<UIImage>(4, 4, std::vector<uint32_t>(16, argb));
    auto png = UIImagePNGRepresentation(image);
    return std::string(reinterpret_cast<const char*>(png->bytes()), png->length());
}

class BoardingCardBarcode : public BoardingCardTest {
protected:
    void SetUp() override {
        BoardingCardTest::SetUp();
        logIn();
        demoBackend().clearRequests();
    }
    // The card's view loaded in the host; nothing waited for.
    std::shared_ptr<ORBBoardingCardBannerController> loadCard(const char* reference, int leg, int pax) {
        auto card = cardOf(reference, leg, pax);
        showCard(card);
        return card;
    }
    void settle(const ORBBoardingCardBannerController& card) {
        ASSERT_TRUE(waitWithClockFor([&] { return !card.isDownloadingBarcode(); })) << "the barcode download";
        app_->advance(0.1);
        barcodeFilesWritten();
    }
    static CGFloat shownWidth(const ORBBoardingCardBannerController& card) {
        auto image = card.barCodeImage()->image();
        return image ? image->size().width : -1;
    }
};

// The ticket and the card name the same file: one cached by the ticket page
// is shown by an open card at once, without a request.
TEST_F(BoardingCardBarcode, AnOpenCardShowsTheTicketsCachedFileWithoutARequest) {
    const std::string file = textOf(ticketOf("WMRT01", 1, 1)->barCodeCacheFilePath());
    writeFile(file, onePNG(0xFF00FF00u));
    auto card = loadCard("WMRT01", 1, 1);
    EXPECT_EQ(textOf(card->barcodeCacheFile()), file);
    EXPECT_TRUE(showsBarcode(*card));
    EXPECT_EQ(shownWidth(*card), 4);
    app_->advance(1);
    EXPECT_FALSE(card->isDownloadingBarcode());
    EXPECT_EQ(requestsTo(kBarcodePath), 0u);
}

// A checked-in card with a file: the file at once, then one download in the
// background without the loading state, which replaces the file and the
// image; on a failure (500, or an answer that is no image) both stay.
TEST_F(BoardingCardBarcode, ACheckedInCardShowsTheFileAndRefreshesItInTheBackground) {
    struct Case {
        const char* what;
        bool answered;
        DemoAnswer answer;
        bool replaced;
    };
    const Case cases[] = {
        {"the demo's barcode", false, DemoAnswer::endpoint(), true},
        {"500", true, DemoAnswer::status(500, "down"), false},
        {"HTML", true, DemoAnswer::status(200, "<html>busy</html>", "text/html"), false},
    };
    const std::string old = onePNG(0xFFFF0000u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = cardOf("WMCI03", 1, 1);
        const std::string file = textOf(probe->barcodeCacheFile());
        writeFile(file, old);
        demoBackend().clearRequests();
        if (c.answered) demoBackend().script("V1/Files/Barcode", c.answer);
        auto card = loadCard("WMCI03", 1, 1);
        EXPECT_TRUE(showsBarcode(*card)) << "the cached file at once";
        EXPECT_EQ(shownWidth(*card), 4);
        EXPECT_TRUE(card->isDownloadingBarcode());
        settle(*card);
        EXPECT_EQ(requestsTo(kBarcodePath), 1u);
        EXPECT_TRUE(showsBarcode(*card));
        EXPECT_EQ(shownWidth(*card) != 4, c.replaced);
        EXPECT_EQ(fileText(file) != old, c.replaced);
        EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
        app_->advance(5);
        EXPECT_EQ(requestsTo(kBarcodePath), 1u) << "nothing retries";
        remove(card);
    }
}

// A checked-in card's refresh that brings its file's bytes again decodes
// nothing: the card keeps the image it showed from the file, and the file
// stays as it is.
TEST_F(BoardingCardBarcode, ARefreshWithTheFilesBytesKeepsTheImageAndTheFile) {
    auto first = loadCard("WMCI03", 1, 1);
    const std::string file = textOf(first->barcodeCacheFile());
    settle(*first);
    ASSERT_TRUE(std::filesystem::exists(file));
    remove(first);
    const auto fileId = [&file] { return std::filesystem::last_write_time(file); };
    const auto written = fileId();
    const std::string bytes = fileText(file);

    auto card = loadCard("WMCI03", 1, 1);
    ASSERT_TRUE(showsBarcode(*card)) << "the cached file at once";
    auto fromFile = card->barCodeImage()->image();
    EXPECT_TRUE(card->isDownloadingBarcode());
    settle(*card);
    EXPECT_EQ(requestsTo(kBarcodePath), 2u);
    EXPECT_TRUE(showsBarcode(*card));
    EXPECT_EQ(card->barCodeImage()->image(), fromFile);
    EXPECT_EQ(fileText(file), bytes);
    EXPECT_EQ(fileId(), written);
}

// Without a file: the load indicator, then the barcode shown and written; a
// failed first download shows the retry text and nothing retries.
TEST_F(BoardingCardBarcode, WithoutAFileTheDownloadShowsAndWritesOrFallsBack) {
    auto card = loadCard("WMRT01", 1, 1);
    const std::string file = textOf(card->barcodeCacheFile());
    EXPECT_FALSE(card->barcodeLoadIndicator()->isHidden());
    EXPECT_TRUE(card->barcodeLoadIndicator()->isAnimating());
    EXPECT_TRUE(card->barCodeImage()->isHidden());
    EXPECT_TRUE(card->fallbackOnMissingBarCode()->isHidden());
    settle(*card);
    EXPECT_TRUE(showsBarcode(*card));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
    remove(card);

    const std::vector<DemoAnswer> failures = {DemoAnswer::status(404), DemoAnswer::status(500, "down"),
                                              DemoAnswer::status(200, "", "image/png"),
                                              DemoAnswer::status(200, onePNG(0xFF0000FFu).substr(0, 30), "image/png")};
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        demoBackend().clearRequests();
        demoBackend().script("V1/Files/Barcode", failures[i]);
        auto failing = loadCard("WMRT01", 1, 2);
        ASSERT_FALSE(std::filesystem::exists(textOf(failing->barcodeCacheFile())));
        settle(*failing);
        EXPECT_TRUE(showsFallback(*failing));
        EXPECT_TRUE(failing->barCodeImage()->isHidden());
        EXPECT_EQ(labelText(failing->fallBackMessageLabel()), "The barcode could not be loaded. Tap to try again.");
        app_->advance(5);
        EXPECT_EQ(requestsTo(kBarcodePath), 1u) << "nothing retries";
        remove(failing);
    }
}

// A failed first download shows a file another view wrote meanwhile.
TEST_F(BoardingCardBarcode, AFailedDownloadShowsAFileWrittenMeanwhile) {
    demoBackend().script("V1/Files/Barcode", DemoAnswer::status(500, "down").held());
    auto card = loadCard("WMRT01", 1, 1);
    ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Files/Barcode"));
    writeFile(textOf(card->barcodeCacheFile()), onePNG(0xFF00FF00u));
    demoBackend().release("V1/Files/Barcode");
    settle(*card);
    EXPECT_TRUE(showsBarcode(*card));
    EXPECT_EQ(shownWidth(*card), 4);
}

// The file another screen stored while this card's download failed may still
// be on its way to the disk: the card waits for it and shows it.
TEST_F(BoardingCardBarcode, AFailedDownloadShowsAFileStillBeingWritten) {
    demoBackend().script("V1/Files/Barcode", DemoAnswer::status(500, "down").held());
    auto card = loadCard("WMRT01", 1, 1);
    ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Files/Barcode"));
    HeldBarcodeWrites held;
    const std::string png = onePNG(0xFF00FF00u);
    ORBBarcodeCache::storeInFile(NSData::dataWithBytes(png.data(), png.size()), textOf(card->barcodeCacheFile()));
    demoBackend().release("V1/Files/Barcode");
    // The failed answer has arrived once the card's read waits behind the
    // held write; the card waits on, neither done nor on its fallback.
    ASSERT_TRUE(waitWithClockFor([] { return ORBBarcodeCache::readsWaitingForWrites() == 1; }))
        << "the failure never reached the card";
    app_->advance(1);
    EXPECT_TRUE(card->isDownloadingBarcode()) << "ended before the file was written";
    EXPECT_FALSE(showsFallback(*card));
    EXPECT_EQ(ORBBarcodeCache::readsWaitingForWrites(), 1);
    held.release();
    settle(*card);
    EXPECT_TRUE(showsBarcode(*card));
    EXPECT_EQ(shownWidth(*card), 4);
}

// A checked-in card's refresh replaces the image at once, and never waits for
// the file (its atomic write syncs the disk): with the files' queue held, the
// old file stays whole until the queue runs.
TEST_F(BoardingCardBarcode, TheRefreshShowsWithoutWaitingForItsFile) {
    auto probe = cardOf("WMCI03", 1, 1);
    const std::string file = textOf(probe->barcodeCacheFile());
    const std::string old = onePNG(0xFFFF0000u);
    writeFile(file, old);
    HeldBarcodeWrites held;
    auto card = loadCard("WMCI03", 1, 1);
    EXPECT_EQ(shownWidth(*card), 4);
    ASSERT_TRUE(waitWithClockFor([&] { return !card->isDownloadingBarcode(); })) << "the barcode download";
    EXPECT_GT(shownWidth(*card), 4);
    EXPECT_EQ(fileText(file), old) << "written on the main thread";
    held.release();
    EXPECT_NE(fileText(file), old);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(file)->size().width, shownWidth(*card));
}

// A cache file that does not decode counts as none: an open card downloads
// and replaces it instead of showing an empty barcode for good.
TEST_F(BoardingCardBarcode, ADamagedFileCountsAsNone) {
    auto probe = cardOf("WMRT01", 1, 1);
    const std::string file = textOf(probe->barcodeCacheFile());
    writeFile(file, onePNG(0xFF00FF00u).substr(0, 20));
    auto card = loadCard("WMRT01", 1, 1);
    EXPECT_FALSE(card->barcodeLoadIndicator()->isHidden()) << "loading, not an empty image";
    settle(*card);
    EXPECT_TRUE(showsBarcode(*card));
    EXPECT_EQ(requestsTo(kBarcodePath), 1u);
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
}

// A card that goes while its download runs: the file is still written, and
// nothing reaches the card.
TEST_F(BoardingCardBarcode, ACardThatGoesDuringItsDownloadStillWritesTheFile) {
    demoBackend().script("V1/Files/Barcode", DemoAnswer::endpoint().held());
    std::string file;
    {
        auto card = loadCard("WMRT01", 1, 1);
        file = textOf(card->barcodeCacheFile());
        ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Files/Barcode"));
        remove(card);
    }
    demoBackend().release("V1/Files/Barcode");
    ASSERT_TRUE(waitWithClockFor([&] { return std::filesystem::exists(file); }));
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(file));
}

}  // namespace
}  // namespace boarding_card_tests
