// The app's host in the benchmarks that drive its screens against the demo
// apps API in process: a temporary home for the store and the caches, the test
// CA trusted, and the front page's test host launched in the test driver on
// the manual clock at a given instant.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "BenchTemporaryHome.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "FrontPageApp.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UITestApp.h"

namespace bench {

// The front page's test host launched at `now`; the kit's and the app's
// classes, and whatever `registerMore` adds, registered once.
inline std::unique_ptr<UITestApp> launchFrontPageHost(std::time_t now, const std::function<void()>& registerMore = {}) {
    using front_page_tests::FrontPageAppDelegate;
    static std::once_flag once;
    std::call_once(once, [&registerMore] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        if (registerMore) registerMore();
        NSRegisterClass({.name = FrontPageAppDelegate::kClassName, .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FrontPageAppDelegate>();
                         }});
    });
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(now));
    return std::make_unique<UITestApp>(FrontPageAppDelegate::kClassName, options);
}

}  // namespace bench
