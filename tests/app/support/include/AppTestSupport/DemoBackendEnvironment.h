// The demo apps API inside a test process, for the app's test programs.
//
// One source of each such program says
//
//     WAYMINDER_DEMO_BACKEND_ENVIRONMENT();
//
// which registers a gtest environment that, before the first test:
// - makes a fresh temporary folder the app's home (WAYMINDER_HOME: store,
//   keychain file, user defaults, Application Support), so that parallel test
//   processes never share files;
// - sets SSL_CERT_FILE to the test authority's certificate, the only trusted CA;
// - starts the demo backend on 127.0.0.1 at a free port with the build's test
//   PKI and points WAYMINDER_API_URL at it (read by the app at its first use);
// and that resets the backend at the start of every test and stops it after
// the last. A test reaches the backend with demoBackend().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DemoBackend/DemoBackend.h"

class DemoBackendEnvironment : public ::testing::Environment {
public:
    // Registers the environment with gtest (once per process) and returns it.
    static DemoBackendEnvironment* install();
    // The registered environment; fails the test when none was installed or it has not started.
    static DemoBackendEnvironment& current();

    void SetUp() override;
    void TearDown() override;

    DemoBackend& backend();
    // The app's home folder of this process.
    std::string home() const;
    // Back to the state of a fresh backend: the fixtures, the client-certificate
    // policy that accepts both certificates, no scripted answers, an empty request log.
    void resetBackend();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The running demo backend of the test process.
inline DemoBackend& demoBackend() { return DemoBackendEnvironment::current().backend(); }

#define WAYMINDER_DEMO_BACKEND_ENVIRONMENT()                                                 \
    [[maybe_unused]] static DemoBackendEnvironment* const kWayminderDemoBackendEnvironment = \
        DemoBackendEnvironment::install()
