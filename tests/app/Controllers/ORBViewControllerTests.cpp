// The screen base class as the side-menu container meets it: made by name
// through the class registry, a screen asks for no title until it says which,
// and keeps the kind and text it was given.
#include <gtest/gtest.h>

#include "Controllers/ORBViewController.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIView.h"

namespace {

TEST(ORBViewController, MadeByNameItAsksForNoTitleUntilTheScreenSaysWhich) {
    UIKitRegisterClasses();
    WayminderAppRegisterClasses();
    const NSClass* registered = NSClassFromString("ORBViewController");
    ASSERT_NE(registered, nullptr);
    EXPECT_TRUE(registered->isSubclassOfClassNamed("UIViewController"));
    auto screen = as<ORBViewController>(registered->instantiate());
    ASSERT_NE(screen, nullptr);
    // 0 is none of the kinds, so the container leaves such a screen's title alone.
    EXPECT_EQ(screen->TitleType(), 0);
    EXPECT_EQ(screen->titleString(), nullptr);
    EXPECT_EQ(screen->centerView(), nullptr);

    screen->setTitleType(ORBTitleTypeText);
    screen->setTitleString(NSStr("Settings"));
    auto slot = UIView::make<UIView>(CGRectMake(0, 0, 10, 10));
    screen->setCenterView(slot);
    EXPECT_EQ(screen->TitleType(), 8);  // the value the container switches on
    EXPECT_EQ(screen->titleString()->text(), "Settings");
    EXPECT_EQ(screen->centerView(), slot);
}

}  // namespace
