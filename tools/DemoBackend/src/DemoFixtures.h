// The demo apps API's data: the fixture files read into memory, and the
// placeholders in their texts filled in for one answer.
#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// One profile of users.json.
struct DemoUser {
    std::string password;
    std::string hashToken;
    bool blocked = false;
    nlohmann::json profile;  // the answer keys of the user ("UserName", "FirstName", "Address", ...)

    std::string userName() const { return profile.value("UserName", ""); }
    std::string emailAddress() const { return profile.value("EmailAddress", ""); }
};

struct DemoFixtures {
    std::vector<DemoUser> users;
    nlohmann::json configuration;                 // {"ConfigProperties": [...]}
    nlohmann::json countries;                     // {"CountryDataList": [...]}
    nlohmann::json destinations;                  // {"DestinationList": [...]}, without the airports' UTC offsets
    nlohmann::json notifications;                 // {"Notifications": [...]}
    std::map<std::string, int> utcOffsetMinutes;  // airport code -> its fixed offset

    // Reads the five files of `folder`; raises std::runtime_error naming the
    // file and its fault (unreadable, no JSON, a missing key, a placeholder
    // that does not render).
    static DemoFixtures load(const std::string& folder);
};

// What the placeholders of one answer are filled in with.
struct DemoRendering {
    std::chrono::system_clock::time_point now;
    std::string baseURL;
    const std::map<std::string, int>* utcOffsetMinutes = nullptr;
};

// `value` with every placeholder of its texts filled in; raises
// std::runtime_error for a placeholder it does not know.
nlohmann::json demoRendered(const nlohmann::json& value, const DemoRendering& rendering);

// "+01:00", "-05:00", "+05:30" in minutes; nullopt for anything else.
std::optional<int> demoUTCOffsetMinutes(const std::string& text);
