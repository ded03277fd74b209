// Whether a server the engine refused is trusted after all: its chain evaluated
// by platform/Security's default trust for the host, whose anchors are the ones
// URL loading uses (SSL_CERT_FILE, SSL_CERT_DIR, the system's). The engine
// itself knows only the system's authorities.
#pragma once

#include <gio/gio.h>

#include <string>

namespace UIWebViewTrust {
// True when `certificate` (the leaf, its issuers linked behind it) leads to a
// trusted authority and names `host`, and the engine's `errors` hold nothing
// the evaluation cannot clear (a revoked or insecure certificate, or an error
// the engine does not name, stays refused).
bool serverTrusted(GTlsCertificate* certificate, GTlsCertificateFlags errors, const std::string& host);
}  // namespace UIWebViewTrust
