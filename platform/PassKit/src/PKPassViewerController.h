// The pass viewer: the card of a pass from the library with a Done button
// that dismisses it, presented by the wallet's URL handler (PassKitClasses.cpp).
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIViewController.h"

class PKPass;

class PKPassViewerController : public UIViewController {
public:
    explicit PKPassViewerController(std::shared_ptr<PKPass> pass) : pass_(std::move(pass)) {}
    void loadView() override;
    std::shared_ptr<PKPass> pass() const { return pass_; }
    std::string className() const override { return "PKPassViewerController"; }

private:
    std::shared_ptr<PKPass> pass_;
};
