// The service addresses: defaults, the variables, read once.
#include <gtest/gtest.h>

#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TestSupport/Environment.h"

namespace {

// Checks how a service's base address is chosen: a fixed table gives the variable, default port
// and default URL, and a web URL in the variable takes the default's place. The first value read
// for a service is kept for the rest of the process, so the tests depend on no earlier code having
// asked for the same service's base URL. This test reads only the table and so leaves that first
// read to the next one.
TEST(ServiceAddress, EachServiceHasItsVariableAndDefaultPort) {
    struct Case {
        WayminderService service;
        const char* variable;
        int port;
        const char* scheme;
    };
    for (const Case& c : {Case{WayminderService::API, "WAYMINDER_API_URL", 8443, "https"},
                          Case{WayminderService::Distribution, "WAYMINDER_DISTRIBUTION_URL", 8444, "https"},
                          Case{WayminderService::StoreLookup, "WAYMINDER_STORE_LOOKUP_URL", 8445, "http"},
                          Case{WayminderService::Analytics, "WAYMINDER_ANALYTICS_URL", 8446, "https"},
                          Case{WayminderService::AnalyticsPlain, "WAYMINDER_ANALYTICS_PLAIN_URL", 8447, "http"},
                          Case{WayminderService::Container, "WAYMINDER_CONTAINER_URL", 8448, "https"}}) {
        SCOPED_TRACE(c.variable);
        const auto& info = serviceAddressInfo(c.service);
        EXPECT_STREQ(info.variable, c.variable);
        EXPECT_EQ(info.defaultPort, c.port);
        auto url = NSURL::URLWithString(info.defaultURL);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme()->text(), c.scheme);
        EXPECT_EQ(url->host()->text(), "127.0.0.1");
        // The port is stated twice, as a number and inside the default URL; comparing both with
        // the same value keeps them in step.
        EXPECT_EQ(url->port()->intValue(), c.port);
    }
}

TEST(ServiceAddress, TheVariableReplacesTheDefaultAndIsReadOnce) {
    {
        ScopedEnvironment variable("WAYMINDER_API_URL", "https://127.0.0.1:40123/api/");
        EXPECT_EQ(serviceBaseURLString(WayminderService::API), "https://127.0.0.1:40123/api/");
    }
    // Read once: a later change is not seen.
    ScopedEnvironment changed("WAYMINDER_API_URL", "https://127.0.0.1:1/");
    // The variable now says port 1, yet 40123 is still answered. The kept value is also shared
    // between the string and the URL form, as the first read went through the string.
    EXPECT_EQ(serviceBaseURL(WayminderService::API)->port()->intValue(), 40123);

    ScopedEnvironment unset("WAYMINDER_CONTAINER_URL", nullptr);
    EXPECT_EQ(serviceBaseURLString(WayminderService::Container), "https://127.0.0.1:8448/");
}

TEST(ServiceAddress, AValueThatIsNoWebURLLeavesTheDefault) {
    // The ftp address has a scheme, but not a web one; the last value has a host and port but no
    // scheme.
    for (const char* value : {"", "not a url", "ftp://127.0.0.1/", "127.0.0.1:8443"}) {
        // A name of its own for each value, so no round can meet a setting or a kept result from
        // another.
        std::string variable =
            std::string("WAYMINDER_TEST_") + std::to_string(std::hash<std::string>()(value)) + "_URL";
        ScopedEnvironment set(variable.c_str(), value);
        EXPECT_EQ(serviceURLFromEnvironment(variable, "http://127.0.0.1:9/"), "http://127.0.0.1:9/") << value;
    }
}

}  // namespace
