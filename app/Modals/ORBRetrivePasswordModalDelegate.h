// The password retrieval box's delegate protocol, apart so that an adopter need not see the box.
#pragma once

#include <memory>

class NSString;
class ORBRetrivePasswordModal;

// What the box tells its delegate; both are required. The box never removes
// itself: the delegate removes it when it is done.
class ORBRetrivePasswordModalDelegate {
public:
    virtual ~ORBRetrivePasswordModalDelegate() = default;
    // The field's text as typed (an address or a user name), empty included.
    virtual void userTappedSendInORBRetrivePasswordModalWithInfo(const std::shared_ptr<ORBRetrivePasswordModal>& modal,
                                                                 const std::shared_ptr<NSString>& info) = 0;
    virtual void userTappedCancelInORBRetrivePasswordModal(const std::shared_ptr<ORBRetrivePasswordModal>& modal) = 0;
};
