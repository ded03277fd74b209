/*
 * Runs the demo apps API, its picture listener and its web portal on one shared state. A request
 * passes the credential and path checks, takes a scripted answer if one is queued (and may wait
 * there for its release), and otherwise reaches the handler registered under its first three path
 * segments. Handlers run with the state's mutex held and work on the fixtures, the log-ins and the
 * portal sessions; mail observers are called after the mutex is given back. The controls at the
 * end change that state under the same mutex and wake waiting requests through one condition
 * variable. A reset loads new fixtures first and then swaps them in, so a failed load changes
 * nothing.
 */
#include "DemoBackend/DemoBackend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "DemoAnswerData.h"
#include "DemoBarcodeTable.h"
#include "DemoFixtures.h"
#include "DemoPortal.h"
#include "DemoRequest.h"
#include "DemoTravel.h"
#include "TestPKI/TestPKI.h"

using nlohmann::json;

namespace {

// The result codes of the demo apps API besides 0 (success), -13 (blocked) and
// -100 (no log-in), which the app gives a meaning of its own.
constexpr int kBadRequest = -1;           // the body is no object, or a parameter is missing or malformed
constexpr int kWrongCredentials = -10;    // unknown user name, wrong password or hash token
constexpr int kRevalidate = -12;          // the device must log in with the password again
constexpr int kBlocked = -13;             // the profile is blocked
constexpr int kUserNameTaken = -20;       // CreateUser with a user name that exists
constexpr int kWrongOldPassword = -30;    // ChangePassword with a wrong old password
constexpr int kUnknownProfile = -51;      // no profile has this e-mail address or user name
constexpr int kSharedEmailAddress = -52;  // several profiles share the e-mail address
constexpr int kNotLoggedIn = -100;        // the call needs a logged-in profile

TestAnswer plainAnswer(int status, const std::string& text) {
    return TestAnswer().withStatus(status).withHeader("Content-Type", "text/plain; charset=utf-8").withBody(text);
}

// "V1/Profile/LoginUser" from "/V1/Profile/LoginUser" or "V1/Profile/LoginUser".
std::string endpointKey(const std::string& endpoint) {
    // script(), release() and waitUntilHeld() use this form, which matches the key that
    // State::answer() joins from path segments without a leading slash. Only one slash is removed.
    return !endpoint.empty() && endpoint[0] == '/' ? endpoint.substr(1) : endpoint;
}

using Reply = DemoReply;

}  // namespace

std::optional<DemoClientCertificates> demoClientCertificatesNamed(const std::string& name) {
    if (name == "both") return DemoClientCertificates::Both;
    if (name == "new-only") return DemoClientCertificates::NewOnly;
    if (name == "none") return DemoClientCertificates::None;
    return std::nullopt;
}

// Shifts the instant by the offset and then splits it up as if it were UTC, so the time zone of
// the process plays no part. 12:00 UTC at -90 minutes gives "T103000". Rounding is downwards, also
// for instants before 1970.
std::string demoServerDateText(std::chrono::system_clock::time_point instant, int utcOffsetMinutes) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
    std::time_t local = static_cast<std::time_t>(seconds + utcOffsetMinutes * 60LL);
    std::tm fields{};
    gmtime_r(&local, &fields);
    char text[80];  // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d%02d%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

std::optional<std::chrono::system_clock::time_point> demoInstantNamed(const std::string& text) {
    std::tm fields{};
    char zone = 0, extra = 0;
    // Seven conversions are six numbers and the zone letter. The eighth, `extra`, has to fail: a
    // number with fewer digits would leave room for one more character within the 20, and the
    // count would be 8.
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &zone, &extra) != 7 ||
        zone != 'Z')
        return std::nullopt;
    // The day is only checked against 31 here; the length of the month is checked after the
    // conversion below.
    if (fields.tm_mon < 1 || fields.tm_mon > 12 || fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 ||
        fields.tm_min > 59 || fields.tm_sec > 59)
        return std::nullopt;
    // timegm rewrites the fields it is given, so the day as written is kept for the comparison.
    // The struct counts years from 1900 and months from 0, hence the two subtractions.
    std::tm given = fields;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    std::time_t seconds = timegm(&fields);
    // timegm normalises a day that does not exist (February 30th); refuse it.
    std::tm back{};
    gmtime_r(&seconds, &back);
    // 2026-02-30 comes back as March 2nd, and 2 differs from 30. Comparing the day is enough,
    // since a day past the month's end lands on one of the first days of the next month.
    if (back.tm_mday != given.tm_mday) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}

// Scripted answers.

DemoAnswer DemoAnswer::endpoint() { return DemoAnswer(std::make_shared<Data>()); }

