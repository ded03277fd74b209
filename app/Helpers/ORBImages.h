// The app's image lookup: every image the app's code names goes through it.
#pragma once

#include <memory>
#include <string_view>

class UIImage;

// The image of that name in the main bundle (as UIImage::imageNamed finds it).
// A name that resolves to no image logs one line, "[UI] missing image <name>",
// and gives nil: every image the app names is generated into its bundle, so
// the line marks a fault in a recipe or in the name.
std::shared_ptr<UIImage> ORBImageNamed(std::string_view name);
