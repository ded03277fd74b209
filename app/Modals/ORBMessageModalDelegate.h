// The message box's delegate protocol, apart so that an adopter need not see the box.
#pragma once

#include <memory>

class ORBMessageModal;

// What the box tells its delegate. Optional: the default answers false ("not
// implemented"), and OK then closes the box itself.
class ORBMessageModalDelegate {
public:
    virtual ~ORBMessageModalDelegate() = default;
    // Expected to remove the box (remove()); it stays open until then.
    virtual bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>&) { return false; }
};