// Builds a complete fixed answer at once, so text that is no JSON object raises
// std::invalid_argument in the test that scripts it and not later in a request.
DemoAnswer DemoAnswer::envelope(int code, std::string description, std::string answerJSON) {
    // (Inside DemoAnswer, `json` names the factory below.)
    nlohmann::json answer = nlohmann::json::parse(answerJSON, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        throw std::invalid_argument("DemoAnswer::envelope: the answer is no JSON object: " + answerJSON);
    return raw(demoJSONAnswer(demoEnvelope(code, description, std::move(answer))));
}

DemoAnswer DemoAnswer::json(std::string body) {
    return raw(TestAnswer().withHeader("Content-Type", "application/json; charset=utf-8").withBody(std::move(body)));
}

// The text ends inside an open string with both objects unclosed, so no JSON parser can accept it.
DemoAnswer DemoAnswer::invalidJSON() { return json(R"({"Result": {"Code": 0, "Description": "cut off)"); }

DemoAnswer DemoAnswer::status(int httpStatus, std::string body, std::string contentType) {
    return raw(TestAnswer()
                   .withStatus(httpStatus)
                   .withHeader("Content-Type", std::move(contentType))
                   .withBody(std::move(body)));
}

// Only the delivery is cut. The endpoint still runs in full, so changes it makes to the state stay
// although the client does not get the whole answer.
DemoAnswer DemoAnswer::resetConnection(std::size_t bodyBytes) {
    auto data = std::make_shared<Data>();
    data->kind = Data::Kind::ResetAfter;
    data->resetAfter = bodyBytes;
    return DemoAnswer(std::move(data));
}

// The other factories that give a fixed answer end here. A fixed answer is sent without running
// the endpoint, so it changes no log-in, booking or profile.
DemoAnswer DemoAnswer::raw(TestAnswer answer) {
    auto data = std::make_shared<Data>();
    data->kind = Data::Kind::Fixed;
    data->fixed = std::move(answer);
    return DemoAnswer(std::move(data));
}

// The data is shared between copies of an answer and treated as constant, so the flag is set on a
// fresh copy and the answer this was called on stays as it was.
DemoAnswer DemoAnswer::held() const {
    auto data = std::make_shared<Data>(*data_);
    data->held = true;
    return DemoAnswer(std::move(data));
}

// The server's state.

struct DemoBackend::State {
    using Endpoint = std::function<Reply(State&, const DemoCall&)>;
    // `needsLogin` makes endpointAnswer() look for a re-validation mark and nothing more. Whether
    // the device is logged in at all is checked by the handlers themselves, which answer -100.
    struct Route {
        const char* method;
        Endpoint code;
        bool needsLogin = false;  // a marked device gets -12 instead
    };
    // Both times are on the steady clock, so neither setNow() nor a change of the system clock
    // ends or prolongs a log-in.
    struct Login {
        std::string userName;
        std::chrono::steady_clock::time_point expires;
        // The log-in with the password that began it, which a profile's
        // "RevalidateAfter" counts from: log-ins by hash token and renewals
        // keep it.
        std::chrono::steady_clock::time_point since;
        bool mustRevalidate = false;  // marked by a reset or by requireRevalidation()
    };

    // Kept as given, with the fixtures folder filled in, because a reset restores the policy, the
    // instant, the lifetime and the ages from here.
    Options options;
    // Atomic because the API listener's certificate check reads it without taking the mutex.
    std::atomic<DemoClientCertificates> policy{DemoClientCertificates::Both};
    // Filled by the constructor before a listener exists and not changed later, which is why
    // endpointAnswer() may search it without the mutex.
    std::map<std::string, Route> endpoints;  // "V1/<Area>/<Name>" -> its code
    std::unique_ptr<TestServer> server;
    std::unique_ptr<TestServer> pictures;  // images/ only, no client certificate asked
    std::unique_ptr<TestServer> portal;    // the web portal's pages and assets, no client certificate asked
    std::unique_ptr<DemoPassSigner> signer;
    DemoBarcodeTable barcodes;  // thread safe on its own

    // Mutable so that const members such as portalSessions() and waitUntilHeld() can lock it. It
    // is not recursive: code that runs with it held must not call a public DemoBackend method that
    // locks it.
    mutable std::mutex mutex;
    // Shared by the held requests and by waitUntilHeld() for all endpoints, so it is signalled
    // with notify_all and the waiters check their own condition.
    mutable std::condition_variable changed;
    // Guarded by the mutex:
    DemoFixtures fixtures;  // users as changed by the calls
    // Sets the dates in rendered texts and the issue time of portal sessions. Expiry does not
    // depend on it.
    std::optional<std::chrono::system_clock::time_point> fixedNow;
    std::chrono::seconds loginLifetime{0};
    bool revalidationAges = false;
    // Expired entries stay in the map, because RetryLogin renews them and a re-validation mark
    // applies to them too.
    std::map<std::string, Login> logins;  // device ("X-UDID") -> its log-in
    std::map<std::string, std::deque<DemoAnswer>> scripts;
    // Numbers handed out and numbers let go, per endpoint key. A held request takes the next
    // heldCount as its ticket and goes on once releasedCount has reached it.
    std::map<std::string, std::size_t> heldCount, releasedCount;
    unsigned long generation = 0;  // raised by reset and stop: every held request goes on
    bool stopping = false;
    std::vector<DemoLogLine> logLines;
    std::vector<DemoDeviceRegistration> registrations;
    std::vector<DemoMail> outbox;
    // Filled by resetPassword() and emptied by endpointAnswer() under the same lock, so a request
    // passes on only the mails it caused itself.
    std::vector<DemoMail> unobserved;  // sent by the request being answered, for the observers
    std::vector<std::function<void(const DemoMail&)>> mailObservers;
    DemoPortalState portalState;
    std::mt19937_64 random{std::random_device{}()};

    // Decides on a client certificate by its subject text. With NewOnly the deprecated certificate
    // is recognised by its common name, and any other subject is accepted.
    bool accepts(const std::string& subject) const {
        switch (policy.load()) {
            case DemoClientCertificates::Both:
                return true;
            case DemoClientCertificates::NewOnly:
                return subject.find("CN=Wayminder App Client Deprecated") == std::string::npos;
            case DemoClientCertificates::None:
                return false;
        }
        // Reached only for a value outside the enumeration, which is refused.
        return false;
    }

    TestAnswer answer(const TestRequest& request);
    TestAnswer portalAnswer(const TestRequest& request);
    // Takes the next scripted answer of `key` into `scripted` and, when it is
    // held, waits for its release; false when the server stops meanwhile.
    bool takeScript(const std::string& key, std::optional<DemoAnswer>& scripted);
    TestAnswer endpointAnswer(const TestRequest& request, const std::vector<std::string>& segments);
    TestAnswer imageAnswer(const TestRequest& request, const std::vector<std::string>& segments);
    void addProfileEndpoints();
    void addConfigurationEndpoints();
    void addNotificationEndpoints();
    void addTravelEndpoints();

    // The following run with the mutex held.
    std::chrono::system_clock::time_point now() const {
        return fixedNow ? *fixedNow : std::chrono::system_clock::now();
    }
    // Holds a pointer into the fixtures, so use the result under the same lock and do not keep it:
    // a reset replaces the fixtures. The three listeners must exist, since their addresses are
    // part of it.
    DemoRendering rendering() const {
        return {now(), server->url("/"), &fixtures.utcOffsetMinutes, pictures->url("/"), portal->url("/")};
    }
    json rendered(const json& value) const { return demoRendered(value, rendering()); }
    // User names (and e-mail addresses) are compared without case.
    static bool sameUserName(const std::string& a, const std::string& b) {
        return demoLowercased(a) == demoLowercased(b);
    }
    // The pointer leads into the fixtures' own list, so changes through it are changes to the
    // profile. It is good only while the mutex is held, and null when no name matches.
    DemoUser* userNamed(const std::string& name) {
        for (auto& user : fixtures.users)
            if (sameUserName(user.userName(), name)) return &user;
        return nullptr;
    }
    // The user the device is logged in as; null when it is not, or its log-in expired.
    DemoUser* loggedInUser(const std::string& device) {
        auto found = logins.find(device);
        // A log-in counts as expired from the very instant in `expires`, and its entry is left in
        // place.
        if (found == logins.end() || std::chrono::steady_clock::now() >= found->second.expires) return nullptr;
        return userNamed(found->second.userName);
    }
    // Logs the device in as `user`; a log-in without the password (by hash
    // token, or a renewal) keeps the time of the device's log-in with it.
    void logIn(const std::string& device, const DemoUser& user, bool withPassword) {
        // Example with a lifetime of one hour: after a password log-in at 10:00, a token log-in at
        // 10:40 expires at 11:40 but keeps 10:00 as `since`. A token log-in as another profile
        // starts `since` anew.
        const auto start = std::chrono::steady_clock::now();
        auto since = start;
        if (auto found = logins.find(device);
            !withPassword && found != logins.end() && sameUserName(found->second.userName, user.userName()))
            since = found->second.since;
        // Replacing the entry also drops the re-validation mark. Callers that log in without the
        // password must therefore have checked mustRevalidate() first: LoginUser does so itself,
        // and RetryLogin relies on its needsLogin flag.
        logins[device] = {user.userName(), start + loginLifetime, since, false};
    }
    // Whether the device's log-in (expired or not) must be renewed with the
    // password; false for a device without one. `as`: only when it is that
    // profile's.
    bool mustRevalidate(const std::string& device, const DemoUser* as = nullptr) {
        // A mark set by hand or by a password reset applies at once, whatever the ages option
        // says. The age is compared with the last password log-in, so renewals and token log-ins
        // do not postpone it.
        auto found = logins.find(device);
        if (found == logins.end()) return false;
        const Login& login = found->second;
        if (as && !sameUserName(login.userName, as->userName())) return false;
        if (login.mustRevalidate) return true;
        const DemoUser* user = userNamed(login.userName);
        return revalidationAges && user && user->revalidateAfter &&
               std::chrono::steady_clock::now() - login.since >= *user->revalidateAfter;
    }
    void markForRevalidation(const DemoUser& user) {
        for (auto& [device, login] : logins)
            if (sameUserName(login.userName, user.userName())) login.mustRevalidate = true;
    }
    // Ten letters and digits, at least one of each: it passes the registration's
    // password rule and every character is on the keyboard's first two planes.
    std::string newPassword() {
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        // The array's size counts the closing zero byte: 62 characters give a size of 63, and the
        // last usable index is 61.
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
        // A draw that lacks a digit or a letter is thrown away whole and repeated. About one draw
        // in six has no digit, so the loop normally ends after one or two rounds.
        while (true) {
            std::string password;
            for (int i = 0; i < 10; ++i) password += kAlphabet[pick(random)];
            // The cast is needed because isdigit is undefined for a negative char.
            const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
            if (std::any_of(password.begin(), password.end(), isDigit) &&
                !std::all_of(password.begin(), password.end(), isDigit))
                return password;
        }
    }
    // A reset: a new password for the profile, mailed to its address, and
    // every device logged in as it asked for that password.
    void resetPassword(DemoUser& user) {
        // The password changes before the devices are marked, both under the caller's lock, so no
        // request sees one without the other. The hash token is left alone; the mark is what stops
        // a logged-in device from going on with it.
        user.password = newPassword();
        markForRevalidation(user);
        // A profile with a missing or empty first name is greeted by its user name.
        const std::string greeting = user.profile.value("FirstName", "");
        DemoMail mail{user.emailAddress(),
                      user.userName(),
                      "Your new Wayminder password",
                      "Hello " + (greeting.empty() ? user.userName() : greeting) +
                          ",\n\nthe password of your profile " + user.userName() +
                          " has been reset. Your new password is:\n\n    " + user.password +
                          "\n\nLog in with it in the app. Your old password no longer works.\n",
                      user.password,
                      std::chrono::system_clock::now()};
        // The copy goes to the outbox first, because the next line moves the mail away. An
        // observer can thus already find the mail in outbox().
        outbox.push_back(mail);
        unobserved.push_back(std::move(mail));
    }
    // A draw gives 16 hexadecimal digits, and the buffer has one more place for the closing zero.
    // For 24 digits two draws make 32, of which the first 24 are kept.
    std::string randomHex(std::size_t digits) {
        std::string text;
        while (text.size() < digits) {
            char piece[17];
            std::snprintf(piece, sizeof piece, "%016llx", static_cast<unsigned long long>(random()));
            text += piece;
        }
        return text.substr(0, digits);
    }
    // The user as log-in and profile answers carry it.
    json userAnswer(const DemoUser& user) const {
        json answer = user.profile;
        // Profiles made by CreateUser are not rendered, so a name typed as "${base}" comes back as
        // typed. The hash token is added to the copy only and does not enter the stored profile.
        if (user.rendersPlaceholders) answer = rendered(answer);
        answer["HashToken"] = user.hashToken;
        return demoEnvelope(0, "", std::move(answer));
    }
    // The caller holds the mutex, or no listener runs yet as in the constructor. The mail
    // observers, the generation and the `stopping` flag are left alone on purpose. Anything new
    // that a test can change must be put back here, or it leaks into the next test.
    void startOver(DemoFixtures loaded) {
        fixtures = std::move(loaded);
        fixedNow = options.now;
        loginLifetime = options.loginLifetime;
        policy = options.clientCertificates;
        logins.clear();
        scripts.clear();
        heldCount.clear();
        releasedCount.clear();
        logLines.clear();
        registrations.clear();
        outbox.clear();
        unobserved.clear();
        revalidationAges = options.revalidationAges;
        portalState.clear();
    }
};

// Serves the API listener and the picture listener alike. The order matters: credential, path,
// script, then the endpoint, so a request without the credential gets its 401 and leaves the
// queued answers untouched.
TestAnswer DemoBackend::State::answer(const TestRequest& request) {
    // The banner and the airport pictures are public: the app's image views
    // load them without the API's credential.
    const bool image = request.target.rfind("/images/", 0) == 0;
    if (!image && !demoCredentialAccepted(request.header("Authorization")))
        return plainAnswer(401, "unauthorised").withHeader("WWW-Authenticate", "Basic realm=\"apps\"");
    auto segments = demoPathSegments(request.target);
    if (!segments) return plainAnswer(400, "malformed path");
    std::string key;
    // At most three segments form the key, so the arguments play no part: "/V1/Files/Pass/A/B" is
    // scripted and held as "V1/Files/Pass".
    for (std::size_t i = 0; i < segments->size() && i < 3; ++i) key += (i ? "/" : "") + (*segments)[i];

    std::optional<DemoAnswer> scripted;
    if (!takeScript(key, scripted)) return plainAnswer(503, "stopped");
    // Sent before the endpoint is looked up, which is why a path without a handler can be scripted
    // too.
    if (scripted && scripted->data().kind == DemoAnswer::Data::Kind::Fixed) return scripted->data().fixed;
    // Made only after takeScript() has returned, so a held request is answered from the state at
    // its release and not at its arrival.
    TestAnswer answer = image ? imageAnswer(request, *segments) : endpointAnswer(request, *segments);
    if (scripted && scripted->data().kind == DemoAnswer::Data::Kind::ResetAfter)
        answer = answer.withResetAfter(scripted->data().resetAfter);
    return answer;
}

// Shared by the API, the pictures and the portal. With nothing queued it returns true and leaves
// `scripted` empty.
bool DemoBackend::State::takeScript(const std::string& key, std::optional<DemoAnswer>& scripted) {
    std::unique_lock<std::mutex> lock(mutex);
    if (auto found = scripts.find(key); found != scripts.end() && !found->second.empty()) {
        scripted = found->second.front();
        // Removed before the wait, so the next request of the endpoint takes the following answer
        // and does not get stuck behind this one.
        found->second.pop_front();
    }
    if (scripted && scripted->data().held) {
        // Two held requests get tickets 1 and 2; release() then raises releasedCount to 2 and both
        // go on. A third one arriving later gets ticket 3 and waits for another release.
        std::size_t ticket = ++heldCount[key];
        // A reset empties both counters, after which this ticket could no longer be reached in
        // step. The changed generation lets the request go on instead.
        unsigned long started = generation;
        // Wakes waitUntilHeld(), which watches heldCount.
        changed.notify_all();
        // The wait gives the mutex back while it sleeps, so other requests and release() can go on
        // meanwhile.
        changed.wait(lock, [&] { return stopping || generation != started || releasedCount[key] >= ticket; });
        if (stopping) return false;
    }
    return true;
}

// The portal asks for no credential, and its script key is the whole path and not the first three
// segments: "/help/baggage" becomes "portal/help/baggage". A malformed path has the bare key
// "portal".
TestAnswer DemoBackend::State::portalAnswer(const TestRequest& request) {
    auto segments = demoPathSegments(request.target);
    std::string key = "portal";
    for (const auto& segment : segments.value_or(std::vector<std::string>{})) key += "/" + segment;
    std::optional<DemoAnswer> scripted;
    if (!takeScript(key, scripted)) return plainAnswer(503, "stopped");
    TestAnswer answer;
    if (scripted && scripted->data().kind == DemoAnswer::Data::Kind::Fixed) {
        answer = scripted->data().fixed;
    } else if (!segments) {
        answer = plainAnswer(400, "malformed path");
    } else {
        // Held while the page is made, because the portal's code works on the shared fixtures and
        // sessions. The wait for a release is over by then, so a held page does not block other
        // requests.
        std::lock_guard<std::mutex> lock(mutex);
        DemoPortalContext context{fixtures, rendering(), portalState, *signer};
        answer = demoPortalAnswer(context, request, *segments);
    }
    if (scripted && scripted->data().kind == DemoAnswer::Data::Kind::ResetAfter)
        answer = answer.withResetAfter(scripted->data().resetAfter);
    // The load balancer's cookie on every answer, scripted ones too.
    return answer.withHeader("Set-Cookie", portalState.poolCookie);
}

// Looks the handler up, parses the body, runs the handler under the mutex and turns its reply into
// an answer. Unknown names give 404 and a wrong method 405, both without an envelope; errors after
// that are HTTP 200 with a result code.
TestAnswer DemoBackend::State::endpointAnswer(const TestRequest& request, const std::vector<std::string>& segments) {
    if (segments.size() < 3) return plainAnswer(404, "not found");
    auto found = endpoints.find(segments[0] + "/" + segments[1] + "/" + segments[2]);
    if (found == endpoints.end()) return plainAnswer(404, "not found");
    if (request.method != found->second.method) return plainAnswer(405, "method not allowed");

    // Segments from the fourth on are the handler's arguments. The device is whatever "X-UDID"
    // says, and log-ins are kept under that text.
    DemoCall call{request, {segments.begin() + 3, segments.end()}, json(), request.header("X-UDID")};
    if (request.method == "POST") {
        // Parsing without exceptions marks bad text as discarded. A POST needs a JSON object even
        // where the handler reads nothing from it, as MessageReport does, so an empty body is
        // answered with -1.
        call.body = json::parse(request.inflatedBody, nullptr, false);
        if (call.body.is_discarded() || !call.body.is_object())
            return demoJSONAnswer(demoEnvelope(kBadRequest, "The request body is not a JSON object."));
    }
    std::optional<Reply> answered;
    std::vector<DemoMail> sent;
    std::vector<std::function<void(const DemoMail&)>> observers;
    {
        // One lock covers the re-validation check and the handler, so a reset or a mark set by
        // another thread cannot fall between them.
        std::lock_guard<std::mutex> lock(mutex);
        // Checked before the handler, so a device that is both marked and expired gets -12 and not
        // -100.
        if (found->second.needsLogin && mustRevalidate(call.device))
            answered = demoEnvelope(kRevalidate, "Please enter your password again.");
        else
            answered = found->second.code(*this, call);
        // Swapping leaves the shared list empty for the next request. The observers are copied
        // only when there is a mail to deliver.
        sent.swap(unobserved);
        if (!sent.empty()) observers = mailObservers;
    }
    // Runs without the mutex, so an observer may call the backend. The client's answer is made
    // after the observers return, so a slow one delays it.
    for (const auto& mail : sent)
        for (const auto& observer : observers) observer(mail);
    Reply& reply = *answered;
    // A file reply goes out as it is; the reply's headers are added to JSON answers only.
    if (reply.file) return *reply.file;
    TestAnswer answer = demoJSONAnswer(reply.body);
    for (auto& [name, value] : reply.headers) answer = answer.withHeader(name, value);
    return answer;
}

TestAnswer DemoBackend::State::imageAnswer(const TestRequest& request, const std::vector<std::string>& segments) {
    if (request.method != "GET") return plainAnswer(405, "method not allowed");
    std::lock_guard<std::mutex> lock(mutex);
    // The leading "images" segment is dropped, and the rest names the picture within the fixtures.
    return demoImageAnswer(fixtures, {segments.begin() + 1, segments.end()});
}

// Registers handlers that endpointAnswer() later runs with the mutex held. They work on the State
// they are passed and must not call DemoBackend's public methods, whose lock would wait for
// itself.
void DemoBackend::State::addProfileEndpoints() {
    // A new profile, logged in on the device, for the server's life (until
    // the reset); answered whole, as LoginUser answers it.
    endpoints["V1/Profile/CreateUser"] = {
        "POST", [](State& state, const DemoCall& call) -> Reply {
            // A missing parameter reads as empty text, so the checks below treat missing and empty
            // alike.
            auto text = [&](const char* key) { return demoTextParameter(call, key).value_or(""); };
            const std::string userName = text("username"), password = text("password");
            const std::string firstName = text("firstname"), lastName = text("lastname");
            if (firstName.empty() || lastName.empty() || userName.empty() || password.empty())
                return demoEnvelope(kBadRequest, "A first name, a last name, a user name and a password are needed.");
            // The user name is also stored as the profile's e-mail address, where password resets
            // are mailed.
            if (!demoIsEmailAddress(userName))
                return demoEnvelope(kBadRequest, "The user name must be an e-mail address.");
            if (state.userNamed(userName)) return demoEnvelope(kUserNameTaken, "This user name is already taken.");
            // The registration's words for the gender, stored as the profiles hold it.
            const std::string genderWord = demoLowercased(text("gender"));
            // "Male" gives "M" and "women" gives "F" in any case; any other word, or none, is
            // stored as empty text.
            const std::string gender = genderWord == "male" ? "M" : genderWord == "women" ? "F" : "";
            // "+<prefix><number>"; the number alone without a prefix.
            std::string prefix = text("phoneprefix");
            // Both "+47" and "47" as prefix turn the number 90000000 into "+4790000000". Without a
            // number the result is empty, whatever the prefix.
            if (!prefix.empty() && prefix[0] == '+') prefix.erase(0, 1);
            const std::string number = text("mobilephone");
            const std::string phone = number.empty() || prefix.empty() ? number : "+" + prefix + number;
            DemoUser user;
            user.password = password;
            user.hashToken = state.randomHex(32);
            user.rendersPlaceholders = false;
            user.profile = {
                {"UserName", userName},         {"FirstName", firstName},
                {"LastName", lastName},         {"Gender", gender},
                {"EmailAddress", userName},     {"MobilePhone", phone},
                {"Currency", text("currency")}, {"DefaultLanguage", text("language")},
                {"PreferredAirportCode", ""},   {"RewardNumber", ""},
                {"RewardBalance", 0},           {"InFlight", false},
                {"MustChangePassword", false},  {"AcceptNewsletterEmail", text("acceptNewsletterEmail") == "true"}};
            state.fixtures.users.push_back(user);
            state.logIn(call.device, user, true);
            return state.userAnswer(user);
        }};
    // Accepts the password or the hash token. An unknown name, a wrong password and a wrong token
    // share one answer, so the client cannot tell which it was.
    endpoints["V1/Profile/LoginUser"] = {
        "POST", [](State& state, const DemoCall& call) -> Reply {
            auto userName = demoTextParameter(call, "username");
            if (!userName) return demoEnvelope(kBadRequest, "A user name is needed.");
            auto password = demoTextParameter(call, "password");
            auto hashToken = demoTextParameter(call, "hashtoken");
            DemoUser* user = state.userNamed(*userName);
            // The password is looked at first: when it is right, the log-in counts as one by
            // password even if a token came along. A wrong password beside a right token still
            // passes, as a log-in by token.
            const bool byPassword = user && password && *password == user->password;
            if (!byPassword && !(user && hashToken && *hashToken == user->hashToken))
                return demoEnvelope(kWrongCredentials, "The user name or the password is wrong.");
            // From here on `user` is not null, since both ways past the check above require it.
            // The block is reported only to someone who has given valid credentials.
            if (user->blocked)
                return demoEnvelope(kBlocked, "This profile is blocked. Please call our customer centre.");
            // The hash token alone does not do for a device asked for the password.
            if (!byPassword && state.mustRevalidate(call.device, user))
                return demoEnvelope(kRevalidate, "Please enter your password again.");
            // `byPassword` decides whether the time for the re-validation age starts again.
            state.logIn(call.device, *user, byPassword);
            return state.userAnswer(*user);
        }};
    endpoints["V1/Profile/LogoutProfile"] = {"GET", [](State& state, const DemoCall& call) -> Reply {
                                                 if (!demoHasPosition(call))
                                                     return demoEnvelope(kBadRequest,
                                                                         "The position is missing or malformed.");
                                                 // The entry is removed and not just expired, so
                                                 // RetryLogin cannot bring the log-in back. A device
                                                 // without a log-in gets the same success.
                                                 state.logins.erase(call.device);
                                                 return demoEnvelope(0, "");
                                             }};
    // The log-in is checked before the parameters, and the new password's presence before the old
    // password is compared. Devices already logged in stay so, because a log-in remembers the user
    // name and not the token.
    endpoints["V1/Profile/ChangePassword"] = {"POST",
                                              [](State& state, const DemoCall& call) -> Reply {
                                                  DemoUser* user = state.loggedInUser(call.device);
                                                  if (!user) return demoEnvelope(kNotLoggedIn, "Please log in again.");
                                                  auto oldPassword = demoTextParameter(call, "oldpassword");
                                                  auto newPassword = demoTextParameter(call, "newpassword");
                                                  if (!newPassword || newPassword->empty())
                                                      return demoEnvelope(kBadRequest, "The new password is missing.");
                                                  if (!oldPassword || *oldPassword != user->password)
                                                      return demoEnvelope(kWrongOldPassword,
                                                                          "The old password is wrong.");
                                                  user->password = *newPassword;
                                                  // A new token: one stored before the change no longer logs the user
                                                  // in.
                                                  user->hashToken = state.randomHex(32);
                                                  return demoEnvelope(0, "Your password has been changed.");
                                              },
                                              true};
    endpoints["V1/Profile/ResetPasswordByEmail"] = {
        "POST", [](State& state, const DemoCall& call) -> Reply {
            auto email = demoTextParameter(call, "email");
            if (!email || email->empty()) return demoEnvelope(kBadRequest, "The e-mail address is missing.");
            // Matches are collected first, so that an address shared by several profiles changes
            // none of them. The pointers stay good because the list does not change under the
            // lock.
            std::vector<DemoUser*> matches;
            for (auto& user : state.fixtures.users)
                if (State::sameUserName(user.emailAddress(), *email)) matches.push_back(&user);
            if (matches.empty()) return demoEnvelope(kUnknownProfile, "No profile has this e-mail address.");
            if (matches.size() > 1)
                return demoEnvelope(
                    kSharedEmailAddress,
                    "Several profiles share this e-mail address. Please reset the password by user name.");
            state.resetPassword(*matches[0]);
            return demoEnvelope(0, "We have sent an e-mail with a new password to " + *email + ".");
        }};
    endpoints["V1/Profile/ResetPasswordByUsername"] = {
        "POST", [](State& state, const DemoCall& call) -> Reply {
            auto userName = demoTextParameter(call, "username");
            if (!userName || userName->empty()) return demoEnvelope(kBadRequest, "The user name is missing.");
            DemoUser* user = state.userNamed(*userName);
            if (!user) return demoEnvelope(kUnknownProfile, "No profile has this user name.");
            state.resetPassword(*user);
            return demoEnvelope(
                0, "We have sent an e-mail with a new password to the address of " + user->userName() + ".");
        }};
    endpoints["V1/Profile/GetUser"] = {"GET",
                                       [](State& state, const DemoCall& call) -> Reply {
                                           if (!demoHasPosition(call))
                                               return demoEnvelope(kBadRequest,
                                                                   "The position is missing or malformed.");
                                           // The position comes before the log-in here, so a
                                           // malformed one gives -1 even to a device that is not
                                           // logged in.
                                           DemoUser* user = state.loggedInUser(call.device);
                                           if (!user) return demoEnvelope(kNotLoggedIn, "Please log in again.");
                                           return state.userAnswer(*user);
                                       },
                                       true};
    endpoints["V1/Profile/LoggedInStatus"] = {"GET",
                                              [](State& state, const DemoCall& call) -> Reply {
                                                  // Only reports the state: asking does not prolong
                                                  // the log-in, which is what RetryLogin is for.
                                                  DemoUser* user = state.loggedInUser(call.device);
                                                  if (!user) return demoEnvelope(kNotLoggedIn, "Please log in again.");
                                                  return demoEnvelope(0, "Logged in as " + user->userName() + ".");
                                              },
                                              true};
    // Renews the log-in of a device that had one, expired or not.
    endpoints["V1/Profile/RetryLogin"] = {
        "GET",
        [](State& state, const DemoCall& call) -> Reply {
            // Searches the map directly because loggedInUser() would hide an expired entry. The
            // `needsLogin` flag below matters: without it a marked device could renew its log-in
            // here and lose the mark.
            auto found = state.logins.find(call.device);
            const DemoUser* user = found == state.logins.end() ? nullptr : state.userNamed(found->second.userName);
            if (!user) return demoEnvelope(kNotLoggedIn, "Please log in again.");
            state.logIn(call.device, *user, false);
            return demoEnvelope(0, "");
        },
        true};
    // The hand-over to the web portal: the portal's session cookie (under the
    // name the app renames) and a preference cookie.
    endpoints["V1/Profile/LoginView"] = {
        "POST", [](State& state, const DemoCall& call) -> Reply {
            // Reads "userName" where LoginUser reads "username". The name and token are enough;
            // the device need not be logged in to the API.
            auto userName = demoTextParameter(call, "userName");
            auto hashToken = demoTextParameter(call, "hashtoken");
            const DemoUser* user = userName ? state.userNamed(*userName) : nullptr;
            if (!user || !hashToken || *hashToken != user->hashToken)
                return demoEnvelope(kWrongCredentials, "The user name or the hash token is wrong.");
            if (user->blocked)
                return demoEnvelope(kBlocked, "This profile is blocked. Please call our customer centre.");
            // The portal knows the visitor by this session (which the app stores as "ASP.NET_SessionId").
            const std::string session = state.randomHex(24);
            // The issue time is on the reference clock and the expiry on the steady clock, so a
            // fixed instant does not keep a session alive. The running number gives
            // portalSessions() its order.
            state.portalState.sessions[session] = {user->userName(), call.device, state.now(),
                                                   std::chrono::steady_clock::now() + state.loginLifetime,
                                                   ++state.portalState.sessionsIssued};
            Reply reply = demoEnvelope(0, "");
            reply.headers = {
                {"Set-Cookie", "xASP.NET_SessionId=" + session + "; path=/; HttpOnly"},
                {"Set-Cookie",
                 "PortalLanguage=" + demoLowercased(user->profile.value("DefaultLanguage", "en")) + "; path=/"}};
            return reply;
        }};
}

void DemoBackend::State::addConfigurationEndpoints() {
    // Captures which member to read and not its content, so answers follow a reset and
    // setConfigurationValue(). Placeholders are rendered anew for each answer.
    auto fixture = [](json DemoFixtures::*member) {
        return [member](State& state, const DemoCall& call) -> Reply {
            if (!demoHasPosition(call)) return demoEnvelope(kBadRequest, "The position is missing or malformed.");
            return demoEnvelope(0, "", state.rendered(state.fixtures.*member));
        };
    };
    endpoints["V1/Config/GetConfiguration"] = {"GET", fixture(&DemoFixtures::configuration)};
    endpoints["V1/Config/GetCountries"] = {"GET", fixture(&DemoFixtures::countries)};
    endpoints["V1/Config/GetDestinations"] = {"GET", fixture(&DemoFixtures::destinations)};
    endpoints["V1/Config/Echo"] = {"GET", [](State&, const DemoCall& call) -> Reply {
                                       // The arguments are already decoded one by one:
                                       // "Echo/a%2Fb" has the single argument "a/b" and is echoed,
                                       // while "Echo/a/b" has two and is refused.
                                       if (call.arguments.size() != 1)
                                           return demoEnvelope(kBadRequest, "Echo takes one text.");
                                       return demoEnvelope(0, "", {{"InputEchoed", call.arguments[0]}});
                                   }};
    endpoints["V1/Config/EchoPost"] = {"POST", [](State&, const DemoCall& call) -> Reply {
                                           auto input = demoTextParameter(call, "input");
                                           if (!input) return demoEnvelope(kBadRequest, "The text to echo is missing.");
                                           return demoEnvelope(0, "", {{"InputEchoed", *input}});
                                       }};
    endpoints["V1/Config/AppLogger"] = {"POST", [](State& state, const DemoCall& call) -> Reply {
                                            auto line = demoTextParameter(call, "log");
                                            if (!line) return demoEnvelope(kBadRequest, "The log line is missing.");
                                            state.logLines.push_back({call.device, *line});
                                            return demoEnvelope(0, "");
                                        }};
}

void DemoBackend::State::addNotificationEndpoints() {
    endpoints["V1/Notification/RegisterDevice"] = {
        "POST", [](State& state, const DemoCall& call) -> Reply {
            auto type = demoTextParameter(call, "devicetype");
            if (!type || type->empty()) return demoEnvelope(kBadRequest, "The device type is missing.");
            // Calls are appended, so a device that registers twice appears twice. A missing token
            // stays distinct from an empty one, while missing coordinates become empty text.
            state.registrations.push_back({call.device, demoTextParameter(call, "devicetoken"), *type,
                                           demoTextParameter(call, "latitude").value_or(""),
                                           demoTextParameter(call, "longitude").value_or("")});
            return demoEnvelope(0, "");
        }};
    endpoints["V1/Notification/MessageReport"] = {"POST", [](State& state, const DemoCall&) -> Reply {
                                                      return demoEnvelope(0, "",
                                                                          state.rendered(state.fixtures.notifications));
                                                  }};
}

void DemoBackend::State::addTravelEndpoints() {
    for (const auto& endpoint : demoTravelEndpoints()) {
        // Copied into the handler, which outlives this loop and must not refer to its variable.
        auto code = endpoint.code;
        endpoints[endpoint.name] = {endpoint.method,
                                    [code](State& state, const DemoCall& call) -> Reply {
                                        // Built anew for each call, because the user and the
                                        // rendering are valid only under the current lock. The
                                        // user is null for a device that is not logged in, and the
                                        // travel code has to expect that.
                                        DemoTravelContext context{state.fixtures, state.rendering(),
                                                                  state.loggedInUser(call.device), *state.signer,
                                                                  &state.barcodes};
                                        return code(context, call);
                                    },
                                    endpoint.needsLogin};
    }
}

// The controls.

DemoBackend::DemoBackend() : DemoBackend(Options{}) {}

// The order is needed: fixtures and handlers come first, since a listener may be asked as soon as
// it is up, and the API's listener comes last, since its answers name the other two addresses. An
// unreadable fixture raises before any port is taken.
DemoBackend::DemoBackend(Options options) : state_(std::make_shared<State>()) {
    // Resolved before the options are stored, because reset() loads from the stored folder.
    if (options.fixturesFolder.empty()) options.fixturesFolder = WAYMINDER_DEMO_FIXTURES_DIR;
    state_->options = options;
    state_->startOver(DemoFixtures::load(options.fixturesFolder));
    state_->addProfileEndpoints();
    state_->addConfigurationEndpoints();
    state_->addNotificationEndpoints();
    state_->addTravelEndpoints();
    state_->signer =
        std::make_unique<DemoPassSigner>(options.pkiFolder.empty() ? TestPKI::folder() : options.pkiFolder);
    // The handlers hold a plain pointer. A shared one would make the state own listeners that own
    // the state, and it would never be freed.
    State* state = state_.get();
    // The app's image views offer no client certificate, so the pictures the
    // configuration points at are served where none is asked for. That listener
    // is up first: the API's answers name its address.
    state_->pictures = std::make_unique<TestServer>(TestServer::Options{
        .tls = true,
        .certificate = "server",
        .clientCertificates = TestClientCertificates::None,
        .pkiFolder = options.pkiFolder,
    });
    state_->pictures->setFallback([state](const TestRequest& request) {
        // This listener asks for no certificate, so it must refuse everything but pictures.
        // Without the check, API calls with the credential would be answered here as well.
        if (request.target.rfind("/images/", 0) != 0) return plainAnswer(404, "not found");
        return state->answer(request);
    });
    // The web portal: the app's web view offers no client certificate either.
    std::uniform_int_distribution<unsigned> digits(1, 999999999);
    // Drawn once before the portal listener starts and not changed afterwards, so portalAnswer()
    // can read it without the mutex. The remainder keeps the second number between 0 and 65535.
    state_->portalState.poolCookie = "BIGipServerPortalPool=" + std::to_string(digits(state_->random)) + "." +
                                     std::to_string(digits(state_->random) % 65536) + ".0000; path=/";
    state_->portal = std::make_unique<TestServer>(TestServer::Options{
        .tls = true,
        .certificate = "server",
        .clientCertificates = TestClientCertificates::None,
        .pkiFolder = options.pkiFolder,
        .port = options.portalPort,
    });
    state_->portal->setFallback([state](const TestRequest& request) { return state->portalAnswer(request); });
    state_->server = std::make_unique<TestServer>(TestServer::Options{
        .tls = true,
        .certificate = "server",
        .clientCertificates = TestClientCertificates::Required,
        .pkiFolder = options.pkiFolder,
        .port = options.port,
        .acceptClientCertificate = [state](const std::string& subject) { return state->accepts(subject); }});
    state_->server->setFallback([state](const TestRequest& request) { return state->answer(request); });
}

DemoBackend::~DemoBackend() { stop(); }

int DemoBackend::port() const { return state_->server->port(); }

std::string DemoBackend::baseURL() const { return state_->server->url("/"); }

std::string DemoBackend::picturesURL() const { return state_->pictures->url("/"); }

std::string DemoBackend::portalURL() const { return state_->portal->url("/"); }

// Loading happens before anything is touched and without the lock, so a bad fixture file raises
// here and leaves the running state whole.
void DemoBackend::reset() { startOver(DemoFixtures::load(state_->options.fixturesFolder)); }

// The bookings are generated in the freshly loaded copy, so a count that is refused raises before
// the swap.
void DemoBackend::reset(std::size_t generatedDemoBookings) {
    DemoFixtures loaded = DemoFixtures::load(state_->options.fixturesFolder);
    demoGenerateBookings(loaded, kDemoProfile, generatedDemoBookings);
    startOver(std::move(loaded));
}

// Raises the generation and swaps the state under one lock, then wakes the held requests. Those
// whose endpoint makes the answer get it from the new fixtures.
void DemoBackend::startOver(DemoFixtures loaded) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->generation;
        state_->startOver(std::move(loaded));
    }
    state_->changed.notify_all();
    // The request logs belong to the listeners and are emptied after the swap, outside the mutex.
    state_->server->clearRequests();
    state_->pictures->clearRequests();
    state_->portal->clearRequests();
}

