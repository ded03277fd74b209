// The password box's delegate protocol, apart so that an adopter need not see the box.
#pragma once

#include <memory>

class NSString;
class ORBReValidateModal;

// What the box tells its delegate; both are required.
class ORBRevalidateModalDelegate {
public:
    virtual ~ORBRevalidateModalDelegate() = default;
    // The password as typed, empty included: the box does not judge it.
    virtual void userTappedReValidate(const std::shared_ptr<ORBReValidateModal>& modal,
                                      const std::shared_ptr<NSString>& password) = 0;
    virtual void userTappedLogout(const std::shared_ptr<ORBReValidateModal>& modal) = 0;
};
