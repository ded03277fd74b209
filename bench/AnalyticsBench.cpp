// The analytics tracker and the tag hit store against plain SQLite and plain
// zlib, in one process, on the same data:
//
//   Store/Persist            the dispatcher's road for one 20-parameter event
//                            hit: the hop to "ATKThread", add, save (with the
//                            count limit), and the caller's wait for it
//   SQLite/InsertHit         the same row (timestamp and the keyed archive of
//                            the map, archived in the loop) inserted by a
//                            prepared statement in its own transaction
//   TagStore/AddHit          TKDataProvider::addHitWithURLString with the
//                            caller's wait for "TKThread"
//   SQLite/InsertTagHit      the same (URL, timestamp) row, as above
//   Store/DispatchPass       with 2000 hits stored, on "ATKThread": the 20
//                            oldest fetched, their wire texts written, deleted
//                            by identifier, saved (20 new hits are stored
//                            between passes, untimed)
//   SQLite/DispatchPass      SELECT ... ORDER BY timestamp LIMIT 20, unarchiving,
//                            the same wire-text function and DELETE by row id,
//                            in one transaction
//   Store/DispatchPassMemory the peak above the start of one such pass with 20
//                            or 2000 hits stored: the C++ heap (operator new,
//                            BenchHeap.h) and SQLite's own allocations
//                            (sqlite3_memory_highwater)
//   Compression/ATK          gzip or deflate of a 20-hit payload of about 8 KiB
//                            through ATKCompressionUtil, and the inflation back
//   Compression/zlib         one deflate with the same parameters into a
//                            deflateBound-sized buffer, one inflate into a
//                            buffer of the known size
//
// Work that runs on "ATKThread" or "TKThread" is timed on the wall clock
// (UseRealTime), and so are the references.
//
// The ratios that matter are Store/Persist : SQLite/InsertHit, TagStore/AddHit :
// SQLite/InsertTagHit, Store/DispatchPass : SQLite/DispatchPass and
// Compression/ATK : Compression/zlib (docs/BENCHMARKS.md, AnalyticsBench).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnalyticsKit/ATKBatchingDispatcher.h"
#include "AnalyticsKit/ATKCompressionUtil.h"
#include "AnalyticsKit/ATKDataStore.h"
#include "AnalyticsKit/ATKRequestBuilder.h"
#include "AnalyticsKit/ATKThread.h"
#include "BenchHeap.h"
#include "BenchSQLite.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSString.h"
#include "TagKit/TKDataProvider.h"
#include "TagKit/TKDispatchUtil.h"

namespace {

using bench::sqlite::exec;
using bench::sqlite::prepare;
using bench::sqlite::stepDone;

// glibc gives freed memory at the top of its heap back to the system and
// faults it in again at the next allocation. In a fresh process every deflate
// would do so with its 256 KiB state, on both sides, and that costs about 30
// times the compression itself. A process that has run for a while keeps its
// heap (the app, or this benchmark after its store benchmarks); so does this
// benchmark from the start.
const bool kHeapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    return true;
}();

constexpr std::size_t kBatch = 20;
constexpr std::size_t kStored = 2000;

// The process's home folder: the stores live in its Library folder. Set before
// anything reads WAYMINDER_HOME (read once).
void useTemporaryHome() {
    static const bench::Folder home("wayminder-atkbench");
    static const bool set = setenv("WAYMINDER_HOME", home.path().c_str(), 1) == 0;
    if (!set) std::abort();
}

