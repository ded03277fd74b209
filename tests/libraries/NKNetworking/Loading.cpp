/*
 * Loads a GET and then a POST with a body from a local server, waiting for each to finish, so the
 * server outlives both requests.
 */
#include "Loading.h"

#include "Foundation/NSData.h"

void TestServerWarmUp::SetUp() {
    TestServer server;
    server.answer("/warm", TestAnswer().withHeader("Content-Type", "text/plain").withBody("warm"));
    for (const char* method : {"GET", "POST"}) {
        auto request = requestFor(server.url("/warm?x=1"));
        request->setHTTPMethod(method);
        if (std::string(method) == "POST") request->setHTTPBody(NSData::dataWithString("a=1"));
        auto operation = NKURLConnectionOperation::operationWithRequest(request);
        operation->start();
        runUntilFinished(operation);
    }
}
