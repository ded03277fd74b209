// Registers SKStoreProductViewController in the class registry
// (Foundation/NSClassRegistry.h), so that code asking whether the store sheet
// exists finds it by name. The app calls it at start-up, beside the other
// frameworks' registrations; calling it again changes nothing.
#pragma once

void StoreKitRegisterClasses();
