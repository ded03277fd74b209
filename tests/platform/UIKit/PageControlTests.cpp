// Page controls: the current page pinned to the pages there are, one dot
// subview per page laid out in a centred row, hiding for a single page, taps
// beside the current dot with value changed (and deferred display), the look
// (a golden image), the interface-file keys, and a subclass that replaces its
// dots' look by walking its subviews, as the app's pagers do.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "BasicViewPixels.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSRunLoopClock.h"
#include "Pixels.h"
#include "TestSupportImages/ImageComparison.h"
#include "TouchSender.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIPageControl.h"
#include "UIKit/UIWindow.h"

namespace page_control_tests {

using namespace basic_view_pixels;
using uikit_tests::hex;
using uikit_tests::kBlue;
using uikit_tests::kRed;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

std::shared_ptr<UIPageControl> pageControl(long pages, long current = 0) {
    auto control = UIView::make<UIPageControl>(CGRectMake(0, 0, 320, 37));
    control->setNumberOfPages(pages);
    control->setCurrentPage(current);
    control->layoutIfNeeded();
    return control;
}

// Which dots show the current page's colour, as "-x--".
std::string litDots(const UIPageControl& control) {
    const uint32_t current = pixelOf(control.currentPageIndicatorTintColor() ? control.currentPageIndicatorTintColor()
                                                                             : UIColor::whiteColor());
    std::string out;
    for (const auto& dot : control.subviews()) out += pixelOf(dot->backgroundColor()) == current ? "x" : "-";
    return out;
}

TEST(UIPageControl, CurrentPageIsPinnedToThePages) {
    auto control = pageControl(4);
    struct Case {
        const char* what;
        std::function<void(UIPageControl&)> change;
        long pages, current;
    };
    const Case cases[] = {
        {"a page within", [](auto& c) { c.setCurrentPage(2); }, 4, 2},
        {"past the last page", [](auto& c) { c.setCurrentPage(9); }, 4, 3},
        {"the page count itself (the front page's jump to the end)", [](auto& c) { c.setCurrentPage(4); }, 4, 3},
        {"below the first page", [](auto& c) { c.setCurrentPage(-1); }, 4, 0},
        {"fewer pages pin it again", [](auto& c) { c.setCurrentPage(3), c.setNumberOfPages(2); }, 2, 1},
        {"more pages keep it", [](auto& c) { c.setNumberOfPages(6); }, 6, 1},
        {"no pages", [](auto& c) { c.setNumberOfPages(0); }, 0, 0},
        {"no pages and a page asked for", [](auto& c) { c.setCurrentPage(5); }, 0, 0},
        {"a negative count is none", [](auto& c) { c.setNumberOfPages(-3); }, 0, 0},
        {"pages again", [](auto& c) { c.setNumberOfPages(3), c.setCurrentPage(1); }, 3, 1},
    };
    for (const auto& c : cases) {
        c.change(*control);
        EXPECT_EQ(control->numberOfPages(), c.pages) << c.what;
        EXPECT_EQ(control->currentPage(), c.current) << c.what;
        EXPECT_EQ(control->subviews().size(), static_cast<std::size_t>(c.pages)) << c.what;
        if (c.pages > 0) {
            std::string expected(static_cast<std::size_t>(c.pages), '-');
            expected[static_cast<std::size_t>(c.current)] = 'x';
            EXPECT_EQ(litDots(*control), expected) << c.what;
        }
    }
}

TEST(UIPageControl, DotsAreSubviewsInACentredRow) {
    auto control = pageControl(4, 1);
    const auto dots = control->subviews();
    ASSERT_EQ(dots.size(), 4u);
    // A row 3 × 16 + 7 = 55 wide, centred in 320: from 132.5, rounded to the pixel grid.
    const CGFloat xs[] = {132.5, 148.5, 164.5, 180.5};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(CGRectEqualToRect(dots[i]->frame(), CGRectMake(xs[i], 15, 7, 7))) << i;
        EXPECT_EQ(dots[i]->layer()->cornerRadius(), 3.5);
        EXPECT_FALSE(dots[i]->isUserInteractionEnabled());
    }
    EXPECT_EQ(hex(pixelOf(dots[1]->backgroundColor())), "ffffffff");
    EXPECT_EQ(hex(pixelOf(dots[0]->backgroundColor())), "33ffffff");

