// An image view whose image stretches between caps: setting the cap sizes
// replaces the image by its stretchable form.
#pragma once

#include <string>

#include "UIKit/UIImageView.h"

class StretchableImageView : public UIImageView {
public:
    std::string className() const override { return "StretchableImageView"; }

    CGSize capSizes() const { return capSizes_; }
    // Stores the caps and replaces the image by its stretchable form, with
    // the cap width as left cap and the cap height as top cap (whole points).
    void setCapSizes(CGSize capSizes);

private:
    CGSize capSizes_{};
};
