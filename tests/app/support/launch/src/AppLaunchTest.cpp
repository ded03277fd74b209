#include "AppLaunchSupport/AppLaunchTest.h"

#include "DemoServers/AppBundleInfo.h"
#include "DemoServers/DemoStoreRecord.h"
#include "Foundation/NSBundle.h"
#include "Shell/ORBAppDelegate.h"
#include "Shell/WayminderLaunch.h"

void AppLaunchTest::SetUp() {
    static int launches = 0;
    if (++launches > 1) GTEST_SKIP() << "one launch per process: run each test on its own (as ctest does)";
    const auto bundle = readAppBundleInfo(NSBundle::mainBundle()->bundlePath());
    servers_ = std::make_unique<DemoServerSet>(DemoServerSet::Options{
        .firstPort = 0,
        .storeRecord = demoStoreRecord(bundle, int64_t(ORBAppDelegate::appStoreID()), newerStoreVersion())});
    for (const auto& [name, value] : servers_->environment()) environment_.set(name.c_str(), value.c_str());
}

void AppLaunchTest::TearDown() {
    app_.reset();
    if (servers_) servers_->stop();
}

void AppLaunchTest::launch(const std::shared_ptr<NSDate>& date) {
    ASSERT_TRUE(WayminderPrepareLaunch());
    UITestApp::Options options;
    options.date = date;
    app_ = std::make_unique<UITestApp>("ORBAppDelegate", options);
}