    // The dots there are stay when pages come and go; the row centres again.
    control->setNumberOfPages(5);
    control->layoutIfNeeded();
    ASSERT_EQ(control->subviews().size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(control->subviews()[i], dots[i]);
    EXPECT_EQ(control->subviews()[0]->frame().origin.x, 124.5);
    control->setNumberOfPages(2);
    EXPECT_EQ(control->subviews(), (std::vector<std::shared_ptr<UIView>>{dots[0], dots[1]}));
    EXPECT_FALSE(dots[3]->superview());

    // Colours of its own.
    control->setPageIndicatorTintColor(UIColor::blueColor());
    control->setCurrentPageIndicatorTintColor(UIColor::redColor());
    EXPECT_EQ(pixelOf(dots[0]->backgroundColor()), kBlue);
    EXPECT_EQ(pixelOf(dots[1]->backgroundColor()), kRed);
}

TEST(UIPageControl, SizeForPages) {
    const auto control = pageControl(0);
    struct Case {
        long pages;
        CGFloat width;
    };
    for (const auto& c : {Case{-2, 0}, Case{0, 0}, Case{1, 7}, Case{2, 23}, Case{6, 87}}) {
        EXPECT_TRUE(CGSizeEqualToSize(control->sizeForNumberOfPages(c.pages), CGSizeMake(c.width, 37))) << c.pages;
    }
    control->setNumberOfPages(6);
    EXPECT_TRUE(CGSizeEqualToSize(control->sizeThatFits(CGSizeMake(1000, 1000)), CGSizeMake(87, 37)));
}

TEST(UIPageControl, HidesForASinglePageWhenAsked) {
    auto control = pageControl(1);
    ASSERT_EQ(control->subviews().size(), 1u);
    EXPECT_FALSE(control->subviews()[0]->isHidden());
    control->setHidesForSinglePage(true);
    EXPECT_TRUE(control->subviews()[0]->isHidden());
    EXPECT_FALSE(control->isHidden()) << "the control itself stays";
    control->setNumberOfPages(2);
    for (const auto& dot : control->subviews()) EXPECT_FALSE(dot->isHidden());
    control->setNumberOfPages(1);
    EXPECT_TRUE(control->subviews()[0]->isHidden());
    control->setHidesForSinglePage(false);
    EXPECT_FALSE(control->subviews()[0]->isHidden());
}

class ChangeLog : public NSObject {
public:
    std::vector<long> pages;
};

// Taps through a window: beside the current dot moves one page and sends
// value changed; at the ends nothing happens.
TEST(UIPageControl, TapsBesideTheCurrentDotTurnOnePage) {
    NSManualClock clock;
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->setHidden(false);
    TouchSender fingers(clock, window);
    auto control = pageControl(4, 1);
    control->setFrame(CGRectMake(0, 400, 320, 37));
    window->addSubview(control);
    window->layoutIfNeeded();
    auto log = std::make_shared<ChangeLog>();
    control->addTarget(log, "pageChanged:", UIControlEventValueChanged,
                       [](const id& target, const id& sender, const id&) {
                           as<ChangeLog>(target)->pages.push_back(as<UIPageControl>(sender)->currentPage());
                       });

    // A row 4 × 16 - 9 = 55 wide from 132.5: dot centres at 136, 152, 168, 184.
    struct Case {
        CGFloat x;
        long page;
        std::vector<long> log;
        const char* lit;
    };
    const Case walk[] = {
        {160, 2, {2}, "--x-"},           // right of dot 1
        {200, 3, {2, 3}, "---x"},        // right of dot 2
        {300, 3, {2, 3}, "---x"},        // at the last page: nothing
        {10, 2, {2, 3, 2}, "--x-"},      // far left: one page back only
        {167, 1, {2, 3, 2, 1}, "-x--"},  // just left of dot 2's centre
        {151, 0, {2, 3, 2, 1, 0}, "x---"},
        {20, 0, {2, 3, 2, 1, 0}, "x---"},      // at the first page: nothing
        {137, 1, {2, 3, 2, 1, 0, 1}, "-x--"},  // just right of dot 0's centre
    };
    for (const auto& c : walk) {
        fingers.tap(CGPointMake(c.x, 418));
        EXPECT_EQ(control->currentPage(), c.page) << "tap at " << c.x;
        EXPECT_EQ(log->pages, c.log) << "tap at " << c.x;
        EXPECT_EQ(litDots(*control), c.lit) << "tap at " << c.x;
    }

    // Setting the page in code sends nothing.
    control->setCurrentPage(3);
    EXPECT_EQ(log->pages.size(), 6u);

    // Deferred: the page changes at once, the dots when told.
    control->setCurrentPage(1);
    control->setDefersCurrentPageDisplay(true);
    fingers.tap(CGPointMake(250, 418));
    EXPECT_EQ(control->currentPage(), 2);
    EXPECT_EQ(log->pages.back(), 2);
    EXPECT_EQ(litDots(*control), "-x--");
    control->updateCurrentPageDisplay();
    EXPECT_EQ(litDots(*control), "--x-");
}

TEST(UIPageControl, LookGolden) {
    auto sheet = UIView::make<UIView>(CGRectMake(0, 0, 120, 74));
    sheet->setBackgroundColor(UIColor::colorWithWhite(0.25, 1));
    auto plain = UIView::make<UIPageControl>(CGRectMake(0, 0, 120, 37));
    plain->setNumberOfPages(5);
    plain->setCurrentPage(1);
    auto tinted = UIView::make<UIPageControl>(CGRectMake(0, 37, 120, 37));
    tinted->setNumberOfPages(3);
    tinted->setCurrentPage(2);
    tinted->setPageIndicatorTintColor(UIColor::colorWithWhite(0.6, 1));
    tinted->setCurrentPageIndicatorTintColor(UIColor::redColor());
    sheet->addSubview(plain);
    sheet->addSubview(tinted);
    EXPECT_TRUE(matchesGolden(renderView(sheet)->CGImage(), goldenPath("page-control")));
}

// The app's page control: its dots show bullet images. It walks its subviews
// (one per dot), gives each an image view (the dot itself when it is one,
// else its first image-view subview, else a new one at the dot's origin),
// shows the active image on the current page's dot and the inactive one on
// the others, and makes each image view 12 × 12.
class BulletPageControl : public UIPageControl {
public:
    std::string className() const override { return "PageControlTestsDots"; }
    std::shared_ptr<UIImage> activeImage = solidImage(24, 24, 2, kRed);
    std::shared_ptr<UIImage> inactiveImage = solidImage(24, 24, 2, kBlue);
    int imageViewsMade = 0;

