// Throughput of the JSON codec next to RapidJSON's DOM as the reference, on
// four documents generated here, deterministically:
// - Bookings: the app's most frequent answer, the active bookings
//   ("V1/Travel/ActiveFullBookings"): 20 bookings with routes, flights, slices,
//   segments, travellers, offers and purchases, keyed by the upper-cased
//   attribute names of the booking entities, inside the result envelope;
// - Polygons: a feature collection of airspace sectors, arrays of coordinate
//   pairs (about 100,000 doubles): the cost of a number;
// - Catalogue: thousands of small event objects with repeated keys and integer
//   ids: the cost of a small dictionary;
// - Feed: posts with long texts in several scripts, escapes and nested user
//   objects: the cost of a string.
// Every document is decoded and encoded by both. The reference decodes as ours
// does, checking UTF-8 and reading numbers to full precision.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "Foundation/Foundation.h"
#include "JSONCodecLocal/JSONDecoder.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecLocal/NSObject+JCEncoding.h"

namespace {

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

const char* const kAirports[] = {"CPH", "LHR", "BLL", "AAL", "OSL", "ARN", "HEL", "KEF", "FRA", "AMS", "CDG", "BCN"};
const char* const kFirstNames[] = {"Anne", "S\\u00f8ren", "Mette", "J\xC3\xB8rgen", "Line",
                                   "Karl", "Ida",         "Mads",  "Sofie",         "\xC3\x85se"};
const char* const kLastNames[] = {"Hansen",   "Nielsen",  "M\xC3\xBCller", "Jensen",
                                  "Pedersen", "Andersen", "Larsen",        "Kristensen"};
const char* const kStatuses[] = {"On time", "Delayed", "Boarding", "Departed", "Landed", "Gate closed"};

std::string dateTime(Writer& w, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "2015-%02d-%02dT%02u%02u00", 3 + day / 28, 1 + day % 28, w.next(24), w.next(60));
    return text;
}

