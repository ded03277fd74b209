// The confirm-change box's delegate protocol, apart so that an adopter need not see the box.
#pragma once

#include <memory>

class ORBConfirmChangeFlightModal;
class UIButton;

class ORBConfirmChangeFlightModalDelegate {
public:
    virtual ~ORBConfirmChangeFlightModalDelegate() = default;
    // One of the box's two buttons (okButton or cancelButton) was tapped;
    // expected to remove the box.
    virtual void userTappedButtonInORBMessageModal(const std::shared_ptr<UIButton>& button,
                                                   const std::shared_ptr<ORBConfirmChangeFlightModal>& modal) = 0;
};
