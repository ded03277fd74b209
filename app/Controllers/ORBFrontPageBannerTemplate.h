// The plain banner page of the front page: the banner, the three buttons and
// the page dots of the base, in portrait only.
#pragma once

#include <string>

#include "Controllers/ORBFrontPageBannerController.h"

class ORBFrontPageBannerTemplate : public ORBFrontPageBannerController {
public:
    std::string className() const override { return "ORBFrontPageBannerTemplate"; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
};
