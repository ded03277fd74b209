// Registers the feedback list screen under its class name, so that the
// feedback manager can make it by name. The factory only constructs the
// screen; whoever makes it runs its init step (initFeedbackListScreen).
#include "DistKitScreens/DKFeedbackListViewController.h"
#include "Foundation/NSClassRegistry.h"

namespace {

struct DKFeedbackListViewControllerClass {
    DKFeedbackListViewControllerClass() {
        NSRegisterClass({.name = "DKFeedbackListViewController",
                         .superclassName = "UITableViewController",
                         .factory = [] { return std::make_shared<DKFeedbackListViewController>(); }});
    }
};

[[maybe_unused]] const DKFeedbackListViewControllerClass registeredFeedbackList
    __attribute__((init_priority(NS_CLASS_REGISTRATION_PRIORITY)));

}  // namespace
