// The cost of predicates as a fetch pays it: parsing a format with its
// arguments (once per fetch) and evaluating it in memory over many objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Foundation/NSArray+Predicate.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

namespace {

// Times parsing and filtering apart. The parse benchmarks make their arguments first and repeat
// only predicateWithFormat, never evaluating the result. The filter benchmarks parse once before
// the loop, then run that predicate over the rows from messages, as many as the registered Arg
// says. This format serves one benchmark of each kind, so its keys must match those of the
// dictionaries, and its placeholders the argument order at both calls.
constexpr const char* kFiveClauses =
    "(messageType == %@) AND (messageTitle == %@) AND (messageText == %@) AND (messageDate == %@) AND (pnr == %@)";

void BM_ParseFiveClauseFormat(benchmark::State& state) {
    auto type = NSStr("delay"), title = NSStr("Title"), text = NSStr("Text"), pnr = NSStr("ABC123");
    auto date = NSDate::dateWithTimeIntervalSinceReferenceDate(1000);
    for (auto _ : state) {
        auto predicate = NSPredicate::predicateWithFormat(kFiveClauses, type, title, text, date, pnr);
        benchmark::DoNotOptimize(predicate);
    }
}
BENCHMARK(BM_ParseFiveClauseFormat);

void BM_ParseKeyPathFormat(benchmark::State& state) {
    auto ga = NSStr("GA"), route = NSStr("R1"), reference = NSStr("ABC123");
    for (auto _ : state) {
        // The dotted keys are only parsed here, so no object with a route or booking is needed.
        auto predicate = NSPredicate::predicateWithFormat(
            "gaCode = %@ AND route.routeRef = %@ AND route.booking.reference = %@", ga, route, reference);
        benchmark::DoNotOptimize(predicate);
    }
}
BENCHMARK(BM_ParseKeyPathFormat);

// Messages as dictionaries, one in eight of them the one looked for.
std::shared_ptr<NSArray> messages(int count) {
    std::vector<id> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The five clauses hold together only when i % 8 is 1: row 1 matches, row 0 fails on the
        // type, row 3 on the title and row 5 on the pnr.
        rows.push_back(NSDictionary::dictionaryWithPairs({
            {NSStr("messageType"), NSStr(i % 2 ? "delay" : "gate")},
            {NSStr("messageTitle"), NSStr(i % 4 < 2 ? "Title" : "Other")},
            {NSStr("messageText"), NSStr("Text")},
            {NSStr("messageDate"), NSDate::dateWithTimeIntervalSinceReferenceDate(1000)},
            {NSStr("pnr"), NSStr(i % 8 < 4 ? "ABC123" : "XYZ789")},
            {NSStr("legRef"), NSNum(i)},
        }));
    }
    return std::make_shared<NSArray>(std::move(rows));
}

void BM_FilterFiveClauses(benchmark::State& state) {
    const auto rows = messages(static_cast<int>(state.range(0)));
    // This date is a different object from those in the rows, so a match depends on dates
    // comparing by value.
    auto predicate = NSPredicate::predicateWithFormat(kFiveClauses, "delay", "Title", "Text",
                                                      NSDate::dateWithTimeIntervalSinceReferenceDate(1000), "ABC123");
    for (auto _ : state) benchmark::DoNotOptimize(filteredArrayUsingPredicate(*rows, *predicate));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterFiveClauses)->Arg(10000);

void BM_FilterCaseInsensitiveContains(benchmark::State& state) {
    const auto rows = messages(static_cast<int>(state.range(0)));
    // Of 10000 rows 5004 pass: the 5000 titled "Title", whatever the case, and rows 2, 3, 6 and 7
    // through legRef.
    auto predicate = NSPredicate::predicateWithFormat("messageTitle CONTAINS[cd] %@ OR legRef < %i", "TIT", 10);
    for (auto _ : state) benchmark::DoNotOptimize(filteredArrayUsingPredicate(*rows, *predicate));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterCaseInsensitiveContains)->Arg(10000);

}  // namespace
