// Runs an application in the desktop window: installed as UIApplicationMain's
// host runner, it opens the window (which puts GTK's pump on the main run
// loop), launches the application, shows the composed screen whenever it
// changes and hands the window's input to the application: the mouse as one
// finger, typing and the return and delete keys to the first responder,
// minimising and restoring as the home button, closing as the end of the app.
// UIApplicationMain uses it when there is a display and no "--headless".
#pragma once

// Installs the runner (UIApplicationSetHostRunner). Call before UIApplicationMain.
void UIHostInstallRunner();
