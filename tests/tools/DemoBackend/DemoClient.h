// A client of the demo apps API for its tests: cpp-httplib's own TLS client
// with a client certificate of the test PKI and the app's Basic credential.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "DemoBackend/DemoBackend.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"

// cpp-httplib's TLS client writes with SSL_write, which raises SIGPIPE when
// the server has refused the client certificate and closed the connection:
// the write must fail instead of ending the test program.
inline const bool kDemoIgnoresSIGPIPE = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

inline const char* const kDemoCredential = "Basic Y2FyZ29VaTpUb2gzcnV2YQ==";  // "cargoUi:Toh3ruva"

inline std::unique_ptr<httplib::SSLClient> demoClientFor(const DemoBackend& backend, const char* identity) {
    std::unique_ptr<httplib::SSLClient> client;
    if (identity)
        client = std::make_unique<httplib::SSLClient>("127.0.0.1", backend.port(),
                                                      TestPKI::path(std::string(identity) + ".pem"),
                                                      TestPKI::path(std::string(identity) + "-key.pem"));
    else
        client = std::make_unique<httplib::SSLClient>("127.0.0.1", backend.port());
    client->set_ca_cert_path(TestPKI::path("ca.pem").c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(10, 0);
    return client;
}

// The JSON of an answer that must be HTTP 200 JSON with an envelope; null otherwise (with a failure).
inline nlohmann::json demoEnvelopeOf(const httplib::Result& result) {
    EXPECT_TRUE(result);
    if (!result) return nlohmann::json();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    nlohmann::json body = nlohmann::json::parse(result->body, nullptr, false);
    EXPECT_TRUE(body.is_object()) << result->body;
    EXPECT_TRUE(body.contains("Result")) << result->body;
    return body;
}

inline int demoCodeOf(const nlohmann::json& envelope) {
    if (!envelope.is_object() || !envelope.contains("Result")) return 999999;
    return envelope["Result"].value("Code", 999999);
}

// One device of the app talking to the backend: its "X-UDID" on every request.
class DemoDevice {
public:
    DemoDevice(const DemoBackend& backend, std::string identifier)
        : client_(demoClientFor(backend, "Certificates-Prod-New")), identifier_(std::move(identifier)) {}

    httplib::Result getRaw(const std::string& path) { return client_->Get("/" + path, headers()); }
    httplib::Result postRaw(const std::string& path, const nlohmann::json& body) {
        return client_->Post("/" + path, headers(), body.dump(), "application/json");
    }
    nlohmann::json get(const std::string& path) { return demoEnvelopeOf(getRaw(path)); }
    nlohmann::json post(const std::string& path, const nlohmann::json& body) {
        return demoEnvelopeOf(postRaw(path, body));
    }
    const std::string& identifier() const { return identifier_; }

    // LoginUser as the app sends it with a password (no hash token).
    nlohmann::json logIn(const std::string& user, const std::string& password) {
        return post("V1/Profile/LoginUser", {{"username", user},
                                             {"password", password},
                                             {"deviceid", "unique-1"},
                                             {"latitude", "59.913900"},
                                             {"longitude", "10.752200"}});
    }

private:
    httplib::Headers headers() const { return {{"Authorization", kDemoCredential}, {"X-UDID", identifier_}}; }
    std::unique_ptr<httplib::SSLClient> client_;
    std::string identifier_;
};

// A copy of the fixtures (bookings/ included) in a temporary folder, with files replaced by the test.
class FixtureCopy {
public:
    FixtureCopy() {
        std::filesystem::copy(DEMO_FIXTURES_DIR, folder_.path(), std::filesystem::copy_options::recursive);
    }
    void write(const std::string& file, const std::string& text) const {
        std::ofstream(folder_.path() + "/" + file, std::ios::trunc) << text;
    }
    const std::string& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
};
