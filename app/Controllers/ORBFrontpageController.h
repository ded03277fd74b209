// The app's main screen, the root the side-menu container shows for a
// returning or logged-in user. Other screens reach it as the container's last
// controller, or make a new one with UIViewController::make (its interface
// file is named after the class), and ask it to scroll to a page.
//
// This is the first form of the screen: an empty page on the app's
// background with the logo as title. It has no pages yet, so the scroll
// requests only log what they were asked. Later work grows it in place into
// the pager of booking folders.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"
#include "Foundation/NSForward.h"

class ORBFrontpageController : public ORBViewController {
public:
    // The logo title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    // Each logs "[UI] <operation> <argument>" and does nothing more.
    void scrollToFirstTravel(const id& sender);
    void scrollToAddAnonymousTravel(const id& sender);
    void scrollToBookingWithPnr(const std::shared_ptr<NSString>& pnr);

    std::string className() const override { return "ORBFrontpageController"; }
};
