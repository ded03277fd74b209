// The test server's reading of request lines: well-formed lines, a query with
// question marks of its own, and lines it must refuse with a clear reason.
#include <gtest/gtest.h>

#include <string>

#include "TestServer/RequestLine.h"

namespace {

TEST(RequestLine, ReadsTheThreePartsAndEscapesOnlyTheQuerysOwnQuestionMarks) {
    struct Case {
        std::string line, method, target, escaped;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n", "GET", "/", "GET / HTTP/1.1\r\n"},
        {"POST /a%20b?x=1&y=2 HTTP/1.0\r\n", "POST", "/a%20b?x=1&y=2", "POST /a%20b?x=1&y=2 HTTP/1.0\r\n"},
        {"GET /find?q=a?b HTTP/1.1\r\n", "GET", "/find?q=a?b", "GET /find?q=a%3Fb HTTP/1.1\r\n"},
        {"GET /find?q=?? HTTP/1.1\r\n", "GET", "/find?q=??", "GET /find?q=%3F%3F HTTP/1.1\r\n"},
        {"GET /find?q==?= HTTP/1.1\r\n", "GET", "/find?q==?=", "GET /find?q==%3F= HTTP/1.1\r\n"},
        {"GET /find?? HTTP/1.1\r\n", "GET", "/find??", "GET /find?%3F HTTP/1.1\r\n"},
        {"OPTIONS * HTTP/1.1\r\n", "OPTIONS", "*", "OPTIONS * HTTP/1.1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RequestLine line = RequestLine::parse(c.line);
        // Stops here if the line was refused, since the parts checked below have a meaning only
        // for a valid line.
        ASSERT_TRUE(line.valid()) << line.error;
        EXPECT_EQ(line.method, c.method);
        EXPECT_EQ(line.target, c.target);
        EXPECT_EQ(line.withEscapedQuery(), c.escaped);
        // The expected flag follows from the case itself: the escaped line differs from the given
        // one exactly when the query holds a question mark of its own.
        EXPECT_EQ(line.hasQuestionMarkInQuery(), c.escaped != c.line);
    }
}

// Checks the status and a fragment of the reason, since a line may break several rules and the
// order of the checks decides which one is named.
TEST(RequestLine, RefusesMalformedLinesWithTheirReason) {
    struct Case {
        const char* name;
        std::string line;
        int status;
        const char* reason;
    };
    // Parts are split at single spaces: "GET  HTTP/1.1" has three, the middle one empty, while
    // "GET  / HTTP/1.1" has four. The lines with a NUL pass their length, 19 and 3, because a
    // string built from a bare literal would end at the NUL. The overlong line without a line
    // break gives 414 and not the CRLF reason, so the length is judged first.
    const Case cases[] = {
        {"missing version", "GET /find\r\n", 400, "without HTTP version"},
        {"method alone", "GET\r\n", 400, "without target"},
        {"empty line", "\r\n", 400, "without target"},
        {"bare LF", "GET / HTTP/1.1\n", 400, "CRLF"},
        {"no line break", "GET / HTTP/1.1", 400, "CRLF"},
        {"NUL in the target", std::string("GET /f\0x HTTP/1.1\r\n", 19), 400, "control character"},
        {"NUL alone", std::string("\0\r\n", 3), 400, "control character"},
        {"CR inside", "GET /a\rb HTTP/1.1\r\n", 400, "control character"},
        {"tab as separator", "GET\t/ HTTP/1.1\r\n", 400, "control character"},
        {"no target", "GET  HTTP/1.1\r\n", 400, "empty request target"},
        {"two spaces", "GET  / HTTP/1.1\r\n", 400, "more than three parts"},
        {"four parts", "GET / x HTTP/1.1\r\n", 400, "more than three parts"},
        {"trailing space", "GET / HTTP/1.1 \r\n", 400, "more than three parts"},
        {"empty version", "GET / \r\n", 400, "without HTTP version"},
        {"other version", "GET / HTTP/2.0\r\n", 400, "unsupported HTTP version"},
        {"lower-case version", "GET / http/1.1\r\n", 400, "unsupported HTTP version"},
        {"separator in method", "GE(T / HTTP/1.1\r\n", 400, "malformed method"},
        {"overlong line", "GET /" + std::string(RequestLine::kMaxLength, 'a') + " HTTP/1.1\r\n", 414, "longer than"},
        {"overlong line cut short", std::string(RequestLine::kMaxLength + 1, 'a'), 414, "longer than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestLine line = RequestLine::parse(c.line);
        EXPECT_FALSE(line.valid());
        EXPECT_EQ(line.errorStatus, c.status);
        EXPECT_NE(line.error.find(c.reason), std::string::npos) << line.error;
    }
    // The longest line still accepted.
    const std::string longest = "GET /" + std::string(RequestLine::kMaxLength - 16, 'a') + " HTTP/1.1\r\n";
    // "GET /" has 5 characters and " HTTP/1.1" with its line break 11, together the 16 subtracted
    // above. The limit thus counts the CRLF too.
    ASSERT_EQ(longest.size(), RequestLine::kMaxLength);
    EXPECT_TRUE(RequestLine::parse(longest).valid());
}

}  // namespace
