/*
 * Answers store lookups over HTTP from an in-memory catalogue of app records. Records come in as
 * JSON text, are checked and converted, and replace the catalogue; a request then runs through the
 * server's fallback, which checks path and method, picks the matching records and writes them back
 * as JSON. A lookup answer set by the caller goes out in place of the search until it is cleared.
 * The mutex guards the catalogue and that set answer, because requests read them while the
 * controls may change them. Remote notes bypass this path and are registered with the server as a
 * fixed answer.
 */
#include "DemoAppStoreLookup/DemoAppStoreLookup.h"

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "Foundation/NSURLCharacters.h"
#include "TestServer/ServerProgram.h"

namespace {

using nlohmann::json;

// The query of a request target, by name (form decoding; the first value of a name wins).
std::map<std::string, std::string> queryOf(const std::string& target) {
    const auto mark = target.find('?');
    if (mark == std::string::npos) return {};
    const auto pairs = NSURLQueryPairs(std::string_view(target).substr(mark + 1), NSURLPercentDecodingPlusAsSpace);
    // Building the map from a range skips a name it already holds, so "?id=1&id=2" gives id "1".
    return {pairs.begin(), pairs.end()};
}

// The lookup paths: "/lookup" and "/<country>/lookup".
bool isLookupPath(const std::string& path) {
    if (path == "/lookup") return true;
    // The search starts after the leading slash. "/us/lookup" finds the slash at 3 and leaves
    // "/lookup"; "//lookup" finds it at 1 and is refused as an empty country; "/a/b/lookup" leaves
    // "/b/lookup" and is refused too.
    const auto slash = path.find('/', 1);
    return path.size() > 1 && path[0] == '/' && slash != std::string::npos && slash > 1 &&
           path.substr(slash) == "/lookup";
}

// A decimal number without sign; nullopt for anything else.
std::optional<std::int64_t> decimalId(const std::string& text) {
    // Eighteen digits reach at most 999999999999999999, which fits in 64 signed bits, so the loop
    // below needs no overflow check. Leading zeros count towards the length.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

TestAnswer plainAnswer(int status, std::string body) {
    return TestAnswer().withStatus(status).withHeader("Content-Type", "text/plain").withBody(std::move(body));
}

// An absent field reads as empty text, while a field that is present but no string, null included,
// raises an error naming the record's index and the field.
std::string textField(const json& record, const char* name, std::size_t index) {
    const auto found = record.find(name);
    if (found == record.end()) return {};
    if (!found->is_string()) {
        throw std::runtime_error("record " + std::to_string(index) + ": \"" + name + "\" is not text");
    }
    return found->get<std::string>();
}

}  // namespace

DemoAppStoreLookup::DemoAppStoreLookup() : DemoAppStoreLookup(Options{}) {}

DemoAppStoreLookup::DemoAppStoreLookup(Options options) : server_(TestServer::Options{.port = options.port}) {
    server_.setFallback([this](const TestRequest& request) { return answerFor(request); });
}

// The server stops before the members are destroyed, because the fallback holds `this` and reads
// the catalogue under the mutex.
DemoAppStoreLookup::~DemoAppStoreLookup() { server_.stop(); }

std::vector<StoreAppRecord> DemoAppStoreLookup::catalogueFromJSON(const std::string& text) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) throw std::runtime_error("not JSON");
    // Both a bare array and an object with "results" are accepted, so text made by answerBody()
    // can be read back in.
    const json* list = &document;
    if (document.is_object()) {
        const auto results = document.find("results");
        if (results == document.end()) throw std::runtime_error("an object without \"results\"");
        list = &*results;
    }
    if (!list->is_array()) throw std::runtime_error("the records are not an array");
    std::vector<StoreAppRecord> records;
    for (std::size_t index = 0; index < list->size(); ++index) {
        const json& entry = (*list)[index];
        if (!entry.is_object()) throw std::runtime_error("record " + std::to_string(index) + " is not an object");
        StoreAppRecord record;
        record.bundleId = textField(entry, "bundleId", index);
        record.version = textField(entry, "version", index);
        record.releaseNotes = textField(entry, "releaseNotes", index);
        record.trackViewUrl = textField(entry, "trackViewUrl", index);
        const auto trackId = entry.find("trackId");
        if (trackId != entry.end()) {
            // A number written as 12.0 or a quoted "12" is refused here; a record without
            // "trackId" keeps the field's initial value.
            if (!trackId->is_number_integer()) {
                throw std::runtime_error("record " + std::to_string(index) + ": \"trackId\" is not an integer");
            }
            record.trackId = trackId->get<std::int64_t>();
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string DemoAppStoreLookup::answerBody(const std::vector<StoreAppRecord>& records) {
    json results = json::array();
    for (const auto& record : records) {
        results.push_back({{"bundleId", record.bundleId},
                           {"version", record.version},
                           {"releaseNotes", record.releaseNotes},
                           {"trackId", record.trackId},
                           {"trackViewUrl", record.trackViewUrl}});
    }
    return json{{"resultCount", records.size()}, {"results", std::move(results)}}.dump();
}

void DemoAppStoreLookup::setCatalogue(std::vector<StoreAppRecord> records) {
    std::lock_guard<std::mutex> lock(mutex_);
    catalogue_ = std::move(records);
}

std::vector<StoreAppRecord> DemoAppStoreLookup::catalogue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return catalogue_;
}

void DemoAppStoreLookup::loadCatalogue(const std::string& file) {
    const std::string text = serverFileText(file);
    try {
        // Parsing finishes before setCatalogue() runs, so a malformed file leaves the former
        // catalogue in place.
        setCatalogue(catalogueFromJSON(text));
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(file + ": " + error.what());
    }
}

void DemoAppStoreLookup::setRemoteNotes(const std::string& path, std::string propertyList) {
    server_.answer(path, TestAnswer().withHeader("Content-Type", "text/xml").withBody(std::move(propertyList)));
}

void DemoAppStoreLookup::setLookupAnswer(TestAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    lookupAnswer_ = std::move(answer);
}

void DemoAppStoreLookup::clearLookupAnswer() {
    std::lock_guard<std::mutex> lock(mutex_);
    lookupAnswer_.reset();
}

TestAnswer DemoAppStoreLookup::answerFor(const TestRequest& request) const {
    if (!isLookupPath(request.path)) return plainAnswer(404, "not found");
    if (request.method != "GET") return plainAnswer(405, "method not allowed");
    std::lock_guard<std::mutex> lock(mutex_);
    // The set answer replaces the search for GET requests on a lookup path, even those without id
    // or bundleId, but not the 404 and 405 above.
    if (lookupAnswer_) return *lookupAnswer_;
    const auto query = queryOf(request.target);
    const auto id = query.find("id");
    const auto bundleId = query.find("bundleId");
    if (id == query.end() && bundleId == query.end()) return plainAnswer(400, "id or bundleId is missing");
    // An id that is no decimal number names no app.
    const auto number = id != query.end() ? decimalId(id->second) : std::nullopt;
    std::vector<StoreAppRecord> found;
    for (const auto& record : catalogue_) {
        // An id takes precedence: with "?id=42&bundleId=x" the bundleId is ignored. A malformed id
        // leaves `number` empty, so nothing matches and the answer is a 200 with a resultCount of
        // 0.
        const bool matches =
            id != query.end() ? number && record.trackId == *number : record.bundleId == bundleId->second;
        if (matches) found.push_back(record);
    }
    return TestAnswer().withHeader("Content-Type", "application/json; charset=utf-8").withBody(answerBody(found));
}
