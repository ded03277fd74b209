#include "DemoDistributionService/DemoVersionCatalogue.h"

#include <nlohmann/json.hpp>

#include "DemoDistributionService/DemoDistributionService.h"

namespace {

// The value of a query parameter of the request target (not decoded); nullopt when absent.
std::optional<std::string> queryValue(const std::string& target, const std::string& name) {
    const auto question = target.find('?');
    if (question == std::string::npos) return std::nullopt;
    std::size_t start = question + 1;
    while (start <= target.size()) {
        auto end = target.find('&', start);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(start, end - start);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name) return equals == std::string::npos ? "" : pair.substr(equals + 1);
        start = end + 1;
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
            uuids[i == 0 ? "arm64" : "arch" + std::to_string(i)] = version.uuids[i];
        }
        entry["uuids"] = uuids;
    }
    return entry;
}

}  // namespace

void DemoVersionCatalogue::setVersions(const std::string& appIdentifier, std::vector<Version> versions,
                                       std::optional<std::string> company) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& app = apps_[appIdentifier];
    app.versions = std::move(versions);
    app.company = std::move(company);
}

void DemoVersionCatalogue::setTracker(const std::string& appIdentifier, std::string trackerJSON) {
    std::lock_guard<std::mutex> lock(mutex_);
    apps_[appIdentifier].trackerJSON = std::move(trackerJSON);
}

void DemoVersionCatalogue::removeApp(const std::string& appIdentifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    apps_.erase(appIdentifier);
}

TestAnswer DemoVersionCatalogue::answer(const TestRequest& request, const std::string& appIdentifier) const {
    if (queryValue(request.target, "format").value_or("") != "json")
        return DemoDistributionService::plainAnswer(400, "format not served");
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = apps_.find(appIdentifier);
    if (found == apps_.end()) return DemoDistributionService::plainAnswer(404, "unknown app");
    const App& app = found->second;
    nlohmann::json body = nlohmann::json::object();
    body["versions"] = nlohmann::json::array();
    for (const auto& version : app.versions) body["versions"].push_back(entryOf(version));
    if (app.company) body["company"] = *app.company;
    if (app.trackerJSON && queryValue(request.target, "jmc") == "yes") {
        body["tracker"] = nlohmann::json::parse(*app.trackerJSON, nullptr, false);
    }
    return TestAnswer().withStatus(200).withHeader("Content-Type", "application/json").withBody(body.dump());
}

void DemoVersionCatalogue::registerWith(DemoDistributionService& service) {
    service.addEndpoint(kVersionsEndpoint, "GET", "api/2/apps/{id}",
                        [this](const TestRequest& request, const std::string& appIdentifier) {
                            return answer(request, appIdentifier);
                        });
}