// A typical event hit as the tracker builds it: 20 parameters. `n` varies the
// values that differ from hit to hit.
std::shared_ptr<NSDictionary> eventParameters(unsigned n) {
    const char* actions[] = {"Web Checkin start", "Boarding pass shown", "Booking refreshed", "Seat map opened"};
    return NSDictionary::dictionaryWithPairs({
        {NSStr("&v"), NSStr("1")},
        {NSStr("&tid"), NSStr("UA-12345678-9")},
        {NSStr("&cid"), NSStr("35009a79-1a05-49d7-b876-2b884d0f825b")},
        {NSStr("&t"), NSStr("event")},
        {NSStr("&_v"), NSStr("mi3.0.7")},
        {NSStr("&_u"), NSStr(".qetnnyL")},
        {NSStr("&ul"), NSStr("en-us")},
        {NSStr("&sr"), NSStr("750x1334")},
        {NSStr("&an"), NSStr("Wayminder")},
        {NSStr("&av"), NSStr("4.12.0")},
        {NSStr("&aid"), NSStr("com.harrowgate.wayminder")},
        {NSStr("&ec"), NSStr("Checkin")},
        {NSStr("&ea"), NSStr(actions[n % 4])},
        {NSStr("&el"),
         NSString::stringWithText("Web 'Checkin' start - Success, booking R" + std::to_string(10000 + n) +
                                  ", flight WM" + std::to_string(100 + n % 900) + " from Oslo to Zürich via " +
                                  (n % 2 ? "Copenhagen" : "Stockholm") + ", seat " + std::to_string(1 + n % 30) +
                                  "C, " + std::to_string(n % 3) + " bags")},
        {NSStr("&ev"), NSString::stringWithText(std::to_string(n % 97))},
        {NSStr("&cd"), NSStr("Booking details")},
        {NSStr("&sc"), NSStr("start")},
        {NSStr("&qt"), NSStr("0")},
        {NSStr("&z"), NSString::stringWithText(std::to_string(n + 1))},
        {NSStr("useSecure"), NSStr("1")},
    });
}

std::shared_ptr<NSDictionary> storedHit(const std::shared_ptr<NSDictionary>& parameters) {
    return NSDictionary::dictionaryWithPairs({{NSStr("timestamp"), NSDate::date()}, {NSStr("parameters"), parameters}});
}

std::shared_ptr<NSData> archive(const id& object) {
    std::shared_ptr<NSError> error;
    auto data = NSKeyedArchiver::archivedDataWithRootObject(object, &error);
    if (!data) {
        std::fprintf(stderr, "archiving failed\n");
        std::abort();
    }
    return data;
}

// The hit store over fresh files, set up; closed and its files deleted at the end.
class FreshStore {
public:
    FreshStore() {
        useTemporaryHome();
        deleteFiles();
        store = ATKDataStore::dataStore();
        (void)store->clientId();  // waits for the set-up
    }
    ~FreshStore() {
        store->close();
        deleteFiles();
    }
    void fill(std::size_t count, unsigned& serial) const {
        ATKPerformOnWorkerThread(
            [&] {
                for (std::size_t i = 0; i < count; ++i) store->addHit(storedHit(eventParameters(serial++)));
                std::shared_ptr<NSError> error;
                if (!store->save(&error)) std::abort();
            },
            true);
    }
    std::shared_ptr<ATKDataStore> store;

private:
    static void deleteFiles() {
        ATKDataStore::deleteStoreFiles(ATKDataStore::databaseFullURL("analytics-v3.sql"));
        ATKDataStore::deleteStoreFiles(ATKDataStore::databaseFullURL("analytics-v2.sql"));
    }
};

// ---- Storing ----

void BM_StorePersist(benchmark::State& state) {
    FreshStore fresh;
    // Made without reachability and first-dispatch timer: nothing is sent.
    auto dispatcher = std::make_shared<ATKBatchingDispatcher>(fresh.store);
    auto parameters = eventParameters(1);
    for (auto _ : state) {
        dispatcher->persist(storedHit(parameters));
        ATKPerformOnWorkerThread([] {}, true);
    }
    if (fresh.store->hitCount(nullptr) <= 0) state.SkipWithError("no hit was stored");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StorePersist)->Name("Store/Persist")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The hit table as the object store lays it out: key, version, indexed timestamp, archive.
sqlite3* openPlainHits(const bench::Folder& folder) {
    sqlite3* db = bench::sqlite::open(folder.file("plain.sqlite"));
    exec(db,
         "CREATE TABLE hit (pk INTEGER PRIMARY KEY, opt INTEGER NOT NULL DEFAULT 0, timestamp REAL, parameters BLOB);"
         "CREATE INDEX hit_timestamp ON hit (timestamp)");
    return db;
}

