/*
 * Registers the store sheet's class with a factory at most once through this entry point;
 * std::call_once makes simultaneous callers wait until the registration has finished.
 */
#include "StoreKit/StoreKitClasses.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "StoreKit/SKStoreProductViewController.h"

static void registerStoreKitClasses() {
    NSRegisterClass({.name = "SKStoreProductViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<SKStoreProductViewController>();
                     }});
}

void StoreKitRegisterClasses() {
    static std::once_flag once;
    std::call_once(once, registerStoreKitClasses);
}