void DemoBackend::setNow(std::optional<std::chrono::system_clock::time_point> instant) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Affects answers made from now on. Log-ins and portal sessions keep their expiry, which is on
    // another clock.
    state_->fixedNow = instant;
}

std::chrono::system_clock::time_point DemoBackend::now() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->now();
}

void DemoBackend::setClientCertificates(DemoClientCertificates policy) { state_->policy = policy; }

// Changes the configuration in memory, so the next reset brings the file's values back.
void DemoBackend::setConfigurationValue(const std::string& key, const std::string& value) {
    if (key.empty()) throw std::invalid_argument("DemoBackend::setConfigurationValue: the key is empty");
    std::lock_guard<std::mutex> lock(state_->mutex);
    json& configuration = state_->fixtures.configuration;
    // A configuration of an unexpected shape is replaced by an empty one. Indexing below adds a
    // missing "ConfigProperties" as null, which then becomes an array.
    if (!configuration.is_object()) configuration = json::object();
    json& properties = configuration["ConfigProperties"];
    if (!properties.is_array()) properties = json::array();
    bool found = false;
    for (auto& property : properties) {
        if (!property.is_object()) continue;
        const auto stored = property.find("Key");
        if (stored == property.end() || !stored->is_string()) continue;
        const std::string name = stored->get<std::string>();
        const auto dot = name.rfind('.');
        // "webcontentviewsenabled" matches "Wayminder.App.webcontentviewsenabled" by the part
        // after the last dot, but "App.webcontentviewsenabled" does not: it is neither the whole
        // key nor that last part. Case counts. The loop goes on after a match, so several entries
        // can change.
        if (name == key || (dot != std::string::npos && name.substr(dot + 1) == key)) {
            property["Value"] = value;
            found = true;
        }
    }
    if (!found) properties.push_back({{"Key", key}, {"Value", value}});
}

