// The front page's fixture: the demo apps API of the process at a fixed
// reference instant, an in-memory store filled the way the app fills it (the
// demo profile logged in through the user manager, its bookings fetched
// through the travel manager), the test driver on the manual clock at the same
// instant, and a side-menu container owned by the application delegate with
// the front page as its root.
//
// The front page made here counts the folder pages it makes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBAddAnonymousTravelViewController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontPageBannerController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/ORBNoBoardingPassViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/CustomPageControl.h"
#include "Misc/LoaderWindowProvider.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace front_page_tests {

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// A page as the tests name it: "banner", "folder <reference>", "none", "add",
// or its class name for anything else.
std::string pageName(const std::shared_ptr<ORBFrontPageBannerController>& page);

class FrontPageTest : public AppBackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores the remote configuration's switches the front page reads (nil leaves one unset).
    void storeConfiguration(const char* webContent, const char* reservationButton, const char* reservationURL);
    // Logs the profile (the demo profile unless named) in and fetches its
    // bookings, as the app does after a log-in.
    void logInAndFetch(const char* user = kDemoUser, const char* password = kDemoPassword);
    // A refresh of all bookings through the travel manager; the number of answers.
    int fetchAll();
    // Runs a save in the background as the app's services do, and waits until
    // the default context has merged it.
    void saveInBackground(const std::function<void(const std::shared_ptr<NSManagedObjectContext>&)>& change);

    // A front page made with init, the root of the container, shown and mounted.
    void showFrontPage();
    // The page names in slot order.
    std::vector<std::string> pages() const;
    std::shared_ptr<ORBBannerSplitScrollController> pager() const { return front_->bannerScrollController(); }
    long currentPage() const { return front_->pageControl()->currentPage(); }
    long numberOfPages() const { return front_->pageControl()->numberOfPages(); }
    double pagesOffset() const { return pager()->topScroll()->contentOffset().x; }
    double stripOffset() const { return pager()->bottomScroll()->contentOffset().x; }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<FrontPageAppDelegate> delegate_;
    std::shared_ptr<CountingFrontpage> front_;
};

}  // namespace front_page_tests
