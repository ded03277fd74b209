// The screen that hosts the boarding-card pager of one booking: the logo as
// its title, no back button, a close button on the bar, and a container that
// holds the pager's view (the pager scales the container while it opens and
// closes, so the container is not the screen's whole view).
//
// The pager's cover is a picture of the booking's folder page at the front
// page's folder size, and its scale the container's width over the folder's
// width, so that the strip opens out of the folder the user knows. The
// screen opens the pager when it first appears; the bar's close button, the
// card's close button (through the side-menu container's last screen) and a
// drag past the pager's threshold close it and then pop the screen. A card's
// selection turns it over; its info button pushes the check-in information:
// the native screen while web pages are off, the stored page otherwise.
//
// From the start of an opening or a closing to its block, interaction events
// are ignored, so that a drag cannot start a closing in the middle of an
// opening. A booking without cards (gone before the view loaded) closes the
// screen once the empty opening has run. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/BoardingCardAndFolder/ORBBoardingCardCloser.h"
#include "Controllers/ORBSplitScrollControllerDelegate.h"
#include "Controllers/ORBViewController.h"

class NSString;
class ORBBoardingCardSplitScrollController;
class UIButton;
class UIView;

class BoardingCardsHostController : public ORBViewController,
                                    public ORBSplitScrollControllerDelegate,
                                    public ORBBoardingCardCloser {
public:
    // The folder page's size on the front page.
    static constexpr double kFolderWidth = 300;

    static std::shared_ptr<BoardingCardsHostController> makeWithBookingPnr(const std::shared_ptr<NSString>& pnr);

    std::string className() const override { return "BoardingCardsHostController"; }

    const std::shared_ptr<NSString>& pnr() const { return pnr_; }
    const std::shared_ptr<ORBBoardingCardSplitScrollController>& pager() const { return pager_; }
    const std::shared_ptr<UIView>& container() const { return container_; }
    const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
    // Whether an opening or a closing holds the interaction events now.
    bool isHoldingInteraction() const { return holdingInteraction_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Closes the pager, then pops the screen; the block (may be empty) runs
    // when the pager has closed. Asked again meanwhile, it only adds its block.
    void closeBoardingCardWithBlock(const std::function<void()>& block) override;

    // The pager's owner.
    void removeScrollController(ORBSplitScrollController& controller) override;
    void userDidSelectInSplitScrollController(ORBFrontPageBannerController& page,
                                              ORBSplitScrollController& controller) override;
    void userDidPressInBannerControllerHostingScrollController(const id& sender, ORBFrontPageBannerController& page,
                                                               ORBSplitScrollController& controller) override;
    void scrollingEndedInScrollController(ORBSplitScrollController& controller) override;

private:
    std::shared_ptr<BoardingCardsHostController> selfHost();
    void holdInteraction();
    void releaseInteraction();
    void showCheckinInformation();

    std::shared_ptr<NSString> pnr_;
    std::shared_ptr<ORBBoardingCardSplitScrollController> pager_;
    std::shared_ptr<UIView> container_;
    std::shared_ptr<UIButton> closeButton_;
    bool opened_ = false;
    bool closing_ = false;
    bool holdingInteraction_ = false;
    std::vector<std::function<void()>> closeBlocks_;
};
