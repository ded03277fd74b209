// How screens reach the side-menu container without knowing the application
// delegate, which sits above them: the delegate that owns the container
// implements this protocol.
#pragma once

#include <memory>

class SMMenuController;

class ORBMenuControllerProvider {
public:
    virtual ~ORBMenuControllerProvider() = default;
    virtual std::shared_ptr<SMMenuController> menuController() const = 0;
};

// The application delegate's container; nil when there is no application,
// or its delegate provides none.
std::shared_ptr<SMMenuController> ORBAppMenuController();
