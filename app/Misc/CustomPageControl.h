// The page dots of the pagers, drawn with the app's bullet images instead of
// the platform's dots: each dot view shows activeImage (the current page) or
// inactiveImage in a 12 x 12 image view.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIPageControl.h"

class UIImage;
class UIImageView;

class CustomPageControl : public UIPageControl {
public:
    std::string className() const override { return "CustomPageControl"; }

    // The platform's dots are clear: the bullets stand in for them.
    void initWithFrame(CGRect frame) override;
    // From an interface file: the base's keys, then the default images
    // "gfx_bullet_selected.png" and "gfx_bullet.png".
    void initWithCoder(NSCoder& coder) override;

    std::shared_ptr<UIImage> activeImage() const { return activeImage_; }
    void setActiveImage(const std::shared_ptr<UIImage>& image) { activeImage_ = image; }
    std::shared_ptr<UIImage> inactiveImage() const { return inactiveImage_; }
    void setInactiveImage(const std::shared_ptr<UIImage>& image) { inactiveImage_ = image; }

    void layoutSubviews() override;
    void setCurrentPage(long currentPage) override;
    void setNumberOfPages(long numberOfPages) override;

    // Gives every dot its image, 12 x 12 at the dot's origin.
    void updateDots();
    // The dot's image view: the dot itself when it is one, else its first
    // image-view subview, else a new one of the dot's size added to it.
    std::shared_ptr<UIImageView> imageViewForSubview(const std::shared_ptr<UIView>& view);

private:
    void hidePlatformDots();

    std::shared_ptr<UIImage> activeImage_;
    std::shared_ptr<UIImage> inactiveImage_;
};
