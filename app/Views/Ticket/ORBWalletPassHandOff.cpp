/*
 * Brings a ticket's pass into the user's wallet: a pass the library already holds is opened,
 * otherwise its data is downloaded, made into a pass and offered in the add-passes screen. The
 * download's callbacks do the later work, after addPass has returned.
 */
#include "Views/Ticket/ORBWalletPassHandOff.h"

#include "DataObjects/ORBBinaryObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Managers/AnalyticsService.h"
#include "Misc/Loader.h"
#include "PassKit/PKAddPassesViewController.h"
#include "PassKit/PKPass.h"
#include "PassKit/PKPassLibrary.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIViewController.h"

// Answers true when a download was started and false when a held pass was opened instead; in the
// false case downloadEnded is not called, so the caller must not wait for it.
bool ORBWalletPassHandOff::addPass(const std::shared_ptr<NSString>& ticketNumber,
                                   const std::shared_ptr<NSString>& passbookUrl,
                                   const std::weak_ptr<UIViewController>& presenter,
                                   const std::function<void()>& downloadEnded) {
    auto library = std::make_shared<PKPassLibrary>();
    if (auto held = library->passWithPassTypeIdentifier(NSStr(kPassTypeIdentifier), ticketNumber)) {
        UIApplication::sharedApplication()->openURL(held->passURL());
        return false;
    }
    Loader::instance()->show();
    ORBAPIClient::sharedClient()->downloadPKPassDataAtPath(
        passbookUrl ? passbookUrl->text() : std::string(),
        [presenter, downloadEnded](const std::shared_ptr<NKHTTPRequestOperation>& /*operation*/,
                                   const std::shared_ptr<ORBBaseObject>& result) {
            // Both callbacks hide the loader and report the end first, so downloadEnded means that
            // the transfer is over, not that a pass was obtained.
            Loader::instance()->hide();
            if (downloadEnded) downloadEnded();
            auto binary = as<ORBBinaryObject>(result);
            auto passLibrary = std::make_shared<PKPassLibrary>();
            std::shared_ptr<NSError> error;
            auto pass = PKPass::initWithData(binary ? binary->data() : nullptr, &error);
            if (!pass) {
                NSLogFormat("Failed to create pass from received data: %@", error);
                AnalyticsService::screenPassDownloadInvalidData();
                return;
            }
            AnalyticsService::screenPassDownloadSuccess();
            // The first lookup went by ticket number; this one goes by the downloaded pass itself,
            // which also catches a pass added during the download.
            if (passLibrary->containsPass(pass)) {
                NSLogFormat("Pass is already in library (passTypeIdentifier %@, serialNumber %@)",
                            pass->passTypeIdentifier(), pass->serialNumber());
                UIApplication::sharedApplication()->openURL(pass->passURL());
                return;
            }
            // The presenter is held weakly, so if it is gone by now nothing is presented, although
            // the success has already been counted.
            if (auto shown = presenter.lock())
                shown->presentViewController(PKAddPassesViewController::makeWithPass(pass), true, nullptr);
        },
        [downloadEnded](const std::shared_ptr<NKHTTPRequestOperation>& /*operation*/,
                        const std::shared_ptr<NSError>& error) {
            Loader::instance()->hide();
            if (downloadEnded) downloadEnded();
            AnalyticsService::screenPassDownloadFail();
            NSLogFormat("Failed to download pass data: %@", error);
        });
    return true;
}
