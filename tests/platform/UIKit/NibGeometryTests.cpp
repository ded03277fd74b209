// Views read from an interface file are of the file's classes: their geometry
// setters run whoever sets their frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "NibTestSupport.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIView.h"

namespace nib_geometry_tests {

using nib_test_support::loadFixture;

std::vector<std::string>& frames() {
    static std::vector<std::string> list;
    return list;
}

// Notes each frame it is given, with its tag.
class FrameNotingView : public UIView {
public:
    std::string className() const override { return "NibGeometryTestsView"; }
    void setFrame(CGRect frame) override {
        frames().push_back(std::to_string(tag()) + " " + NSStringFromCGRect(frame)->UTF8String());
        UIView::setFrame(frame);
    }
};

void registerClasses() {
    static const bool registered = [] {
        UIKitRegisterClasses();
        NSRegisterClass({.name = "NibGeometryTestsView",
                         .superclassName = "UIView",
                         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<FrameNotingView>(coder); }});
        return true;
    }();
    (void)registered;
}

TEST(NibGeometry, AFilesViewsTakeTheirFramesThroughTheirOwnSetters) {
    registerClasses();
    auto objects = loadFixture("NibGeometry", nullptr);
    ASSERT_EQ(objects.size(), 1u);
    auto panel = as<UIView>(objects[0]);
    ASSERT_TRUE(panel);
    frames().clear();
    // The loader's caller knows only a view; the panel's own setter runs, and
    // the strip's as autoresizing moves it.
    panel->setFrame(CGRectMake(0, 0, 200, 300));
    EXPECT_EQ(frames(), (std::vector<std::string>{"1 {{0, 0}, {200, 300}}", "2 {{10, 250}, {180, 50}}"}));
}

}  // namespace nib_geometry_tests
