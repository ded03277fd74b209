// The codes of NSURLErrorDomain (the domain itself and the failing-URL keys are
// declared in Foundation/NSError.h).
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSError.h"

class NSURL;

enum : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorResourceUnavailable = -1008,
    NSURLErrorNotConnectedToInternet = -1009,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorCannotDecodeRawData = -1015,
    NSURLErrorCannotDecodeContentData = -1016,
    NSURLErrorFileDoesNotExist = -1100,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
    NSURLErrorClientCertificateRejected = -1205,
    NSURLErrorClientCertificateRequired = -1206,
};

// An NSURLErrorDomain error with a description and, when url is given, the URL
// under NSURLErrorFailingURLErrorKey and its absolute string under
// NSURLErrorFailingURLStringErrorKey.
std::shared_ptr<NSError> NSURLErrorWithCode(long code, const std::shared_ptr<NSURL>& url,
                                            const std::string& description = {});
