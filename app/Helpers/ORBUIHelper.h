// Small layout helpers of the screens.
#pragma once

#include <cstdint>
#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class UIButton;
class UIImage;
class UIScrollView;
class UIView;

class ORBUIHelper : public NSObject {
public:
    ORBUIHelper() = delete;

    // Frame origin := (x, y), size kept.
    static void moveView(UIView& view, std::int32_t x, std::int32_t y);
    // Only the width / height changes.
    static void setWidth(UIView& view, std::int32_t width);
    static void setHeight(UIView& view, std::int32_t height);
    // A custom-type button as large as the image, with the image as its
    // background in the normal state.
    static std::shared_ptr<UIButton> createRegularButtonWithImage(const std::shared_ptr<UIImage>& image);
    // Content size := (rect's width, H): H is the scroll view's frame height
    // + 2 when the frame is taller than rect (so it always scrolls a little),
    // else rect's height. Answers the scroll view.
    static std::shared_ptr<UIScrollView> makeThisViewScrollable(const std::shared_ptr<UIScrollView>& view, CGRect rect);

    std::string className() const override { return "ORBUIHelper"; }
};
