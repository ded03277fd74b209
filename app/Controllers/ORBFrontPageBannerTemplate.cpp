#include "ORBFrontPageBannerTemplate.h"

bool ORBFrontPageBannerTemplate::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}
