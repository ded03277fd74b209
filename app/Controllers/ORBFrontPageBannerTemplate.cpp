/*
 * Limits this banner page to upright portrait, refusing every other orientation.
 */
#include "Controllers/ORBFrontPageBannerTemplate.h"

bool ORBFrontPageBannerTemplate::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}
