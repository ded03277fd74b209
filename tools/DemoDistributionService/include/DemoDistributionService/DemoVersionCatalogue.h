// The versions endpoint of the demo distribution service:
//   "versions"  GET api/2/apps/{id}?format=json&...  (the beta update check)
// It answers, for an app the catalogue knows, the JSON object
//   {"versions": [...newest first...], "company": "...", "tracker": {...}}
// ("company" and "tracker" only when set; "tracker" only when the query asks
// for it with "jmc=yes"), 404 for an unknown app, and 400 for another format
// (the installation manifest, "format=plist", is not served here).
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TestServer/TestServer.h"

class DemoDistributionService;

class DemoVersionCatalogue {
public:
    static constexpr const char* kVersionsEndpoint = "versions";

    // One listed build; fields left empty are not sent.
    struct Version {
        std::optional<std::string> title;
        std::optional<std::string> version;
        std::optional<std::string> shortVersion;
        std::optional<std::string> minimumOSVersion;
        std::optional<std::string> notes;
        std::optional<double> timestamp;   // seconds since 1970
        std::optional<long long> appSize;  // bytes
        std::optional<bool> mandatory;
        std::optional<long long> id;
        std::vector<std::string> uuids;  // sent as {"<arch or index>": uuid}
    };

    // What the catalogue holds for one app.
    struct AppEntry {
        std::vector<Version> versions;  // newest first
        std::optional<std::string> company;
        std::optional<std::string> trackerJSON;
    };

    // A catalogue's text: a JSON object of app identifiers, each an object with "versions" (an
    // array of entries in the answer's shape: "title", "version", "shortversion",
    // "minimum_os_version" and "notes" texts, "timestamp" a number, "appsize" and "id" integers,
    // "mandatory" true or false, "uuids" an object or array of texts), and optionally "company"
    // (a text) and "tracker" (an object). Throws std::runtime_error naming what is wrong.
    static std::map<std::string, AppEntry> catalogueFromJSON(const std::string& text);
    // Sets the apps of the file (catalogueFromJSON), each replacing what was there; a file that
    // cannot be read or is not such a catalogue throws std::runtime_error and changes nothing.
    void loadFile(const std::string& file);

    // The builds of an app (newest first) and the company name; replaces what was there.
    void setVersions(const std::string& appIdentifier, std::vector<Version> versions,
                     std::optional<std::string> company = std::nullopt);
    // The tracker settings of an app, a JSON object's text.
    void setTracker(const std::string& appIdentifier, std::string trackerJSON);
    void removeApp(const std::string& appIdentifier);

    // The answer to a request of the versions endpoint.
    TestAnswer answer(const TestRequest& request, const std::string& appIdentifier) const;
    // Adds the endpoint to the service.
    void registerWith(DemoDistributionService& service);

private:
    mutable std::mutex mutex_;
    std::map<std::string, AppEntry> apps_;
};
