// What the back of a ticket tells its owner (the ticket page). Both
// operations are optional: an adopter overrides the respondsTo query of each
// one it implements, and the side calls only those.
#pragma once

#include "CoreGraphics/CGGeometry.h"

class ORBTicketBackSideController;

class ORBTicketBackSideControllerDelegate {
public:
    virtual ~ORBTicketBackSideControllerDelegate() = default;

    // The side's view took its full height (after the list was laid out).
    virtual bool respondsToTicketBackSideDidResize() const { return false; }
    virtual void ticketBackSideDidResize(ORBTicketBackSideController& /*side*/, CGSize /*size*/) {}

    // The mobile-ticket label was tapped: the owner turns the card back.
    virtual bool respondsToMobileTicketTouchedInTicketBackSide() const { return false; }
    virtual void mobileTicketTouchedInTicketBackSide(ORBTicketBackSideController& /*side*/) {}
};
