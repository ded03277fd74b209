// The proxy passes calls on to its real object without keeping it alive.
#include <gtest/gtest.h>

#include <memory>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Helpers/VKProxy.h"
#include "TestSupport/Raises.h"

namespace {

TEST(VKProxy, ForwardsToTheRealObjectWithoutOwningIt) {
    id real = NSStr("Boarding");
    VKProxy proxy(real);
    EXPECT_EQ(proxy->descriptionText(), "Boarding");
    EXPECT_EQ(proxy.realObject(), real);
    EXPECT_EQ(real.use_count(), 1);

    real.reset();
    EXPECT_EQ(proxy.realObject(), nullptr);
    EXPECT_RAISES(NSInvalidArgumentException, proxy->descriptionText());
}

}  // namespace
