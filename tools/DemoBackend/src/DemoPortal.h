// The demo apps API's web portal: the pages the app's web view browses (help
// pages, the extras shop with its payment, the flight booking) and their
// assets, served on a listener of their own (DemoBackend::portalURL()).
//
// A visitor is known by the session cookie "ASP.NET_SessionId" that the log-in
// hand-over (V1/Profile/LoginView) issued and the app stored under that name;
// anybody else is a guest. Every answer sets the load balancer's cookie
// "BIGipServerPortalPool", whose value stays the same for the server's life.
// Paths and forms are in tools/DemoBackend/fixtures/README.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoFiles.h"
#include "DemoFixtures.h"
#include "TestServer/TestServer.h"

// A session the log-in hand-over issued.
struct DemoPortalSessionRecord {
    std::string userName;
    std::string device;                             // the hand-over's "X-UDID"
    std::chrono::system_clock::time_point issued;   // on the reference clock
    std::chrono::steady_clock::time_point expires;  // after the log-in lifetime
    std::uint64_t number = 0;                       // the order of issue
};

// An order of extras, from its payment form on.
struct DemoPortalOrder {
    enum class Status { Unpaid, Paid, Recorded };
    struct Item {
        int pax = 0;
        int count = 0;     // bags; 1 for a seat or fast track
        std::string seat;  // a seat's number
    };
    std::string kind;       // "baggage", "seat" or "fasttrack"
    std::string reference;  // the booking's
    int slice = 1;          // from 1
    std::vector<Item> items;
    std::string currency;
    long long unitPrice = 0;
    long long total = 0;
    Status status = Status::Unpaid;
};

// The portal's state besides the fixtures.
struct DemoPortalState {
    std::map<std::string, DemoPortalSessionRecord> sessions;  // by session id
    std::map<std::string, DemoPortalOrder> orders;            // by order id
    std::uint64_t sessionsIssued = 0;
    int ordersMade = 0;
    int reservationsMade = 0;
    // "BIGipServerPortalPool=<digits>.<digits>.0000; path=/": made once, kept by clear().
    std::string poolCookie;

    // Forgets the sessions and orders (a reset).
    void clear() {
        sessions.clear();
        orders.clear();
        ordersMade = 0;
        reservationsMade = 0;
    }
};

// What a portal page works on; the caller holds the server's lock.
struct DemoPortalContext {
    DemoFixtures& fixtures;
    DemoRendering rendering;
    DemoPortalState& portal;
    const DemoPassSigner& signer;
};

// The portal's answer for a request whose path has these (percent-decoded)
// segments. The pool cookie is the caller's to add.
TestAnswer demoPortalAnswer(DemoPortalContext& context, const TestRequest& request,
                            const std::vector<std::string>& segments);

// The shared style sheet, the script and the pictures under "assets/"; nullopt
// for a name that is none of them.
std::optional<TestAnswer> demoPortalAsset(const std::string& name);

// The trip pages' assets, found by the last two segments of their path (so
// "assets/img/logo.png" below any folder): "css/trip.css", "js/trip.js" and
// the pictures of "img/". "img/route.png" needs both "from" and "to" in the
// query (airport codes). Nullopt for anything else.
std::optional<TestAnswer> demoPortalTripAsset(const std::string& folder, const std::string& name,
                                              const std::map<std::string, std::string>& query);

// The trip pages' inline icon, "data:image/png;base64,...".
std::string demoPortalIconDataURL();
