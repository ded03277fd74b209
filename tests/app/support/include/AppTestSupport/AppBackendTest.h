// A fixture for tests of the app's road to the apps API: an in-memory store on
// the app's model, an empty keychain, and the backend reset (by the
// environment) before each test; left-over callbacks handled and the store torn
// down afterwards, once the background saves the test set off have ended (one
// still running would build a new store while the old one is torn down, or
// while the process exits).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppTestSupport/AwaitCallBack.h"
#include "AppTestSupport/DemoBackendEnvironment.h"
#include "Foundation/NSForward.h"

class NSManagedObjectContext;

class AppBackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    DemoBackend& backend() { return demoBackend(); }
    // Every generic-password item of the keychain goes.
    static void clearKeychain();
    // Waits on the main run loop until the background saves set off so far have ended.
    static void finishBackgroundSaves();

    std::shared_ptr<NSManagedObjectContext> context_;
};

// The fixture users of the demo backend.
inline constexpr const char* kDemoUser = "demo@wayminder.test";
inline constexpr const char* kDemoPassword = "Fjord-Demo-42";
inline constexpr const char* kDemoHashToken = "7f3c9a1e5b2d4c8f9e0a6b1d3c5e7f90";
inline constexpr const char* kBlockedUser = "blocked@wayminder.test";
inline constexpr const char* kBlockedPassword = "Blocked-Demo-13";
// A profile of her own address, so that a reset by e-mail reaches her.
inline constexpr const char* kKariUser = "kari.lund@wayminder.test";
inline constexpr const char* kKariPassword = "Fjord-Kari-30";