void DemoBackend::expireLogins() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The earliest possible time lies before any present one. Entries are kept, so RetryLogin can
    // still renew an ended log-in.
    for (auto& [device, login] : state_->logins) login.expires = std::chrono::steady_clock::time_point::min();
    for (auto& [id, session] : state_->portalState.sessions)
        session.expires = std::chrono::steady_clock::time_point::min();
}

void DemoBackend::setLoginLifetime(std::chrono::seconds lifetime) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Counts for log-ins and portal sessions begun from now on; existing ones keep the expiry they
    // were given.
    state_->loginLifetime = lifetime;
}

std::optional<std::string> DemoBackend::loggedInUser(const std::string& deviceIdentifier) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const DemoUser* user = state_->loggedInUser(deviceIdentifier);
    if (!user) return std::nullopt;
    // The name is copied while the lock is held, since the pointer must not be used after it.
    return user->userName();
}

void DemoBackend::requireRevalidation(const std::string& userName) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const DemoUser* user = state_->userNamed(userName);
    if (!user) throw std::invalid_argument("DemoBackend::requireRevalidation: no profile is named " + userName);
    state_->markForRevalidation(*user);
}

void DemoBackend::setRevalidationAges(bool apply) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Takes effect at once for devices already logged in, because the time of the password log-in
    // is recorded even while the ages are off.
    state_->revalidationAges = apply;
}

