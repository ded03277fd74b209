// One traveller's ticket on the flight being checked in: the ticket number and
// the traveller's first and last name are copied when the row is made, so that
// a request built after the booking left the store (a refresh that dropped it,
// a log-out) still carries what the user saw, and the server can answer it.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSString;
class TravellerMO;

class TravellerTicket : public NSObject {
public:
    static std::shared_ptr<TravellerTicket> initWithNumber(const std::shared_ptr<NSString>& ticketNumber,
                                                           const std::shared_ptr<TravellerMO>& traveller);

    std::string className() const override { return "TravellerTicket"; }

    std::shared_ptr<NSString> ticketNumber() const { return ticketNumber_; }
    std::shared_ptr<TravellerMO> traveller() const { return traveller_; }
    void setTraveller(const std::shared_ptr<TravellerMO>& traveller) { traveller_ = traveller; }

    // Read from the traveller ("last, first title"); nil without one.
    std::shared_ptr<NSString> fullNameAndSalutation() const;
    // As copied at creation; nil when the traveller had none.
    std::shared_ptr<NSString> firstName() const { return firstName_; }
    std::shared_ptr<NSString> lastName() const { return lastName_; }

private:
    std::shared_ptr<NSString> ticketNumber_;
    std::shared_ptr<TravellerMO> traveller_;
    std::shared_ptr<NSString> firstName_, lastName_;
};
