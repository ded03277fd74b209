// The tag manager's container expansion against protobuf's own parse, on two
// containers made with the tests' fixture builder (TKResourceFixture.h): one
// of about 20 KB and one of about 500 KB. Their values are nested lists, maps
// and templates that share sub-values (within a group of calls and with the
// group before), and they carry macros, tags, predicates and rules.
//
//   TagContainer/Parse/<KB>        tkp::TKPResource::ParseFromArray of the
//                                  bytes: the floor
//   TagContainer/ParseExpand/<KB>  the same parse followed by
//                                  TKResourceUtil::expandResource; its
//                                  "toParse" counter is its time over that of
//                                  a parse alone, timed in the same iterations
//   TagContainer/Rules/<KB>        a container of realistic rules (predicates
//                                  on "_e" and "_v"; macros "_c", "_v", "_jn"
//                                  and "_hsh"; "_func" tags with a handler that
//                                  does nothing): parse, expansion, runtime,
//                                  one evaluateTags and every macro name once.
//                                  "toParse" is its time over a parse alone,
//                                  timed in the same iterations; "tagsPerRuleUs"
//                                  is a second evaluateTags per rule, and
//                                  "cachedMacroNs" a lookup of a cached
//                                  static macro
//   TagContainer/Memory/<KB>       what the expanded resource keeps allocated
//                                  (operator new, BenchHeap.h) against the
//                                  SpaceUsedLong() of the parsed message; the
//                                  parse's own retained bytes, counted the
//                                  same way, are shown beside it
//   TagContainer/OpenFromDisk/500  a container opened from its disk cache up
//                                  to its first answered stringForKey, with the
//                                  storage's background read and the hop to
//                                  the main queue; "toFloor" is its wall time
//                                  over that of a plain read of the cache file
//                                  and ParseFromArray of the record, timed in
//                                  the same iterations (goal: at most 5)
//   TagContainer/RefreshMemory/500 100 network refreshes from the loopback
//                                  container server; "retainedRatio" is the
//                                  bytes still allocated (BenchHeap.h) after the
//                                  100th over those after the first (goal: at
//                                  most 1.1: old runtimes, resources and caches
//                                  are freed)
//
// Times are the thread's CPU time, except for the two container cases (wall time: their work
// crosses threads). Each timed iteration also destroys what it made. Goals: "toParse" at most 4
// and the memory "toSpaceUsed" at most 2, at both sizes; the rules' "toParse" at most 10.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchHeap.h"
#include "DemoContainerServer/DemoContainerServer.h"
#include "Foundation/NSRunLoop.h"
#include "ResourceWithMetadata.pb.h"
#include "Serving.pb.h"
#include "TKResourceFixture.h"
#include "TagKit/TKContainer.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKManager.h"
#include "TagKit/TKRuntime.h"