std::vector<DemoPortalSession> DemoBackend::portalSessions() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The sessions are stored by their random id, so the map's order says nothing about age. The
    // issue number is carried along only for the sort.
    std::vector<std::pair<std::uint64_t, DemoPortalSession>> live;
    for (const auto& [id, session] : state_->portalState.sessions)
        if (std::chrono::steady_clock::now() < session.expires)
            live.push_back({session.number, {id, session.userName, session.device, session.issued}});
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DemoPortalSession> sessions;
    for (auto& [number, session] : live) sessions.push_back(std::move(session));
    return sessions;
}

void DemoBackend::script(const std::string& endpoint, DemoAnswer answer, int times) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& queue = state_->scripts[endpointKey(endpoint)];
    // The copies share one set of data. A count of zero or less adds nothing, and takeScript()
    // treats the empty queue like no script.
    for (int i = 0; i < times; ++i) queue.push_back(answer);
}

void DemoBackend::clearScripts() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Requests already held have taken their answer off the queue and keep waiting for release(),
    // reset() or stop().
    state_->scripts.clear();
}

bool DemoBackend::waitUntilHeld(const std::string& endpoint, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    std::string key = endpointKey(endpoint);
    // heldCount does not go down at a release, so `count` is the total since the last reset: after
    // one released request, waiting for the next needs a count of 2.
    return state_->changed.wait_for(lock, limit, [&] { return state_->heldCount[key] >= count; });
}

