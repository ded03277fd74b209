// The demo's application delegate: the app's own start (ORBAppDelegate: the
// store, the side-menu container, the first screen, the bookings refresh on
// becoming active), then, when asked, a log-in through ORBUserManager
// followed by the app's bookings refresh, and once the booking asked for is
// stored, the boarding-cards host pushed onto the side-menu container. A
// log-in that fails, or a booking not stored within 30 s, is logged and ends
// the program with status 1.
#pragma once

#include <memory>
#include <string>

#include "Shell/ORBAppDelegate.h"

class NSTimer;

struct BoardingCardsDemoOptions {
    std::string user, password;  // empty user: no log-in
    std::string booking;
};

class BoardingCardsDemoAppDelegate : public ORBAppDelegate {
public:
    static constexpr const char* kClassName = "BoardingCardsDemoAppDelegate";
    // How long the booking may take to be stored.
    static constexpr double kBookingWait = 30;

    // The options of the next delegate made (set before UIApplicationMain).
    static void setOptions(const BoardingCardsDemoOptions& options);
    // Registers the class with the class registry.
    static void registerClass();

    std::string className() const override { return kClassName; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                  const std::shared_ptr<NSDictionary>& options) override;

private:
    void logIn();
    void waitForBooking();
    void lookForBooking();

    BoardingCardsDemoOptions options_;
    std::shared_ptr<NSTimer> timer_;
    double waitingSince_ = 0;
};