namespace {

using Type = tkp::TKPValue;

// One group of values and calls; `previous` is a list of the group before,
// which this group's nested list shares.
int addGroup(TKResourceFixture& f, int group, int previous) {
    const std::string g = std::to_string(group);
    std::vector<int> strings;
    for (int i = 0; i < 6; ++i) strings.push_back(f.string("item-" + g + "-" + std::to_string(i)));
    const int count = f.integer(group * 7 + 3);
    const int negative = f.integer(-group - 1);
    const int flag = f.boolean(group % 2 == 0);

    // A list that the map, the nested list and the macro all hold.
    const int shared = f.list({strings[0], strings[1], strings[2], count, flag});
    const int pageName = f.string("page" + g);
    const int reference = f.macroReference(pageName, {Type::EscapeUri});
    const int url = f.templ({f.string("https://collect.example.test/p?id="), reference, f.string("&n="), count});
    const int map = f.map({{f.string("items"), shared},
                           {f.string("count"), count},
                           {f.string("url"), url},
                           {f.string("label"), strings[3]},
                           {f.string("offset"), negative}});
    const int nested = f.list({map, shared, url, f.list({shared, strings[4], strings[5]}), previous});

    const int page = f.macro("_c", "page" + g, {{"value", strings[4]}});
    const int data = f.macro("_c", "data" + g, {{"value", nested}, {"push_after_evaluate", map}});
    const int tag = f.tag("_img", "pixel" + g, {{"url", url}, {"params", map}});
    const int other = f.tag("_html", "snippet" + g, {{"html", f.templ({strings[5], reference})}});
    const int equals = f.predicate("_eq", "is" + g, {{"arg0", reference}, {"arg1", strings[4]}});
    const int contains = f.predicate("_cn", "has" + g, {{"arg0", url}, {"arg1", strings[0]}});
    TKResourceFixture::Rule first;
    first.positivePredicates = {equals};
    first.negativePredicates = {contains};
    first.addTags = {tag};
    first.removeTags = {other};
    first.addMacros = {page, data};
    f.rule(first);
    TKResourceFixture::Rule second;
    second.positivePredicates = {contains};
    second.addTags = {other};
    second.removeMacros = {page};
    f.rule(second);
    return shared;
}

// The bytes of a container of at least `kilobytes` KB.
std::string makeContainer(int kilobytes) {
    TKResourceFixture f;
    f.version("bench-" + std::to_string(kilobytes));
    int previous = f.list({f.string("first")});
    for (int group = 0; f.resource().ByteSizeLong() < static_cast<std::size_t>(kilobytes) * 1000; ++group) {
        previous = addGroup(f, group, previous);
    }
    return f.bytes();
}

const std::string& container(int kilobytes) {
    static std::map<int, std::string> made;
    auto& bytes = made[kilobytes];
    if (bytes.empty()) bytes = makeContainer(kilobytes);
    return bytes;
}

// One group of realistic rules: a page macro, a data-layer value, a joined
// list and its hash; two rules whose predicates read the event and the
// data-layer value, each firing a host tag.
void addRulesGroup(TKResourceFixture& f, int group) {
    const std::string g = std::to_string(group);
    const int event = f.macroReference(f.string("event"));
    const int name = f.string("visitor" + g);
    const int page = f.macro("_c", "page" + g, {{"value", f.string("/flights/" + g)}});
    f.macro("_v", "visitor" + g, {{"name", name}, {"default_value", f.string("anonymous")}});
    const int items = f.list({f.macroReference(f.string("page" + g)), f.string("seat-" + g), f.integer(group)});
    f.raw().mutable_value(items)->set_contains_references(true);
    f.macro("_jn", "joined" + g, {{"arg0", items}, {"item_separator", f.string(",")}, {"escape", f.string("url")}});
    f.macro("_hsh", "hash" + g,
            {{"arg0", f.macroReference(f.string("joined" + g))}, {"algorithm", f.string("SHA-256")}});
    const int isView = f.predicate("_eq", "isView" + g, {{"arg0", event}, {"arg1", f.string("view" + g)}});
    const int isBook = f.predicate("_sw", "isBook" + g, {{"arg0", event}, {"arg1", f.string("book")}});
    const int known = f.predicate(
        "_eq", "known" + g, {{"arg0", f.macroReference(f.string("visitor" + g))}, {"arg1", f.string("anonymous")}});
    const int view =
        f.tag("_func", "view" + g,
              {{"function_call_macro_name", f.string("view")},
               {"additional_params", f.map({{f.string("page"), f.macroReference(f.string("page" + g))}})}});
    f.raw().mutable_value(f.raw().value_size() - 1)->set_contains_references(true);
    const int book =
        f.tag("_func", "book" + g,
              {{"function_call_macro_name", f.string("book")},
               {"additional_params", f.map({{f.string("hash"), f.macroReference(f.string("hash" + g))}})}});
    f.raw().mutable_value(f.raw().value_size() - 1)->set_contains_references(true);
    TKResourceFixture::Rule first;
    first.positivePredicates = {isView};
    first.addTags = {view};
    first.addMacros = {page};
    f.rule(first);
    TKResourceFixture::Rule second;
    second.positivePredicates = {isBook};
    second.negativePredicates = {known};
    second.addTags = {book};
    f.rule(second);
}

const std::string& rulesContainer(int kilobytes) {
    static std::map<int, std::string> made;
    auto& bytes = made[kilobytes];
    if (bytes.empty()) {
        TKResourceFixture f;
        f.version("rules-" + std::to_string(kilobytes));
        f.macro("_e", "event");
        for (int group = 0; f.resource().ByteSizeLong() < static_cast<std::size_t>(kilobytes) * 1000; ++group) {
            addRulesGroup(f, group);
        }
        bytes = f.bytes();
    }
    return bytes;
}

// The host's handler of "_func" calls: does nothing.
class NoOpEvaluator : public TKCustomEvaluator {
public:
    id evaluate(const std::shared_ptr<NSString>&, const std::shared_ptr<NSDictionary>&) override {
        static const auto answer = NSString::stringWithText("ok");
        return answer;
    }
};

bool parse(const std::string& bytes, tkp::TKPResource& resource) {
    return resource.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

void BM_Parse(benchmark::State& state) {
    const auto& bytes = container(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tkp::TKPResource resource;
        const bool parsed = parse(bytes, resource);
        benchmark::DoNotOptimize(parsed);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The calling thread's CPU time: the machine's other work does not count.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One parse of the bytes (and the destruction of the message), on the thread's CPU clock.
double timedParse(const std::string& bytes) {
    const double start = threadSeconds();
    {
        tkp::TKPResource resource;
        const bool parsed = parse(bytes, resource);
        benchmark::DoNotOptimize(parsed);
        benchmark::ClobberMemory();
    }
    return threadSeconds() - start;
}

void BM_ParseExpand(benchmark::State& state) {
    const auto& bytes = container(static_cast<int>(state.range(0)));
    double expandSeconds = 0, parseSeconds = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        {
            tkp::TKPResource resource;
            if (!parse(bytes, resource)) {
                state.SkipWithError("the container does not parse");
                break;
            }
            auto expanded = TKResourceUtil::expandResource(resource);
            benchmark::DoNotOptimize(expanded);
        }
        const double middle = threadSeconds();
        state.PauseTiming();
        parseSeconds += timedParse(bytes);
        state.ResumeTiming();
        expandSeconds += middle - start;
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    if (parseSeconds > 0) state.counters["toParse"] = expandSeconds / parseSeconds;
}

void BM_Memory(benchmark::State& state) {
    const auto& bytes = container(static_cast<int>(state.range(0)));
    // The first expansion makes the library's shared objects (default values,
    // keys): they are not the resource's.
    {
        tkp::TKPResource resource;
        parse(bytes, resource);
        TKResourceUtil::expandResource(resource);
    }
    int64_t spaceUsed = 0, parseRetained = 0, retained = 0;
    for (auto _ : state) {
        bench::heap::start();
        auto resource = std::make_unique<tkp::TKPResource>();
        const bool parsed = parse(bytes, *resource);
        parseRetained = bench::heap::now.load();
        bench::heap::start();
        auto expanded = TKResourceUtil::expandResource(*resource);
        retained = bench::heap::now.load();
        bench::heap::stop();
        if (!parsed) {
            state.SkipWithError("the container does not parse");
            break;
        }
        spaceUsed = static_cast<int64_t>(resource->SpaceUsedLong());
        benchmark::DoNotOptimize(expanded);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["spaceUsedKB"] = static_cast<double>(spaceUsed) / 1024.0;
    state.counters["parseRetainedKB"] = static_cast<double>(parseRetained) / 1024.0;
    state.counters["expandedRetainedKB"] = static_cast<double>(retained) / 1024.0;
    if (spaceUsed > 0) state.counters["toSpaceUsed"] = static_cast<double>(retained) / static_cast<double>(spaceUsed);
}

void BM_Rules(benchmark::State& state) {
    const auto& bytes = rulesContainer(static_cast<int>(state.range(0)));
    // Nothing to show: the handlers log nothing, and a line would cost the console.
    TKLog::setLogger(nullptr);
    const auto dataLayer = TKDataLayer::dataLayer();
    dataLayer->push(
        NSDictionary::dictionaryWithPairs({{NSString::stringWithText("visitor1"), NSString::stringWithText("known")}}));
    const auto handler = std::make_shared<NoOpEvaluator>();
    double openSeconds = 0, parseSeconds = 0, tagsSeconds = 0, cachedSeconds = 0;
    std::size_t rules = 0;
    constexpr int kCachedLookups = 1000;
    for (auto _ : state) {
        const double start = threadSeconds();
        std::shared_ptr<TKRuntime> runtime;
        {
            tkp::TKPResource resource;
            if (!parse(bytes, resource)) {
                state.SkipWithError("the container does not parse");
                break;
            }
            runtime =
                TKRuntime::runtimeWithResource(TKResourceUtil::expandResource(resource), dataLayer, handler, handler);
            runtime->evaluateTags(NSString::stringWithText("view1"));
            for (const auto& [name, calls] : runtime->resource()->allMacros()) {
                benchmark::DoNotOptimize(runtime->evaluateMacroReference(name));
            }
        }
        const double opened = threadSeconds();
        state.PauseTiming();
        runtime->evaluateTags(NSString::stringWithText("book"));
        const double tagged = threadSeconds();
        for (int i = 0; i < kCachedLookups; ++i) benchmark::DoNotOptimize(runtime->evaluateMacroReference("page1"));
        const double looked = threadSeconds();
        rules = runtime->resource()->rules().size();
        runtime.reset();
        parseSeconds += timedParse(bytes);
        state.ResumeTiming();
        openSeconds += opened - start;
        tagsSeconds += tagged - opened;
        cachedSeconds += looked - tagged;
    }
    TKLog::setLogger(std::make_shared<TKDefaultLogger>());
    const double iterations = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["rules"] = static_cast<double>(rules);
    if (parseSeconds > 0) state.counters["toParse"] = openSeconds / parseSeconds;
    if (iterations > 0 && rules > 0) state.counters["tagsPerRuleUs"] = tagsSeconds / iterations / rules * 1e6;
    if (iterations > 0) state.counters["cachedMacroNs"] = cachedSeconds / iterations / kCachedLookups * 1e9;
}

// The container cases run in a home folder of their own, made before the
// first use of the home folder.
const std::string& benchHome() {
    static const std::string home = [] {
        char pattern[] = "/tmp/TagContainerBench.XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string folder = made ? std::string(made) + "/home" : std::string("/tmp/TagContainerBench-home");
        setenv("WAYMINDER_HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder + "/Library/Application Support/TagKit/TagManager");
        return folder;
    }();
    return home;
}

std::string cacheFile(const std::string& id) {
    return benchHome() + "/Library/Application Support/TagKit/TagManager/resource_" + id;
}

// Counts the container's refreshes that ended, whatever their outcome.
class CountingCallback : public TKContainerCallback {
public:
    void containerRefreshBegin(const std::shared_ptr<TKContainer>&, int) override {}
    void containerRefreshSuccess(const std::shared_ptr<TKContainer>&, int) override { ++ended; }
    void containerRefreshFailure(const std::shared_ptr<TKContainer>&, int, int) override { ++ended; }
    std::atomic<int> ended{0};
};

// Runs the main run loop until `done`; false when it has not come within a minute (a refresh that never
// ends stops its figure with an error instead of holding the run up).
bool runUntil(const std::function<bool()>& done) {
    const auto runLoop = NSRunLoop::currentRunLoop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        runLoop->runInMode(NSDefaultRunLoopMode, 0.01, true);
    }
    return true;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_OpenFromDisk(benchmark::State& state) {
    const auto& bytes = container(static_cast<int>(state.range(0)));
    const std::string id = "BENCH-DISK";
    {
        tkp::TKPResourceWithMetadata record;
        record.mutable_resource();
        auto* saved = record.mutable_supplemented_resource();
        if (!saved->mutable_resource()->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
            state.SkipWithError("the container does not parse");
            return;
        }
        saved->set_fingerprint("bench");
        // Saved now: the next network load is 12 hours away.
        record.set_time_stamp(static_cast<int64_t>(
            std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count()));
        std::filesystem::create_directories(std::filesystem::path(cacheFile(id)).parent_path());
        std::ofstream(cacheFile(id), std::ios::binary) << record.SerializeAsString();
    }
    TKLog::setLogger(nullptr);
    const auto manager = TKManager::managerWithSameInstance(false);
    manager->setCtfeServerAddress(NSString::stringWithText("http://127.0.0.1:9"));
    const auto key = NSString::stringWithText("page1");
    double openSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        const double start = wallSeconds();
        {
            const auto container = manager->containerById(NSString::stringWithText(id));
            const auto callback = std::make_shared<CountingCallback>();
            container->loadWithCallback(callback);
            if (!runUntil([&] { return callback->ended.load() > 0; })) {
                state.SkipWithError("the disk load did not end within a minute");
                break;
            }
            if (container->isDefault()) {
                state.SkipWithError("the disk cache did not load");
                break;
            }
            benchmark::DoNotOptimize(container->stringForKey(key));
            container->close();
        }
        const double opened = wallSeconds();
        state.PauseTiming();
        const double floorStart = wallSeconds();
        {
            std::ifstream file(cacheFile(id), std::ios::binary);
            const std::string read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            tkp::TKPResourceWithMetadata record;
            const bool parsed = record.ParseFromArray(read.data(), static_cast<int>(read.size()));
            benchmark::DoNotOptimize(parsed);
            benchmark::ClobberMemory();
        }
        floorSeconds += wallSeconds() - floorStart;
        state.ResumeTiming();
        openSeconds += opened - start;
    }
    TKManager::clearManagerInstance();
    TKLog::setLogger(std::make_shared<TKDefaultLogger>());
    state.counters["bytes"] = static_cast<double>(bytes.size());
    if (floorSeconds > 0) state.counters["toFloor"] = openSeconds / floorSeconds;
}

void BM_RefreshMemory(benchmark::State& state) {
    const auto& bytes = container(static_cast<int>(state.range(0)));
    constexpr int kRefreshes = 100;
    benchHome();
    TKLog::setLogger(nullptr);
    tkp::TKPSupplementedResource answer;
    if (!answer.mutable_resource()->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        state.SkipWithError("the container does not parse");
        return;
    }
    DemoContainerServer server;
    const std::string id = "BENCH-NET";
    int64_t afterFirst = 0, afterLast = 0;
    for (auto _ : state) {
        // Every run starts without a saved copy, so that its first round is the disk miss and the network
        // load: the copy an earlier repetition saved would answer from the disk and put the next network
        // load 12 hours away, and the first round would wait for it for ever.
        std::filesystem::remove(cacheFile(id));
        const auto manager = TKManager::managerWithSameInstance(false);
        manager->setCtfeServerAddress(NSString::stringWithText(server.baseURL()));
        const auto callback = std::make_shared<CountingCallback>();
        bench::heap::start();
        const auto container = manager->openContainerById(NSString::stringWithText(id), callback);
        for (int refresh = 0; refresh <= kRefreshes; ++refresh) {
            // A new fingerprint each time, so that every answer carries the resource.
            answer.set_fingerprint("fp" + std::to_string(refresh));
            server.setContainer(id, answer.SerializeAsString(), "never");
            const int ended = callback->ended.load();
            if (refresh > 0) container->loadAfterDelay(0);
            // The first round is the disk miss followed by the network load.
            if (!runUntil([&] { return callback->ended.load() >= ended + (refresh == 0 ? 2 : 1); })) {
                state.SkipWithError("a refresh did not end within a minute");
                break;
            }
            server.clearRequests();
            if (container->isDefault()) break;
            if (refresh == 0) afterFirst = bench::heap::now.load();
        }
        afterLast = bench::heap::now.load();
        bench::heap::stop();
        if (container->isDefault()) {
            state.SkipWithError("the container did not load from the server");
            container->close();
            break;
        }
        container->close();
        TKManager::clearManagerInstance();
    }
    TKLog::setLogger(std::make_shared<TKDefaultLogger>());
    state.counters["afterFirstKB"] = static_cast<double>(afterFirst) / 1024.0;
    state.counters["after100KB"] = static_cast<double>(afterLast) / 1024.0;
    if (afterFirst > 0)
        state.counters["retainedRatio"] = static_cast<double>(afterLast) / static_cast<double>(afterFirst);
}

BENCHMARK(BM_Parse)->Name("TagContainer/Parse")->Arg(20)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseExpand)->Name("TagContainer/ParseExpand")->Arg(20)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rules)->Name("TagContainer/Rules")->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->Name("TagContainer/Memory")->Arg(20)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFromDisk)->Name("TagContainer/OpenFromDisk")->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshMemory)->Name("TagContainer/RefreshMemory")->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
