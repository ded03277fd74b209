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
#include <vector>

#include "BenchDocuments.h"
#include "Foundation/Foundation.h"
#include "Foundation/NSBurstAllocator.h"
#include "JSONCodecLocal/JSONDecoder.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecLocal/NSObject+JCEncoding.h"

namespace {

using bench::kAirports;
using bench::kFirstNames;
using bench::kLastNames;
using bench::Writer;

const std::string& bookingsAnswer() {
    static const std::string answer = bench::bookingsAnswer(20);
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

// --- what the object model costs on its own ---------------------------------------

// The polygons' numbers without any parsing: as many NSNumbers as the document
// holds doubles, made in the thread's burst as the decoder makes them, held in
// a vector and released. Each one takes its reference counts through atomic
// instructions (one when made, three when released, the weak reference behind
// self() among them): the least a decoder of this object model pays for that
// document, whatever its parsing costs.
void JSONPolygonNumbersAlone(benchmark::State& state) {
    std::size_t count = 0;
    const std::string& text = documentText(Document::Polygons);
    for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + 1)) ++count;
    std::vector<id> numbers;
    numbers.reserve(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            numbers.push_back(NSMakeBurstObject<NSNumber>(NSNumber::Kind::Double, 54.0 + static_cast<double>(i)));
        }
        benchmark::DoNotOptimize(numbers.data());
        numbers.clear();
    }
    state.counters["numbers"] = static_cast<double>(count);
}
BENCHMARK(JSONPolygonNumbersAlone);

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