// Inserts one row per iteration, each in a transaction of its own; bind fills
// the prepared insert's parameters. Closes the database.
void insertEachInItsOwnTransaction(benchmark::State& state, sqlite3* db, const char* sql,
                                   const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* begin = prepare(db, "BEGIN");
    sqlite3_stmt* insert = prepare(db, sql);
    sqlite3_stmt* commit = prepare(db, "COMMIT");
    for (auto _ : state) {
        stepDone(db, begin);
        bind(insert);
        stepDone(db, insert);
        stepDone(db, commit);
    }
    for (sqlite3_stmt* statement : {begin, insert, commit}) sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void BM_SQLiteInsertHit(benchmark::State& state) {
    bench::Folder folder("wayminder-atkbench");
    auto parameters = eventParameters(1);
    std::shared_ptr<NSData> data;  // bound without a copy, so kept until the next row
    insertEachInItsOwnTransaction(
        state, openPlainHits(folder), "INSERT INTO hit (opt, timestamp, parameters) VALUES (1, ?, ?)",
        [&](sqlite3_stmt* insert) {
            data = archive(parameters);
            sqlite3_bind_double(insert, 1, NSDate::date()->timeIntervalSinceReferenceDate());
            sqlite3_bind_blob(insert, 2, data->bytes(), static_cast<int>(data->length()), SQLITE_STATIC);
        });
}
BENCHMARK(BM_SQLiteInsertHit)->Name("SQLite/InsertHit")->Unit(benchmark::kMicrosecond)->UseRealTime();

// A tag hit URL of typical length (about 300 bytes).
std::shared_ptr<NSString> tagHitURL() {
    return NSStr(
        "https://127.0.0.1:8446/collect?v=1&_v=mi3.0.7&tid=UA-12345678-9&cid=35009a79-1a05-49d7-b876-2b884d0f825b"
        "&t=event&ec=Checkin&ea=Web%20Checkin%20start&el=Web%20%27Checkin%27%20start%20-%20Success&ev=1"
        "&cd=Booking%20details&an=Wayminder&av=4.12.0&aid=com.harrowgate.wayminder&ul=en-us&sr=750x1334&z=1234567");
}

void BM_TagStoreAddHit(benchmark::State& state) {
    useTemporaryHome();
    const auto url = TKDispatchUtil::databaseFullURL("TK.sql");
    ATKDataStore::deleteStoreFiles(url);
    auto provider = TKDataProvider::dataProvider();
    TKDispatchUtil::background([] {}, true);  // the store is open
    auto hitURL = tagHitURL();
    for (auto _ : state) {
        provider->addHitWithURLString(hitURL);
        TKDispatchUtil::background([] {}, true);
    }
    if (!provider->hasHits()) state.SkipWithError("no tag hit was stored");
    provider->close();
    ATKDataStore::deleteStoreFiles(url);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TagStoreAddHit)->Name("TagStore/AddHit")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SQLiteInsertTagHit(benchmark::State& state) {
    bench::Folder folder("wayminder-atkbench");
    sqlite3* db = bench::sqlite::open(folder.file("plain.sqlite"));
    // The tag hit table as the object store lays it out, with its three indexes.
    exec(db,
         "CREATE TABLE tkhit (pk INTEGER PRIMARY KEY, opt INTEGER NOT NULL DEFAULT 0, dispatchURL TEXT, "
         "timestamp REAL, dispatchTime REAL, retryCount INTEGER);"
         "CREATE INDEX tkhit_url ON tkhit (dispatchURL);"
         "CREATE INDEX tkhit_timestamp ON tkhit (timestamp);"
         "CREATE INDEX tkhit_dispatch ON tkhit (dispatchTime)");
    const std::string url = tagHitURL()->text();
    insertEachInItsOwnTransaction(
        state, db, "INSERT INTO tkhit (opt, dispatchURL, timestamp) VALUES (1, ?, ?)", [&](sqlite3_stmt* insert) {
            sqlite3_bind_text(insert, 1, url.data(), static_cast<int>(url.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert, 2, NSDate::date()->timeIntervalSinceReferenceDate());
        });
}
BENCHMARK(BM_SQLiteInsertTagHit)->Name("SQLite/InsertTagHit")->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Dispatching, store side ----

// One pass on "ATKThread", as the dispatcher runs it; the bytes of wire text written.
std::size_t storePass(ATKDataStore& store, const ATKRequestBuilder& builder) {
    std::size_t bytes = 0, sent = 0;
    ATKPerformOnWorkerThread(
        [&] {
            std::shared_ptr<NSError> error;
            auto hits = store.fetchHitsWithLimit(kBatch, &error);
            if (!hits) return;
            std::vector<id> ids;
            for (const id& element : *hits) {
                auto hit = as<NSDictionary>(element);
                bytes += builder.parametersForHit(hit)->length();
                ids.push_back(hit->objectForKey("objectID"));
            }
            if (store.deleteHitsWithIds(NSArray::arrayWithObjects(std::move(ids)), &error) && store.save(&error))
                sent = hits->count();
        },
        true);
    return sent == kBatch ? bytes : 0;
}

void BM_StoreDispatchPass(benchmark::State& state) {
    FreshStore fresh;
    unsigned serial = 0;
    fresh.fill(kStored, serial);
    ATKRequestBuilder builder;
    for (auto _ : state) {
        if (storePass(*fresh.store, builder) == 0) state.SkipWithError("the pass failed");
        state.PauseTiming();
        fresh.fill(kBatch, serial);
        state.ResumeTiming();
    }
    state.counters["stored"] = static_cast<double>(fresh.store->hitCount(nullptr));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBatch));
}
BENCHMARK(BM_StoreDispatchPass)->Name("Store/DispatchPass")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SQLiteDispatchPass(benchmark::State& state) {
    bench::Folder folder("wayminder-atkbench");
    sqlite3* db = openPlainHits(folder);
    sqlite3_stmt* insert = prepare(db, "INSERT INTO hit (opt, timestamp, parameters) VALUES (1, ?, ?)");
    unsigned serial = 0;
    auto fill = [&](std::size_t count) {
        exec(db, "BEGIN");
        for (std::size_t i = 0; i < count; ++i) {
            auto data = archive(eventParameters(serial++));
            sqlite3_bind_double(insert, 1, NSDate::date()->timeIntervalSinceReferenceDate());
            sqlite3_bind_blob(insert, 2, data->bytes(), static_cast<int>(data->length()), SQLITE_TRANSIENT);
            stepDone(db, insert);
        }
        exec(db, "COMMIT");
    };
    fill(kStored);
    sqlite3_stmt* begin = prepare(db, "BEGIN");
    sqlite3_stmt* select = prepare(db, "SELECT pk, timestamp, parameters FROM hit ORDER BY timestamp LIMIT ?");
    sqlite3_stmt* remove = prepare(db, "DELETE FROM hit WHERE pk = ?");
    sqlite3_stmt* commit = prepare(db, "COMMIT");
    ATKRequestBuilder builder;
    for (auto _ : state) {
        std::size_t bytes = 0;
        std::vector<sqlite3_int64> keys;
        stepDone(db, begin);
        sqlite3_bind_int(select, 1, static_cast<int>(kBatch));
        while (sqlite3_step(select) == SQLITE_ROW) {
            keys.push_back(sqlite3_column_int64(select, 0));
            auto archived = NSData::dataWithBytes(sqlite3_column_blob(select, 2),
                                                  static_cast<std::size_t>(sqlite3_column_bytes(select, 2)));
            auto parameters = NSKeyedUnarchiver::unarchiveObjectWithData(archived);
            auto hit = NSDictionary::dictionaryWithPairs(
                {{NSStr("timestamp"), NSDate::dateWithTimeIntervalSinceReferenceDate(sqlite3_column_double(select, 1))},
                 {NSStr("parameters"), parameters}});
            bytes += builder.parametersForHit(hit)->length();
        }
        sqlite3_reset(select);
        for (sqlite3_int64 key : keys) {
            sqlite3_bind_int64(remove, 1, key);
            stepDone(db, remove);
        }
        stepDone(db, commit);
        if (keys.size() != kBatch || bytes == 0) state.SkipWithError("the pass failed");
        state.PauseTiming();
        fill(kBatch);
        state.ResumeTiming();
    }
    for (sqlite3_stmt* statement : {insert, begin, select, remove, commit}) sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBatch));
}
BENCHMARK(BM_SQLiteDispatchPass)->Name("SQLite/DispatchPass")->Unit(benchmark::kMicrosecond)->UseRealTime();

