// An app for a benchmark of the distribution kit's screens: a new temporary
// folder "/tmp/wayminder-<prefix>-XXXXXX" as WAYMINDER_HOME, the given folder
// as the main bundle, the crash reporter's shared state loaded (as the app's
// main does first: the kit reads the executable's image), the UI classes
// registered, and the driver on the manual clock, whose key window has a plain
// root controller to present the screens over. Call it once, before anything
// reads the home or the bundle; a folder that cannot be made ends the program
// with "<program>: no temporary folder".
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchScreenAppDelegate.h"
#include "CrashReporter/CRKSharedState.h"
#include "Foundation/NSBundle.h"
#include "UIKit/UITestApp.h"

inline std::unique_ptr<UITestApp> benchKitScreenApp(const char* program, const std::string& prefix,
                                                    const std::string& bundle, UITestApp::Options options = {}) {
    std::string home = "/tmp/wayminder-" + prefix + "-XXXXXX";
    if (!mkdtemp(home.data())) {
        std::fprintf(stderr, "%s: no temporary folder\n", program);
        std::exit(1);
    }
    setenv("WAYMINDER_HOME", home.c_str(), 1);
    NSBundle::setMainBundlePath(bundle);
    (void)crk_nasync_load_shared_state();
    registerBenchScreenAppClasses();
    return std::make_unique<UITestApp>("BenchKitScreenApp", std::move(options));
}
