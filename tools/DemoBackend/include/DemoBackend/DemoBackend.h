// The demo apps API: an HTTPS server on 127.0.0.1 that answers the app as the
// airline's backend would. It runs as the program wayminder-demo-backend for
// the demo and inside test processes, on the test server library.
//
// Every request must bring a client certificate of the test authority (the
// policy below may refuse the deprecated one or all) and the app's HTTP Basic
// credential; anything else gets HTTP 401 without a result envelope. Paths are
// "V1/<Area>/<Name>" followed by arguments, each segment percent-decoded on its
// own from the raw request target, so an escaped "/" stays inside its segment.
// Every JSON answer is HTTP 200, "application/json; charset=utf-8", and carries
// "Result" {"Code", "Description"}.
//
// Its data comes from the fixture files (users.json, configuration.json,
// countries.json, destinations.json, notifications.json, the bookings of
// bookings/, timetable.json, history.json; see the fixtures' README.md). The
// V1/Travel calls answer the bookings as trees whose parts agree by
// construction and record check-ins and changes of flight until the next
// reset; a traveller's boarding-pass barcode (a PNG of a PDF417 symbol, before
// check-in too) and, once checked in, the boarding pass (a signed archive)
// are under "V1/Files/Barcode/..." and "V1/Files/Pass/...", and the
// banner and the airports' pictures under "images/", without the credential.
// The app's image views offer no client certificate, so those pictures are
// served on a second listener as well (picturesURL()), which asks for none and
// serves nothing else; the configuration's banner and picture addresses point
// there.
// The app's web view offers no client certificate either: the web portal (the
// help pages, the extras shop with its payment, the flight booking) is a third
// listener (portalURL()), which asks for no certificate and no credential and
// serves only its pages and their assets. It knows a visitor by the session
// cookie "ASP.NET_SessionId" that V1/Profile/LoginView issued (the app renames
// the hand-over's "xASP.NET_SessionId"); a purchase paid there is recorded in
// its booking (see the fixtures' README.md). Its paths can be scripted and
// held as "portal/<path>".
// Texts in them may hold placeholders that are filled in every time an answer
// is made:
//   "${base}"               the server's base URL, "https://127.0.0.1:<port>/"
//   "${pictures}"           the picture listener's base URL
//   "${portal}"             the web portal's base URL
//   "${utc:-3h}"            the reference instant moved by an offset, in the
//                           server form "yyyy-MM-ddTHHmmss" in UTC
//   "${local:OSL:+26h}"     the same at the local clock of an airport of
//                           destinations.json (its fixed UTC offset)
// Offsets are a sign and one or more amounts with a unit (d, h, m, s): "+1d2h30m".
// The reference instant is the system clock unless a fixed one is set.
//
// Log-in state is kept per device, keyed by the request header "X-UDID".
// LoginUser (password or hash token) and CreateUser log the device in;
// LogoutProfile logs it out; a log-in expires after loginLifetime. Calls that
// need a logged-in profile (ChangePassword, GetUser, LoggedInStatus,
// RetryLogin) answer -100 without one, as do the profile's travel calls
// (ActiveFullBookings, Bookings, ActiveBookings).
//
// A device can be marked for re-validation: by a password reset of its
// profile, by requireRevalidation(), or, where the option revalidationAges
// is on, by its profile's "RevalidateAfter" age since the device logged in
// with the password. A marked device gets -12 ("Please enter your password
// again.") from every call that needs a log-in (expired or not) and from a
// LoginUser by hash token alone, until it logs in with the password.
//
// A password reset (by e-mail address or user name) gives the profile a new
// password of ten letters and digits, keeps its hash token, and "mails" the
// password: the mail goes to outbox() and to the mail observers.
//
//     DemoBackend backend;                // a free port, the build's test PKI and the fixtures
//     ... the app's client talks to backend.baseURL() ...
//     auto log = backend.requests();      // what the client sent
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestServer/TestServer.h"

struct DemoFixtures;

// Which of the app's client certificates the server accepts.
enum class DemoClientCertificates {
    Both,     // the new and the deprecated one
    NewOnly,  // the deprecated one is refused in the handshake
    None,     // every client certificate is refused
};

// "both", "new-only", "none"; nullopt for anything else.
std::optional<DemoClientCertificates> demoClientCertificatesNamed(const std::string& name);

// The server's date form "yyyy-MM-ddTHHmmss" of an instant on a clock that is
// `utcOffsetMinutes` ahead of UTC ("2026-05-01T140000" for 12:00 UTC at +120).
std::string demoServerDateText(std::chrono::system_clock::time_point instant, int utcOffsetMinutes = 0);
// "2026-05-01T12:00:00Z" (UTC, whole seconds) as an instant; nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> demoInstantNamed(const std::string& text);

