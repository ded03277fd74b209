// What the store product screen tells the object that presented it.
#pragma once

class SKStoreProductViewController;

class SKStoreProductViewControllerDelegate {
public:
    virtual ~SKStoreProductViewControllerDelegate() = default;
    // The user tapped Done; the delegate dismisses the sheet.
    virtual void productViewControllerDidFinish(SKStoreProductViewController& /*controller*/) {}
};
