// The boarding card's barcode and its wallet hand-off.
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSString.h"
#include "Managers/AnalyticsService.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/Ticket/ORBBarcodeCache.h"
#include "Views/Ticket/ORBWalletPassHandOff.h"

namespace {

std::string cardPathText(const std::shared_ptr<NSString>& path) { return path ? path->text() : std::string(); }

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

std::shared_ptr<UIImage> ORBBoardingCardBannerController::cachedBarcode(const std::string& path) {
    return ORBBarcodeCache::imageInFile(path);
}

// The barcode.

void ORBBoardingCardBannerController::downloadBarcode() {
    if (flight() && flight()->hasArrivedValue() && !(segment() && segment()->isNoShowValue())) {
        setFlightCompleteLook();
        return;
    }
    const bool open = statusIsOpen();
    const std::string path = cardPathText(barcodeCacheFile());
    // A file that exists but does not decode counts as none: shown as is it
    // would leave an empty barcode that nothing refreshes for an open card.
    if (auto cached = cachedBarcode(path)) {
        showBarcodeImage(cached);
        if (open)
            AnalyticsService::screenBarcode();
        else
            refreshBarcodeInFile(path, [] { AnalyticsService::screenBarcode(); });
        return;
    }
    startBarcodeIndicator();
    std::weak_ptr<ORBBoardingCardBannerController> weakCard = selfCard();
    // A file another view wrote meanwhile is shown after all, once the
    // writes stored before this failure have landed.
    auto failed = [weakCard, path] {
        if (weakCard.expired()) return;
        ORBBarcodeCache::imageInFileWhenWritten(path, [weakCard](const std::shared_ptr<UIImage>& written) {
            auto card = weakCard.lock();
            if (!card) return;
            --card->barcodeDownloads_;
            card->stopBarcodeIndicator();
            if (written) {
                card->showBarcodeImage(written);
                AnalyticsService::screenBarcode();
                return;
            }
            card->showBarcodeFallback();
        });
    };
    ++barcodeDownloads_;
    // The file is written even when the card has gone: the bytes are good.
    ORBBarcodeCache::download(
        cardPathText(segment() ? segment()->barcodeUrl() : nullptr), path,
        [weakCard](const std::shared_ptr<UIImage>& image) {
            auto card = weakCard.lock();
            if (!card) return;
            --card->barcodeDownloads_;
            card->showBarcodeImage(image);
            AnalyticsService::screenBarcode();
        },
        failed);
}

void ORBBoardingCardBannerController::fetchBarcodeAfterCheckedCompletion(const std::function<void()>& block) {
    refreshBarcodeInFile(cardPathText(barcodeCacheFile()), block);
}

void ORBBoardingCardBannerController::refreshBarcodeInFile(const std::string& path,
                                                           const std::function<void()>& block) {
    std::weak_ptr<ORBBoardingCardBannerController> weakCard = selfCard();
    ++barcodeDownloads_;
    // A failure, or an answer that is no image, keeps the cached image and file.
    auto ended = [weakCard, block] {
        if (auto card = weakCard.lock()) --card->barcodeDownloads_;
        if (block) block();
    };
    ORBBarcodeCache::download(
        cardPathText(segment() ? segment()->barcodeUrl() : nullptr), path,
        [weakCard, ended](const std::shared_ptr<UIImage>& image) {
            auto card = weakCard.lock();
            if (card && card->barCodeImage()) card->barCodeImage()->setImage(image);
            ended();
        },
        ended);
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