// An answer a test scripts for the next request of an endpoint, instead of
// what the endpoint would answer.
class DemoAnswer {
public:
    // The endpoint's own answer (to hold it, see held()).
    static DemoAnswer endpoint();
    // HTTP 200 JSON: `answerJSON` (a JSON object's text, "{}" for none) with
    // "Result" {"Code": code, "Description": description} added.
    static DemoAnswer envelope(int code, std::string description, std::string answerJSON = "{}");
    // HTTP 200 "application/json; charset=utf-8" with this body exactly as given:
    // an answer without envelope, a root that is no object, invalid JSON.
    static DemoAnswer json(std::string body);
    // HTTP 200 "application/json; charset=utf-8" whose body is no JSON.
    static DemoAnswer invalidJSON();
    // An HTTP status with a body of a content type (no envelope).
    static DemoAnswer status(int httpStatus, std::string body = {}, std::string contentType = "text/plain");
    // The connection is reset after `bodyBytes` bytes of the endpoint's answer
    // (0: right after the headers).
    static DemoAnswer resetConnection(std::size_t bodyBytes = 0);
    // Anything the test server scripts (status, headers, body, chunks, gzip,
    // stall, reset, redirect, delay), sent as it is.
    static DemoAnswer raw(TestAnswer answer);

    // The same answer, sent only once the test calls release() for its
    // endpoint; the request stays in flight until then (or until stop()).
    // The endpoint's own answer is made after the release.
    DemoAnswer held() const;

    struct Data;
    const Data& data() const { return *data_; }

private:
    explicit DemoAnswer(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
};

// An AppLogger call as the server received it.
struct DemoLogLine {
    std::string deviceIdentifier;  // the request's "X-UDID"
    std::string line;              // the body's "log"
};

// A session of the web portal as V1/Profile/LoginView issued it.
struct DemoPortalSession {
    std::string sessionId;                         // the cookie's value
    std::string userName;                          // of the profile it logs into the portal
    std::string deviceIdentifier;                  // the hand-over's "X-UDID"
    std::chrono::system_clock::time_point issued;  // on the reference clock (now())
};

// A mail the server sent: the new password of a reset.
struct DemoMail {
    std::string address;   // the profile's "EmailAddress"
    std::string userName;  // the profile's user name
    std::string subject;
    std::string body;                            // holds the new password
    std::string password;                        // the new password itself
    std::chrono::system_clock::time_point sent;  // on the system clock
};

// A RegisterDevice call as the server received it.
struct DemoDeviceRegistration {
    std::string deviceIdentifier;            // the request's "X-UDID"
    std::optional<std::string> deviceToken;  // "devicetoken"; nullopt when the body has none
    std::string deviceType;                  // "devicetype"
    std::string latitude, longitude;         // as sent
};

class DemoBackend {
public:
    static constexpr int kDefaultPort = 8443;
    // The web portal's port in a run (after the container server's 8448).
    static constexpr int kDefaultPortalPort = 8449;
    // The user name of the demo profile of users.json.
    static constexpr const char* kDemoProfile = "demo@wayminder.test";

    struct Options {
        // 0 for a free port chosen by the system.
        int port = 0;
        // The web portal's port; 0 for a free one.
        int portalPort = 0;
        // The folder of the test PKI's files; "" for the build's own.
        std::string pkiFolder{};
        // The folder of the fixture files; "" for the ones in the source tree.
        std::string fixturesFolder{};
        DemoClientCertificates clientCertificates = DemoClientCertificates::Both;
        // A fixed reference instant; nullopt for the system clock.
        std::optional<std::chrono::system_clock::time_point> now{};
        // How long a device stays logged in (real time).
        std::chrono::seconds loginLifetime = std::chrono::hours(1);
        // Whether the profiles' "RevalidateAfter" ages mark devices (real time
        // since the log-in with the password). Off, so that a slow test does
        // not meet an age it did not ask for.
        bool revalidationAges = false;
    };

    // Starts serving. Raises std::runtime_error when the port cannot be had,
    // the PKI is missing or a fixture file is unreadable or malformed (the
    // message names the file and the fault).
    DemoBackend();
    explicit DemoBackend(Options options);
    ~DemoBackend();
    DemoBackend(const DemoBackend&) = delete;
    DemoBackend& operator=(const DemoBackend&) = delete;

    int port() const;
    // "https://127.0.0.1:<port>/": the base URL the app's client is given.
    std::string baseURL() const;
    // "https://127.0.0.1:<another port>/": the picture listener (always a free port).
    std::string picturesURL() const;
    // "https://127.0.0.1:<portal port>/": the web portal.
    std::string portalURL() const;

