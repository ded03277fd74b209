// The confirm box's delegate protocol, apart so that an adopter need not see the box.
#pragma once

#include <memory>

class ORBMessageWithConfirmModal;

// What the box tells its delegate; both are required. The box stays on screen
// until the delegate removes it (before acting on OK).
class ORBMessageWithConfirmModalDelegate {
public:
    virtual ~ORBMessageWithConfirmModalDelegate() = default;
    virtual void userTappedCancelInORBMessageWithConfirmModal(
        const std::shared_ptr<ORBMessageWithConfirmModal>& modal) = 0;
    virtual void userTappedOKInORBMessageWithConfirm(const std::shared_ptr<ORBMessageWithConfirmModal>& modal) = 0;
};
