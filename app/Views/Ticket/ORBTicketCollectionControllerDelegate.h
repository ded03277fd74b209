// What a ticket collection tells its owner (the front page). Both operations
// are optional: an adopter overrides the respondsTo query of each one it
// implements, and the collection calls only those.
#pragma once

class ORBTicketCollectionController;

class ORBTicketCollectionControllerDelegate {
public:
    virtual ~ORBTicketCollectionControllerDelegate() = default;

    // The close button was tapped.
    virtual bool respondsToCloseTouchedInTicketCollection() const { return false; }
    virtual void closeTouchedInTicketCollection(ORBTicketCollectionController& /*collection*/) {}

    // The collection's booking was refreshed: the owner makes a new collection.
    virtual bool respondsToTicketCollectionNeedsRebuildUI() const { return false; }
    virtual void ticketCollectionNeedsRebuildUI(ORBTicketCollectionController& /*collection*/) {}
};
