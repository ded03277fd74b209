// What main() does before UIApplicationMain, in this order: the load-time
// hooks (the app-log queue, the new-version checker, the crash reporter's
// shared state), then the class registrations of the platform parts the app
// names and of every app target. A test program linked like the app calls it
// to check each hook's effect before the application starts.
#pragma once

// Registers the application delegate's class ("ORBAppDelegate"): its factory
// runs ORBAppDelegate::initialize() once per process before the first
// instance. Calling it again changes nothing.
void WayminderShellRegisterClasses();

// The start of main() up to UIApplicationMain. Answers whether the crash
// reporter's shared state could be set up (the app starts either way).
bool WayminderPrepareLaunch();
