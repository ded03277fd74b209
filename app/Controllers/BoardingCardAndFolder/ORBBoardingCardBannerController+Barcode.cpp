// The boarding card's barcode and its wallet hand-off.
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Managers/AnalyticsService.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/Ticket/ORBWalletPassHandOff.h"

namespace {

std::string cardPathText(const std::shared_ptr<NSString>& path) { return path ? path->text() : std::string(); }

// The image of the file; nil when there is none or it does not decode.
std::shared_ptr<UIImage> barcodeInFile(const std::string& path) {
    if (path.empty() || !NSFileManager::defaultManager()->fileExistsAtPath(path)) return nullptr;
    return UIImage::imageWithContentsOfFile(path);
}

// Written even when the card has gone: the bytes are good. A failed write
// (no room, a folder of that name) is not reported.
void writeBarcode(const std::shared_ptr<UIImage>& image, const std::string& path) {
    if (path.empty()) return;
    if (auto bytes = UIImagePNGRepresentation(image)) (void)bytes->writeToFile(path, true);
}

}  // namespace

// The states of the barcode area.

void ORBBoardingCardBannerController::showBarcodeImage(const std::shared_ptr<UIImage>& image) {
    if (fallbackOnMissingBarCode()) fallbackOnMissingBarCode()->setHidden(true);
    stopBarcodeIndicator();
    if (barCodeImage()) {
        barCodeImage()->setImage(image);
        barCodeImage()->setHidden(false);
    }
}

void ORBBoardingCardBannerController::showBarcodeFallback() {
    if (fallBackMessageLabel()) fallBackMessageLabel()->setText(ORBLocalizedText("C_9_RETRY_BARCODE"));
    if (fallbackOnMissingBarCode()) fallbackOnMissingBarCode()->setHidden(false);
}

void ORBBoardingCardBannerController::startBarcodeIndicator() {
    if (barCodeImage()) barCodeImage()->setHidden(true);
    if (fallbackOnMissingBarCode()) fallbackOnMissingBarCode()->setHidden(true);
    if (auto indicator = barcodeLoadIndicator()) {
        indicator->setHidden(false);
        indicator->startAnimating();
    }
}

void ORBBoardingCardBannerController::stopBarcodeIndicator() {
    if (auto indicator = barcodeLoadIndicator()) {
        indicator->stopAnimating();
        indicator->setHidden(true);
    }
}

std::shared_ptr<UIImage> ORBBoardingCardBannerController::cachedBarcode() const {
    return barcodeInFile(cardPathText(barcodeCacheFile()));
}

// The barcode.

void ORBBoardingCardBannerController::downloadBarcode() {
    if (flight() && flight()->hasArrivedValue() && !(segment() && segment()->isNoShowValue())) {
        setFlightCompleteLook();
        return;
    }
    const bool open = statusIsOpen();
    // A file that exists but does not decode counts as none: shown as is it
    // would leave an empty barcode that nothing refreshes for an open card.
    if (auto cached = cachedBarcode()) {
        showBarcodeImage(cached);
        if (open)
            AnalyticsService::screenBarcode();
        else
            fetchBarcodeAfterCheckedCompletion([] { AnalyticsService::screenBarcode(); });
        return;
    }
    startBarcodeIndicator();
    const std::string path = cardPathText(barcodeCacheFile());
    std::weak_ptr<ORBBoardingCardBannerController> weakCard = selfCard();
    auto failed = [weakCard, path] {
        auto card = weakCard.lock();
        if (!card) return;
        --card->barcodeDownloads_;
        card->stopBarcodeIndicator();
        // A file another view wrote meanwhile is shown after all.
        if (auto written = barcodeInFile(path)) {
            card->showBarcodeImage(written);
            AnalyticsService::screenBarcode();
            return;
        }
        card->showBarcodeFallback();
    };
    ++barcodeDownloads_;
    ORBAPIClient::sharedClient()->downloadImageAtPath(
        cardPathText(segment() ? segment()->barcodeUrl() : nullptr),
        [weakCard, path, failed](const std::shared_ptr<NSData>& data) {
            auto image = UIImage::imageWithData(data);
            // An answer that is no image is a failure.
            if (!image) {
                failed();
                return;
            }
            auto card = weakCard.lock();
            if (card) {
                --card->barcodeDownloads_;
                card->showBarcodeImage(image);
                AnalyticsService::screenBarcode();
            }
            writeBarcode(image, path);
        },
        [failed](const std::shared_ptr<NSError>& /*error*/) { failed(); });
}

void ORBBoardingCardBannerController::fetchBarcodeAfterCheckedCompletion(const std::function<void()>& block) {
    const std::string path = cardPathText(barcodeCacheFile());
    std::weak_ptr<ORBBoardingCardBannerController> weakCard = selfCard();
    ++barcodeDownloads_;
    ORBAPIClient::sharedClient()->downloadImageAtPath(
        cardPathText(segment() ? segment()->barcodeUrl() : nullptr),
        [weakCard, path, block](const std::shared_ptr<NSData>& data) {
            auto card = weakCard.lock();
            if (card) --card->barcodeDownloads_;
            // An answer that is no image keeps the cached one, as a failure does.
            if (auto image = UIImage::imageWithData(data)) {
                if (card && card->barCodeImage()) card->barCodeImage()->setImage(image);
                writeBarcode(image, path);
            }
            if (block) block();
        },
        [weakCard, block](const std::shared_ptr<NSError>& /*error*/) {
            if (auto card = weakCard.lock()) --card->barcodeDownloads_;
            if (block) block();
        });
}

// The wallet.

void ORBBoardingCardBannerController::addToPassbookTouched(const id& /*sender*/) {
    // A second tap while the pass downloads is ignored. The request holds the
    // card weakly; the loader goes whatever became of the card.
    if (passDownloadRunning_ || !segment()) return;
    std::weak_ptr<ORBBoardingCardBannerController> weakCard = selfCard();
    passDownloadRunning_ =
        ORBWalletPassHandOff::addPass(segment()->ticketNumber(), segment()->passbookUrl(), weakCard, [weakCard] {
            if (auto card = weakCard.lock()) card->passDownloadRunning_ = false;
        });
}
