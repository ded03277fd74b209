// The test certificate authorities and identities that the tests and demo
// servers use. The generator (src/Generator.cpp) makes every file named here
// into the build tree when the project is built; nothing of it is committed.
//
// Adding an identity: add a row to kServerCertificates, kClientIdentities or kSigningIdentities
// (its authority, names and, for a client, the PKCS#12 passphrase), rebuild,
// and read the files through path(). The generator makes every row; nothing
// else needs to change.
#pragma once

#include <string>

namespace TestPKI {

// A certificate authority: "<name>.pem" (certificate) and "<name>-key.pem".
struct Authority {
    const char* name;
    const char* commonName;
};

// A server certificate signed by an authority: "<name>.pem" (certificate and
// the authority's certificate after it) and "<name>-key.pem". The alternative
// names are a subjectAltName value ("IP:127.0.0.1,DNS:localhost").
struct ServerCertificate {
    const char* name;
    const char* authority;
    const char* commonName;
    const char* alternativeNames;
};

// A client identity signed by an authority: "<name>.p12" (key, certificate and
// the authority's certificate, protected by the passphrase), and the same as
// PEM files, "<name>.pem" and "<name>-key.pem", for clients that read those.
struct ClientIdentity {
    const char* name;
    const char* authority;
    const char* commonName;
    const char* passphrase;
};

inline constexpr Authority kAuthorities[] = {
    {"ca", "Wayminder Test CA"},
    // A second authority that no test server trusts: its certificates are refused.
    {"other-ca", "Wayminder Untrusted Test CA"},
};

inline constexpr ServerCertificate kServerCertificates[] = {
    {"server", "ca", "127.0.0.1", "IP:127.0.0.1,DNS:localhost"},
    // Signed by the untrusted authority: default trust evaluation refuses it.
    {"untrusted-server", "other-ca", "127.0.0.1", "IP:127.0.0.1,DNS:localhost"},
    // Signed by the test authority for another host name: refused for 127.0.0.1.
    {"wrong-host-server", "ca", "elsewhere.invalid", "DNS:elsewhere.invalid"},
};

inline constexpr ClientIdentity kClientIdentities[] = {
    {"client", "ca", "Wayminder Test Client", "client-passphrase"},
    {"untrusted-client", "other-ca", "Wayminder Untrusted Client", "untrusted-passphrase"},
    // The app's two client certificates for the apps API, under the resource
    // names and passphrases the app has compiled in: the current one and the
    // deprecated one that a server may refuse.
    {"Certificates-Prod-New", "ca", "Wayminder App Client", "RmWqxbLz"},
    {"Certificates-Prod-Deprecated", "ca", "Wayminder App Client Deprecated", "Hq4vTNB8kswmae"},
    // A client certificate of the app's kind from the authority no server
    // trusts, with the new certificate's passphrase, so that a test bundle can
    // stage it under the new certificate's name and see the handshake refuse it.
    {"Certificates-Foreign", "other-ca", "Wayminder Foreign App Client", "RmWqxbLz"},
};

// A signing identity signed by an authority (digital signatures only, no TLS
// use): "<name>.pem" (certificate and the authority's certificate),
// "<name>-key.pem" and "<name>.p12" protected by the passphrase.
struct SigningIdentity {
    const char* name;
    const char* authority;
    const char* commonName;
    const char* passphrase;
};

inline constexpr SigningIdentity kSigningIdentities[] = {
    // Signs the boarding passes the demo apps API hands out.
    {"pass-signing", "ca", "Wayminder Pass Signing", "pass-signing-passphrase"},
};

// The folder that holds the generated files.
std::string folder();
// The full path of a generated file ("ca.pem", "client.p12").
std::string path(const std::string& file);
// The passphrase of a client or signing identity's PKCS#12 file; raises std::out_of_range for an unknown name.
std::string passphrase(const std::string& identity);

}  // namespace TestPKI
