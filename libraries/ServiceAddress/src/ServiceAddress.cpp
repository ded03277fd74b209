/*
 * Resolves a service to its base URL: a table row names an environment variable and a default, and
 * the variable's value wins when it is a usable web URL. The first answer for a variable is kept
 * in a mutex-guarded map shared by all callers, so later changes to the environment go unseen
 * until the reset empties it.
 */
#include "ServiceAddress/ServiceAddress.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "ServiceAddress/ServiceAddressTesting.h"

namespace {

// Indexed by the enumerator's integer value, so the rows must stay in the order of
// WayminderService.
constexpr ServiceAddressInfo kServices[] = {
    {"WAYMINDER_API_URL", "https://127.0.0.1:8443/", 8443},
    {"WAYMINDER_DISTRIBUTION_URL", "https://127.0.0.1:8444/", 8444},
    {"WAYMINDER_STORE_LOOKUP_URL", "http://127.0.0.1:8445/", 8445},
    {"WAYMINDER_ANALYTICS_URL", "https://127.0.0.1:8446/", 8446},
    {"WAYMINDER_ANALYTICS_PLAIN_URL", "http://127.0.0.1:8447/", 8447},
    {"WAYMINDER_CONTAINER_URL", "https://127.0.0.1:8448/", 8448},
};

bool isWebURL(const std::string& text) {
    auto url = NSURL::URLWithString(text);
    auto scheme = url ? url->scheme() : nullptr;
    return scheme && (scheme->text() == "http" || scheme->text() == "https") && url->host() &&
           !url->host()->text().empty();
}

// The values read so far, by variable name, under their lock.
struct ReadAddresses {
    std::mutex mutex;
    std::map<std::string, std::string> values;
};

// Allocated once and never deleted, so lookups still work while static objects are being destroyed
// at exit.
ReadAddresses& readAddresses() {
    static auto* read = new ReadAddresses;
    return *read;
}

}  // namespace

const ServiceAddressInfo& serviceAddressInfo(WayminderService service) { return kServices[static_cast<int>(service)]; }

std::string serviceURLFromEnvironment(const std::string& variable, const std::string& fallback) {
    auto& read = readAddresses();
    std::lock_guard<std::mutex> lock(read.mutex);
    if (auto found = read.values.find(variable); found != read.values.end()) return found->second;
    std::string value = fallback;
    // An unset or empty variable takes the fallback silently; only a rejected value is reported.
    if (const char* given = std::getenv(variable.c_str()); given && *given) {
        if (isWebURL(given))
            value = given;
        else
            std::fprintf(stderr, "%s is not an http or https URL (\"%s\"); using %s\n", variable.c_str(), given,
                         fallback.c_str());
    }
    // The fallback is stored too, so a rejected value is reported once, and a later call with
    // another fallback still gets this one.
    read.values.emplace(variable, value);
    return value;
}

void serviceAddressResetForTesting() {
    auto& read = readAddresses();
    std::lock_guard<std::mutex> lock(read.mutex);
    read.values.clear();
}

std::string serviceBaseURLString(WayminderService service) {
    const auto& info = serviceAddressInfo(service);
    return serviceURLFromEnvironment(info.variable, info.defaultURL);
}

std::shared_ptr<NSURL> serviceBaseURL(WayminderService service) {
    return NSURL::URLWithString(serviceBaseURLString(service));
}
