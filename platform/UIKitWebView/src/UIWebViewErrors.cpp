#include "UIWebViewErrors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLError.h"

namespace {

constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
constexpr long kFrameLoadInterruptedByPolicyChange = 102;
// The engine's policy error for a load a content filter blocked (not in its header's list). Its
// one filter is the network-away override's (UIWebViewEngine::followNetworkAway): a blocked load is
// a load without network.
constexpr int kLoadBlockedByContentFilter = 104;

// The NSURLErrorDomain code of an engine failure, or nullopt for the policy interruption.
std::optional<long> platformCode(const GError& error) {
    if (error.domain == WEBKIT_POLICY_ERROR) {
        switch (error.code) {
            case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
                return std::nullopt;
            case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
                // What the engine answers for a scheme it has no handler for (and for a URL it cannot parse).
                return NSURLErrorUnsupportedURL;
            case kLoadBlockedByContentFilter:
                return NSURLErrorNotConnectedToInternet;
            default:
                return NSURLErrorUnknown;
        }
    }
    if (error.domain == WEBKIT_NETWORK_ERROR) {
        switch (error.code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return NSURLErrorCancelled;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
                return NSURLErrorUnsupportedURL;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
                return NSURLErrorFileDoesNotExist;
            default:
                return NSURLErrorUnknown;
        }
    }
    if (error.domain == G_IO_ERROR) {
        switch (error.code) {
            case G_IO_ERROR_CANCELLED:
                return NSURLErrorCancelled;
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE:
                return NSURLErrorCannotConnectToHost;
            case G_IO_ERROR_TIMED_OUT:
                return NSURLErrorTimedOut;
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return NSURLErrorNotConnectedToInternet;
            case G_IO_ERROR_CONNECTION_CLOSED:
                return NSURLErrorNetworkConnectionLost;
            case G_IO_ERROR_NOT_FOUND:
                // Only file loads fail this way: a host that is not found is the resolver's error.
                return NSURLErrorFileDoesNotExist;
            default:
                return NSURLErrorUnknown;
        }
    }
    if (error.domain == G_RESOLVER_ERROR) {
        switch (error.code) {
            case G_RESOLVER_ERROR_NOT_FOUND:
            case G_RESOLVER_ERROR_TEMPORARY_FAILURE:
                return NSURLErrorCannotFindHost;
            default:
                return NSURLErrorUnknown;
        }
    }
    if (error.domain == G_TLS_ERROR) {
        switch (error.code) {
            case G_TLS_ERROR_BAD_CERTIFICATE:
                return NSURLErrorServerCertificateUntrusted;
            case G_TLS_ERROR_CERTIFICATE_REQUIRED:
                return NSURLErrorClientCertificateRequired;
            default:
                return NSURLErrorSecureConnectionFailed;
        }
    }
    return NSURLErrorUnknown;
}

std::shared_ptr<NSMutableDictionary> failingURLInfo(const std::string& failingURL, const std::string& description) {
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSStr(description), NSLocalizedDescriptionKey);
    if (!failingURL.empty()) {
        // A text that is no URL still names what failed.
        if (auto url = NSURL::URLWithString(failingURL)) info->setObjectForKey(url, NSURLErrorFailingURLErrorKey);
        info->setObjectForKey(NSStr(failingURL), NSURLErrorFailingURLStringErrorKey);
    }
    return info;
}

}  // namespace

namespace UIWebViewErrors {

std::shared_ptr<NSError> errorForEngineFailure(const GError* error, const std::string& failingURL) {
    if (!error)
        return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorUnknown,
                                        failingURLInfo(failingURL, "unknown error"));
    std::optional<long> code = platformCode(*error);
    if (!code)
        return NSError::errorWithDomain(kWebKitErrorDomain, kFrameLoadInterruptedByPolicyChange,
                                        failingURLInfo(failingURL, "Frame load interrupted"));
    // The platform's own text for the codes it names; the engine's message where there is no better one.
    std::string description;
    if (*code == NSURLErrorUnknown && error->message && *error->message)
        description = error->message;
    else
        description = NSURLErrorWithCode(*code, nullptr)->localizedDescription()->text();
    return NSError::errorWithDomain(NSURLErrorDomain, *code, failingURLInfo(failingURL, description));
}

std::shared_ptr<NSError> engineUnavailableError(const std::string& failingURL) {
    return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorUnknown,
                                    failingURLInfo(failingURL, "The web engine cannot run without an X display."));
}

}  // namespace UIWebViewErrors
