// The demo store lookup: the service that answers which version of an app the
// store offers, on 127.0.0.1 over plain http (a free port, or the port a
// hosting program chooses).
//
// It answers GET requests from a catalogue of app records:
//   /<country>/lookup?id=<n>                 the records whose trackId is n
//   /<country>/lookup?bundleId=<id>          the records of that bundle identifier
//   /lookup?bundleId=<id>&country=<cc>       the same, with the country in the query
// each as {"resultCount": n, "results": [{"bundleId", "version", "releaseNotes",
// "trackId", "trackViewUrl"}, ...]} in catalogue order; an unknown app gives
// empty "results". Every record is offered in every country. A lookup without
// "id" or "bundleId" gets 400, another method 405, any other path 404. It also
// serves a remote notes property list at a path the caller chooses.
//
// A scripted answer set with setLookupAnswer replaces the catalogue's answer on
// all three routes; server().answer(path, ...) scripts one path (it wins over
// both). Every request is logged as it came (TestServer's log).
//
//     DemoAppStoreLookup lookup;
//     lookup.setCatalogue({{.bundleId = "com.example.app", .version = "2.0", .trackId = 42}});
//     ... the client asks lookup.url("/lookup?bundleId=com.example.app&country=us") ...
//     auto request = lookup.waitForRequest(1);
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TestServer/TestServer.h"

// One app as the store lists it.
struct StoreAppRecord {
    std::string bundleId;
    std::string version;
    std::string releaseNotes;
    std::int64_t trackId = 0;
    std::string trackViewUrl;
};

class DemoAppStoreLookup {
public:
    // Where the store lookup's compiled-in address points.
    static constexpr int kDefaultPort = 8445;

    struct Options {
        // 0 for a free port. A port that is taken fails (std::runtime_error).
        int port = 0;
    };

    DemoAppStoreLookup();
    explicit DemoAppStoreLookup(Options options);
    ~DemoAppStoreLookup();
    DemoAppStoreLookup(const DemoAppStoreLookup&) = delete;
    DemoAppStoreLookup& operator=(const DemoAppStoreLookup&) = delete;

    // A catalogue from JSON text: an array of records, or an object whose
    // "results" is one (a saved lookup answer). Each record is an object;
    // "bundleId", "version", "releaseNotes" and "trackViewUrl" are text and
    // "trackId" an integer, each optional. Anything else raises
    // std::runtime_error naming what is wrong.
    static std::vector<StoreAppRecord> catalogueFromJSON(const std::string& text);
    // The lookup answer's body for these records.
    static std::string answerBody(const std::vector<StoreAppRecord>& records);

    void setCatalogue(std::vector<StoreAppRecord> records);
    std::vector<StoreAppRecord> catalogue() const;
    // Replaces the catalogue with the file's (catalogueFromJSON); a file that
    // cannot be read or parsed raises std::runtime_error and keeps the catalogue.
    void loadCatalogue(const std::string& file);

    // Serves `propertyList` (as "text/xml") at `path` ("/versions.plist").
    void setRemoteNotes(const std::string& path, std::string propertyList);

    // Every lookup answers this until clearLookupAnswer().
    void setLookupAnswer(TestAnswer answer);
    void clearLookupAnswer();

    int port() const { return server_.port(); }
    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string baseURL() const { return server_.baseURL(); }
    std::string url(const std::string& pathAndQuery) const { return server_.url(pathAndQuery); }

    std::vector<TestRequest> requests() const { return server_.requests(); }
    std::size_t requestCount() const { return server_.requestCount(); }
    std::optional<TestRequest> waitForRequest(std::size_t number,
                                              std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return server_.waitForRequest(number, limit);
    }
    void clearRequests() { server_.clearRequests(); }

    TestServer& server() { return server_; }
    void stop() { server_.stop(); }

private:
    TestAnswer answerFor(const TestRequest& request) const;

    mutable std::mutex mutex_;
    std::vector<StoreAppRecord> catalogue_;
    std::optional<TestAnswer> lookupAnswer_;
    TestServer server_;  // last: it stops (and its routes end) before the state above goes
};
