// What the store update manager tells the app.
#pragma once

#include <memory>
#include <string>

class DKStoreUpdateManager;
class NSURL;

// The operation is optional; by default it does nothing.
class DKStoreUpdateManagerDelegate {
public:
    virtual ~DKStoreUpdateManagerDelegate() = default;
    // A newer store version was found; the store page is nil when the answer's address is no URL.
    virtual void detectedUpdateFromStoreUpdateManager(DKStoreUpdateManager& /*storeUpdateManager*/,
                                                      const std::string& /*newVersion*/,
                                                      const std::shared_ptr<NSURL>& /*storeURL*/) {}
};
