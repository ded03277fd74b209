/*
 * Shows the common message nib as this class, keeps the delegate alive for as long as the box
 * holds it, and sends a tap on the backdrop through ok.
 */
#include "Modals/ORBChangeFlightMessageModal.h"

#include "Foundation/NSBundle.h"

std::shared_ptr<ORBChangeFlightMessageModal> ORBChangeFlightMessageModal::showWithTitleForDelegate(
    const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message,
    const std::shared_ptr<ORBMessageModalDelegate>& delegate) {
    auto modal = showNibName<ORBChangeFlightMessageModal>(NSStr("ORBMessageView"), nullptr, title, message);
    if (!modal) return nullptr;
    modal->setDelegate(delegate);
    modal->heldDelegate_ = delegate;
    return modal;
}

void ORBChangeFlightMessageModal::closeMessageModal(const id& sender) { ok(sender); }
