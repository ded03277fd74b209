/*
 * Turns requests into single lines of JSON and appends them to a file. follow() installs an
 * observer on a server; each request then passes through append() and line() to appendLine(), the
 * one place that writes. A mutex there guards the stream and the failure flag, so several servers
 * can share a log.
 */
#include "DemoServers/RequestLogFile.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

using nlohmann::json;

std::string RequestLogFile::timeText(std::chrono::system_clock::time_point time) {
    // Rounding down keeps the milliseconds in 0 to 999 even before 1970: -1 ms becomes second -1
    // and 999 ms.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(milliseconds);
    const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>((milliseconds - seconds).count()));
    return text;
}

RequestLogFile::RequestLogFile(const std::string& file) : file_(file) {
    // "w" empties an existing file, and "e" closes the descriptor when the process executes
    // another program.
    stream_ = std::fopen(file.c_str(), "wbe");
    if (!stream_) throw std::runtime_error("cannot write " + file);
}

RequestLogFile::~RequestLogFile() { std::fclose(stream_); }

std::string RequestLogFile::line(const TestRequest& request, const std::string& baseURL,
                                 std::chrono::system_clock::time_point time) {
    json headers = json::object();
    for (const auto& [name, value] : request.headers) {
        auto found = headers.find(name);
        if (found == headers.end())
            headers[name] = value;
        else
            *found = found->get<std::string>() + ", " + value;
    }
    // Only the first "?" splits the target: "/a?b=1?c" has the query "b=1?c".
    const auto mark = request.target.find('?');
    const json entry = {
        {"time", timeText(time)},
        {"method", request.method},
        {"url", baseURL + request.target},
        {"target", request.target},
        {"path", request.path},
        {"query", mark == std::string::npos ? std::string() : request.target.substr(mark + 1)},
        {"headers", std::move(headers)},
        {"clientCertificate", request.clientCertificateSubject},
        {"body", request.inflatedBody},
    };
    // Replaces invalid UTF-8, on which dump() would otherwise throw inside the server's observer.
    return entry.dump(-1, ' ', false, json::error_handler_t::replace);
}

void RequestLogFile::append(const TestRequest& request, const std::string& baseURL,
                            std::chrono::system_clock::time_point time) {
    appendLine(line(request, baseURL, time));
}

void RequestLogFile::appendLine(const std::string& line) {
    const std::string text = line + "\n";
    // Held over both write and flush, so lines from different threads cannot mix.
    std::lock_guard<std::mutex> lock(mutex_);
    const bool written = std::fwrite(text.data(), 1, text.size(), stream_) == text.size() && std::fflush(stream_) == 0;
    if (!written && !failed_) {
        failed_ = true;
        std::fprintf(stderr, "cannot write the request log %s\n", file_.c_str());
    }
}

void RequestLogFile::follow(const std::shared_ptr<RequestLogFile>& log, TestServer& server) {
    // The base URL is copied once, so the server must already have its final port when follow() is
    // called.
    server.setRequestObserver([log, baseURL = server.baseURL()](const TestRequest& request) {
        log->append(request, baseURL, std::chrono::system_clock::now());
    });
}
