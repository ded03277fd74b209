// The change of flight in the demo apps API: the departures AvailabilityDay
// offers between two airports on a day, made from the timetable's schedule,
// its one-offs and the bookings' own flights, and UpgradeAccept, which moves a
// booking's direct route to one of them.
//
// Offered are the pair's direct departures of the day at the origin's clock
// (the schedule's, the one-offs' and the bookings', once per code and
// departure) and the routes the schedule joins through a third airport with
// 40 minutes to 3 hours between the flights; left out are cancelled flights,
// departures less than 30 minutes after the reference instant, and flights
// with fewer free seats than asked for. No flight of an offer carries a
// "LegRef". The same instant gives the same answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "DemoRequest.h"
#include "DemoTravel.h"

// The routes offered from `origin` to `destination` on `day` ("yyyy-MM-dd" at
// the origin's clock) for `seats` travellers, by departure; empty for the same
// airport twice, an unknown airport or a malformed day.
nlohmann::json demoOfferedRoutes(const DemoTravelContext& context, const std::string& origin,
                                 const std::string& destination, const std::string& day, int seats);

// POST V1/Travel/AvailabilityDay: "OutboundRoutes" of the departure day and,
// with a "returnDate", "ReturnRoutes" of the way back on that day.
DemoReply demoAvailabilityDay(DemoTravelContext& context, const DemoCall& call);

// POST V1/Travel/UpgradeAccept and UpgradeAcceptNoCharge: the booking's direct
// route of the pair nearest the new departure moves to that departure, which
// must be offered on its day for the travellers on the leg. UpgradeAccept
// needs every segment on the leg to have the fare "FLEX" or "FULLFLEX"; the
// one without charge does not.
DemoReply demoUpgradeAccept(DemoTravelContext& context, const DemoCall& call);
DemoReply demoUpgradeAcceptNoCharge(DemoTravelContext& context, const DemoCall& call);