    void initWithCoder(NSCoder& coder) override {
        UIPageControl::initWithCoder(coder);
        activeImage = solidImage(24, 24, 2, kRed);
        inactiveImage = solidImage(24, 24, 2, kBlue);
    }
    void layoutSubviews() override {
        UIPageControl::layoutSubviews();
        updateDots();
    }
    void setCurrentPage(long page) override {
        UIPageControl::setCurrentPage(page);
        updateDots();
    }
    void setNumberOfPages(long pages) override {
        UIPageControl::setNumberOfPages(pages);
        updateDots();
    }
    void updateDots() {
        const auto dots = subviews();
        for (std::size_t i = 0; i < dots.size(); ++i) {
            auto imageView = imageViewForSubview(dots[i]);
            imageView->setImage(static_cast<long>(i) == currentPage() ? activeImage : inactiveImage);
            CGRect frame = imageView->frame();
            imageView->setFrame(CGRectMake(frame.origin.x, frame.origin.y, 12, 12));
        }
    }
    std::shared_ptr<UIImageView> imageViewForSubview(const std::shared_ptr<UIView>& dot) {
        if (auto imageView = std::dynamic_pointer_cast<UIImageView>(dot)) return imageView;
        for (const auto& inside : dot->subviews())
            if (auto imageView = std::dynamic_pointer_cast<UIImageView>(inside)) return imageView;
        auto imageView = UIView::make<UIImageView>(CGRectMake(0, 0, dot->frame().size.width, dot->frame().size.height));
        dot->addSubview(imageView);
        ++imageViewsMade;
        return imageView;
    }
};

// Which dots show the active image, as "-x--"; "?" for a dot without an image view of 12 × 12.
std::string activeDots(const BulletPageControl& control) {
    std::string out;
    for (const auto& dot : control.subviews()) {
        auto imageView = dot->subviews().empty() ? nullptr : std::dynamic_pointer_cast<UIImageView>(dot->subviews()[0]);
        if (!imageView || dot->subviews().size() != 1 ||
            !CGSizeEqualToSize(imageView->frame().size, CGSizeMake(12, 12))) {
            out += "?";
            continue;
        }
        out += imageView->image() == control.activeImage ? "x" : "-";
    }
    return out;
}

TEST(UIPageControl, SubclassReplacingItsDotsKeepsWorkingAcrossChanges) {
    auto control = UIView::make<BulletPageControl>(CGRectMake(0, 0, 320, 37));
    control->setNumberOfPages(4);
    EXPECT_EQ(activeDots(*control), "x---");
    control->setCurrentPage(2);
    EXPECT_EQ(activeDots(*control), "--x-");
    EXPECT_EQ(control->imageViewsMade, 4);

    // A second pass and layout passes reuse the image views.
    control->updateDots();
    control->setNeedsLayout();
    control->layoutIfNeeded();
    EXPECT_EQ(activeDots(*control), "--x-");
    EXPECT_EQ(control->imageViewsMade, 4);
    EXPECT_EQ(control->subviews()[2]->frame().origin.x, 164.5);

    // More pages: one more dot with its own image view; fewer: pinned.
    control->setNumberOfPages(5);
    control->layoutIfNeeded();
    EXPECT_EQ(activeDots(*control), "--x--");
    EXPECT_EQ(control->imageViewsMade, 5);
    control->setNumberOfPages(2);
    EXPECT_EQ(activeDots(*control), "-x");
    EXPECT_EQ(control->imageViewsMade, 5);

    // What shows: the active bullet over the third dot's place after a turn.
    control->setNumberOfPages(4);
    control->setCurrentPage(2);
    auto image = renderView(control);
    auto red = findInk(*image, [](uint32_t pixel) { return pixel == kRed; });
    ASSERT_EQ(red.count, 24u * 24u);
    EXPECT_EQ(red.minX, 329u);  // 164.5 points
    EXPECT_EQ(red.minY, 30u);
}

std::shared_ptr<NSBundle> contentBundle() {
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_CONTENT_NIBS);
    if (!bundle) throw std::runtime_error("the compiled fixtures are missing: " WAYMINDER_CONTENT_NIBS);
    return bundle;
}

