// Runs the application in the desktop window of platform/UIKitHost: the
// window shows the composed screen and hands its input to the application.
#pragma once

// Installs the runner for UIApplicationMain (UIApplicationSetHostRunner).
void DemoInstallHostRunner();
