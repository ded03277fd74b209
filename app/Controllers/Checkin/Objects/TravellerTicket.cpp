/*
 * Pairs a ticket number with its traveller and copies the two names at creation.
 */
#include "Controllers/Checkin/Objects/TravellerTicket.h"

#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSString.h"

std::shared_ptr<TravellerTicket> TravellerTicket::initWithNumber(const std::shared_ptr<NSString>& ticketNumber,
                                                                 const std::shared_ptr<TravellerMO>& traveller) {
    auto ticket = std::make_shared<TravellerTicket>();
    ticket->ticketNumber_ = ticketNumber;
    ticket->traveller_ = traveller;
    if (traveller) {
        ticket->firstName_ = traveller->firstName();
        ticket->lastName_ = traveller->lastName();
    }
    return ticket;
}

// Asks the current traveller on each call, so it follows setTraveller, whereas the copied first
// and last names do not change.
std::shared_ptr<NSString> TravellerTicket::fullNameAndSalutation() const {
    return traveller_ ? traveller_->fullNameAndSalutation() : nullptr;
}