TEST(UIPageControl, InterfaceFileKeys) {
    UIKitRegisterClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass(
            {.name = "PageControlTestsDots", .superclassName = "UIPageControl", .coderFactory = [](NSCoder& coder) {
                 return UIView::makeWithCoder<BulletPageControl>(coder);
             }});
    });
    auto objects = loadNibNamed(*contentBundle(), "PageDots", nullptr);
    ASSERT_EQ(objects->count(), 1u);
    auto control = std::dynamic_pointer_cast<BulletPageControl>(objects->objectAtIndex(0));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->numberOfPages(), 6);
    EXPECT_EQ(control->currentPage(), 5) << "9 pinned to the last page";
    EXPECT_TRUE(control->hidesForSinglePage());
    EXPECT_TRUE(control->defersCurrentPageDisplay());
    EXPECT_EQ(hex(pixelOf(control->pageIndicatorTintColor())), "ff808080");
    EXPECT_EQ(pixelOf(control->currentPageIndicatorTintColor()), kRed);
    EXPECT_TRUE(CGRectEqualToRect(control->frame(), CGRectMake(0, 350, 320, 36)));
    control->layoutIfNeeded();
    EXPECT_EQ(activeDots(*control), "-----x");

    // A plain page control without the keys has the defaults.
    auto plain = UIView::make<UIPageControl>(CGRectZero);
    EXPECT_EQ(plain->numberOfPages(), 0);
    EXPECT_FALSE(plain->hidesForSinglePage());
    EXPECT_FALSE(plain->defersCurrentPageDisplay());
    EXPECT_FALSE(plain->pageIndicatorTintColor());
}

}  // namespace page_control_tests
