// The web engine's load failures in the platform's error domains and codes.
#pragma once

#include <Foundation/NSError.h>
#include <glib.h>

#include <memory>
#include <string>

namespace UIWebViewErrors {
// The error a load of `failingURL` that the engine failed with `error` is reported with, in the platform's
// domains and codes (policy interruption -> "WebKitErrorDomain" 102, cancelled -> NSURLErrorDomain -999,
// refused -1004, host not found -1003, timed out -1001, no network (the network-away filter's block included)
// -1009, certificate -1202, missing file -1100,
// unsupported scheme -1002, else -1), user info holding the failing URL (NSURLErrorFailingURLErrorKey and
// NSURLErrorFailingURLStringErrorKey, or the keys Foundation here already uses) and a description.
std::shared_ptr<NSError> errorForEngineFailure(const GError* error, const std::string& failingURL);
// The error loads report when the engine cannot run (no X display): NSURLErrorDomain -1.
std::shared_ptr<NSError> engineUnavailableError(const std::string& failingURL);
}  // namespace UIWebViewErrors
