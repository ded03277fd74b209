// The demo apps API's data: the fixture files read into memory, and the
// placeholders in their texts filled in for one answer.
#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "DemoTimetable.h"

// One profile of users.json.
struct DemoUser {
    std::string password;
    std::string hashToken;
    bool blocked = false;
    // How long after a log-in with the password its devices are asked for the
    // password again ("RevalidateAfter"); nullopt for never.
    std::optional<std::chrono::seconds> revalidateAfter;
    nlohmann::json profile;  // the answer keys of the user ("UserName", "FirstName", "Address", ...)
    // Whether the profile's texts hold placeholders: those of users.json may,
    // those a registration wrote hold the registrant's text as it came.
    bool rendersPlaceholders = true;

    std::string userName() const { return profile.value("UserName", ""); }
    std::string emailAddress() const { return profile.value("EmailAddress", ""); }
};

// One file of bookings/: a booking as the travel calls answer it.
struct DemoBookingFixture {
    std::string file;
    std::string profile;            // the user name whose profile holds it; "" for none
    nlohmann::json booking;         // the answer tree, with placeholders
    nlohmann::json scheduleChange;  // null, or the new times of one leg {"LegRef", "DepartureLocalDateTime", ...}
    std::string reference() const { return booking.value("Reference", ""); }
};

// A traveller checked in on a leg.
struct DemoCheckin {
    std::string seatNumber;
    std::string sequenceNumber;
};

struct DemoFixtures {
    std::vector<DemoUser> users;
    nlohmann::json configuration;                 // {"ConfigProperties": [...]}
    nlohmann::json countries;                     // {"CountryDataList": [...]}
    nlohmann::json destinations;                  // {"DestinationList": [...]}, without the airports' UTC offsets
    nlohmann::json notifications;                 // {"Notifications": [...]}
    std::map<std::string, int> utcOffsetMinutes;  // airport code -> its fixed offset
    std::vector<DemoBookingFixture> bookings;     // bookings/*.json by file name, as the calls changed them
    nlohmann::json timetable;                     // {"Flights": [...], "Schedule": [...], "Irregularities": [...]}
    DemoSchedule schedule;                        // the timetable's repeating departures, checked
    nlohmann::json history;                       // {"History": [{"UserName", "List"}]}
    // (reference, leg, traveller) -> the check-in; the fixtures' own and those made since.
    std::map<std::tuple<std::string, int, int>, DemoCheckin> checkins;
    int checkinsMade = 0;  // numbers the seats and sequence numbers of new check-ins

    // Reads the files of `folder` (and its bookings/); raises std::runtime_error naming the
    // file and its fault (unreadable, no JSON, a missing key, a placeholder
    // that does not render).
    // Every backend of a process starts from the same files: a folder whose files hold what they held at
    // the last load is answered with a copy of that load instead of parsing and checking it again.
    static DemoFixtures load(const std::string& folder);

private:
    static DemoFixtures loadFiles(const std::string& folder);
};

// Raises std::runtime_error "demo fixture <file>: <fault>".
[[noreturn]] void demoFixtureFault(const std::string& file, const std::string& fault);
// The JSON object of a fixture file (`file` relative to `folder`); raises as above.
nlohmann::json demoReadFixture(const std::string& folder, const std::string& file);

// What the placeholders of one answer are filled in with.
struct DemoRendering {
    std::chrono::system_clock::time_point now;
    std::string baseURL;
    const std::map<std::string, int>* utcOffsetMinutes = nullptr;
    std::string picturesURL;  // the picture listener's base URL
    std::string portalURL;    // the web portal's base URL

    // Stand-in values for checking that fixtures render (every placeholder known) before any
    // listener runs.
    static DemoRendering probe(const std::map<std::string, int>& utcOffsetMinutes) {
        return {std::chrono::system_clock::now(), "https://127.0.0.1/", &utcOffsetMinutes, "https://127.0.0.1/",
                "https://127.0.0.1/"};
    }
};

// `value` with every placeholder of its texts filled in; raises
// std::runtime_error for a placeholder it does not know.
nlohmann::json demoRendered(const nlohmann::json& value, const DemoRendering& rendering);

// "+01:00", "-05:00", "+05:30" in minutes; nullopt for anything else.
std::optional<int> demoUTCOffsetMinutes(const std::string& text);
