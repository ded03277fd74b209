// The fixture of the tests that launch the whole app: a fresh home and the four
// demo servers on free ports of 127.0.0.1, with the host variables pointing at
// them before anything of the app reads them, and the app launched through
// UIApplicationMain's own steps by the test driver on the manual clock. The
// store lookup answers the bundle's own version (or a higher one) under the
// app's store identifier. The app's shared managers live for the process: one
// launch per process, so a second test in the same process fails at once (a
// program with more than one declares PROCESS_PER_TEST, so that ctest runs each
// on its own; a skip would pass unseen in a shard).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "DemoServers/DemoServerSet.h"
#include "Foundation/NSDate.h"
#include "TestSupport/Environment.h"
#include "UIKit/UITestApp.h"

class AppLaunchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Whether the store lookup answers a version above the bundle's.
    virtual bool newerStoreVersion() const { return false; }

    // The apps API's reference instant fixed at this whole second, and that
    // instant as a date for launch(), so that the fixtures' relative dates hold in the app.
    std::shared_ptr<NSDate> fixReferenceInstant();
    // Prepares the process as main() does and launches the app delegate.
    // `date`: what NSDate reads at launch, moving on with the manual clock; nil for the system clock.
    void launch(const std::shared_ptr<NSDate>& date = nullptr);
    // From the first screen of a fresh home to the welcome screen: the tutorial closed.
    void closeTutorial();
    // From the first screen of a fresh home to the front page: the tutorial
    // closed, then "continue without profile" on the welcome screen.
    void continueWithoutProfile();
    // Logs the demo profile (Fjord-Demo-42) in through the user manager and waits for its answer.
    void logInDemoProfile();
    // Logs a profile of the demo apps API in through the user manager and waits for its answer.
    void logInProfile(const char* user, const char* password);

    TemporaryHome home_;
    ScopedEnvironment environment_;
    std::unique_ptr<DemoServerSet> servers_;
    std::unique_ptr<UITestApp> app_;
};
