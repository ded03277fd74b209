// The feedback component: created by the kit manager with the kit delegate as
// its delegate and started 1.0 s after the kit unless feedback is disabled.
// Its messages and screens come later; until then init and startManager do
// nothing.
#pragma once

#include <memory>
#include <string>

#include "DistKit/DKKitBaseManager.h"

// The feedback component's delegate; its operations come with the feedback screens.
class DKFeedbackManagerDelegate {
public:
    virtual ~DKFeedbackManagerDelegate() = default;
};

class DKFeedbackManager : public DKKitBaseManager {
public:
    std::string className() const override { return "DKFeedbackManager"; }

    void init() override;
    void startManager() override;

    std::shared_ptr<DKFeedbackManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKFeedbackManagerDelegate>& delegate) { delegate_ = delegate; }
    bool isFeedbackManagerDisabled() const { return disableFeedbackManager_; }
    void setDisableFeedbackManager(bool disable) { disableFeedbackManager_ = disable; }

private:
    std::weak_ptr<DKFeedbackManagerDelegate> delegate_;
    bool disableFeedbackManager_ = false;
};
