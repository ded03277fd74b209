// The store's product sheet, presented modally by a controller of the app. There is no store
// here: loading a product always fails (SKErrorDomain, SKErrorStoreProductNotAvailable), and the
// sheet shows the app itself as its bundle describes it (display name, icon, version) with the
// store item identifier it was asked for, and a Done button.
//
// The class is registered by name ("SKStoreProductViewController", a UIViewController) as soon
// as a program links StoreKit, so code that looks it up finds it.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSStringConstant.h"
#include "StoreKit/SKStoreProductViewControllerDelegate.h"
#include "UIKit/UIViewController.h"

class SKStoreProductViewController;
class UILabel;

// The key of the item to show in loadProductWithParameters: the store item identifier, as a
// number or its decimal text.
inline constexpr NSStringConstant SKStoreProductParameterITunesItemIdentifier{"id"};

class SKStoreProductViewController : public UIViewController {
public:
    std::string className() const override { return "SKStoreProductViewController"; }

    // Held weakly. Without a delegate, Done dismisses the sheet itself, so that it can always
    // be closed.
    std::shared_ptr<SKStoreProductViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SKStoreProductViewControllerDelegate>& delegate) { delegate_ = delegate; }

    using LoadCompletion = std::function<void(bool result, const std::shared_ptr<NSError>& error)>;
    // Keeps the item identifier to show, then answers NO with an SKErrorDomain error
    // (SKErrorStoreProductNotAvailable) on the main queue, as a load from a store would come
    // back. The completion may be empty.
    void loadProductWithParameters(const std::shared_ptr<NSDictionary>& parameters, LoadCompletion completion);

    // The item identifier from the last load's parameters, as text; nil before any load or
    // when the parameters had none.
    std::shared_ptr<NSString> itemIdentifier() const { return itemIdentifier_; }

    // The sheet: a bar titled "Store" with Done, the app's icon, name and version, the item
    // identifier and a line saying that no store is available.
    void loadView() override;

    // What Done does (its bar button's action).
    void done();

private:
    void showItemIdentifier();

    std::weak_ptr<SKStoreProductViewControllerDelegate> delegate_;
    std::shared_ptr<NSString> itemIdentifier_;
    std::shared_ptr<UILabel> itemLabel_;
};
