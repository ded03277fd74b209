// Reading and writing the server's date-time text: through one kept formatter, as the JSON
// mapper does for every date of a booking, and with a new formatter per value for comparison.
#include <benchmark/benchmark.h>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

namespace {

std::shared_ptr<NSDateFormatter> serverFormatter() {
    auto f = std::make_shared<NSDateFormatter>();
    f->setDateFormat("yyyy'-'MM'-'dd'T'HHmmss");
    f->setLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    f->setTimeZone(NSTimeZone::timeZoneWithName("GMT"));
    return f;
}

void BM_ParseWithKeptFormatter(benchmark::State& state) {
    auto f = serverFormatter();
    auto text = NSStr("2015-03-07T143000");
    for (auto _ : state) benchmark::DoNotOptimize(f->dateFromString(text));
}
BENCHMARK(BM_ParseWithKeptFormatter);

void BM_FormatWithKeptFormatter(benchmark::State& state) {
    auto f = serverFormatter();
    auto date = NSDate::dateWithTimeIntervalSinceReferenceDate(447430200);
    for (auto _ : state) benchmark::DoNotOptimize(f->stringFromDate(date));
}
BENCHMARK(BM_FormatWithKeptFormatter);

void BM_ParseWithNewFormatterEachTime(benchmark::State& state) {
    auto text = NSStr("2015-03-07T143000");
    for (auto _ : state) benchmark::DoNotOptimize(serverFormatter()->dateFromString(text));
}
BENCHMARK(BM_ParseWithNewFormatterEachTime);

}  // namespace