void DemoBackend::release(const std::string& endpoint) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        std::string key = endpointKey(endpoint);
        // Covers the tickets handed out so far. A call made before a request is held therefore has
        // no effect on it; wait with waitUntilHeld() first.
        state_->releasedCount[key] = state_->heldCount[key];
    }
    state_->changed.notify_all();
}

// Asks the listener directly; the state's mutex does not guard its log.
std::vector<TestRequest> DemoBackend::requests() const { return state_->server->requests(); }

std::optional<TestRequest> DemoBackend::waitForRequest(std::size_t number, std::chrono::milliseconds limit) const {
    return state_->server->waitForRequest(number, limit);
}

void DemoBackend::clearRequests() {
    state_->server->clearRequests();
    state_->pictures->clearRequests();
    state_->portal->clearRequests();
}

std::vector<DemoLogLine> DemoBackend::appLogLines() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Returned as a copy made under the lock, so the caller can read it while requests go on.
    return state_->logLines;
}

std::vector<DemoDeviceRegistration> DemoBackend::deviceRegistrations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->registrations;
}

std::vector<DemoMail> DemoBackend::outbox() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->outbox;
}

void DemoBackend::observeMail(std::function<void(const DemoMail&)> observer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // An observer added while a mail is being delivered does not get that mail, since delivery
    // works on a copy of this list.
    state_->mailObservers.push_back(std::move(observer));
}

TestServer& DemoBackend::server() { return *state_->server; }

TestServer& DemoBackend::pictureServer() { return *state_->pictures; }

TestServer& DemoBackend::portalServer() { return *state_->portal; }

// The flag is set and the waiters woken before the listeners stop, so held requests end with 503
// and do not keep their threads waiting. The flag is not taken back, not even by a reset. The
// destructor calls this too.
void DemoBackend::stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->server->stop();
    state_->pictures->stop();
    state_->portal->stop();
}