    // Back to the start: the fixtures read again (users, passwords and hash
    // tokens as in users.json), no device logged in, no scripted answer, the
    // records, the outbox and the request log empty, and the options'
    // certificate policy, reference instant, log-in lifetime and revalidation
    // ages, no portal session or order (the portal's pool cookie and the mail
    // observers stay). Held requests are released first.
    // Raises std::runtime_error as the constructor does; the previous state is
    // then kept.
    void reset();
    // reset(), then the demo profile (kDemoProfile) holds exactly `count`
    // bookings made from the first booking fixture, with distinct references
    // ("WG0001", ...) and ticket numbers, instead of its fixture bookings
    // (which stay known by reference). Raises std::invalid_argument above 9999.
    void reset(std::size_t generatedDemoBookings);

    // The instant the fixtures' dates are rendered against; nullopt for the system clock.
    void setNow(std::optional<std::chrono::system_clock::time_point> instant);
    std::chrono::system_clock::time_point now() const;

    void setClientCertificates(DemoClientCertificates policy);

    // Until the next reset, GetConfiguration answers `value` for the setting
    // `key`: every entry of configuration.json whose key is `key`, or whose
    // name (the key's part after its last ".", which is what the app reads)
    // is `key`, takes the value ("webcontentviewsenabled" sets
    // "Wayminder.App.webcontentviewsenabled"); with none, an entry of that
    // key is added. The value may hold placeholders, rendered as the
    // fixtures' are. Raises std::invalid_argument for an empty key.
    void setConfigurationValue(const std::string& key, const std::string& value);

    // Ends the log-in of every device now (its next call that needs one gets
    // -100), and every portal session with it.
    void expireLogins();
    void setLoginLifetime(std::chrono::seconds lifetime);
    // The user name a device is logged in as; nullopt when it is not (or its log-in expired).
    std::optional<std::string> loggedInUser(const std::string& deviceIdentifier) const;
    // Marks every device logged in as the profile `userName` (its log-in
    // expired or not) for re-validation. Raises std::invalid_argument when no
    // profile has that user name.
    void requireRevalidation(const std::string& userName);
    // Whether the profiles' "RevalidateAfter" ages apply (until the next reset).
    void setRevalidationAges(bool apply);
    // The portal sessions LoginView issued that have not expired, in the order of issue.
    // A session lasts as long as a log-in (setLoginLifetime()).
    std::vector<DemoPortalSession> portalSessions() const;

    // Queues `answer` for the next `times` requests of an endpoint
    // ("V1/Profile/LoginUser", with or without a leading "/"), whatever the
    // arguments in its path (a file by its first three segments,
    // "images/destinations/OSL.jpg", a portal page by "portal/" and its whole
    // path, "portal/help/baggage"); later calls queue behind earlier ones.
    // Requests without the app's credential still get 401, and unknown
    // endpoints may be scripted too.
    void script(const std::string& endpoint, DemoAnswer answer, int times = 1);
    // Forgets every queued answer.
    void clearScripts();
    // Waits until `count` requests of the endpoint are held (released ones
    // counted too), up to `limit`; false when they did not come.
    bool waitUntilHeld(const std::string& endpoint, std::size_t count = 1,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Lets the held requests of the endpoint go on.
    void release(const std::string& endpoint);

    // Every request the API's listener received so far (method, raw target,
    // headers, body, the client certificate's subject), in order of arrival;
    // the picture listener's are in pictureServer().requests(), the portal's
    // in portalServer().requests().
    std::vector<TestRequest> requests() const;
    // The n-th request (from 1), waiting for it up to `limit`; nullopt when it has not come.
    std::optional<TestRequest> waitForRequest(std::size_t number,
                                              std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Empties the three listeners' request logs.
    void clearRequests();

    // The AppLogger lines and RegisterDevice calls received since the start or the last reset.
    std::vector<DemoLogLine> appLogLines() const;
    std::vector<DemoDeviceRegistration> deviceRegistrations() const;
    // The mails sent since the start or the last reset, in order.
    std::vector<DemoMail> outbox() const;
    // Calls `observer` with every mail sent from now on, after it is in the
    // outbox, on the thread that answers the request (without the server's
    // lock held: it may call the backend). Observers stay across resets.
    void observeMail(std::function<void(const DemoMail&)> observer);

    // The server underneath.
    TestServer& server();
    // The picture listener underneath: its own request log.
    TestServer& pictureServer();
    // The web portal's listener underneath: its own request log.
    TestServer& portalServer();

    // Stops serving; held requests end. Idempotent.
    void stop();

private:
    struct State;
    void startOver(DemoFixtures fixtures);
    std::shared_ptr<State> state_;
};
