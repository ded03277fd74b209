// What the front of a ticket tells its owner (the ticket page). Both
// operations are optional: an adopter overrides the respondsTo query of each
// one it implements, and the side calls only those.
#pragma once

#include "CoreGraphics/CGGeometry.h"

class ORBTicketFrontSideController;

class ORBTicketFrontSideControllerDelegate {
public:
    virtual ~ORBTicketFrontSideControllerDelegate() = default;

    // The side's view took its full height (after the wallet strip was sized).
    virtual bool respondsToTicketFrontSideDidResize() const { return false; }
    virtual void ticketFrontSideDidResize(ORBTicketFrontSideController& /*side*/, CGSize /*size*/) {}

    // The reservation-details label was tapped: the owner turns the card over.
    virtual bool respondsToReservationDetailsTouchedInTicketFrontSideController() const { return false; }
    virtual void reservationDetailsTouchedInTicketFrontSideController(ORBTicketFrontSideController& /*side*/) {}
};
