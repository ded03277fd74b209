// With an advertiser-id class registered before the load-time hooks, the
// advertiser-id macros, as the runtime registers them, answer its identifier
// and the tracking macro its flag.
#include <gtest/gtest.h>

#include "Foundation/NSClassRegistry.h"
#include "TKActualAdIdAccess.h"
#include "TagKit/TKMacros.h"
#include "TagKit/TKRuntime.h"
#include "TagKit/TKTypes.h"

namespace {

TEST(TKAdIdAccessRegistered, TheLoadHookFoundTheClass) {
    ASSERT_NE(NSClassFromString("TKActualAdIdAccess"), nullptr);
    EXPECT_EQ(TKAdIdAccess::retrieveId()->text(), kTestAdvertiserId);
    EXPECT_TRUE(TKAdIdAccess::retrieveTrackingFlag());
}

TEST(TKAdIdAccessRegistered, TheAdvertiserIdMacrosAnswerIt) {
    tkp::TKPResource empty;
    const auto runtime = TKRuntime::runtimeWithResource(TKResourceUtil::expandResource(empty), TKDataLayer::dataLayer(),
                                                        nullptr, nullptr);
    for (const char* macro : {"_adi", "_aid", "_awid"}) {
        const auto value = runtime->macroMap().at(macro)->evaluate({});
        ASSERT_NE(value, TKTypes::defaultValue()) << macro;
        EXPECT_EQ(value->type(), tkp::TKPValue::String) << macro;
        EXPECT_EQ(TKTypes::valueToString(value)->text(), kTestAdvertiserId) << macro;
    }
    const auto flag = runtime->macroMap().at("_ate")->evaluate({});
    EXPECT_EQ(flag->type(), tkp::TKPValue::Boolean);
    EXPECT_TRUE(flag->boolean());
}

}  // namespace
