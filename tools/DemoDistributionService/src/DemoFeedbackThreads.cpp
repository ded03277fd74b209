/*
 * Keeps feedback threads in memory and answers the three endpoints that open, extend and list
 * them. A posted form goes through parseMultipart into appendMessageLocked, which checks it and
 * adds the message; threadAnswerLocked then turns the thread into JSON. Developers' answers enter
 * directly through addDeveloperAnswer and reach a client with its next successful request on that
 * thread. Threads, the id counter and the fixed time stamp share one mutex, which the public and
 * endpoint methods that touch them take and the methods ending in Locked expect to be held.
 */
#include "DemoDistributionService/DemoFeedbackThreads.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

#include "DemoDistributionService/DemoDistributionService.h"
#include "Foundation/NSURLCharacters.h"

namespace {

TestAnswer jsonAnswer(int status, const nlohmann::json& body) {
    return TestAnswer().withStatus(status).withHeader("Content-Type", "application/json").withBody(body.dump());
}

// The app identifier segment of "api/2/apps/<id>/feedback/<token>".
std::string appIdentifierOf(const TestRequest& request) {
    constexpr std::string_view kApps = "apps/";
    const auto at = request.path.find(kApps);
    if (at == std::string::npos) return {};
    const auto start = at + kApps.size();
    // Without a further slash, find gives npos and the count is still larger than the rest of the
    // path, so substr takes everything up to the end.
    return request.path.substr(start, request.path.find('/', start) - start);
}

// The value of "last_message_id" in the query; nullopt when absent or not a number.
std::optional<int64_t> lastMessageIDOf(const TestRequest& request) {
    const auto question = request.target.find('?');
    if (question == std::string::npos) return std::nullopt;
    for (const auto& piece : NSURLQueryPieces(std::string_view(request.target).substr(question + 1))) {
        // A parameter without a value is passed over; the first one with a value decides.
        if (piece.name != "last_message_id" || !piece.value) continue;
        const std::string text(*piece.value);
        try {
            size_t used = 0;
            const long long value = std::stoll(text, &used);
            // The whole text must be used up: for "12x" stoll returns 12 but uses 2 of 3
            // characters, so it does not count as a number.
            if (used == text.size()) return value;
        } catch (const std::exception&) {}
        // Also reached when stoll throws, for text without digits or a value out of range; the
        // caller then lists the whole thread.
        return std::nullopt;
    }
    return std::nullopt;
}

// Yields 32 hexadecimal digits. The generator is shared by all instances, whose own mutexes do not
// exclude each other, hence the separate lock.
std::string newToken() {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) token += kHex[random() % 16];
    return token;
}

}  // namespace

void DemoFeedbackThreads::registerWith(DemoDistributionService& service) {
    // The handlers keep a pointer to this object, so it must live as long as the service may call
    // them.
    service.addEndpoint(
        kOpenEndpoint, "POST", "api/2/apps/{id}/feedback",
        [this](const TestRequest& request, const std::string& appIdentifier) { return open(request, appIdentifier); });
    // Two identifier segments: the service hands over the last one, the thread token; the app
    // identifier is read from the path.
    service.addEndpoint(kAppendEndpoint, "PUT", "api/2/apps/{id}/feedback/{id}",
                        [this](const TestRequest& request, const std::string& threadToken) {
                            return append(request, appIdentifierOf(request), threadToken);
                        });
    service.addEndpoint(
        kListEndpoint, "GET", "api/2/apps/{id}/feedback/{id}",
        [this](const TestRequest& request, const std::string& threadToken) { return list(request, threadToken); });
}

std::optional<std::map<std::string, std::string>> DemoFeedbackThreads::parseMultipart(const std::string& contentType,
                                                                                      const std::string& body) {
    const auto at = contentType.find("boundary=");
    if (at == std::string::npos) return std::nullopt;
    // From 'multipart/form-data; boundary="abc"; x=y' this takes '"abc"; x=y', then cuts at the
    // semicolon and strips the quotes, leaving abc.
    std::string boundary = contentType.substr(at + 9);
    if (const auto semicolon = boundary.find(';'); semicolon != std::string::npos) boundary.resize(semicolon);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    if (boundary.empty()) return std::nullopt;

    const std::string delimiter = "--" + boundary;
    std::map<std::string, std::string> fields;
    size_t position = body.find(delimiter);
    // The body must start with the delimiter; text before the first part is refused.
    if (position != 0) return std::nullopt;
    while (true) {
        // At the top of each round, position is the start of a delimiter found in the body, so
        // stepping over it stays within the body and the compares below cannot throw.
        position += delimiter.size();
        if (body.compare(position, 2, "--") == 0) return fields;  // the closing line
        if (body.compare(position, 2, "\r\n") != 0) return std::nullopt;
        const size_t headersEnd = body.find("\r\n\r\n", position);
        if (headersEnd == std::string::npos) return std::nullopt;
        const std::string headers = body.substr(position + 2, headersEnd - position - 2);
        // The line break before the next delimiter belongs to the delimiter, not to the value, so
        // a value may hold line breaks of its own. A body cut off before its closing line finds no
        // next delimiter and is refused as a whole.
        const size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string::npos) return std::nullopt;
        const auto nameAt = headers.find("name=\"");
        if (nameAt == std::string::npos) return std::nullopt;
        const auto nameEnd = headers.find('"', nameAt + 6);
        if (nameEnd == std::string::npos) return std::nullopt;
        // When a name comes twice, the later part wins.
        fields[headers.substr(nameAt + 6, nameEnd - nameAt - 6)] = body.substr(headersEnd + 4, next - headersEnd - 4);
        // Skips only the line break, so that position is at the "--" again: with next at 50, the
        // delimiter starts at 52.
        position = next + 2;
    }
}

