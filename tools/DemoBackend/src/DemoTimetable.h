// The repeating part of timetable.json: "Schedule" (departures that repeat on
// days of the week) and "Irregularities" (what happens to one of them on one
// day). The flights of a day are made when an answer needs them; their state
// follows from the reference instant.
#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One entry of "Schedule".
struct DemoScheduledDeparture {
    std::string flightCode;
    std::string origin, destination;
    int departureMinute = 0;       // after midnight at the origin's clock
    int blockMinutes = 0;          // from departure to arrival
    unsigned weekdays = 0;         // bit 0 Monday ... bit 6 Sunday
    std::string gate;              // "OriginGate"
    std::optional<int> freeSeats;  // "FreeSeats" on every day it flies; none: not limited
};

// One entry of "Irregularities".
struct DemoIrregularity {
    std::string flightCode;
    int day = 0;  // the departure's local date minus the reference instant's date, both at the origin's clock
    int departureDelay = 0, arrivalDelay = 0;  // minutes, negative for early
    bool cancelled = false;
    std::optional<std::string> gate;  // a gate change
    std::optional<int> freeSeats;     // "FreeSeats" on that day, in place of the schedule's
};

struct DemoSchedule {
    std::vector<DemoScheduledDeparture> departures;
    std::vector<DemoIrregularity> irregularities;

    // Reads and checks "Schedule" and "Irregularities" of the timetable
    // (either may be absent: none). Raises std::runtime_error
    // "demo fixture timetable.json: <entry>: <fault>" for an airport missing
    // from `utcOffsetMinutes`, a malformed time, weekday pattern, delay or
    // day, a code of `takenCodes` (the one-offs' and the bookings' flights)
    // or one the schedule already has, a "FreeSeats" that is no whole number
    // from 0 to 999, and an irregularity of no scheduled code or repeating
    // another's code and day.
    static DemoSchedule read(const nlohmann::json& timetable, const std::map<std::string, int>& utcOffsetMinutes,
                             const std::set<std::string>& takenCodes);
};

// The flights of the schedule that depart from `airport` (when `departures`)
// or arrive there (when `arrivals`) at an instant of [from, to), each as the
// flight-status calls answer it before completion: code, airports, local
// times, gate, estimated delays, cancellation, and progress and status texts
// at `now`. Only the days the window reaches are made.
std::vector<nlohmann::json> demoScheduledFlightsAt(const DemoSchedule& schedule,
                                                   const std::map<std::string, int>& utcOffsetMinutes,
                                                   const std::string& airport, bool departures, bool arrivals,
                                                   std::chrono::system_clock::time_point from,
                                                   std::chrono::system_clock::time_point to,
                                                   std::chrono::system_clock::time_point now);

// The flight of the code (compared without case) that departs on `localDay`
// ("yyyy-MM-dd" at its origin's clock), made as above; nullopt when the
// schedule has no such code, it does not fly that weekday, or the day is malformed.
std::optional<nlohmann::json> demoScheduledFlight(const DemoSchedule& schedule,
                                                  const std::map<std::string, int>& utcOffsetMinutes,
                                                  const std::string& flightCode, const std::string& localDay,
                                                  std::chrono::system_clock::time_point now);

// The free seats of a flight that the schedule made (code and
// "DepartureLocalDateTime" at its origin's clock): the irregularity's of that
// day, else the schedule entry's; nullopt when they are not limited (no such
// field, or the flight is none of the schedule's).
std::optional<int> demoScheduledFreeSeats(const DemoSchedule& schedule,
                                          const std::map<std::string, int>& utcOffsetMinutes,
                                          const nlohmann::json& flight, std::chrono::system_clock::time_point now);
