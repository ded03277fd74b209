/*
 * Offers a pass to the user on a sheet with a Cancel and an Add button. Both taps end in finish,
 * which stores the pass if asked, tells the delegate and then dismisses the screen. initWithPass
 * has to run first, because loadView and finish dereference pass_ without a check.
 */
#include "PassKit/PKAddPassesViewController.h"

#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "PKPassCard.h"
#include "PKPassContents.h"
#include "PKPassLibraryStore.h"
#include "PassKit/PKPass.h"
#include "UIKit/UIButton.h"

void PKAddPassesViewController::initWithPass(const std::shared_ptr<PKPass>& pass) {
    if (!pass) NSException::raise(NSInvalidArgumentException, "PKAddPassesViewController: the pass is nil");
    initWithNibName(nullptr, nullptr);
    pass_ = pass;
}

void PKAddPassesViewController::loadView() {
    auto sheet = PKPassMakeSheet(*pass_, "Cancel", "Add");
    // The actions hold the controller weakly: it owns the view, which holds the buttons, so a
    // strong capture would form a cycle.
    const std::weak_ptr<PKAddPassesViewController> weakSelf =
        std::static_pointer_cast<PKAddPassesViewController>(selfController());
    sheet.leftButton->addTarget(self(), "cancelTapped", UIControlEventTouchUpInside,
                                [weakSelf](const id&, const id&, const id&) {
                                    if (auto controller = weakSelf.lock()) controller->finish(false);
                                });
    sheet.rightButton->addTarget(self(), "addTapped", UIControlEventTouchUpInside,
                                 [weakSelf](const id&, const id&, const id&) {
                                     if (auto controller = weakSelf.lock()) controller->finish(true);
                                 });
    setView(sheet.view);
}

void PKAddPassesViewController::finish(bool add) {
    // A second tap while the screen goes does nothing.
    if (isBeingDismissed()) return;
    if (add) {
        std::shared_ptr<NSError> error;
        // A failed store is only logged; the delegate is still told and the screen still closes.
        if (!PKPassLibraryStore(*pass_, &error))
            NSLog("PKAddPassesViewController: the pass " + pass_->contents().passTypeIdentifier + " " +
                  pass_->contents().serialNumber +
                  " could not be added: " + (error ? error->localizedDescription()->text() : std::string("unknown")));
    }
    const auto self = std::static_pointer_cast<PKAddPassesViewController>(selfController());
    if (auto delegate = delegate_.lock()) delegate->addPassesViewControllerDidFinish(self);
    // The delegate may have dismissed the screen itself, so the state is tested again after the
    // call to it.
    if (!isBeingDismissed() && presentingViewController()) dismissViewControllerAnimated(true, nullptr);
}
