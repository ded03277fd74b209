// The barcode area and the wallet strip of the ticket's front side.
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Managers/AnalyticsService.h"
#include "Managers/ORBConfigManager.h"
#include "PassKit/PKPassLibrary.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/Ticket/ORBBarcodeCache.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBWalletPassHandOff.h"

namespace {

std::string pathText(const std::shared_ptr<NSString>& path) { return path ? path->text() : std::string(); }

void setHidden(const std::shared_ptr<UIView>& view, bool hidden) {
    if (view) view->setHidden(hidden);
}

}  // namespace

// The three states.

void ORBTicketFrontSideController::startAnimatingBarCode() {
    setHidden(barCodeImageView_, true);
    setHidden(barCodeFallbackView_, true);
    if (barCodeActivityIndicator_) {
        barCodeActivityIndicator_->setHidden(false);
        barCodeActivityIndicator_->startAnimating();
    }
}

void ORBTicketFrontSideController::showBarCodeImage(const std::shared_ptr<UIImage>& image) {
    if (barCodeImageView_) {
        barCodeImageView_->setImage(image);
        barCodeImageView_->setHidden(false);
    }
    if (barCodeActivityIndicator_) {
        barCodeActivityIndicator_->stopAnimating();
        barCodeActivityIndicator_->setHidden(true);
    }
    setHidden(barCodeFallbackView_, true);
}

void ORBTicketFrontSideController::showBarCodeFailed() {
    setHidden(barCodeImageView_, true);
    if (barCodeActivityIndicator_) {
        barCodeActivityIndicator_->stopAnimating();
        barCodeActivityIndicator_->setHidden(true);
    }
    if (barCodeFallbackLabel_) barCodeFallbackLabel_->setText(ORBLocalizedText("C_9_RETRY_BARCODE"));
    setHidden(barCodeFallbackView_, false);
}

// The barcode.

bool ORBTicketFrontSideController::showCachedBarCode() {
    const std::string path = pathText(ticket_ ? ticket_->barCodeCacheFilePath() : nullptr);
    auto image = ORBBarcodeCache::imageInFile(path);
    // A file that does not decode (damaged, foreign, a folder of that name)
    // counts as none: an open ticket never downloads again otherwise, and the
    // download's success replaces it.
    if (!image) return false;
    showBarCodeImage(image);
    AnalyticsService::screenBarcode();
    return true;
}

void ORBTicketFrontSideController::downloadBarCode() {
    // Only an open ticket is shown from the cache. After check-in the barcode
    // is downloaded anew even with a file, and a failed download shows the
    // retry text, not the file: the barcode changes with check-in (the seat,
    // the sequence number), and the wallet pass is the offline road. Keep it so.
    if (ticket_ && ticket_->statusIsOpen() && showCachedBarCode()) return;
    downloadAndCacheBarcode();
}

void ORBTicketFrontSideController::downloadAndCacheBarcode() {
    if (barCodeDownloadRunning_) return;
    barCodeDownloadRunning_ = true;
    startAnimatingBarCode();
    const std::string path = pathText(ticket_ ? ticket_->barCodeCacheFilePath() : nullptr);
    std::weak_ptr<ORBTicketFrontSideController> weakSide = selfSide();
    // The file is written even when the side has gone: the bytes are good.
    ORBBarcodeCache::download(
        pathText(ticket_ ? ticket_->barCodeUrl() : nullptr), path,
        [weakSide](const std::shared_ptr<UIImage>& image) {
            auto side = weakSide.lock();
            if (!side) return;
            side->barCodeDownloadRunning_ = false;
            side->showBarCodeImage(image);
            AnalyticsService::screenBarcode();
        },
        [weakSide] {
            auto side = weakSide.lock();
            if (!side) return;
            side->barCodeDownloadRunning_ = false;
            side->showBarCodeFailed();
        });
}

void ORBTicketFrontSideController::reloadBarCodeTouched(const id& /*sender*/) { downloadBarCode(); }

// The wallet.

bool ORBTicketFrontSideController::canAddToPassbook() const {
    if (!NSClassFromString("PKPassLibrary")) return false;
    if (!PKPassLibrary::isPassLibraryAvailable()) return false;
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    auto enabled = configuration ? configuration->passbookenabled() : nullptr;
    if (!enabled || enabled->text() != "true") return false;
    return ticket_ && !ticket_->statusIsOpen();
}

void ORBTicketFrontSideController::addToPassbookTouched(const id& /*sender*/) {
    if (passDownloadRunning_ || !ticket_) return;
    std::weak_ptr<ORBTicketFrontSideController> weakSide = selfSide();
    passDownloadRunning_ =
        ORBWalletPassHandOff::addPass(ticket_->ticketNumber(), ticket_->passbookUrl(), weakSide, [weakSide] {
            if (auto side = weakSide.lock()) side->passDownloadRunning_ = false;
        });
}
