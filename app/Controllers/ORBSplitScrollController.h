// A pager of two linked horizontal scroll views: `topScroll` (the root view)
// shows the pages, one per 320-point slot, and `bottomScroll` shows each
// page's own strip of buttons (its `buttonView`), one per 320-point slot too.
// The owner mounts `bottomScroll` where it wants it.
//
// The strip moves with the pages only where it has to change: while a finger
// swipes between two pages of the same class it stands still, between pages
// of different classes it follows the swipe. Whenever the pages come to rest
// the strip is put under the page shown, without animation: at the end of a
// finger's swipe (which the delegate hears of), at the end of an animated
// scroll by code, at the end of an insertion's, removal's or replacement's
// layout, and when the views are restored. The strip cannot be scrolled by
// the finger (scrolling is off in the interface file), but its buttons take
// taps.
//
// The pages are replaced as a whole array by every insertion, removal and
// replacement, at once, so that calls may follow one another before their
// animations have run; each animation lays out the pages the array holds when
// it runs. An index past the end is refused with a log line, and the
// completion is not called. While the views are dropped (dumpUnusedViews) the
// three operations change the array only, call their completions on the next
// pass of the main run loop, and are laid out when the views load again.
//
// The pager is the delegate of each of its pages and hands their taps and
// button presses to its own delegate (held weakly) together with itself.
//
// Made with the interface file "ORBSplitScrollController". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBFrontPageBannerController.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKit/UIViewController.h"

class NSNumber;
class ORBSplitScrollControllerDelegate;
class UIScrollView;

class ORBSplitScrollController : public UIViewController,
                                 public UIScrollViewDelegate,
                                 public ORBFrontPageBannerControllerDelegate {
public:
    using Pages = std::vector<std::shared_ptr<ORBFrontPageBannerController>>;
    using Completion = std::function<void()>;

    // The width of a slot in either scroll view.
    static constexpr double kSlotWidth = 320.0;

    std::string className() const override { return "ORBSplitScrollController"; }

    std::shared_ptr<ORBSplitScrollControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBSplitScrollControllerDelegate>& delegate) { delegate_ = delegate; }

    // The pages in slot order. The owner sets them before the view loads.
    const Pages& viewControllers() const { return viewControllers_; }
    void setViewControllers(Pages pages) { viewControllers_ = std::move(pages); }

    // Nil while the views are dropped.
    std::shared_ptr<UIScrollView> topScroll() const { return topScroll_; }
    std::shared_ptr<UIScrollView> bottomScroll() const { return bottomScroll_; }
    // The page to show when the views load again; nil until they are first dropped.
    std::shared_ptr<NSNumber> currentPageIndex() const { return currentPageIndex_; }

    // The page last settled on (set by propViews to the first page and by the
    // end of a finger's swipe).
    virtual std::shared_ptr<ORBFrontPageBannerController> selectedBanner() const { return selectedBanner_; }

    // Inserts the page at the index (at most the number of pages) with a
    // 0.5 s transition of topScroll: it grows from half its size and fades in
    // while the following pages move one slot to the right; then the strips
    // are laid out and the completion runs.
    void insertItem(const std::shared_ptr<ORBFrontPageBannerController>& page, unsigned index,
                    const Completion& completion);
    // Removes the page at the index with a 0.5 s transition of topScroll: it
    // shrinks to half its size and fades out while the following pages move
    // one slot to the left. When its slot is at or before the one shown, the
    // pages step back one slot (never before the first), so that the page
    // shown stays in view, or the one before it when the removed page was the
    // one shown. Then its view and strip leave, the strips are laid out and
    // the completion runs.
    void removeItemAtIndex(unsigned index, const Completion& completion);
    // Puts the page in place of the one at the index, without animation,
    // lays the pages and strips out and runs the completion.
    void updateItemAtIndex(unsigned index, const std::shared_ptr<ORBFrontPageBannerController>& page,
                           const Completion& completion);

    // Lays the page views out, each centred in its slot at its own size, and
    // becomes each page's delegate; the content is as wide as the slots.
    void propViews();
    // Lays the strips out at (i x 320, 0, 320, own height); a page without a
    // strip keeps its empty slot.
    void propButtons();
    // Drops the views, remembering the page shown.
    void dumpUnusedViews();

    // Takes the scroll views' outlets, then the view (the root is topScroll).
    void setValueForKey(const id& value, const std::string& key) override;
    // Becomes topScroll's delegate.
    void viewDidLoad() override;
    // Portrait only.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // From the pages: to the delegate, with the pager.
    void userDidSelect(ORBFrontPageBannerController& page) override;
    void userDidPressInBannerController(const id& sender, ORBFrontPageBannerController& page) override;

    // From topScroll.
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;

protected:
    void setSelectedBanner(const std::shared_ptr<ORBFrontPageBannerController>& page) { selectedBanner_ = page; }
    // The page whose slot holds the offset (x taken as a whole number), nil
    // outside the pages.
    std::shared_ptr<ORBFrontPageBannerController> pageAtOffset(double x) const;
    // Puts bottomScroll at topScroll's offset, without animation.
    void alignStrip();
    // Puts both scroll views on the slot, without animation.
    void showSlot(long index);
    // Puts topScroll on the nearest slot of a page, without animation, when
    // it stands between two with no finger or swipe to take it further.
    void restOnSlot();

private:
    std::shared_ptr<ORBSplitScrollController> selfPager();
    // The operation's completion on the next pass of the main run loop, for an
    // operation made while the views are dropped.
    static void completeLater(const Completion& completion);
    static void refuse(const char* operation, unsigned index, std::size_t count);

    std::weak_ptr<ORBSplitScrollControllerDelegate> delegate_;
    Pages viewControllers_;
    std::shared_ptr<UIScrollView> topScroll_;
    std::shared_ptr<UIScrollView> bottomScroll_;
    std::shared_ptr<NSNumber> currentPageIndex_;
    std::shared_ptr<ORBFrontPageBannerController> selectedBanner_;
};
