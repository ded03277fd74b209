// Registers StoreKit's classes by name before any load-time hook runs, so that code asking
// whether the store sheet exists finds it in every program that links StoreKit.
#include "Foundation/NSClassRegistry.h"
#include "StoreKit/SKStoreProductViewController.h"

namespace {

struct SKStoreKitClasses {
    SKStoreKitClasses() {
        NSRegisterClass({.name = "SKStoreProductViewController", .superclassName = "UIViewController", .factory = [] {
                             return UIViewController::make<SKStoreProductViewController>();
                         }});
    }
};

SKStoreKitClasses registration __attribute__((init_priority(NS_CLASS_REGISTRATION_PRIORITY)));

}  // namespace
