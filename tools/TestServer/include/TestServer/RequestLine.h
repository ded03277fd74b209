// The first line of an HTTP/1.x request, read by the test server before the
// rest of the request: "METHOD SP target SP HTTP/1.x CRLF". A target may hold
// "?" anywhere in its query; a line that is not well formed is refused with
// the status to answer and the reason.
//
//     auto line = RequestLine::parse("GET /find?q=a?b HTTP/1.1\r\n");
//     line.valid();               // true
//     line.target;                // "/find?q=a?b"
//     line.withEscapedQuery();    // "GET /find?q=a%3Fb HTTP/1.1\r\n"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct RequestLine {
    // The longest line accepted, its CRLF included; a longer one is refused with 414.
    static constexpr std::size_t kMaxLength = 8192;

    std::string method;
    std::string target;   // exactly as sent
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    int errorStatus = 0;  // 0 for a well-formed line, else the status to answer (400 or 414)
    std::string error;    // why the line was refused

    bool valid() const { return errorStatus == 0; }
    // Whether the query holds a "?" of its own (after the one that starts it).
    bool hasQuestionMarkInQuery() const;
    // The line again, with each "?" inside the query written as "%3F" (a form in which
    // the query means the same), so that a reader that splits the target at every "?"
    // sees one path and one query.
    std::string withEscapedQuery() const;

    // Reads `line`, which ends with its line break (the one it ends with, if any).
    static RequestLine parse(std::string_view line);
};
