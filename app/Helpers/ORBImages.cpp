/*
 * Looks an image up by name, logs a miss and returns the result unchanged.
 */
#include "Helpers/ORBImages.h"

#include "Foundation/NSLog.h"
#include "UIKit/UIImage.h"

std::shared_ptr<UIImage> ORBImageNamed(std::string_view name) {
    auto image = UIImage::imageNamed(name);
    if (!image) NSLogFormat("[UI] missing image %@", name);
    return image;
}
