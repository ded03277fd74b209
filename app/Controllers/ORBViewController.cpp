/*
 * Stores the title text and the centre view by shared ownership; null clears either.
 */
#include "Controllers/ORBViewController.h"

#include "UIKit/UIView.h"

void ORBViewController::setTitleString(std::shared_ptr<NSString> titleString) { titleString_ = std::move(titleString); }

void ORBViewController::setCenterView(std::shared_ptr<UIView> centerView) { centerView_ = std::move(centerView); }
