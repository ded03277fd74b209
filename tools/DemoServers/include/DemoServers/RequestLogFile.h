// A server's request log as JSON lines: one JSON object per request, appended
// and flushed as the request arrives, so that the log can be read while the
// servers run and after they end.
//
// Each line holds:
//   "time"               when it was logged, UTC with milliseconds ("2026-05-01T12:00:00.125Z")
//   "method"             "GET", "POST", ...
//   "url"                the server's base URL followed by the target
//   "target"             the request target exactly as sent (still percent-escaped)
//   "path"               the target's path, percent-decoded
//   "query"              the target's raw query after "?", "" without one
//   "headers"            an object of the request headers; the values of a name
//                        sent more than once are joined by ", "
//   "clientCertificate"  the subject of the client certificate, "" without one
//   "body"               the body, decoded by its Content-Encoding (gzip, deflate)
// Every text is written as UTF-8 with JSON's escapes: control characters are
// escaped, and each byte that is not part of valid UTF-8 becomes U+FFFD, so
// that every line is valid JSON whatever a request brought.
//
//     auto log = std::make_shared<RequestLogFile>(folder + "/store-lookup.jsonl");
//     RequestLogFile::follow(log, lookup.server());
//
// The same file class writes the apps API's outbox (DemoServerSet), whose
// lines are made by the caller and written with appendLine().
//
// Thread safety: append() and appendLine() may be called from any thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "TestServer/TestServer.h"

class RequestLogFile {
public:
    // Creates the file, or empties it; raises std::runtime_error "cannot write <file>".
    explicit RequestLogFile(const std::string& file);
    ~RequestLogFile();
    RequestLogFile(const RequestLogFile&) = delete;
    RequestLogFile& operator=(const RequestLogFile&) = delete;

    const std::string& file() const { return file_; }

    // The line of a request to the server at `baseURL`, without the line break.
    static std::string line(const TestRequest& request, const std::string& baseURL,
                            std::chrono::system_clock::time_point time);
    // Appends the request's line and flushes the file. A write that fails is
    // reported on standard error, once per file; the server goes on.
    void append(const TestRequest& request, const std::string& baseURL, std::chrono::system_clock::time_point time);
    // Appends `line` (one line of JSON, without the line break) as append() does.
    void appendLine(const std::string& line);
    // "2026-05-01T12:00:00.125Z": the form of the lines' "time".
    static std::string timeText(std::chrono::system_clock::time_point time);

    // Appends every request that `server` receives from now on, stamped with
    // the time it is logged. The server holds the log until its observer is replaced.
    static void follow(const std::shared_ptr<RequestLogFile>& log, TestServer& server);

private:
    std::string file_;
    std::mutex mutex_;
    std::FILE* stream_ = nullptr;
    bool failed_ = false;
};
