/*
 * Holds the listed builds of each app and answers the update check with them as JSON. Entries come
 * from a catalogue text, which catalogueFromJSON checks and versionFrom converts, or directly from
 * setVersions and setTracker. For a request, answer looks up the app and lets entryOf write each
 * build under the keys versionFrom reads. The map of apps is guarded by one mutex, while parsing a
 * catalogue happens outside it.
 */
#include "DemoDistributionService/DemoVersionCatalogue.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "DemoDistributionService/DemoDistributionService.h"
#include "Foundation/NSURLCharacters.h"
#include "TestServer/ServerProgram.h"

namespace {

// The value of a query parameter of the request target (not decoded); nullopt when absent.
std::optional<std::string> queryValue(const std::string& target, const std::string& name) {
    const auto question = target.find('?');
    if (question == std::string::npos) return std::nullopt;
    for (const auto& piece : NSURLQueryPieces(std::string_view(target).substr(question + 1))) {
        // The first parameter of that name counts. One without a value gives "", which differs
        // from the nullopt of an absent one.
        if (piece.name == name) return std::string(piece.value.value_or(""));
    }
    return std::nullopt;
}

nlohmann::json entryOf(const DemoVersionCatalogue::Version& version) {
    nlohmann::json entry = nlohmann::json::object();
    if (version.title) entry["title"] = *version.title;
    if (version.version) entry["version"] = *version.version;
    if (version.shortVersion) entry["shortversion"] = *version.shortVersion;
    if (version.minimumOSVersion) entry["minimum_os_version"] = *version.minimumOSVersion;
    if (version.notes) entry["notes"] = *version.notes;
    if (version.timestamp) entry["timestamp"] = *version.timestamp;
    if (version.appSize) entry["appsize"] = *version.appSize;
    if (version.mandatory) entry["mandatory"] = *version.mandatory;
    if (version.id) entry["id"] = *version.id;
    if (!version.uuids.empty()) {
        nlohmann::json uuids = nlohmann::json::object();
        for (std::size_t i = 0; i < version.uuids.size(); ++i) {
            // The first UUID goes under "arm64" and the others under their index: three UUIDs get
            // the keys "arm64", "arch1" and "arch2".
            uuids[i == 0 ? "arm64" : "arch" + std::to_string(i)] = version.uuids[i];
        }
        entry["uuids"] = uuids;
    }
    return entry;
}

using json = nlohmann::json;

// The entry's field when present; one of another type throws, naming the entry and the field.
template <class Value, class Check>
std::optional<Value> field(const json& entry, const char* name, const std::string& where, Check isOfType,
                           const char* type) {
    // Only a missing key counts as absent; a JSON null is found and fails the type check.
    const auto found = entry.find(name);
    if (found == entry.end()) return std::nullopt;
    // Checked before the conversion, because get would turn a fraction into an integer without
    // complaint.
    if (!isOfType(*found)) throw std::runtime_error(where + ": \"" + name + "\" is not " + type);
    return found->template get<Value>();
}

// Builds a version from one catalogue entry; where is the prefix of the error messages. Keys it
// does not look for are ignored, so a misspelt optional key leaves its field empty and raises no
// error.
DemoVersionCatalogue::Version versionFrom(const json& entry, const std::string& where) {
    if (!entry.is_object()) throw std::runtime_error(where + " is not an object");
    const auto isText = [](const json& value) { return value.is_string(); };
    // Goes by how the number is written: 12 passes, 12.0 is a floating-point value and is refused.
    // The timestamp takes either.
    const auto isInteger = [](const json& value) { return value.is_number_integer(); };
    DemoVersionCatalogue::Version version;
    version.title = field<std::string>(entry, "title", where, isText, "a text");
    version.version = field<std::string>(entry, "version", where, isText, "a text");
    version.shortVersion = field<std::string>(entry, "shortversion", where, isText, "a text");
    version.minimumOSVersion = field<std::string>(entry, "minimum_os_version", where, isText, "a text");
    version.notes = field<std::string>(entry, "notes", where, isText, "a text");
    version.timestamp = field<double>(
        entry, "timestamp", where, [](const json& value) { return value.is_number(); }, "a number");
    version.appSize = field<long long>(entry, "appsize", where, isInteger, "an integer");
    version.mandatory = field<bool>(
        entry, "mandatory", where, [](const json& value) { return value.is_boolean(); }, "true or false");
    version.id = field<long long>(entry, "id", where, isInteger, "an integer");
    if (const auto uuids = entry.find("uuids"); uuids != entry.end()) {
        if (!uuids->is_object() && !uuids->is_array()) {
            throw std::runtime_error(where + ": \"uuids\" is not an object or an array");
        }
        // Only the values are kept, and an object yields them sorted by key. {"armv7": "A",
        // "arm64": "B"} is stored as B, A, and entryOf then sends B as "arm64" and A as "arch1".
        for (const auto& uuid : *uuids) {
            if (!uuid.is_string()) throw std::runtime_error(where + ": a UUID is not a text");
            version.uuids.push_back(uuid.get<std::string>());
        }
    }
    return version;
}

}  // namespace

