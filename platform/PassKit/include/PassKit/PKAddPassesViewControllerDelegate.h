// What the add-passes screen tells the object that presented it.
#pragma once

#include <memory>

class PKAddPassesViewController;

// What the add-passes screen tells its delegate (held weakly).
class PKAddPassesViewControllerDelegate {
public:
    virtual ~PKAddPassesViewControllerDelegate() = default;
    // After Add (the pass stored) or Cancel, while the screen is still presented.
    virtual void addPassesViewControllerDidFinish(const std::shared_ptr<PKAddPassesViewController>& /*controller*/) {}
};
