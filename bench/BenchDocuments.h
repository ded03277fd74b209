// Documents that more than one benchmark reads, generated deterministically:
// the active-bookings answer of the apps API ("V1/Travel/ActiveFullBookings")
// with routes, flights, slices, segments, travellers, offers and purchases,
// keyed by the upper-cased attribute names of the booking entities, inside
// the result envelope; and the small JSON writer that makes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

class Writer {
public:
    explicit Writer(uint32_t seed) : random_(seed) {}

    uint32_t next(uint32_t bound) {
        random_ = random_ * 1664525u + 1013904223u;
        return (random_ >> 8) % bound;
    }
    void open(char c) {
        separate();
        out += c;
        first_ = true;
    }
    void close(char c) {
        out += c;
        first_ = false;
    }
    void key(const char* name) {
        separate();
        out += '"';
        out += name;
        out += "\":";
        first_ = true;  // the value follows without a comma
    }
    void string(const std::string& value) {
        separate();
        out += '"';
        out += value;
        out += '"';
    }
    void number(long long value) {
        separate();
        out += std::to_string(value);
    }
    void real(double value, int decimals) {
        separate();
        char text[40];
        out.append(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.*f", decimals, value)));
    }
    void boolean(bool value) {
        separate();
        out += value ? "true" : "false";
    }
    void null() {
        separate();
        out += "null";
    }
    void field(const char* name, const std::string& value) { key(name), string(value); }
    void field(const char* name, long long value) { key(name), number(value); }
    void flag(const char* name, bool value) { key(name), boolean(value); }
    void list(const char* name) { key(name), open('['); }
    void object(const char* name) { key(name), open('{'); }

    std::string out;

private:
    void separate() {
        if (!first_) out += ',';
        first_ = false;
    }
    uint32_t random_;
    bool first_ = true;
};

inline const char* const kAirports[] = {"CPH", "LHR", "BLL", "AAL", "OSL", "ARN",
                                        "HEL", "KEF", "FRA", "AMS", "CDG", "BCN"};
inline const char* const kFirstNames[] = {"Anne", "S\\u00f8ren", "Mette", "J\xC3\xB8rgen", "Line",
                                          "Karl", "Ida",         "Mads",  "Sofie",         "\xC3\x85se"};
inline const char* const kLastNames[] = {"Hansen",   "Nielsen",  "M\xC3\xBCller", "Jensen",
                                         "Pedersen", "Andersen", "Larsen",        "Kristensen"};
inline const char* const kStatuses[] = {"On time", "Delayed", "Boarding", "Departed", "Landed", "Gate closed"};

inline std::string dateTime(Writer& w, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "2015-%02d-%02dT%02u%02u00", 3 + day / 28, 1 + day % 28, w.next(24), w.next(60));
    return text;
}

inline void writeFlight(Writer& w, int day, int legRef, const char* origin, const char* destination) {
    w.open('{');
    w.field("ActualArrivalDelay", w.next(40));
    w.field("ActualDepartureDelay", w.next(30));
    w.field("ActualArrivalLocalDateTime", dateTime(w, day));
    w.field("ActualDepartureLocalDateTime", dateTime(w, day));
    w.field("AircraftRegNumber", "OY-J" + std::string(1, static_cast<char>('A' + w.next(26))) +
                                     std::string(1, static_cast<char>('A' + w.next(26))));
    w.field("ArrivalLocalDateTime", dateTime(w, day));
    w.field("DepartureLocalDateTime", dateTime(w, day));
    w.field("CountryCode", "DK");
    w.field("CurrentLocalTimeAtDestination", dateTime(w, day));
    w.field("CurrentLocalTimeAtOrigin", dateTime(w, day));
    w.field("Destination", destination);
    w.field("Origin", origin);
    w.field("DestinationGate", "B" + std::to_string(1 + w.next(20)));
    w.field("DestinationTerminal", std::to_string(1 + w.next(3)));
    w.field("OriginGate", "A" + std::to_string(1 + w.next(30)));
    w.field("OriginTerminal", std::to_string(1 + w.next(3)));
    w.field("Duration", "0" + std::to_string(1 + w.next(3)) + ":" + std::to_string(10 + w.next(50)));
    w.field("EstimatedArrivalDelay", w.next(2) ? 0 : w.next(90));
    w.field("EstimatedDepartureDelay", w.next(2) ? 0 : w.next(90));
    w.field("EstimatedArrivalLocalDateTime", dateTime(w, day));
    w.field("EstimatedDepartureLocalDateTime", dateTime(w, day));
    w.field("FlightCode", "DX" + std::to_string(100 + w.next(900)));
    w.field("FlightStatusArrival", kStatuses[w.next(6)]);
    w.field("FlightStatusDeparture", kStatuses[w.next(6)]);
    w.flag("HasArrived", w.next(2));
    w.flag("HasDeparted", w.next(2));
    w.flag("IsActive", true);
    w.flag("IsCancelled", w.next(10) == 0);
    w.flag("IsDelayInfoSet", false);
    w.flag("IsInternational", w.next(2));
    w.flag("IsWifiAvailable", w.next(2));
    w.field("LegRef", legRef);
    w.field("NumberOfStops", 0);
    w.field("OperatedByDisplayText", "Operated by Danish Air Transport");
    w.field("OperatingCarrierCode", "DX");
    w.field("OperatingCarrierName", "DAT");
    w.list("StopOverList");
    w.close(']');
    w.close('}');
}

