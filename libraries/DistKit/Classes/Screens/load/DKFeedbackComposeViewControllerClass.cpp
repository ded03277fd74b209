// Registers the feedback compose screen under its class name, so that the
// feedback manager can make it by name. The factory only constructs the
// screen; whoever makes it runs its init step.
#include "DistKitScreens/DKFeedbackComposeViewController.h"
#include "Foundation/NSClassRegistry.h"

namespace {

struct DKFeedbackComposeViewControllerClass {
    DKFeedbackComposeViewControllerClass() {
        NSRegisterClass({.name = "DKFeedbackComposeViewController",
                         .superclassName = "UIViewController",
                         .factory = [] { return std::make_shared<DKFeedbackComposeViewController>(); }});
    }
};

[[maybe_unused]] const DKFeedbackComposeViewControllerClass registeredCompose
    __attribute__((init_priority(NS_CLASS_REGISTRATION_PRIORITY)));

}  // namespace