// state.range(0): hits stored before each pass.
void BM_StoreDispatchPassMemory(benchmark::State& state) {
    FreshStore fresh;
    unsigned serial = 0;
    fresh.fill(static_cast<std::size_t>(state.range(0)), serial);
    ATKRequestBuilder builder;
    int64_t heapPeak = 0, sqlitePeak = 0;
    if (sqlite3_memory_used() <= 0) state.SkipWithError("this SQLite keeps no memory statistics");
    for (auto _ : state) {
        const sqlite3_int64 sqliteBase = sqlite3_memory_used();
        (void)sqlite3_memory_highwater(1);  // the high-water mark starts again from the current use
        bench::heap::start();
        const std::size_t bytes = storePass(*fresh.store, builder);
        bench::heap::stop();
        heapPeak = std::max(heapPeak, bench::heap::peak.load());
        sqlitePeak = std::max<int64_t>(sqlitePeak, sqlite3_memory_highwater(0) - sqliteBase);
        if (bytes == 0) state.SkipWithError("the pass failed");
        state.PauseTiming();
        fresh.fill(kBatch, serial);
        state.ResumeTiming();
    }
    state.counters["heapPeakKB"] = static_cast<double>(heapPeak) / 1024.0;
    state.counters["sqlitePeakKB"] = static_cast<double>(sqlitePeak) / 1024.0;
    state.counters["peakKB"] = static_cast<double>(heapPeak + sqlitePeak) / 1024.0;
}
BENCHMARK(BM_StoreDispatchPassMemory)
    ->Name("Store/DispatchPassMemory")
    ->ArgName("stored")
    ->Arg(static_cast<int64_t>(kBatch))
    ->Arg(static_cast<int64_t>(kStored))
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---- Compression ----