inline void writeBooking(Writer& w, int index) {
    const int day = index * 3;
    const int routes = 1 + static_cast<int>(w.next(2));
    const int travellers = 1 + static_cast<int>(w.next(4));
    int flightsPerRoute[2];
    for (int& f : flightsPerRoute) f = 1 + static_cast<int>(w.next(2));
    char reference[8];
    std::snprintf(reference, sizeof reference, "%c%c%04u", 'A' + index % 26, 'K' + w.next(10), w.next(10000));

    w.open('{');
    w.field("Reference", reference);
    w.field("ZephyrpointsProfileBalance", w.next(50000));
    w.flag("ChangeFlightEnabled", w.next(2));
    w.flag("HasCancelledFlights", w.next(8) == 0);
    w.flag("IsActive", true);
    w.flag("IsBookingStatusOk", true);
    w.flag("IsCharged", w.next(2));
    w.flag("IsCharterReservation", false);
    w.flag("IsGroupReservation", travellers > 3);
    w.flag("IsTraveled", false);
    w.flag("ResFareCharged", true);
    w.field("SoldInCurrency", w.next(3) ? "DKK" : "EUR");
    w.field("SoldInLanguage", "da");
    w.field("TripType", routes == 2 ? "RoundTrip" : "OneWay");

    int legRef = 1;
    w.list("RouteList");
    for (int r = 0; r < routes; ++r) {
        const char* origin = kAirports[w.next(12)];
        const char* destination = kAirports[w.next(12)];
        w.open('{');
        w.field("ArrivalLocalDateTime", dateTime(w, day + r));
        w.field("DepartureLocalDateTime", dateTime(w, day + r));
        w.field("CurrentLocalTimeAtDestination", dateTime(w, day));
        w.field("CurrentLocalTimeAtOrigin", dateTime(w, day));
        w.field("Destination", destination);
        w.field("Origin", origin);
        w.field("Duration", "02:" + std::to_string(10 + w.next(50)));
        w.field("FlightDate", dateTime(w, day + r));
        w.flag("IsCancelled", false);
        w.flag("IsTransit", flightsPerRoute[r] > 1);
        w.field("RouteId", std::to_string(100000 + w.next(900000)));
        w.field("RouteRef", r + 1);
        w.field("RouteType", r);
        w.list("FlightList");
        for (int f = 0; f < flightsPerRoute[r]; ++f) writeFlight(w, day + r, legRef++, origin, destination);
        w.close(']');
        w.list("NotificationList");
        w.open('{');
        w.field("ButtonText", "Buy now");
        w.field("Message", "Add extra luggage before you fly.\\nIt is cheaper online than at the airport.");
        w.field("Title", "Going with more?");
        w.field("GaCode", "ancillary_bag_reminder");
        w.field("NotifyHoursBeforeDeparture", 48);
        w.field("Price", "from 150 DKK");
        w.field("RemoveHoursBeforeDeparture", 3);
        w.field("StartUrl", "https://book.example.com/extras/bags?pnr=" + std::string(reference));
        w.field("WebviewFailSignal", "/extras/failed");
        w.field("WebviewSuccessSignal", "/extras/receipt");
        w.close('}');
        w.close(']');
        w.close('}');
    }
    w.close(']');

    legRef = 1;
    w.list("SliceList");
    for (int r = 0; r < routes; ++r) {
        w.open('{');
        w.flag("CheckinAllowed", w.next(2));
        w.list("SegmentList");
        for (int f = 0; f < flightsPerRoute[r]; ++f, ++legRef) {
            for (int t = 0; t < travellers; ++t) {
                w.open('{');
                w.field("BarcodeUrl",
                        "https://apps.example.com/barcode/" + std::string(reference) + "/" + std::to_string(t + 1));
                w.field("FareType", "LIGHT");
                w.field("FareTypeDisplay", "Light");
                w.flag("IsActive", true);
                w.flag("IsApisSatisfied", w.next(2));
                w.flag("IsNoShow", false);
                w.flag("IsTravelled", false);
                w.field("LegRef", legRef);
                w.field("LuggageCount", w.next(3));
                w.field("PassbookUrl",
                        "https://apps.example.com/passbook/" + std::string(reference) + "/" + std::to_string(t + 1));
                w.field("PaxRef", t + 1);
                w.field("SeatNumber", std::to_string(1 + w.next(30)) + static_cast<char>('A' + w.next(6)));
                w.field("TicketNumber", "1234" + std::to_string(1000000000 + w.next(900000000)));
                w.object("CheckinInfo");
                w.field("CheckInSequenceNumber", "SEQ-" + std::to_string(w.next(200)));
                w.field("CheckinStatus", w.next(2) ? 2 : 1);
                w.close('}');
                w.close('}');
            }
        }
        w.close(']');
        w.list("ButtonList");
        for (int b = 0; b < 2; ++b) {
            w.open('{');
            w.field("GaCode", b ? "ancillary_seat" : "ancillary_bag");
            w.field("Price", b ? "from 60 DKK" : "from 150 DKK");
            w.flag("PurchaseEnabled", true);
            w.field("StartUrl",
                    std::string("https://book.example.com/extras/") + (b ? "seats" : "bags") + "?pnr=" + reference);
            w.field("SubText", b ? "Sit together" : "23 kg");
            w.field("Text", b ? "Choose seat" : "Add luggage");
            w.field("WebviewFailSignal", "/extras/failed");
            w.field("WebviewSuccessSignal", "/extras/receipt");
            w.close('}');
        }
        w.close(']');
        w.close('}');
    }
    w.close(']');

    w.list("TravellerList");
    for (int t = 0; t < travellers; ++t) {
        w.open('{');
        w.field("FirstName", kFirstNames[w.next(10)]);
        w.field("LastName", kLastNames[w.next(8)]);
        w.field("Gender", 1 + w.next(2));
        w.field("InfantRef", "");
        w.flag("IsApisSatisfied", w.next(2));
        w.flag("IsBookingOwner", t == 0);
        w.field("PaxRef", t + 1);
        w.field("PaxType", 1);
        w.close('}');
    }
    w.close(']');

    w.list("NonAirTransactionList");
    w.open('{');
    w.list("OrderItemList");
    for (int item = 0; item < 2; ++item) {
        w.open('{');
        w.field("ProductCount", 1 + w.next(2));
        w.object("FlightInformation");
        w.field("FqtvCard", w.next(2) ? "" : "DX" + std::to_string(w.next(1000000)));
        w.field("PnrName", kLastNames[w.next(8)]);
        w.field("Product", item ? "SEAT" : "BAG");
        w.field("TicketNumber", "1234" + std::to_string(1000000000 + w.next(900000000)));
        w.close('}');
        w.object("NonAirProduct");
        w.field("Name", item ? "Seat reservation" : "Checked bag 23 kg");
        w.field("UnitOfMeasure", item ? "seat" : "piece");
        w.flag("IsAVIH", false);
        w.flag("IsGolfBag", false);
        w.flag("IsPETC", false);
        w.flag("IsSkiBag", false);
        w.flag("IsWheelchair", false);
        w.close('}');
        w.close('}');
    }
    w.close(']');
    w.close('}');
    w.close(']');
    w.close('}');
}

// The answer with `count` bookings (the same bookings for the same count).
inline std::string bookingsAnswer(int count) {
    Writer w(20150307);
    w.open('{');
    w.object("Result");
    w.field("Code", 0);
    w.field("Description", "OK");
    w.close('}');
    w.list("booking");
    for (int i = 0; i < count; ++i) writeBooking(w, i);
    w.close(']');
    w.close('}');
    return w.out;
}

}  // namespace bench
