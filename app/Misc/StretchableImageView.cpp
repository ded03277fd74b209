/*
 * Applies the cap sizes to the image held at the time of the call; with no image, they are just
 * stored.
 */
#include "Misc/StretchableImageView.h"

#include "UIKit/UIImage.h"

void StretchableImageView::setCapSizes(CGSize capSizes) {
    capSizes_ = capSizes;
    if (auto current = image())
        setImage(current->stretchableImageWithLeftCapWidth(static_cast<long>(capSizes.width),
                                                           static_cast<long>(capSizes.height)));
}