std::string DemoFeedbackThreads::nowLocked() const {
    // The caller must hold mutex_, which guards createdAt_.
    if (!createdAt_.empty()) return createdAt_;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    // Converts to UTC, as the "Z" in the format says, into a local buffer rather than the shared
    // one of gmtime.
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The caller must hold mutex_. Both checks come before the first change, so a refused form uses up
// no id and leaves the thread as it was.
std::optional<TestAnswer> DemoFeedbackThreads::appendMessageLocked(Thread& thread, const TestRequest& request) {
    const auto fields = parseMultipart(request.header("Content-Type"), request.body);
    if (!fields || !fields->contains("text") || !fields->contains("message_token")) {
        return DemoDistributionService::plainAnswer(400, "a message needs the form fields text and message_token");
    }
    const std::string& messageToken = fields->at("message_token");
    // Searches all stored threads of the same app, not just the given one, which open has not
    // stored yet. The same message token in another app's thread is no conflict.
    for (const auto& [token, known] : threads_) {
        if (known.appIdentifier != thread.appIdentifier) continue;
        for (const auto& message : known.messages) {
            // Developers' answers have an empty token and are left out of the comparison.
            if (!message.token.empty() && message.token == messageToken)
                return DemoDistributionService::plainAnswer(409, "message known");
        }
    }
    Message message;
    // The first id is 1, so a "last_message_id" of 0 lists everything.
    message.id = ++lastID_;
    message.text = fields->at("text");
    if (fields->contains("name")) message.name = fields->at("name");
    if (fields->contains("email")) message.email = fields->at("email");
    message.token = messageToken;
    message.createdAt = nowLocked();
    message.fields = *fields;
    thread.messages.push_back(std::move(message));
    return std::nullopt;
}

TestAnswer DemoFeedbackThreads::threadAnswerLocked(const Thread& thread, const TestRequest& request, int status) const {
    const auto after = lastMessageIDOf(request);
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& message : thread.messages) {
        // The client's last id is itself left out: of messages 1, 4 and 5, a "last_message_id" of
        // 4 leaves only 5. This applies to the answers of open and append as well as list.
        if (after && message.id <= *after) continue;
        nlohmann::json entry{{"id", message.id},     {"text", message.text},   {"clean_text", message.text},
                             {"name", message.name}, {"email", message.email}, {"created_at", message.createdAt}};
        // A developer's answer is sent without the "token" key rather than with an empty one.
        if (!message.token.empty()) entry["token"] = message.token;
        messages.push_back(std::move(entry));
    }
    return jsonAnswer(status, {{"status", "success"}, {"token", thread.token}, {"feedback", {{"messages", messages}}}});
}

TestAnswer DemoFeedbackThreads::open(const TestRequest& request, const std::string& appIdentifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays local until the form has been accepted, so a refused request leaves no empty thread
    // behind.
    Thread thread{appIdentifier, newToken(), {}};
    if (auto refused = appendMessageLocked(thread, request)) return *refused;
    // The key is copied from the token before the assignment moves the thread. After that only the
    // stored entry may be used, since the local one is moved from.
    const auto& stored = threads_[thread.token] = std::move(thread);
    return threadAnswerLocked(stored, request, 201);
}

TestAnswer DemoFeedbackThreads::append(const TestRequest& request, const std::string& appIdentifier,
                                       const std::string& threadToken) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = threads_.find(threadToken);
    // A thread of another app gets the same answer as an unknown token.
    if (found == threads_.end() || found->second.appIdentifier != appIdentifier) {
        return DemoDistributionService::plainAnswer(404, "no such thread");
    }
    if (auto refused = appendMessageLocked(found->second, request)) return *refused;
    return threadAnswerLocked(found->second, request, 200);
}

TestAnswer DemoFeedbackThreads::list(const TestRequest& request, const std::string& threadToken) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = threads_.find(threadToken);
    if (found == threads_.end() || found->second.appIdentifier != appIdentifierOf(request)) {
        return DemoDistributionService::plainAnswer(404, "no such thread");
    }
    return threadAnswerLocked(found->second, request, 200);
}

std::optional<int64_t> DemoFeedbackThreads::addDeveloperAnswer(const std::string& threadToken, const std::string& text,
                                                               const std::string& name, const std::string& email) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = threads_.find(threadToken);
    if (found == threads_.end()) return std::nullopt;
    Message message;
    // Takes its id from the counter that the clients' messages use, so the answer is newer than
    // any id a client has seen and passes the "last_message_id" filter.
    message.id = ++lastID_;
    message.text = text;
    message.name = name;
    message.email = email;
    message.createdAt = nowLocked();
    message.fromDeveloper = true;
    found->second.messages.push_back(std::move(message));
    // Still under the lock, so this is the id given above; message itself has been moved away.
    return lastID_;
}

std::vector<DemoFeedbackThreads::Thread> DemoFeedbackThreads::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Thread> all;
    // Copies in the order of the tokens, the map's keys, not in the order of opening.
    for (const auto& [token, thread] : threads_) all.push_back(thread);
    return all;
}

std::optional<DemoFeedbackThreads::Thread> DemoFeedbackThreads::thread(const std::string& token) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = threads_.find(token);
    if (found == threads_.end()) return std::nullopt;
    return found->second;
}

void DemoFeedbackThreads::setCreatedAt(const std::string& createdAt) {
    std::lock_guard<std::mutex> lock(mutex_);
    createdAt_ = createdAt;
}
