// The account forms' e-mail rule, against its reference in the same run:
// (1) isValidEmail over 10,000 fixed addresses (valid, invalid, long, quoted,
//     address literals, capitals), against ICU's uregex with the same pattern
//     compiled once and matched on the same UTF-16 texts (uregex_matches, the
//     whole text). Counters: ns_per_address, and for ours the ratio against
//     the reference. (2) The first call's cost: the pattern's compilation,
//     made in a fresh expression each iteration, against one match of the
//     compiled rule (the per-call cost the first call adds to), so the
//     figure says how much the first address of a process pays.
#include <benchmark/benchmark.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"
#include "Misc/NSString+CommonValidation.h"

namespace {

// 10,000 addresses from a few families, each made different by a counter.
std::vector<std::string> makeAddresses() {
    std::vector<std::string> addresses;
    addresses.reserve(10000);
    for (int i = 0; addresses.size() < 10000; ++i) {
        const std::string n = std::to_string(i);
        addresses.push_back("kari.lund" + n + "@wayminder.test");
        addresses.push_back("Kari.Lund" + n + "@wayminder.test");
        addresses.push_back("kari" + n + "@wayminder");
        addresses.push_back("\"kari " + n + "\"@example.com");
        addresses.push_back("x" + n + "@[192.168." + std::to_string(i % 256) + ".1]");
        addresses.push_back("x" + n + "@[1.2.3.tag:literal" + n + "]");
        addresses.push_back(std::string(60, 'a') + n + "@" + std::string(60, 'b') + ".example.com");
        addresses.push_back(" lead" + n + "@wayminder.test");
        addresses.push_back("a.b-c_d+" + n + "@sub.domain-1.example");
        addresses.push_back("x" + n + "@[256.1.1." + n + "]");
    }
    addresses.resize(10000);
    return addresses;
}

const std::vector<std::string>& addresses() {
    static const std::vector<std::string> made = makeAddresses();
    return made;
}

const std::vector<std::shared_ptr<NSString>>& addressStrings() {
    static const std::vector<std::shared_ptr<NSString>> made = [] {
        std::vector<std::shared_ptr<NSString>> strings;
        for (const auto& address : addresses()) strings.push_back(NSStr(address));
        return strings;
    }();
    return made;
}

const std::vector<std::u16string>& addressTexts() {
    static const std::vector<std::u16string> made = [] {
        std::vector<std::u16string> texts;
        for (const auto& string : addressStrings()) texts.push_back(string->utf16());
        return texts;
    }();
    return made;
}

URegularExpression* compileWithICU() {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    const std::string pattern(ORBEmailPattern());
    URegularExpression* expression = uregex_openC(pattern.c_str(), 0, &parse, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "AccountFormsBench: ICU refuses the pattern: %s\n", u_errorName(status));
        std::exit(1);
    }
    return expression;
}

void BM_EmailRuleThroughICU(benchmark::State& state) {
    URegularExpression* expression = compileWithICU();
    const auto& texts = addressTexts();
    std::size_t valid = 0;
    for (auto _ : state) {
        valid = 0;
        for (const auto& text : texts) {
            UErrorCode status = U_ZERO_ERROR;
            uregex_setText(expression, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                           &status);
            if (uregex_matches(expression, 0, &status)) ++valid;
        }
        benchmark::DoNotOptimize(valid);
    }
    uregex_close(expression);
    state.counters["ns_per_address"] = benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["valid"] = static_cast<double>(valid);
}

void BM_EmailRuleThroughCategory(benchmark::State& state) {
    const auto& strings = addressStrings();
    (void)isValidEmail(*strings.front());  // the compilation is figure (2)
    std::size_t valid = 0;
    for (auto _ : state) {
        valid = 0;
        for (const auto& string : strings)
            if (isValidEmail(*string)) ++valid;
        benchmark::DoNotOptimize(valid);
    }
    state.counters["ns_per_address"] = benchmark::Counter(static_cast<double>(state.iterations() * strings.size()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["valid"] = static_cast<double>(valid);
}

// The first call's extra cost: compiling the rule's expression.
void BM_EmailRuleFirstCallCompile(benchmark::State& state) {
    const std::string whole = "(?:" + std::string(ORBEmailPattern()) + ")\\z";
    for (auto _ : state) {
        auto expression = NSRegularExpression::regularExpressionWithPattern(whole, 0, nullptr);
        benchmark::DoNotOptimize(expression);
    }
}

// One match of the compiled rule, beside the compilation.
void BM_EmailRuleOneMatch(benchmark::State& state) {
    const auto address = NSStr("kari.lund@wayminder.test");
    (void)isValidEmail(*address);
    for (auto _ : state) benchmark::DoNotOptimize(isValidEmail(*address));
}

BENCHMARK(BM_EmailRuleThroughICU)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmailRuleThroughCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmailRuleFirstCallCompile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmailRuleOneMatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
