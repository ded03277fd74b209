// How the demo apps API reads a request: the app's credential, the path's
// segments and the JSON body, and the envelope every JSON answer carries.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TestServer/TestServer.h"

// One call of an endpoint.
struct DemoCall {
    const TestRequest& request;
    // The segments after "V1/<Area>/<Name>", each percent-decoded.
    std::vector<std::string> arguments;
    // The JSON object of a POST body; null for other methods.
    nlohmann::json body;
    // The request's "X-UDID": the device whose log-in state applies.
    std::string device;
};

// What an endpoint answers: a JSON body and the headers beside it, or a file
// (an image, a pass) sent as it is.
struct DemoReply {
    nlohmann::json body;
    TestHeaders headers{};
    std::optional<TestAnswer> file{};
    // Implicit, so that an endpoint returns its envelope as it is.
    DemoReply(nlohmann::json value) : body(std::move(value)) {}
    explicit DemoReply(TestAnswer answer) : file(std::move(answer)) {}
};

// `answer` (an object, or an empty one) with "Result" {"Code", "Description"} added.
nlohmann::json demoEnvelope(int code, const std::string& description, nlohmann::json answer = nlohmann::json::object());

// Whether an "Authorization" value holds the app's Basic credential, alone or
// as one of several comma-separated values.
bool demoCredentialAccepted(const std::string& authorization);

// The text with its ASCII letters in lower case.
std::string demoLowercased(std::string text);

// Whether a text reads as an e-mail address: a local part (blanks and "@"
// only when it is quoted) and, after the last "@", a domain of two or more
// dot-separated labels of letters, digits and hyphens (any non-ASCII letter
// too) or an address literal in brackets; no control characters. Lenient,
// so that every address the app's own rule passes is taken.
bool demoIsEmailAddress(const std::string& text);

// The segments of a raw request target's path (the query left out), each
// percent-decoded on its own to bytes ("+" stays); nullopt for a target that
// is no absolute path or holds a broken escape.
std::optional<std::vector<std::string>> demoPathSegments(const std::string& target);

// The text of a body key; nullopt when it is missing or not text.
std::optional<std::string> demoTextParameter(const DemoCall& call, const char* key);

// Whether the arguments are exactly a longitude and a latitude ("%f" texts of finite numbers).
bool demoHasPosition(const DemoCall& call);

// Whether the arguments are `before` other segments followed by a latitude and
// a longitude ("%f" texts of finite numbers), the order of the travel calls.
bool demoEndsInLatitudeLongitude(const DemoCall& call, std::size_t before);

// The answer HTTP 200 "application/json; charset=utf-8" with this JSON.
TestAnswer demoJSONAnswer(const nlohmann::json& body);