void writeFlight(Writer& w, int day, int legRef, const char* origin, const char* destination) {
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

void writeBooking(Writer& w, int index) {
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

const std::string& bookingsAnswer() {
    static const std::string answer = [] {
        Writer w(20150307);
        w.open('{');
        w.object("Result");
        w.field("Code", 0);
        w.field("Description", "OK");
        w.close('}');
        w.list("booking");
        for (int i = 0; i < 20; ++i) writeBooking(w, i);
        w.close(']');
        w.close('}');
        return w.out;
    }();
    return answer;
}

// --- airspace sectors: arrays of coordinate pairs ---------------------------------

const char* const kSectorLevels[] = {"GND-FL95", "FL95-FL195", "FL195-FL285", "FL285-FL660"};

std::string polygonsDocument() {
    Writer w(19990101);
    w.open('{');
    w.field("type", "FeatureCollection");
    w.list("features");
    for (int sector = 0; sector < 500; ++sector) {
        w.open('{');
        w.field("type", "Feature");
        w.object("properties");
        w.field("id", 4000 + sector);
        w.field("name", "Sector " + std::string(kAirports[sector % 12]) + "-" + std::to_string(sector / 12));
        w.field("level", kSectorLevels[w.next(4)]);
        w.close('}');
        w.object("geometry");
        w.field("type", "Polygon");
        w.list("coordinates");
        w.open('[');
        // A closed ring of 100 points wandering around a centre.
        const double centreLongitude = 8.0 + w.next(700000) / 100000.0;
        const double centreLatitude = 54.0 + w.next(400000) / 100000.0;
        double longitude = centreLongitude, latitude = centreLatitude;
        for (int point = 0; point < 100; ++point) {
            if (point == 99) {
                longitude = centreLongitude;
                latitude = centreLatitude;
            }
            w.open('[');
            w.real(longitude, 7);
            w.real(latitude, 7);
            w.close(']');
            longitude += (static_cast<double>(w.next(20001)) - 10000.0) / 1000000.0;
            latitude += (static_cast<double>(w.next(20001)) - 10000.0) / 1700000.0;
        }
        w.close(']');
        w.close(']');
        w.close('}');
        w.close('}');
    }
    w.close(']');
    w.close('}');
    return w.out;
}

// --- a catalogue of events: many small objects --------------------------------------

const char* const kEventWords[] = {"Jazz",  "Night", "Festival", "Quartet", "Summer", "Harbour", "Live",
                                   "Opera", "Choir", "Big Band", "Blues",   "Folk",   "Matinee", "Gala"};
const char* const kCities[] = {"Copenhagen", "Aarhus", "Odense", "Aalborg", "Billund", "Esbjerg", "Oslo", "Bergen"};
const char* const kCurrencies[] = {"DKK", "EUR", "NOK", "SEK"};

std::string catalogueDocument() {
    Writer w(20160612);
    w.open('{');
    w.field("generated", "2016-06-12T08:00:00Z");
    w.field("count", 6000);
    w.list("events");
    for (int event = 0; event < 6000; ++event) {
        const int day = static_cast<int>(w.next(360));
        char date[32];
        std::snprintf(date, sizeof date, "2016-%02d-%02dT%02u:%02u:00", 1 + day / 30, 1 + day % 30, 10 + w.next(12),
                      w.next(4) * 15);
        w.open('{');
        w.field("id", 2000000 + event * 7 + w.next(7));
        w.field("title", std::string(kEventWords[w.next(14)]) + " " + kEventWords[w.next(14)] + " " +
                             std::to_string(1 + w.next(40)));
        w.field("start", date);
        w.field("durationMinutes", 30 * (1 + w.next(8)));
        w.field("categoryId", 1 + w.next(12));
        w.field("priceFrom", 50 * (1 + w.next(20)));
        w.field("currency", kCurrencies[w.next(4)]);
        w.flag("soldOut", w.next(6) == 0);
        w.object("venue");
        w.field("id", 700 + w.next(300));
        w.field("city", kCities[w.next(8)]);
        w.close('}');
        w.list("tagIds");
        for (unsigned tag = 0, tags = w.next(4); tag < tags; ++tag) w.number(w.next(60));
        w.close(']');
        w.close('}');
    }
    w.close(']');
    w.close('}');
    return w.out;
}

// --- a feed of posts: long texts ------------------------------------------------------

// Sentences as they stand in JSON text: UTF-8 in several scripts, short escapes,
// \u escapes (one a surrogate pair) and escaped solidi.
const char* const kSentences[] = {
    "Flyet fra K\xC3\xB8"
    "benhavn til Billund landede tyve minutter f\xC3\xB8r tid, og bagagen kom med det samme.",
    "Vi s\xC3\xA5 nordlyset over Troms\xC3\xB8 fra flyets venstre side \\u2013 helt utroligt!",
    "Der Anschlussflug in Frankfurt war knapp, aber das Personal am Gate war sehr freundlich.",
    "\\\"Boarding completed\\\" said the screen, and we had not even left the lounge.",
    "\xCE\x97 \xCF\x80\xCF\x84\xCE\xAE\xCF\x83\xCE\xB7 \xCF\x80\xCF\x81\xCE\xBF\xCF\x82 \xCF\x84\xCE\xB7\xCE\xBD "
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCE\xAE\xCF\x84\xCE\xB1\xCE\xBD \xCE\xAE\xCF\x83\xCF\x85\xCF\x87\xCE"
    "\xB7 \xCE\xBA\xCE\xB1\xCE\xB9 \xCF\x83\xCF\x84\xCE\xB7\xCE\xBD \xCF\x8E\xCF\x81\xCE\xB1 \xCF\x84\xCE\xB7\xCF\x82.",
    "\xE6\x88\x90\xE7\x94\xB0\xE7\xA9\xBA\xE6\xB8\xAF\xE3\x81\xAB\xE5\x88\xB0\xE7\x9D\x80\xE3\x81\x97\xE3\x81\xBE"
    "\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\xE6\xAC\xA1\xE3\x81\xAF\xE6\x9C\xAD\xE5\xB9\x8C\xE3\x81\xB8\xE3\x80\x82",
    "Gate B12 \\u2192 gate A3 in eleven minutes. Made it \\ud83d\\ude05",
    "Photos: https:\\/\\/photos.example.com\\/trips\\/2016\\/summer\\/index.html",
    "Kaffe, kanelsnegl og udsigt over \xC3\x98resund \xE2\x98\x95\xF0\x9F\x9B\xAB",
    "Tip:\\tcheck in online the evening before;\\nthe queue at the desk was forty people long.",
};
const char* const kHandles[] = {"anne_h", "soeren.n", "mette", "jorgen_flies", "line.l", "karl",
                                "ida_k",  "mads",     "sofie", "aase_travels", "pilot_p"};

std::string feedDocument() {
    Writer w(20170401);
    w.open('{');
    w.list("posts");
    for (int post = 0; post < 1500; ++post) {
        std::string text;
        for (unsigned s = 0, sentences = 4 + w.next(8); s < sentences; ++s) {
            if (s) text += w.next(4) ? " " : "\\n\\n";
            text += kSentences[w.next(10)];
        }
        const unsigned author = w.next(11);
        w.open('{');
        w.field("id", "p" + std::to_string(900000000 + post * 13));
        w.field("created", "2017-04-" + std::to_string(10 + post / 100) + "T" + std::to_string(10 + w.next(14)) + ":" +
                               std::to_string(10 + w.next(50)) + ":00Z");
        w.field("text", text);
        w.object("user");
        w.field("id", 31000 + author);
        w.field("handle", kHandles[author]);
        w.field("name", std::string(kFirstNames[author % 10]) + " " + kLastNames[author % 8]);
        w.flag("verified", author % 3 == 0);
        w.field("followers", 100 + author * 977);
        w.field("bio", kSentences[author % 10]);
        w.close('}');
        w.field("likes", w.next(500));
        w.field("reposts", w.next(40));
        w.field("lang", author % 4 == 0 ? "de" : "da");
        w.close('}');
    }
    w.close(']');
    w.close('}');
    return w.out;
}

// --- the documents --------------------------------------------------------------------

enum class Document { Bookings, Polygons, Catalogue, Feed };

const std::string& documentText(Document document) {
    static const std::string texts[] = {bookingsAnswer(), polygonsDocument(), catalogueDocument(), feedDocument()};
    return texts[static_cast<int>(document)];
}

std::shared_ptr<NSData> documentData(Document document) {
    static const std::shared_ptr<NSData> data[] = {
        NSData::dataWithString(documentText(Document::Bookings)),
        NSData::dataWithString(documentText(Document::Polygons)),
        NSData::dataWithString(documentText(Document::Catalogue)),
        NSData::dataWithString(documentText(Document::Feed)),
    };
    return data[static_cast<int>(document)];
}

// The app runs many threads, so its reference counts are changed with atomic
// instructions; once a second thread has existed the C++ library does the same
// here. (A process that never started a thread counts without them, and our
// decoder then runs about a quarter faster.)
const bool kMultiThreaded = [] {
    std::thread([] {}).join();
    return true;
}();

// What the reference does on every document: validate UTF-8 and read numbers
// to full precision, as our decoder always does.
constexpr unsigned kReferenceParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

// --- side by side on every document ---------------------------------------------

void JSONDecode(benchmark::State& state, Document document) {
    const auto data = documentData(document);
    for (auto _ : state) {
        std::shared_ptr<NSError> error;
        id object = objectFromJSONDataWithParseOptions(*data, JCParseOptionStrict, &error);
        if (!object) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data->length()));
    state.counters["bytes"] = static_cast<double>(data->length());
}

void RapidJSONDecode(benchmark::State& state, Document document) {
    const std::string& text = documentText(document);
    for (auto _ : state) {
        rapidjson::Document dom;
        dom.Parse<kReferenceParseFlags>(text.data(), text.size());
        if (dom.HasParseError()) state.SkipWithError("parsing failed");
        benchmark::DoNotOptimize(dom);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void JSONEncode(benchmark::State& state, Document document) {
    const id tree = objectFromJSONData(*documentData(document));
    const auto* dictionary = dynamic_cast<const NSDictionary*>(tree.get());
    if (!dictionary) {
        state.SkipWithError("decoding failed");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto data = JSONDataWithOptions(*dictionary, JCSerializeOptionNone);
        if (!data) state.SkipWithError("encoding failed");
        bytes = data->length();
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}

void RapidJSONEncode(benchmark::State& state, Document document) {
    const std::string& text = documentText(document);
    rapidjson::Document dom;
    dom.Parse<kReferenceParseFlags>(text.data(), text.size());
    std::size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        dom.Accept(writer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

#define JSON_SIDE_BY_SIDE(Name)                               \
    BENCHMARK_CAPTURE(JSONDecode, Name, Document::Name);      \
    BENCHMARK_CAPTURE(RapidJSONDecode, Name, Document::Name); \
    BENCHMARK_CAPTURE(JSONEncode, Name, Document::Name);      \
    BENCHMARK_CAPTURE(RapidJSONEncode, Name, Document::Name)

JSON_SIDE_BY_SIDE(Bookings);
JSON_SIDE_BY_SIDE(Polygons);
JSON_SIDE_BY_SIDE(Catalogue);
JSON_SIDE_BY_SIDE(Feed);

// --- the bookings answer in other ways -------------------------------------------

// One decoder for every document: its cache outlives a document.
void JSONDecodeBookingsReusedDecoder(benchmark::State& state) {
    const auto data = documentData(Document::Bookings);
    auto decoder = JSONDecoder::decoder();
    for (auto _ : state) {
        id object = decoder->objectWithData(data);
        if (!object) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data->length()));
}
BENCHMARK(JSONDecodeBookingsReusedDecoder);

// Parsing alone: releasing the tree is left out of the time.
void JSONDecodeBookingsWithoutRelease(benchmark::State& state) {
    const auto data = documentData(Document::Bookings);
    for (auto _ : state) {
        id object = objectFromJSONDataWithParseOptions(*data, JCParseOptionStrict, nullptr);
        if (!object) state.SkipWithError("decoding failed");
        state.PauseTiming();
        object.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data->length()));
}
BENCHMARK(JSONDecodeBookingsWithoutRelease);

// RapidJSON without checking UTF-8 and with its fast, inexact number reading.
void RapidJSONDecodeBookingsUnchecked(benchmark::State& state) {
    const std::string& text = documentText(Document::Bookings);
    for (auto _ : state) {
        rapidjson::Document dom;
        dom.Parse(text.data(), text.size());
        if (dom.HasParseError()) state.SkipWithError("parsing failed");
        benchmark::DoNotOptimize(dom);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RapidJSONDecodeBookingsUnchecked);

void RapidJSONDecodeBookingsWithoutRelease(benchmark::State& state) {
    const std::string& text = documentText(Document::Bookings);
    for (auto _ : state) {
        auto dom = std::make_unique<rapidjson::Document>();
        dom->Parse<kReferenceParseFlags>(text.data(), text.size());
        if (dom->HasParseError()) state.SkipWithError("parsing failed");
        state.PauseTiming();
        dom.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RapidJSONDecodeBookingsWithoutRelease);

}  // namespace
