// The addresses of the external services. Each service's base URL has a
// compiled-in default, the loopback address of its demo server at that
// server's default port, and an environment variable WAYMINDER_<SERVICE>_URL
// that replaces it. The variable is read once, at the first use, like
// WAYMINDER_HOME; tests set it (to a test server's port) before that.
#pragma once

#include <memory>
#include <string>

class NSURL;

enum class WayminderService {
    API,             // the demo apps API
    Distribution,    // the demo distribution service
    StoreLookup,     // the demo store lookup
    Analytics,       // the analytics collection endpoint over TLS
    AnalyticsPlain,  // its plain-HTTP twin
    Container,       // the tag container server
};

struct ServiceAddressInfo {
    const char* variable;    // "WAYMINDER_API_URL"
    const char* defaultURL;  // "https://127.0.0.1:8443/"
    int defaultPort;         // 8443, where the demo server listens unless told otherwise
};

const ServiceAddressInfo& serviceAddressInfo(WayminderService service);

// The service's base URL: the variable's value when it is set to an http or
// https URL, else the default. A value that is no such URL is reported on
// standard error once and the default is used.
std::string serviceBaseURLString(WayminderService service);
std::shared_ptr<NSURL> serviceBaseURL(WayminderService service);

// The same rule for any variable: its value (read once per variable name), or
// the fallback.
std::string serviceURLFromEnvironment(const std::string& variable, const std::string& fallback);
