// One ticket page: one traveller on one flight leg of one booking, with the
// texts, dates, counts and status predicates the ticket's sides show and
// decide on, and the name of the ticket's cached barcode file.
//
// The segment, the flight, the booking (the segment's slice's), the traveller
// (the booking's first with the segment's paxRef, may be nil) and the sorted
// extras buttons are taken once, at creation; every other property reads the
// store again at each call, so a refreshed booking shows through.
//
// Reading rules: a missing check-in record reads as status 0 (checked in);
// missing flags and delays read as false and 0; a missing or negative luggage
// count as 0. Dates are the airports' wall-clock times kept at zero offset,
// shown through the shared GMT formatter, never moved to the device's zone.
//
// Main thread only (it reads the default context). Writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class BookingMO;
class FlightMO;
class NSDate;
class NSString;
class PurchaseAncillaryButtonMO;
class SegmentMO;
class TravellerMO;

class ORBTicket : public NSObject {
    struct Private {};

public:
    explicit ORBTicket(Private) {}

    // initWithSegment:andFlight: takes the stored parts in this order:
    // segment, flight, booking, traveller, buttons.
    static std::shared_ptr<ORBTicket> initWithSegment(const std::shared_ptr<SegmentMO>& segment,
                                                      const std::shared_ptr<FlightMO>& flight);

    const std::shared_ptr<SegmentMO>& segment() const { return segment_; }
    const std::shared_ptr<FlightMO>& flight() const { return flight_; }
    const std::shared_ptr<BookingMO>& booking() const { return booking_; }
    // nil when the booking holds no traveller with the segment's paxRef.
    const std::shared_ptr<TravellerMO>& traveller() const { return traveller_; }
    // The slice's extras buttons by their `order`.
    const std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>>& buttons() const { return buttons_; }

    std::shared_ptr<NSString> origin() const;
    std::shared_ptr<NSString> destination() const;
    std::shared_ptr<NSString> fareType() const;
    std::shared_ptr<NSDate> departureLocalDateTime() const;
    std::shared_ptr<NSDate> arrivalLocalDateTime() const;
    // The scheduled times shifted by the estimated delays.
    std::shared_ptr<NSDate> realDepartureTime() const;
    std::shared_ptr<NSDate> realArrivalTime() const;
    std::shared_ptr<NSString> barCodeUrl() const;
    std::shared_ptr<NSString> passbookUrl() const;
    // See barCodeCacheFilePathFor; nil without a traveller, so such a ticket
    // never shares a file with another and downloads its barcode every time.
    std::shared_ptr<NSString> barCodeCacheFilePath() const;
    std::shared_ptr<NSString> flightCode() const;
    std::shared_ptr<NSString> operatedBy() const;
    std::shared_ptr<NSString> pnr() const;
    // The part of the check-in sequence number after its first "-"; " -" when empty.
    std::shared_ptr<NSString> sequenceNum() const;
    // " -" when empty.
    std::shared_ptr<NSString> terminal() const;
    std::shared_ptr<NSString> gate() const;
    std::shared_ptr<NSString> seat() const;
    // "last, first title"; " -" without a traveller.
    std::shared_ptr<NSString> travellerName() const;
    uint32_t luggageCount() const;
    // One "%i x %@" line per extra product bought on this ticket, by product name.
    std::vector<std::shared_ptr<NSString>> nonAirProducts() const;
    std::shared_ptr<NSString> ticketNumber() const;
    // false without a traveller.
    bool travellerIsInfant() const;

    // Check-in status 2: the traveller has not checked in on this leg yet.
    bool statusIsOpen() const;
    // Arrived, and the traveller was not a no-show.
    bool flightIsCompleted() const;
    bool flightIsCancelled() const;
    // A delay above 0 minutes.
    bool departureIsDelayed() const;
    bool arrivalIsDelayed() const;
    // Neither completed, delayed nor cancelled.
    bool flightIsPending() const;

    // The airport lines of the sides, with the delay-adjusted times (see formatAirportLine).
    std::shared_ptr<NSString> formatOriginAndTimeString() const;
    std::shared_ptr<NSString> formatDestinationAndTimeString() const;

    // The first argument when it has a length, else the fallback.
    static std::shared_ptr<NSString> readyStringForUiFallback(const std::shared_ptr<NSString>& string,
                                                              const std::shared_ptr<NSString>& fallback);

    // The one rule for a ticket's barcode file, shared by everything that
    // reads or writes it: "<reference>_<legRef>_<paxRef>_<first>_<last>.png"
    // in the first caches folder. Blanks in the names become "_", and so do
    // "/" and NUL in any part, which would otherwise name a folder or leave
    // the caches folder; parts without them keep their exact text.
    static std::shared_ptr<NSString> barCodeCacheFilePathFor(const std::shared_ptr<NSString>& reference, int32_t legRef,
                                                             int32_t paxRef, const std::shared_ptr<NSString>& firstName,
                                                             const std::shared_ptr<NSString>& lastName);

    // The airport line "HH:mm name (code)" of an airport code at a time, the
    // one rule for every ticket view: the airport is looked up by its IATA
    // code in the default context; without such a record the name shows "-"
    // and the code is the one given; a missing time shows "-".
    static std::shared_ptr<NSString> formatAirportLine(const std::shared_ptr<NSString>& iataCode,
                                                       const std::shared_ptr<NSDate>& time);

    std::string className() const override { return "ORBTicket"; }

private:
    std::shared_ptr<SegmentMO> segment_;
    std::shared_ptr<FlightMO> flight_;
    std::shared_ptr<BookingMO> booking_;
    std::shared_ptr<TravellerMO> traveller_;
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> buttons_;
};
