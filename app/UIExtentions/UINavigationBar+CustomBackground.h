// Navigation bars drawn from a picture of their own.
#pragma once

#include <memory>

#include "CoreGraphics/CGGeometry.h"

class UIImage;
class UINavigationBar;

// Puts the image's bitmap into the bar's layer contents, makes the bar not
// opaque with a clear background and asks it to redraw.
void setBgImage(UINavigationBar& bar, const std::shared_ptr<UIImage>& image);
// The drawing of every bar once UINavigationBarDrawCustomBackground has run:
// the layer's contents bitmap, upright, stretched over (0, 0, frame width,
// frame height); nothing when the layer has no bitmap.
void drawRect(UINavigationBar& bar, CGRect rect);
// Makes drawRect above the drawing of every navigation bar of the process
// (bars that already drew keep their picture until they redraw).
void UINavigationBarDrawCustomBackground();
