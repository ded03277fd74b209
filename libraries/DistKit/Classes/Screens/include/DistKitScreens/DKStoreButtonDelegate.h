// What a store button tells the object that follows it.
#pragma once

#include <memory>

class DKStoreButton;

class DKStoreButtonDelegate {
public:
    virtual ~DKStoreButtonDelegate() = default;
    virtual void storeButtonFired(const std::shared_ptr<DKStoreButton>& button) = 0;
};
