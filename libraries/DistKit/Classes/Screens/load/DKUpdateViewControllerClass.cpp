// Registers the beta update screen under its class name, so that the update
// manager, which has no link to this library, can make it by name. The factory
// only constructs the screen; the manager runs its init step.
#include "DistKitScreens/DKUpdateViewController.h"
#include "Foundation/NSClassRegistry.h"

namespace {

struct DKUpdateViewControllerClass {
    DKUpdateViewControllerClass() {
        NSRegisterClass({.name = "DKUpdateViewController", .superclassName = "DKKitBaseViewController", .factory = [] {
                             return std::make_shared<DKUpdateViewController>();
                         }});
    }
};

[[maybe_unused]] const DKUpdateViewControllerClass registeredUpdate
    __attribute__((init_priority(NS_CLASS_REGISTRATION_PRIORITY)));

}  // namespace
