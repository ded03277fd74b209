// The front page's pager: lays its pages and strips out as soon as its views
// load, and after they were dropped (dumpUnusedViews) shows the page it
// showed then, with its strip. The page it stands on is the one under the
// page scroll view's offset.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBSplitScrollController.h"

class ORBBannerSplitScrollController : public ORBSplitScrollController {
public:
    std::string className() const override { return "ORBBannerSplitScrollController"; }

    // Lays the pages and strips out, with whatever the operations made while
    // the views were dropped, then puts both scroll views on the remembered
    // page (the last one when fewer pages are left).
    void viewDidLoad() override;

    // The page under the page scroll view's offset; nil past the last page.
    // While the views are dropped, the remembered page.
    std::shared_ptr<ORBFrontPageBannerController> selectedBanner() const override;
};
