// The host's advertiser-id class, registered by name from a static
// initialiser that runs before the tag manager's load-time hooks.
#include "TKActualAdIdAccess.h"

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "TagKit/TKMacros.h"

namespace {

// The class operations of TKActualAdIdAccess.
class TKActualAdIdAccessClass : public NSObject, public TKAdIdAccessProtocol {
public:
    std::shared_ptr<NSString> retrieveId() const override { return NSString::stringWithText(kTestAdvertiserId); }
    bool retrieveTrackingFlag() const override { return true; }
    std::string className() const override { return "TKActualAdIdAccess"; }
};

struct TKActualAdIdAccessRegistration {
    TKActualAdIdAccessRegistration() {
        NSRegisterClass({.name = "TKActualAdIdAccess",
                         .superclassName = "NSObject",
                         .classObject = std::make_shared<TKActualAdIdAccessClass>()});
    }
};

[[maybe_unused]] const TKActualAdIdAccessRegistration registration
    __attribute__((init_priority(NS_CLASS_REGISTRATION_PRIORITY)));

}  // namespace
