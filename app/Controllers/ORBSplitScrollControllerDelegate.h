// The split scroll controller's delegate protocol, apart so that an adopter
// need not see the pager.
#pragma once

#include "Foundation/NSForward.h"

class ORBFrontPageBannerController;
class ORBSplitScrollController;

// What a pager tells its owner; all four are required. The pager holds its
// delegate weakly: the owner keeps the pager, not the other way round.
class ORBSplitScrollControllerDelegate {
public:
    virtual ~ORBSplitScrollControllerDelegate() = default;
    // The owner is asked to take the pager off the screen (a pager of tickets
    // closing, the front page opening a booking's tickets).
    virtual void removeScrollController(ORBSplitScrollController& controller) = 0;
    // A tap anywhere on one of the pager's pages.
    virtual void userDidSelectInSplitScrollController(ORBFrontPageBannerController& page,
                                                      ORBSplitScrollController& controller) = 0;
    // A button of one of the pager's pages (in its strip) pressed.
    virtual void userDidPressInBannerControllerHostingScrollController(const id& sender,
                                                                       ORBFrontPageBannerController& page,
                                                                       ORBSplitScrollController& controller) = 0;
    // A finger's swipe came to rest on a page. Scrolls by code never end here.
    virtual void scrollingEndedInScrollController(ORBSplitScrollController& controller) = 0;
};
