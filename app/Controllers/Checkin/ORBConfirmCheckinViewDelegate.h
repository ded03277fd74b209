// The two answers of the dangerous-goods overlay. Both are required: the
// overlay sends them without asking, and the receiver removes the overlay.
#pragma once

#include <memory>

class ORBConfirmCheckinView;

class ORBConfirmCheckinViewDelegate {
public:
    virtual ~ORBConfirmCheckinViewDelegate() = default;
    virtual void onUserSaysYesToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) = 0;
    virtual void onUserSaysNOToNotCarryingDangerousItems(const std::shared_ptr<ORBConfirmCheckinView>& view) = 0;
};
