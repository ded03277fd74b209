// The kit client's requests and multipart parts, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DistKit/DKKitClient.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"

namespace DKKitClientTests {
namespace {

// Keeps a missing body apart from an empty one: null gives "<nil>", data without bytes gives "".
std::string bytesOf(const std::shared_ptr<NSData>& data) { return data ? std::string(data->view()) : "<nil>"; }

// Writes out the expected part by hand, without calling the client, so that an error in the
// client's layout cannot hide in the expectation. The six hyphens are the two that open a part
// plus the four that belong to the boundary ----FOO.
std::string textPart(const std::string& key, const std::string& value) {
    return "------FOO\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\nContent-Type: text\r\n\r\n" + value +
           "\r\n";
}

std::shared_ptr<NSDictionary> parameters(std::initializer_list<std::pair<id, id>> pairs) {
    return NSDictionary::dictionaryWithPairs(pairs);
}

// The dictionary's keys in its enumeration order, which the body and the query follow.
std::vector<std::string> keysInOrder(const std::shared_ptr<NSDictionary>& dictionary) {
    std::vector<std::string> keys;
    // The last argument could end the walk early; it is left alone, so all keys are collected.
    // Keys must be strings, since each one is read as an NSString.
    dictionary->enumerateKeysAndObjects(
        [&](const id& key, const id&, bool&) { keys.push_back(as<NSString>(key)->text()); });
    return keys;
}

TEST(DKKitClientParts, EveryPartLayoutByteForByte) {
    // The length is given because the first byte is NUL, at which a plain C string would end and
    // leave nothing. The six bytes are NUL, CR, LF, 0xFF and two hyphens.
    const std::string binary("\x00\r\n\xff--", 6);
    struct Case {
        const char* what;
        std::shared_ptr<NSData> part;
        std::string expected;
    };
    // Two overloads are covered: value, key and boundary for texts, and bytes with a content type
    // and an optional file name. Only a file name that is present, even an empty one, adds the
    // filename attribute and the transfer encoding line. The delimiter is two hyphens plus the
    // boundary, so XY gives --XY and ----FOO gives six hyphens in a row.
    const std::vector<Case> cases = {
        {"a string value: type text, no file name", DKKitClient::dataWithPostValue("1", "a", "----FOO"),
         "------FOO\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: text\r\n\r\n1\r\n"},
        {"a string value in UTF-8 under another boundary",
         DKKitClient::dataWithPostValue("bl\xc3\xa5", "\xc3\xb8", "XY"),
         "--XY\r\nContent-Disposition: form-data; name=\"\xc3\xb8\"\r\nContent-Type: text\r\n\r\nbl\xc3\xa5\r\n"},
        {"a file: the transfer encoding and one empty line after it",
         DKKitClient::dataWithPostValue(NSData::dataWithString("<crashes/>"), "xml", "text/xml", "----FOO",
                                        std::string("crash.xml")),
         "------FOO\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"crash.xml\"\r\n"
         "Content-Type: text/xml\r\nContent-Transfer-Encoding: binary\r\n\r\n<crashes/>\r\n"},
        {"an empty file name is still a file name",
         DKKitClient::dataWithPostValue(NSData::dataWithString("x"), "attachment0", "image/png", "----FOO",
                                        std::string()),
         "------FOO\r\nContent-Disposition: form-data; name=\"attachment0\"; filename=\"\"\r\n"
         "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\nx\r\n"},
        {"bytes without a file name pass unchanged, NUL, CR LF and hyphens included",
         DKKitClient::dataWithPostValue(NSData::dataWithString(binary), "blob", "application/octet-stream", "----FOO",
                                        std::nullopt),
         "------FOO\r\nContent-Disposition: form-data; name=\"blob\"\r\nContent-Type: "
         "application/octet-stream\r\n\r\n" +
             binary + "\r\n"},
        {"no value: the part without bytes",
         DKKitClient::dataWithPostValue(nullptr, "empty", "text", "----FOO", std::nullopt),
         "------FOO\r\nContent-Disposition: form-data; name=\"empty\"\r\nContent-Type: text\r\n\r\n\r\n"},
    };
    // The comparison covers the whole part, so a missing or doubled CR LF fails the case as surely
    // as a wrong header.
    for (const auto& c : cases) EXPECT_EQ(bytesOf(c.part), c.expected) << c.what;
}

class DKKitClientRequests : public ::testing::Test {
protected:
    // Requests are built here and never sent, so nothing needs to listen at this address. Each
    // test gets a fresh fixture, and a base URL changed in one does not reach another.
    std::shared_ptr<DKKitClient> client = DKKitClient::initWithBaseURL(NSURL::URLWithString("https://127.0.0.1:8444/"));
};

TEST_F(DKKitClientRequests, WithoutParametersOnlyTheURLAndTheMethodAreSet) {
    struct Case {
        const char* method;
        // An absent path and an empty one are separate cases with the same result, the base URL by
        // itself.
        std::optional<std::string> path;
        // Null and an empty dictionary both count as no parameters: a POST with either gets no
        // body and no Content-type, rather than a multipart body that holds just the closing line.
        std::shared_ptr<NSDictionary> parameters;
        const char* url;
    };
    const std::vector<Case> cases = {
        {"GET", std::string("api/2/apps/abc"), nullptr, "https://127.0.0.1:8444/api/2/apps/abc"},
        {"POST", std::string("api/3/apps/abc/integration"), nullptr,
         "https://127.0.0.1:8444/api/3/apps/abc/integration"},
        {"POST", std::string("feedback"), NSDictionary::dictionary(), "https://127.0.0.1:8444/feedback"},
        {"GET", std::nullopt, nullptr, "https://127.0.0.1:8444/"},
        {"DELETE", std::string(""), nullptr, "https://127.0.0.1:8444/"},
    };
    for (const auto& c : cases) {
        auto request = client->requestWithMethod(c.method, c.path, c.parameters);
        // Fatal, because the next line reads the text of the URL and a request may well come
        // without one.
        ASSERT_TRUE(request->URL()) << c.url;
        EXPECT_EQ(request->URL()->absoluteString()->text(), c.url);
        EXPECT_EQ(request->HTTPMethod()->text(), c.method) << c.url;
        EXPECT_FALSE(request->HTTPBody()) << c.url;
        EXPECT_TRUE(request->headerFields().empty()) << c.url;
        // The platform's defaults.
        EXPECT_EQ(request->cachePolicy(), NSURLRequestUseProtocolCachePolicy);
        // In seconds. The client leaves the timeout alone, so a change here would alter how long
        // the kit waits for an answer.
        EXPECT_EQ(request->timeoutInterval(), 60);
    }
}

TEST_F(DKKitClientRequests, AGetCarriesItsParametersUnescapedInTheQuery) {
    auto one = parameters({{NSStr("format"), NSStr("json")}});
    // The separator follows the path text: a "?" in it (escaped in the URL's path) asks for "&".
    EXPECT_EQ(client->requestWithMethod("GET", std::string("api/2/apps/abc"), one)->URL()->absoluteString()->text(),
              "https://127.0.0.1:8444/api/2/apps/abc?format=json");
    EXPECT_EQ(client->requestWithMethod("GET", std::string("a?b=1"), one)->URL()->absoluteString()->text(),
              "https://127.0.0.1:8444/a%3Fb=1&format=json");

    // A string and a number together: the number enters the query as its description, 3, and the
    // slash in a/b stays as it is.
    auto two = parameters({{NSStr("udid"), NSStr("a/b")}, {NSStr("n"), NSNumber::numberWithInt(3)}});
    std::string query;
    // The dictionary does not promise an order, so the expected text is put together in the order
    // it reports: udid=a/b&n=3 or n=3&udid=a/b, whichever comes.
    for (const auto& key : keysInOrder(two))
        query += (query.empty() ? "" : "&") + key + "=" + (key == "udid" ? "a/b" : "3");
    auto request = client->requestWithMethod("GET", std::string("api"), two);
    EXPECT_EQ(request->URL()->absoluteString()->text(), "https://127.0.0.1:8444/api?" + query);
    // With GET the parameters live in the query alone: neither a body nor the multipart header may
    // appear next to it.
    EXPECT_FALSE(request->HTTPBody());
    EXPECT_FALSE(request->valueForHTTPHeaderField("Content-type"));
    // The query string comes without its separator; requestWithMethod puts the "?" or "&" in
    // front. Null parameters give an empty string and not a failure.
    EXPECT_EQ(DKKitClient::queryStringFromParameters(two, NSUTF8StringEncoding), query);
    EXPECT_EQ(DKKitClient::queryStringFromParameters(nullptr, NSUTF8StringEncoding), "");

    // Nothing is escaped, so a value that URLs cannot hold leaves the request without a URL (and loading fails).
    EXPECT_FALSE(client->requestWithMethod("GET", std::string("api"), parameters({{NSStr("q"), NSStr("a b")}}))->URL());
}

TEST_F(DKKitClientRequests, OtherMethodsCarryAMultipartBodyWithOneClosingLine) {
    auto request = client->requestWithMethod("POST", std::string("api/3/apps/abc/integration"),
                                             parameters({{NSStr("a"), NSStr("1")}}));
    EXPECT_EQ(request->URL()->absoluteString()->text(), "https://127.0.0.1:8444/api/3/apps/abc/integration");
    // Fatal so that reading the first field is in bounds, and exact so that no further header
    // slips in unnoticed.
    ASSERT_EQ(request->headerFields().size(), 1u);
    // The header names the boundary as ----FOO; in the body each delimiter has two more hyphens in
    // front.
    EXPECT_EQ(request->headerFields()[0],
              (std::pair<std::string, std::string>("Content-type", "multipart/form-data; boundary=----FOO")));
    EXPECT_EQ(bytesOf(request->HTTPBody()), textPart("a", "1") + "------FOO--\r\n");

    auto two = parameters({{NSStr("sdk"), NSStr("DistKit")}, {NSStr("sdk_version"), NSStr("3.5.5")}});
    std::string expected;
    // The parts follow the dictionary's own order, as the query does, so the expectation is built
    // from the same enumeration.
    for (const auto& key : keysInOrder(two)) expected += textPart(key, key == "sdk" ? "DistKit" : "3.5.5");
    // PUT has to give the same bytes as POST, and the closing line stands once after both parts,
    // not after each of them.
    for (const char* method : {"POST", "PUT"}) {
        auto body = bytesOf(client->requestWithMethod(method, std::string("api"), two)->HTTPBody());
        EXPECT_EQ(body, expected + "------FOO--\r\n") << method;
    }

    // A value that is no string goes as its description.
    EXPECT_EQ(bytesOf(client
                          ->requestWithMethod("POST", std::string("api"),
                                              parameters({{NSStr("n"), NSNumber::numberWithInt(42)}}))
                          ->HTTPBody()),
              textPart("n", "42") + "------FOO--\r\n");
}

TEST_F(DKKitClientRequests, TheBaseURLCanChangeAndItsAbsenceLeavesRequestsWithoutURL) {
    // The base has a path of its own. The request's path goes below it and does not replace it:
    // root/ and x give root/x.
    client->setBaseURL(NSURL::URLWithString("http://127.0.0.1:9/root/"));
    EXPECT_EQ(client->requestWithMethod("GET", std::string("x"), nullptr)->URL()->absoluteString()->text(),
              "http://127.0.0.1:9/root/x");
    // Without a base a request object is still returned and just its URL is missing. Callers have
    // to look at the URL, not at the request, to notice it.
    client->setBaseURL(nullptr);
    EXPECT_FALSE(client->requestWithMethod("GET", std::string("x"), nullptr)->URL());
}

}  // namespace
}  // namespace DKKitClientTests
