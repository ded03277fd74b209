// What the add-booking page tells the screen that hosts it, apart so that an
// adopter need not see the page.
#pragma once

class ORBAddAnonymousTravelViewControllerDelegate {
public:
    virtual ~ORBAddAnonymousTravelViewControllerDelegate() = default;
    // A booking was added by its reference (success) or the attempt failed.
    virtual void doneAddAnonymousBooking(bool success) = 0;
};