// The body of one POST: 20 wire texts, one a line, about 8 KiB.
const std::shared_ptr<NSData>& payload() {
    static const std::shared_ptr<NSData> data = [] {
        ATKRequestBuilder builder;
        std::string text;
        for (unsigned i = 0; i < kBatch; ++i) {
            if (!text.empty()) text.push_back('\n');
            text += builder.parametersForHit(storedHit(eventParameters(i)))->text();
        }
        return NSData::dataWithBytes(text.data(), text.size());
    }();
    return data;
}

std::vector<unsigned char> zlibDeflate(const std::shared_ptr<NSData>& data, bool gzip) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(data->length())));
    stream.next_in = const_cast<Bytef*>(data->bytes());
    stream.avail_in = static_cast<uInt>(data->length());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(status == Z_STREAM_END ? stream.total_out : 0);
    deflateEnd(&stream);
    return out;
}

// state.range(0): 1 for gzip, 0 for deflate with the zlib wrapper. compress
// gives the compressed length, 0 when it failed.
void compressionBenchmark(benchmark::State& state,
                          const std::function<std::size_t(const std::shared_ptr<NSData>&, bool gzip)>& compress) {
    const bool gzip = state.range(0) != 0;
    const auto& data = payload();
    std::size_t out = 0;
    for (auto _ : state) {
        out = compress(data, gzip);
        if (out == 0) state.SkipWithError("compression failed");
    }
    state.counters["inBytes"] = static_cast<double>(data->length());
    state.counters["outBytes"] = static_cast<double>(out);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data->length()));
}

void BM_ATKCompress(benchmark::State& state) {
    compressionBenchmark(state, [](const std::shared_ptr<NSData>& data, bool gzip) {
        auto compressed = gzip ? ATKCompressionUtil::gzipData(data) : ATKCompressionUtil::deflateData(data);
        benchmark::DoNotOptimize(compressed);
        return compressed ? compressed->length() : 0;
    });
}

void BM_ZlibCompress(benchmark::State& state) {
    compressionBenchmark(state, [](const std::shared_ptr<NSData>& data, bool gzip) {
        auto compressed = zlibDeflate(data, gzip);
        benchmark::DoNotOptimize(compressed);
        return compressed.size();
    });
}

void BM_ATKInflate(benchmark::State& state) {
    const bool gzip = state.range(0) != 0;
    const auto& data = payload();
    auto compressed = gzip ? ATKCompressionUtil::gzipData(data) : ATKCompressionUtil::deflateData(data);
    for (auto _ : state) {
        auto inflated = ATKCompressionUtil::inflateData(compressed);
        if (!inflated || inflated->length() != data->length()) state.SkipWithError("inflation failed");
        benchmark::DoNotOptimize(inflated);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data->length()));
}

void BM_ZlibInflate(benchmark::State& state) {
    const bool gzip = state.range(0) != 0;
    const auto& data = payload();
    auto compressed = zlibDeflate(data, gzip);
    for (auto _ : state) {
        z_stream stream{};
        std::vector<unsigned char> out(data->length());
        if (inflateInit2(&stream, gzip ? 31 : 15) != Z_OK) state.SkipWithError("inflateInit2 failed");
        stream.next_in = compressed.data();
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out != data->length())
            state.SkipWithError("inflation failed");
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data->length()));
}

BENCHMARK(BM_ATKCompress)->Name("Compression/ATK/Deflate")->ArgName("gzip")->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibCompress)->Name("Compression/zlib/Deflate")->ArgName("gzip")->Arg(0)->Arg(1);
BENCHMARK(BM_ATKInflate)->Name("Compression/ATK/Inflate")->ArgName("gzip")->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibInflate)->Name("Compression/zlib/Inflate")->ArgName("gzip")->Arg(0)->Arg(1);

}  // namespace
