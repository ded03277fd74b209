// The UI kit's demo: in a desktop window when there is a display, or headless
// with "--headless --script FILE" (see UIApplicationMain).
#include "DemoAppDelegate.h"
#include "Foundation/NSString.h"
#include "HostRunner.h"
#include "UIKit/UIApplication.h"

int main(int argc, char* argv[]) {
    DemoAppDelegate::registerClass();
    DemoInstallHostRunner();
    return UIApplicationMain(argc, argv, nullptr, NSStr("DemoAppDelegate"));
}
