// Multipart form bodies: the exact bytes of the file, the request it completes
// and what a real server on 127.0.0.1 receives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSStream.h"
#include "FoundationNetworking/NSURLError.h"
#include "Loading.h"
#include "NKNetworking/NKHTTPClient.h"
#include "NKNetworking/NKMultipartFormData.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"

namespace {

// Opens the file in binary mode so that CRLF line ends and raw part bytes arrive unchanged. A file
// that cannot be opened gives an empty string, the same result as an empty file.
std::string fileContents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::shared_ptr<NSData> bytes(const std::string& text) { return NSData::dataWithString(text); }

// Every form in these tests is expected to use this one boundary. A delimiter is this text with
// two hyphens in front, and the closing delimiter has two more behind it.
const std::string kBoundary = "Boundary+0xAbCdEfGbOuNdArY";

TEST(Multipart, OneFieldIsLaidOutLineByLine) {
    auto request = requestFor("http://api.test/upload");
    request->setHTTPMethod("POST");
    auto form = std::make_shared<NKMultipartFormData>(request, NSUTF8StringEncoding);
    form->appendPartWithFormData(bytes("Ada"), "name");
    auto finished = form->requestByFinalizingMultipartFormData();
    // The first delimiter has no line break in front of it. The double CRLF after the header makes
    // the blank line that separates it from the value, and the closing delimiter ends with a CRLF
    // of its own.
    std::string expected =
        "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nAda\r\n--" + kBoundary + "--\r\n";
    EXPECT_EQ(fileContents(form->temporaryFilePath()), expected);
    EXPECT_EQ(finished->valueForHTTPHeaderField("Content-Type")->text(), "multipart/form-data; boundary=" + kBoundary);
    // The length covers delimiters and headers as well as the value: 114 bytes here, of which
    // "Ada" is 3.
    EXPECT_EQ(finished->valueForHTTPHeaderField("Content-Length")->text(), std::to_string(expected.size()));
    EXPECT_TRUE(finished->HTTPBodyStream());
}

TEST(Multipart, LaterPartsStartOnANewLineAndFilePartsCarryTheirType) {
    auto request = requestFor("http://api.test/upload");
    auto form = std::make_shared<NKMultipartFormData>(request, NSUTF8StringEncoding);
    form->appendPartWithFormData(bytes("1"), "a");
    // The hex escape stops at P, which is no hex digit, so this is the four bytes 89 50 4E 47. A
    // lone 0x89 is not valid UTF-8, so the part has to pass through without being treated as text.
    form->appendPartWithFileData(bytes("\x89PNG"), "photo", "me.png", "image/png");
    form->appendPartWithHeaders({{"X-Order", "2"}, {"X-Part", "raw"}}, bytes(""));
    form->requestByFinalizingMultipartFormData();
    // From the second part on, a CRLF comes before the delimiter and ends the value in front of
    // it. The third part has only its own two headers and an empty value, so its blank line is
    // followed at once by the CRLF of the closing delimiter.
    std::string expected =
        "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + kBoundary +
        "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"me.png\"\r\n"
        "Content-Type: image/png\r\n\r\n\x89PNG" +
        "\r\n--" + kBoundary + "\r\nX-Order: 2\r\nX-Part: raw\r\n\r\n" + "\r\n--" + kBoundary + "--\r\n";
    EXPECT_EQ(fileContents(form->temporaryFilePath()), expected);
}

TEST(Multipart, WithoutPartsTheRequestKeepsNoBody) {
    auto request = requestFor("http://api.test/upload");
    auto form = std::make_shared<NKMultipartFormData>(request, NSUTF8StringEncoding);
    // Finalizing a form without parts writes no closing delimiter and sets neither the stream nor
    // the two headers, so the request does not announce a multipart body that has no content.
    auto finished = form->requestByFinalizingMultipartFormData();
    EXPECT_FALSE(finished->HTTPBodyStream());
    EXPECT_FALSE(finished->valueForHTTPHeaderField("Content-Type"));
    EXPECT_FALSE(finished->valueForHTTPHeaderField("Content-Length"));
    EXPECT_EQ(fileContents(form->temporaryFilePath()), "");
}

TEST(Multipart, FilePartsComeOnlyFromFileURLs) {
    TemporaryFolder folder;
    std::string path = folder.path() + "/notes.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the form reads it.
    std::ofstream(path) << "hello";
    auto form = std::make_shared<NKMultipartFormData>(requestFor("http://api.test/"), NSUTF8StringEncoding);

    std::shared_ptr<NSError> error;
    EXPECT_FALSE(form->appendPartWithFileURL(NSURL::URLWithString("http://api.test/notes.txt"), "file", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSURLErrorDomain);
    EXPECT_EQ(error->code(), NSURLErrorBadURL);
    EXPECT_EQ(as<NSString>(error->userInfo()->objectForKey(NSLocalizedFailureReasonErrorKey))->text(),
              "Expected URL to be a file URL");
    EXPECT_EQ(as<NSURL>(error->userInfo()->objectForKey(NSURLErrorFailingURLErrorKey))->absoluteString()->text(),
              "http://api.test/notes.txt");

    // Cleared so that the check below can pass only on an error set by this second call. After
    // both refusals the form's file is still empty: a refused part must leave no delimiter or
    // header behind.
    error.reset();
    EXPECT_FALSE(form->appendPartWithFileURL(NSURL::fileURLWithPath(folder.path() + "/missing.txt"), "file", &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(fileContents(form->temporaryFilePath()), "");

    // The same form takes this part after two refusals, and it is laid out as a first part,
    // without a leading CRLF. The file name comes from the end of the path, and notes.txt is sent
    // as text/plain.
    EXPECT_TRUE(form->appendPartWithFileURL(NSURL::fileURLWithPath(path), "file", nullptr));
    form->requestByFinalizingMultipartFormData();
    EXPECT_EQ(fileContents(form->temporaryFilePath()),
              "--" + kBoundary +
                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"
                  "Content-Type: text/plain\r\n\r\nhello\r\n--" +
                  kBoundary + "--\r\n");
}

TEST(Multipart, TheClientsMultipartRequestReachesTheServerByteForByte) {
    drainMainRunLoop();
    TestServer server;
    server.answer("/v1/upload", TestAnswer().withBody("stored"));
    auto client = NKHTTPClient::clientWithBaseURL(NSURL::URLWithString(server.url("/v1/")));
    // The parameters become parts ahead of those the block appends, so "flight" comes before "log"
    // in the expected body. The relative path "upload" joins the base to give /v1/upload, the one
    // path the server answers.
    auto request = client->multipartFormRequestWithMethod(
        "POST", "upload", NSDictionary::dictionaryWithPairs({{NSStr("flight"), NSStr("WM 7")}}),
        [](const std::shared_ptr<NKMultipartFormData>& form) {
            // 70000 bytes is more than 64 KiB (65536), so the body does not fit in a single piece
            // of that size.
            form->appendPartWithFileData(NSData::dataWithString(std::string(70000, 'z')), "log", "log.txt",
                                         "text/plain");
        });
    auto operation = client->HTTPRequestOperationWithRequest(request, nullptr, nullptr);
    operation->start();
    runUntilFinished(operation);
    EXPECT_FALSE(operation->error());
    auto seen = server.waitForRequest(1);
    ASSERT_TRUE(seen);
    std::string expected = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"flight\"\r\n\r\nWM 7\r\n--" +
                           kBoundary +
                           "\r\nContent-Disposition: form-data; name=\"log\"; filename=\"log.txt\"\r\n"
                           "Content-Type: text/plain\r\n\r\n" +
                           std::string(70000, 'z') + "\r\n--" + kBoundary + "--\r\n";
    // The size is compared by itself and the bodies only as true or false, so a mismatch reports
    // two numbers instead of printing some 70 kB twice.
    EXPECT_EQ(seen->body.size(), expected.size());
    EXPECT_TRUE(seen->body == expected);
    EXPECT_EQ(seen->header("Content-Type"), "multipart/form-data; boundary=" + kBoundary);
    EXPECT_EQ(seen->header("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(seen->header("User-Agent"), client->defaultValueForHeader("User-Agent")->text());
}

}  // namespace