std::map<std::string, DemoVersionCatalogue::AppEntry> DemoVersionCatalogue::catalogueFromJSON(const std::string& text) {
    // Parsing without exceptions gives a discarded value on bad text. The library's own parse
    // error is not a std::runtime_error, so loadFile would not catch it.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) throw std::runtime_error("not JSON");
    if (!document.is_object()) throw std::runtime_error("not an object of app identifiers");
    std::map<std::string, AppEntry> apps;
    for (const auto& [identifier, app] : document.items()) {
        const std::string where = "app " + identifier;
        if (!app.is_object()) throw std::runtime_error(where + " is not an object");
        const auto versions = app.find("versions");
        // The array is required but may be empty, which makes the app known without any builds.
        if (versions == app.end() || !versions->is_array()) {
            throw std::runtime_error(where + ": \"versions\" is missing or not an array");
        }
        AppEntry entry;
        for (std::size_t index = 0; index < versions->size(); ++index) {
            // Versions are counted from 0 in the messages, as in "app x, version 0: "title" is not
            // a text".
            entry.versions.push_back(versionFrom((*versions)[index], where + ", version " + std::to_string(index)));
        }
        entry.company = field<std::string>(
            app, "company", where, [](const json& value) { return value.is_string(); }, "a text");
        if (const auto tracker = app.find("tracker"); tracker != app.end()) {
            if (!tracker->is_object()) throw std::runtime_error(where + ": \"tracker\" is not an object");
            // Kept as text, the form setTracker takes too; answer parses it again.
            entry.trackerJSON = tracker->dump();
        }
        apps.emplace(identifier, std::move(entry));
    }
    return apps;
}

void DemoVersionCatalogue::loadFile(const std::string& file) {
    const std::string text = serverFileText(file);
    // Filled completely before apps_ is touched, so a bad entry late in the file leaves the
    // catalogue as it was, and the lock is not held while parsing.
    std::map<std::string, AppEntry> apps;
    try {
        apps = catalogueFromJSON(text);
    } catch (const std::runtime_error& error) {
        // Puts the file's name in front of the message that names the app and the field.
        throw std::runtime_error(file + ": " + error.what());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the whole entry, so a company or tracker the file leaves out is gone afterwards.
    // Apps the file does not name stay.
    for (auto& [identifier, entry] : apps) apps_[identifier] = std::move(entry);
}

void DemoVersionCatalogue::setVersions(const std::string& appIdentifier, std::vector<Version> versions,
                                       std::optional<std::string> company) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Creates the app when it is new. Tracker settings made earlier survive, but a company left
    // out of the call is cleared.
    auto& app = apps_[appIdentifier];
    app.versions = std::move(versions);
    app.company = std::move(company);
}

void DemoVersionCatalogue::setTracker(const std::string& appIdentifier, std::string trackerJSON) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Also creates the app, so with no versions set the endpoint answers 200 with an empty list
    // instead of 404.
    apps_[appIdentifier].trackerJSON = std::move(trackerJSON);
}

void DemoVersionCatalogue::removeApp(const std::string& appIdentifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    apps_.erase(appIdentifier);
}

TestAnswer DemoVersionCatalogue::answer(const TestRequest& request, const std::string& appIdentifier) const {
    // Comes before the lookup, so an unknown app asked for with another format gets 400, not 404.
    // A missing format counts as another one.
    if (queryValue(request.target, "format").value_or("") != "json")
        return DemoDistributionService::plainAnswer(400, "format not served");
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = apps_.find(appIdentifier);
    if (found == apps_.end()) return DemoDistributionService::plainAnswer(404, "unknown app");
    const AppEntry& app = found->second;
    nlohmann::json body = nlohmann::json::object();
    // Set up front so that an app without builds still sends "versions" as an empty array.
    body["versions"] = nlohmann::json::array();
    for (const auto& version : app.versions) body["versions"].push_back(entryOf(version));
    if (app.company) body["company"] = *app.company;
    // An absent "jmc" is nullopt, which never equals "yes".
    if (app.trackerJSON && queryValue(request.target, "jmc") == "yes") {
        body["tracker"] = nlohmann::json::parse(*app.trackerJSON, nullptr, false);
    }
    return TestAnswer().withStatus(200).withHeader("Content-Type", "application/json").withBody(body.dump());
}

void DemoVersionCatalogue::registerWith(DemoDistributionService& service) {
    // The pattern has four segments, so the longer feedback paths, also under "api/2/apps/{id}",
    // do not match it. The handler keeps a pointer to this catalogue, which must outlive its use
    // by the service.
    service.addEndpoint(kVersionsEndpoint, "GET", "api/2/apps/{id}",
                        [this](const TestRequest& request, const std::string& appIdentifier) {
                            return answer(request, appIdentifier);
                        });
}
