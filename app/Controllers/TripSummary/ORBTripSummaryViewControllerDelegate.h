// What the trip summary asks of the screen that opened it, apart so that an
// adopter need not see the summary.
#pragma once

#include <memory>

class ORBTripSummaryViewController;

class ORBTripSummaryViewControllerDelegate {
public:
    virtual ~ORBTripSummaryViewControllerDelegate() = default;
    // The summary's booking changed in the store: build the summary again.
    virtual void tripSummaryViewNeedsRebuildUI(const std::shared_ptr<ORBTripSummaryViewController>& summary) = 0;
};
