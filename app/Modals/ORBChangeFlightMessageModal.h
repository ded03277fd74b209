// The message box of the change of flight. The base box closes on a tap
// outside it without telling its delegate; on these messages that would lose
// what the flow does next (the bookings fetched again after a change, a
// screen of a flight that no longer exists closed, a screen left without its
// window closed). So a tap outside counts as OK here; every other message box
// of the app keeps the base's behaviour.
//
// The box also holds its delegate until it is dismissed: the screen that
// raised it may already have left the navigation stack (a change chosen in
// the window pops it with the message), and its OK must still reach it. The
// hold goes with the box, which the list of displayed modals lets go of once
// it is removed. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Modals/ORBMessageModal.h"

class ORBChangeFlightMessageModal : public ORBMessageModal {
public:
    // As ORBMessageModal's, with the delegate held until the box goes.
    static std::shared_ptr<ORBChangeFlightMessageModal> showWithTitleForDelegate(
        const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message,
        const std::shared_ptr<ORBMessageModalDelegate>& delegate);

    std::string className() const override { return "ORBChangeFlightMessageModal"; }

    // The backdrop: the same as OK.
    void closeMessageModal(const id& sender) override;

protected:
    ORBChangeFlightMessageModal() = default;

private:
    std::shared_ptr<ORBMessageModalDelegate> heldDelegate_;
};
