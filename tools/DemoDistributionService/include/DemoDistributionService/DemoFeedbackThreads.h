// The feedback threads of the demo distribution service: one conversation per
// thread token between an app's user and its developers.
//
//   "feedback"         POST api/2/apps/{id}/feedback          opens a thread with the message
//   "feedbackThread"   PUT  api/2/apps/{id}/feedback/<token>  appends the message
//   "feedbackList"     GET  api/2/apps/{id}/feedback/<token>  lists the thread
//
// A message comes as a multipart form (fields "text", "message_token", "name",
// "email", "user_string", ...; every field is recorded). Each answer is JSON:
//   {"status": "success", "token": <thread token>,
//    "feedback": {"messages": [{"id", "token", "text", "clean_text", "name",
//                               "email", "created_at"}, ...]}}
// listing the thread's messages after "last_message_id" when the query holds
// one, oldest first. Message ids grow over all threads, so a message of a new
// thread is always newer than any id a client saw. An unknown thread token
// gives 404; a message token the app's threads hold already gives 409; a form
// without "text" or "message_token" gives 400.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TestServer/TestServer.h"

class DemoDistributionService;

class DemoFeedbackThreads {
public:
    static constexpr const char* kOpenEndpoint = "feedback";
    static constexpr const char* kAppendEndpoint = "feedbackThread";
    static constexpr const char* kListEndpoint = "feedbackList";

    struct Message {
        int64_t id = 0;
        std::string text;
        std::string name;
        std::string email;
        std::string token;      // the client's message token; "" for a developer's answer
        std::string createdAt;  // "2014-05-06T07:08:09Z"
        bool fromDeveloper = false;
        std::map<std::string, std::string> fields;  // the form as received
    };
    struct Thread {
        std::string appIdentifier;
        std::string token;
        std::vector<Message> messages;
    };

    // Adds the three endpoints to the service.
    void registerWith(DemoDistributionService& service);

    // A developer's answer appended to the thread; its id, or nullopt for an unknown thread.
    std::optional<int64_t> addDeveloperAnswer(const std::string& threadToken, const std::string& text,
                                              const std::string& name = "Developer",
                                              const std::string& email = "developer@example.com");
    std::vector<Thread> threads() const;
    std::optional<Thread> thread(const std::string& token) const;
    // Fixes the time stamp of the messages that follow ("" for the clock's).
    void setCreatedAt(const std::string& createdAt);

    // The fields of a multipart form body: the value of each part under the name of its
    // "Content-Disposition"; nullopt when the content type names no boundary or the body does not
    // follow it.
    static std::optional<std::map<std::string, std::string>> parseMultipart(const std::string& contentType,
                                                                            const std::string& body);

private:
    TestAnswer open(const TestRequest& request, const std::string& appIdentifier);
    TestAnswer append(const TestRequest& request, const std::string& appIdentifier, const std::string& threadToken);
    TestAnswer list(const TestRequest& request, const std::string& threadToken) const;
    // Appends the form's message; the answer for a bad form or a known token, else nullopt.
    std::optional<TestAnswer> appendMessageLocked(Thread& thread, const TestRequest& request);
    TestAnswer threadAnswerLocked(const Thread& thread, const TestRequest& request, int status) const;
    std::string nowLocked() const;

    mutable std::mutex mutex_;
    std::map<std::string, Thread> threads_;
    int64_t lastID_ = 0;
    std::string createdAt_;
};
