// A recording analytics collector for tests and the demo: the collection
// endpoint over TLS and its plain-HTTP twin, each on 127.0.0.1 (at free ports,
// or at the ports a hosting program chooses), answering
// "/collect" (200 unless a test scripts another answer) and decoding every
// request into its hits, so that tests check exact keys and values.
//
//     AnalyticsCollector collector;
//     ScopedEnvironment secure("WAYMINDER_ANALYTICS_URL", collector.secureBaseURL().c_str());
//     ... send hits ...
//     auto request = collector.waitForSecureRequest(1);
//     EXPECT_EQ(request->hits[0] ..., ...);
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestServer/TestServer.h"

// The pairs of one hit, in wire order.
using AnalyticsPairs = std::vector<std::pair<std::string, std::string>>;

// Form text into pairs: split at "&", then at the first "="; in both halves
// "+" becomes a blank, then "%XX" escapes are read as UTF-8 bytes. A segment
// without "=" gives an empty value.
AnalyticsPairs decodeAnalyticsForm(const std::string& text);

// The value of a key in the pairs, nullopt when it is absent.
std::optional<std::string> analyticsValue(const AnalyticsPairs& pairs, const std::string& key);

// One request to "/collect" and its hits: the query of a GET, or one hit per
// line of a POST body (inflated according to its Content-Encoding).
struct AnalyticsCollectorRequest {
    TestRequest request;  // method, target, headers, raw and inflated body
    std::string query;    // the raw query of the target, "" without one
    std::vector<AnalyticsPairs> hits;
};

class AnalyticsCollector {
public:
    // Where the tracker sends by default (its compiled-in service addresses).
    static constexpr int kDefaultSecurePort = 8446;
    static constexpr int kDefaultPlainPort = 8447;

    struct Options {
        // 0 for a free port chosen by the system. A port that is taken fails
        // (std::runtime_error from the constructor).
        int securePort = 0;
        int plainPort = 0;
        // The folder of the test PKI's files for the TLS endpoint; "" for the build's own.
        std::string pkiFolder{};
    };

    // Both endpoints at free ports.
    AnalyticsCollector();
    explicit AnalyticsCollector(Options options);

    int securePort() const { return secure_.port(); }
    int plainPort() const { return plain_.port(); }

    // "https://127.0.0.1:<port>/" and "http://127.0.0.1:<port>/", the values of
    // WAYMINDER_ANALYTICS_URL and WAYMINDER_ANALYTICS_PLAIN_URL in tests.
    std::string secureBaseURL() const;
    std::string plainBaseURL() const;

    // The answer of both endpoints to "/collect" from now on.
    void answer(const TestAnswer& answer);

    std::vector<AnalyticsCollectorRequest> secureRequests() const;
    std::vector<AnalyticsCollectorRequest> plainRequests() const;
    // The n-th request (from 1), waiting for it up to limit.
    std::optional<AnalyticsCollectorRequest> waitForSecureRequest(
        std::size_t number, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    std::optional<AnalyticsCollectorRequest> waitForPlainRequest(
        std::size_t number, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    TestServer& secureServer() { return secure_; }
    TestServer& plainServer() { return plain_; }

private:
    TestServer secure_;
    TestServer plain_;
};

// A logged request as the collector decodes it.
AnalyticsCollectorRequest decodeAnalyticsRequest(const TestRequest& request);
