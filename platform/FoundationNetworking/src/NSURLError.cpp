/*
 * Builds the NSError objects that stand for a failed URL load. NSURLErrorWithCode gathers a
 * message and, when there is one, the failing URL into a user-info dictionary, and asks
 * standardDescription for the message when the caller brings no text of its own. No state is kept
 * between calls.
 */
#include "FoundationNetworking/NSURLError.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {
// Returns string literals, so the pointer stays valid for the whole run and the caller frees
// nothing.
const char* standardDescription(long code) {
    switch (code) {
        case NSURLErrorCancelled:
            return "cancelled";
        case NSURLErrorBadURL:
            return "unsupported URL";
        case NSURLErrorTimedOut:
            return "The request timed out.";
        case NSURLErrorUnsupportedURL:
            return "unsupported URL";
        case NSURLErrorCannotFindHost:
            return "A server with the specified hostname could not be found.";
        case NSURLErrorCannotConnectToHost:
            return "Could not connect to the server.";
        case NSURLErrorNetworkConnectionLost:
            return "The network connection was lost.";
        case NSURLErrorHTTPTooManyRedirects:
            return "too many HTTP redirects";
        case NSURLErrorResourceUnavailable:
            return "resource unavailable";
        case NSURLErrorNotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case NSURLErrorBadServerResponse:
            return "The server returned a bad response.";
        case NSURLErrorCannotDecodeRawData:
            return "cannot decode raw data";
        case NSURLErrorFileDoesNotExist:
            return "The requested URL was not found on this server.";
        case NSURLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case NSURLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        case NSURLErrorClientCertificateRejected:
            return "The server did not accept the certificate.";
        case NSURLErrorClientCertificateRequired:
            return "The server requires a client certificate.";
        // Codes without a case of their own end here, so the result is never null.
        default:
            return "unknown error";
    }
}
}  // namespace

std::shared_ptr<NSError> NSURLErrorWithCode(long code, const std::shared_ptr<NSURL>& url,
                                            const std::string& description) {
    auto info = NSMutableDictionary::dictionary();
    // An empty description counts as none: NSURLErrorTimedOut with "" gives "The request timed
    // out.", while "slow proxy" is kept as it is.
    info->setObjectForKey(NSStr(description.empty() ? standardDescription(code) : description),
                          NSLocalizedDescriptionKey);
    // Without a URL both keys stay absent, so code that reads the error must expect that;
    // otherwise the object and its string form are stored together.
    if (url) {
        info->setObjectForKey(url, NSURLErrorFailingURLErrorKey);
        info->setObjectForKey(url->absoluteString(), NSURLErrorFailingURLStringErrorKey);
    }
    return NSError::errorWithDomain(NSURLErrorDomain, code, info);
}
