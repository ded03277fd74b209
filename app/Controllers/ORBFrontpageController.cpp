#include "Controllers/ORBFrontpageController.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"

void ORBFrontpageController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                             const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

// There are no pages to scroll to yet.
void ORBFrontpageController::scrollToFirstTravel(const id& sender) { NSLogFormat("[UI] %s %@", __func__, sender); }

void ORBFrontpageController::scrollToAddAnonymousTravel(const id& sender) {
    NSLogFormat("[UI] %s %@", __func__, sender);
}

void ORBFrontpageController::scrollToBookingWithPnr(const std::shared_ptr<NSString>& pnr) {
    NSLogFormat("[UI] %s %@", __func__, pnr);
}
