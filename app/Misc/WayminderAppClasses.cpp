/*
 * Tells the class registry about the app's own screens, dialogs, views and cells, so that they can
 * be made and sent messages by text name. Each entry gives a class name and its superclass name
 * and, where they apply, a factory without arguments, a factory reading from an NSCoder, and a
 * table from selector text to a lambda. The lambdas capture nothing and are only handed over here.
 * An action casts its target to the expected class and forwards to the method, or does nothing if
 * the cast gives null. WayminderAppRegisterClasses is the way in and has to run before these names
 * are needed.
 */
#include "Misc/WayminderAppClasses.h"

#include <mutex>

#include "Cells/ORBAvailableFlightsCell.h"
#include "Cells/ORBChooseFlightToChangeCell.h"
#include "Cells/ORBContactCell.h"
#include "Cells/ORBFlightSearchResultCell.h"
#include "Cells/ORBFlightSearchSingleFlightCell.h"
#include "Cells/ORBNotificationCell.h"
#include "Cells/ORBSearchOptionsCell.h"
#include "Cells/ORBSelfHelpLinkCell.h"
#include "Cells/ORBSubMenuCell.h"
#include "Cells/ORBTableViewCell.h"
#include "Cells/ORBTravelHistoryCell.h"
#include "Cells/ORBTravelHistorySectionHeader.h"
#include "Cells/ORBTripSummaryCell.h"
#include "Cells/ORBTripSummaryEyeCandyCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardSplitScrollController.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/Checkin/ORBCheckInVC.h"
#include "Controllers/Checkin/ORBCheckinDestinationCell.h"
#include "Controllers/Checkin/ORBCheckinInfoVC.h"
#include "Controllers/Checkin/ORBCheckinTravelerCell.h"
#include "Controllers/Checkin/ORBConfirmCheckinView.h"
#include "Controllers/Checkin/ORBDangerousItemView.h"
#include "Controllers/FindFlight/ORBSearchFlightResultViewController.h"
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"
#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "Controllers/Notifications/ORBNotificationViewController.h"
#include "Controllers/ORBAddAnonymousTravelViewController.h"
#include "Controllers/ORBAvailableFlightsViewController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBChangeFlightSingleFlightController.h"
#include "Controllers/ORBChangeFlightViewController.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBFrontPageBannerController.h"
#include "Controllers/ORBFrontPageBannerTemplate.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBLoginViewController.h"
#include "Controllers/ORBMyProfileViewController.h"
#include "Controllers/ORBNoBoardingPassViewController.h"
#include "Controllers/ORBRegisterUserViewController.h"
#include "Controllers/ORBSettingsViewController.h"
#include "Controllers/ORBSplitScrollController.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/ORBTravelHistoryViewController.h"
#include "Controllers/ORBTutorialPageViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Misc/CustomPageControl.h"
#include "Misc/DrawingHelper.h"
#include "Misc/LineDrawingView.h"
#include "Misc/LoadingViewController.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/SKSegmentedControl.h"
#include "Misc/StretchableImageView.h"
#include "Misc/UICustomSwitch.h"
#include "Misc/UILabelStrikeThrough.h"
#include "Misc/VKView.h"
#include "Misc/VerletView.h"
#include "Modals/ORBChangeFlightMessageModal.h"
#include "Modals/ORBChooseFlightToChangeModal.h"
#include "Modals/ORBConfirmChangeFlightModal.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "Modals/ORBMessageWithLinkModal.h"
#include "Modals/ORBReValidateModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "UIKit/UIButton.h"
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBTicketViewController.h"

// One registration a line, kept in alphabetical order of the class name within
// each group.
static void registerAppClasses() {
    // Anchored views, plain controllers, dialogs, page control, labels and cells
    NSRegisterClass({.name = "CustomPageControl",
                     .superclassName = "UIPageControl",
                     .factory = [] { return UIView::make<CustomPageControl>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<CustomPageControl>(coder); }});
    // The superclass is given as text, and its own entry comes further down. The list therefore
    // relies on registration accepting a superclass name that has not been entered yet, and a
    // subclass may stand before its base.
    NSRegisterClass({.name = "ORBMessageModal",
                     .superclassName = "ORBModalController",
                     .factory = [] { return ORBModalController::makeUndisplayed<ORBMessageModal>(); },
                     .actions = {{"ok:", [](const id& target, const id& sender, const id&) {
                                      // The colon in a selector stands for one argument, so the
                                      // sender is passed on to the method. The lambda's third
                                      // parameter stays unnamed because a selector with a single
                                      // colon has no second argument to deliver.
                                      if (auto modal = as<ORBMessageModal>(target)) modal->ok(sender);
                                  }}}});
    // Actions are a list of pairs, selector text first and lambda second. A new button action for
    // this dialog needs another pair here besides the method on the class, or the text leads
    // nowhere in this entry.
    NSRegisterClass({.name = "ORBMessageWithConfirmModal",
                     .superclassName = "ORBModalController",
                     .factory = [] { return ORBModalController::makeUndisplayed<ORBMessageWithConfirmModal>(); },
                     .actions = {{"cancel:",
                                  [](const id& target, const id& sender, const id&) {
                                      // The key cancel: is also used by ORBRetrivePasswordModal
                                      // and ORBChangeFlightViewController. Each of those entries
                                      // has its own table and casts to its own class, so the same
                                      // text reaches a different method for each target.
                                      if (auto modal = as<ORBMessageWithConfirmModal>(target)) modal->cancel(sender);
                                  }},
                                 {"send:", [](const id& target, const id& sender, const id&) {
                                      // The lambda only forwards. Closing the dialog, or keeping
                                      // it open after a failed send, is left to the modal's own
                                      // method, and nothing is undone or repeated here.
                                      if (auto modal = as<ORBMessageWithConfirmModal>(target)) modal->send(sender);
                                  }}}});
    // This dialog extends ORBModalController and not ORBMessageModal. The ok: lambda of
    // ORBMessageModal would skip it, because its cast would give null, so ok: is listed again here
    // with a cast to this class.
    NSRegisterClass({.name = "ORBMessageWithLinkModal",
                     .superclassName = "ORBModalController",
                     .factory = [] { return ORBModalController::makeUndisplayed<ORBMessageWithLinkModal>(); },
                     .actions = {{"linkTouched:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto modal = as<ORBMessageWithLinkModal>(target)) modal->linkTouched(sender);
                                  }},
                                 {"ok:", [](const id& target, const id& sender, const id&) {
                                      if (auto modal = as<ORBMessageWithLinkModal>(target)) modal->ok(sender);
                                  }}}});
    // There is no factory, so this entry offers no way to make a bare ORBModalController. It
    // serves as the named superclass of the dialogs and holds the action that they share.
    NSRegisterClass({.name = "ORBModalController",
                     .superclassName = "UIViewController",
                     .actions = {{"closeMessageModal:", [](const id& target, const id& sender, const id&) {
                                      // The cast is to the base class, so this one lambda works
                                      // for any dialog derived from it. That is why the entries of
                                      // the derived dialogs do not list closeMessageModal:
                                      // themselves.
                                      if (auto modal = as<ORBModalController>(target)) modal->closeMessageModal(sender);
                                  }}}});
    // Like the other dialogs with a factory, this one is made through makeUndisplayed and not
    // through UIViewController::make, so a dialog made by name goes through the modal base class's
    // own way of construction.
    NSRegisterClass({.name = "ORBReValidateModal",
                     .superclassName = "ORBModalController",
                     .factory = [] { return ORBModalController::makeUndisplayed<ORBReValidateModal>(); },
                     .actions = {{"logout:",
                                  [](const id& target, const id& sender, const id&) {
                                      // ORBMyProfileViewController answers logout: as well. The
                                      // class of the target decides which of the two methods runs,
                                      // so a button has to be wired to the right object and not
                                      // just to the right selector.
                                      if (auto modal = as<ORBReValidateModal>(target)) modal->logout(sender);
                                  }},
                                 {"retrivePassword:",
                                  [](const id& target, const id& sender, const id&) {
                                      // The selector is matched by its text, so the spelling
                                      // retrivePassword: is part of the contract. Renaming the C++
                                      // method alone is harmless as long as the key stays;
                                      // renaming the key means changing every place that sends it.
                                      if (auto modal = as<ORBReValidateModal>(target)) modal->retrivePassword(sender);
                                  }},
                                 {"send:", [](const id& target, const id& sender, const id&) {
                                      if (auto modal = as<ORBReValidateModal>(target)) modal->send(sender);
                                  }}}});
    // The name differs from the selector retrivePassword: that other entries carry: this is the
    // dialog itself, with cancel: and send: as its actions, while retrivePassword: belongs to the
    // screens and dialogs that list it.
    NSRegisterClass({.name = "ORBRetrivePasswordModal",
                     .superclassName = "ORBModalController",
                     .factory = [] { return ORBModalController::makeUndisplayed<ORBRetrivePasswordModal>(); },
                     .actions = {{"cancel:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto modal = as<ORBRetrivePasswordModal>(target)) modal->cancel(sender);
                                  }},
                                 {"send:", [](const id& target, const id& sender, const id&) {
                                      if (auto modal = as<ORBRetrivePasswordModal>(target)) modal->send(sender);
                                  }}}});
    // The default style and a null reuse identifier are the neutral choice when only the class
    // name is known. In UIKit a cell without an identifier is not put back in the table's reuse
    // queue, so a table that recycles cells has to create them with one.
    NSRegisterClass({.name = "ORBTableViewCell", .superclassName = "UITableViewCell", .factory = [] {
                         return UITableViewCell::make<ORBTableViewCell>(UITableViewCellStyle::Default, nullptr);
                     }});
    // Two factories cover two ways of coming to life: the plain one is for making the view in
    // code, the coder one for reading it from an archive such as a nib. A view used both ways
    // needs both, since neither stands in for the other here.
    NSRegisterClass(
        {.name = "StretchableImageView",
         .superclassName = "UIImageView",
         .factory = [] { return UIView::make<StretchableImageView>(CGRectZero); },
         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<StretchableImageView>(coder); }});
    // The plain factory starts from CGRectZero because a class name carries no geometry. The label
    // has no area until its caller or a layout pass gives it a frame; one read through the coder
    // can bring its frame from the archive.
    NSRegisterClass(
        {.name = "UILabelStrikeThrough",
         .superclassName = "UILabel",
         .factory = [] { return UIView::make<UILabelStrikeThrough>(CGRectZero); },
         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UILabelStrikeThrough>(coder); }});
    // Only the name and its place in the class tree are recorded. With neither factory nor
    // actions, the entry cannot produce an object or forward a message, but it still links the
    // name to VKViewController.
    NSRegisterClass({.name = "VKFullscreenVC", .superclassName = "VKViewController"});
    // VKView is entered as a UIControl and not as a plain UIView, so it counts among the classes
    // that can send control events. It has no action table because nothing here needs to send it a
    // message by name.
    NSRegisterClass({.name = "VKView",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<VKView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<VKView>(coder); }});
    // Despite the ending of its name, this class is recorded directly under NSObject and not under
    // UIViewController. Code that walks the superclass names from VKFullscreenVC therefore goes to
    // VKViewController and then to NSObject, without meeting a UIKit screen class.
    NSRegisterClass({.name = "VKViewController", .superclassName = "NSObject"});

    // The rope loader
    NSRegisterClass({.name = "DrawingHelper",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<DrawingHelper>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<DrawingHelper>(coder); }});
    // LineDrawingView sits below VerletView, whose entry follows in this group. The superclass
    // text should match the C++ base class, because the registry is told of the relation only
    // through this string.
    NSRegisterClass({.name = "LineDrawingView",
                     .superclassName = "VerletView",
                     .factory = [] { return UIView::make<LineDrawingView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<LineDrawingView>(coder); }});
    // The screen is made with make and no nib name, so its entry depends on no nib file by name.
    // It has no coder factory, and so cannot be read from an archive through this entry.
    NSRegisterClass({.name = "LoadingViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<LoadingViewController>();
                     }});
    // Neither lambda calls setup itself. Whoever makes a bare VerletView by name has to see that
    // setup has run before adding points or sticks, as the view keeps them only once its lists
    // exist.
    NSRegisterClass({.name = "VerletView",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<VerletView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<VerletView>(coder); }});

    // The screen base class, the side-menu container and the title views
    NSRegisterClass({.name = "ORBTitleViewGenerator",
                     .superclassName = "NSObject",
                     .actions = {{"showContactInfo", [](const id& target, const id&, const id&) {
                                      // This selector has no colon, so the method takes no
                                      // argument and both the sender and the third parameter are
                                      // left unnamed. Adding a colon to the key would make it a
                                      // different selector.
                                      if (auto generator = as<ORBTitleViewGenerator>(target)) {
                                          generator->showContactInfo();
                                      }
                                  }}}});
    // This base class has a factory, unlike ORBModalController and ORBFormViewController, so a
    // plain screen can be made from the name alone. The screens that extend it give their own
    // factories, since this one makes exactly an ORBViewController.
    NSRegisterClass({.name = "ORBViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<ORBViewController>();
                     }});
    // Made with its root screen only (SMMenuController::makeWithRootViewController).
    NSRegisterClass({.name = "SMMenuController", .superclassName = "UINavigationController"});

    // The contact screen and its rows, the front page's pagers and pages, the side menu and its rows, the tutorial and
    // its pages, the welcome screen
    NSRegisterClass(
        {.name = "ORBBannerSplitScrollController", .superclassName = "ORBSplitScrollController", .factory = [] {
             // The nib named here is that of the superclass, so the banner variant and
             // ORBSplitScrollController share one layout. A changed outlet or view in that nib
             // affects both classes.
             return UIViewController::makeWithNib<ORBBannerSplitScrollController>(NSStr("ORBSplitScrollController"),
                                                                                  nullptr);
         }});
    // Only a coder factory is given: the row comes from an archived layout and cannot be made from
    // its name alone. This suits cells whose subviews are laid out in a nib and would be absent
    // from an empty instance.
    NSRegisterClass({.name = "ORBContactCell", .superclassName = "UITableViewCell", .coderFactory = [](NSCoder& coder) {
                         return UIView::makeWithCoder<ORBContactCell>(coder);
                     }});
    // The name ends in Cell, but the class is a view controller and is made like one, from a nib
    // with its own name. It cannot be handed to a table as a row; its view has to be placed inside
    // something else.
    NSRegisterClass({.name = "ORBNotificationCell", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::makeWithNib<ORBNotificationCell>(NSStr("ORBNotificationCell"),
                                                                                   nullptr);
                     }});
    // The nib is called ORBContactView, not ORBContactViewController. The name is passed
    // explicitly for that reason, and it has to be changed here if the nib is renamed.
    NSRegisterClass(
        {.name = "ORBContactViewController",
         .superclassName = "ORBViewController",
         .factory =
             [] { return UIViewController::makeWithNib<ORBContactViewController>(NSStr("ORBContactView"), nullptr); },
         .actions = {{"openFacebook:",
                      [](const id& target, const id& sender, const id&) {
                          // The lambda passes the sender along unchanged, with no check of its
                          // type. The screen's method has to accept whatever object sent the
                          // action, including none at all.
                          if (auto screen = as<ORBContactViewController>(target)) screen->openFacebook(sender);
                      }},
                     {"openTwitter:", [](const id& target, const id& sender, const id&) {
                          if (auto screen = as<ORBContactViewController>(target)) screen->openTwitter(sender);
                      }}}});
    NSRegisterClass({.name = "ORBBoardingCardBannerController",
                     .superclassName = "ORBFrontPageBannerController",
                     .factory =
                         [] {
                             // A factory by name has no booking to offer, so the object arguments
                             // are null and the numbers 0. The card made this way carries no
                             // travel data, and code that has a booking should call
                             // makeWithBooking itself.
                             return ORBBoardingCardBannerController::makeWithBooking(nullptr, nullptr, nullptr, nullptr,
                                                                                     nullptr, nullptr, 0, 0);
                         },
                     .actions = {{"addToPassbookTouched:",
                                  [](const id& target, const id& sender, const id&) {
                                      // ORBTicketFrontSideController has an action with the same
                                      // selector. The two do not replace each other: a message for
                                      // this entry reaches a method only if the target is a
                                      // boarding card banner.
                                      if (auto card = as<ORBBoardingCardBannerController>(target))
                                          card->addToPassbookTouched(sender);
                                  }},
                                 {"flipBoardingCard",
                                  [](const id& target, const id&, const id&) {
                                      // Flipping and collapsing take no sender, so the card has to
                                      // decide from its own state what to do. The same call can
                                      // come from a button, a gesture or code without any
                                      // difference in the arguments.
                                      if (auto card = as<ORBBoardingCardBannerController>(target))
                                          card->flipBoardingCard();
                                  }},
                                 {"collapseBoardingCard", [](const id& target, const id&, const id&) {
                                      if (auto card = as<ORBBoardingCardBannerController>(target))
                                          card->collapseBoardingCard();
                                  }}}});
    NSRegisterClass(
        {.name = "ORBBoardingCardSplitScrollController", .superclassName = "ORBSplitScrollController", .factory = [] {
             // The two object arguments are null and the number between them is 1, whereas the
             // other factories in this function that pass a number use 0. Keep the difference when
             // these calls are brought into line with each other.
             return ORBBoardingCardSplitScrollController::initWithDocumentCoverImage(nullptr, 1, nullptr);
         }});
    NSRegisterClass(
        {.name = "ORBDocumentFolderBannerController", .superclassName = "ORBFrontPageBannerController", .factory = [] {
             // The class has its own maker taking three arguments, and the plain make is not used.
             // All three are null here, so a folder made by name starts with no booking behind it.
             return ORBDocumentFolderBannerController::makeWithBookingPnr(nullptr, nullptr, nullptr);
         }});
    // This is the common base of the front page's pages, yet it can also be made on its own. Its
    // factory names no nib, while the template page below it does.
    NSRegisterClass({.name = "ORBFrontPageBannerController",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBFrontPageBannerController>(); },
                     .actions = {{"handleButton:", [](const id& target, const id& sender, const id&) {
                                      // Pages derived from this class pass the cast too, for
                                      // example ORBNoBoardingPassViewController. An override of
                                      // handleButton in a page takes effect through this lambda
                                      // only if the method is virtual.
                                      if (auto page = as<ORBFrontPageBannerController>(target))
                                          page->handleButton(sender);
                                  }}}});
    // The nib has the same name as the class here, but it is still written out. Renaming the class
    // therefore means changing three texts in this entry together: the type, the registered name
    // and, if the file is renamed as well, the nib.
    NSRegisterClass(
        {.name = "ORBFrontPageBannerTemplate", .superclassName = "ORBFrontPageBannerController", .factory = [] {
             return UIViewController::makeWithNib<ORBFrontPageBannerTemplate>(NSStr("ORBFrontPageBannerTemplate"),
                                                                              nullptr);
         }});
    // Class names are text, and capital letters count: this one is written Frontpage, while the
    // banner classes beside it are written FrontPage. A lookup with the other form would ask for a
    // name that is not entered here.
    NSRegisterClass({.name = "ORBFrontpageController", .superclassName = "ORBViewController", .factory = [] {
                         return UIViewController::make<ORBFrontpageController>();
                     }});
    NSRegisterClass({.name = "ORBNoBoardingPassViewController",
                     .superclassName = "ORBFrontPageBannerController",
                     .factory = [] { return UIViewController::make<ORBNoBoardingPassViewController>(); },
                     .actions = {{"scrollToAddAnonumousTravel:", [](const id& target, const id& sender, const id&) {
                                      // The key scrollToAddAnonumousTravel: has to agree letter
                                      // for letter with what the sending button names. The method
                                      // is spelled the same way, but only the key matters for the
                                      // match.
                                      if (auto page = as<ORBNoBoardingPassViewController>(target))
                                          page->scrollToAddAnonumousTravel(sender);
                                  }}}});
    // The help row can only be created from a coder. A table that shows it has to get it from a
    // layout, since there is no factory here to fall back on when no archive is at hand.
    NSRegisterClass({.name = "ORBSelfHelpLinkCell",
                     .superclassName = "UITableViewCell",
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<ORBSelfHelpLinkCell>(coder); }});
    // The base container loads the nib that ORBBannerSplitScrollController also names.
    // ORBBoardingCardSplitScrollController extends this class too but goes through its own
    // initializer, so its entry does not show which layout it uses.
    NSRegisterClass({.name = "ORBSplitScrollController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::makeWithNib<ORBSplitScrollController>(
                             NSStr("ORBSplitScrollController"), nullptr);
                     }});
    NSRegisterClass({.name = "ORBSubMenuCell", .superclassName = "UITableViewCell", .coderFactory = [](NSCoder& coder) {
                         return UIView::makeWithCoder<ORBSubMenuCell>(coder);
                     }});
    // The side menu is entered directly under UIViewController and not under ORBViewController.
    // What the app's screen base class does for its screens should not be expected from the menu.
    NSRegisterClass({.name = "ORBSubMenuViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<ORBSubMenuViewController>();
                     }});
    // One page of the tutorial and the tutorial itself are separate classes with separate nibs,
    // ORBTutorialPageView and ORBTutorialView. The two names differ by one word, so take care not
    // to swap them.
    NSRegisterClass({.name = "ORBTutorialPageViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::makeWithNib<ORBTutorialPageViewController>(
                             NSStr("ORBTutorialPageView"), nullptr);
                     }});
    NSRegisterClass(
        {.name = "ORBTutorialViewController",
         .superclassName = "ORBViewController",
         .factory =
             [] { return UIViewController::makeWithNib<ORBTutorialViewController>(NSStr("ORBTutorialView"), nullptr); },
         .actions = {{"dismissView:", [](const id& target, const id& sender, const id&) {
                          // The action belongs to the tutorial as a whole and not to its pages: a
                          // page controller as target fails the cast, and the message is dropped.
                          // A close button placed on a page has to be aimed at the tutorial.
                          if (auto screen = as<ORBTutorialViewController>(target)) screen->dismissView(sender);
                      }}}});

    // The flight status results and their rows
    NSRegisterClass(
        {.name = "ORBFlightSearchResultCell", .superclassName = "UITableViewCell", .coderFactory = [](NSCoder& coder) {
             return UIView::makeWithCoder<ORBFlightSearchResultCell>(coder);
         }});
    // This row is the reverse of ORBFlightSearchResultCell: it is made in code with the default
    // style and has no coder factory. Moving it to a nib would need a coderFactory here.
    NSRegisterClass({.name = "ORBFlightSearchSingleFlightCell", .superclassName = "UITableViewCell", .factory = [] {
                         return UITableViewCell::make<ORBFlightSearchSingleFlightCell>(UITableViewCellStyle::Default,
                                                                                       nullptr);
                     }});
    // The plain factory passes a null search and 0, so the screen starts without results. The
    // search itself has to come from code that calls initWithSearch with real arguments.
    NSRegisterClass({.name = "ORBSearchFlightResultViewController",
                     .superclassName = "ORBViewController",
                     .factory = [] { return ORBSearchFlightResultViewController::initWithSearch(nullptr, 0); },
                     .actions = {{"gotoPreviousDay",
                                  [](const id& target, const id&, const id&) {
                                      // No sender is passed, so the step to another day has to be
                                      // worked out from the day the screen already holds.
                                      // ORBAvailableFlightsViewController has similar actions, but
                                      // they have colons and other names.
                                      if (auto screen = as<ORBSearchFlightResultViewController>(target))
                                          screen->gotoPreviousDay();
                                  }},
                                 {"gotoNextDay",
                                  [](const id& target, const id&, const id&) {
                                      if (auto screen = as<ORBSearchFlightResultViewController>(target))
                                          screen->gotoNextDay();
                                  }},
                                 {"setDepartureSearch:",
                                  [](const id& target, const id& sender, const id&) {
                                      // The key looks like a property setter, but the argument is
                                      // the action's sender, forwarded with no cast. Anything that
                                      // sets properties by selector text would reach this same
                                      // lambda, so the method has to cope with what it gets.
                                      if (auto screen = as<ORBSearchFlightResultViewController>(target))
                                          screen->setDepartureSearch(sender);
                                  }},
                                 {"setArrivalSearch:", [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBSearchFlightResultViewController>(target))
                                          screen->setArrivalSearch(sender);
                                  }}}});

    // The add-booking page, the check-in screens and the change of flight
    NSRegisterClass({.name = "ORBAddAnonymousTravelViewController",
                     .superclassName = "ORBFrontPageBannerController",
                     .factory = [] { return UIViewController::make<ORBAddAnonymousTravelViewController>(); },
                     .actions = {{"back:",
                                  [](const id& target, const id& sender, const id&) {
                                      // The page is a front page banner, so handleButton: on the
                                      // base entry accepts it as well. back: and addTravel: are
                                      // extra actions that only this class answers.
                                      if (auto page = as<ORBAddAnonymousTravelViewController>(target))
                                          page->back(sender);
                                  }},
                                 {"addTravel:", [](const id& target, const id& sender, const id&) {
                                      if (auto page = as<ORBAddAnonymousTravelViewController>(target))
                                          page->addTravel(sender);
                                  }}}});
    // The check-in screen extends UIViewController directly, as ORBCheckinInfoVC does. Its factory
    // takes no arguments, so the data of the trip has to be given to it after it has been made.
    NSRegisterClass({.name = "ORBCheckInVC",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBCheckInVC>(); },
                     .actions = {{"openConfirmCheckinDlg",
                                  [](const id& target, const id&, const id&) {
                                      // Opening and closing the dialogue are a pair of actions
                                      // without arguments on the same screen. Since no sender
                                      // comes with either call, the screen has to remember which
                                      // dialogue is open.
                                      if (auto screen = as<ORBCheckInVC>(target)) screen->openConfirmCheckinDlg();
                                  }},
                                 {"closeDialogue", [](const id& target, const id&, const id&) {
                                      if (auto screen = as<ORBCheckInVC>(target)) screen->closeDialogue();
                                  }}}});
    NSRegisterClass({.name = "ORBCheckinInfoVC",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBCheckinInfoVC>(); },
                     .actions = {{"closeDialogue", [](const id& target, const id&, const id&) {
                                      // closeDialogue is also a key of ORBCheckInVC and
                                      // ORBChangeFlightViewController. These classes are not
                                      // related to each other in the names given here, so the
                                      // lambda is repeated with its own cast in each entry.
                                      if (auto screen = as<ORBCheckinInfoVC>(target)) screen->closeDialogue();
                                  }}}});
    NSRegisterClass(
        {.name = "ORBCheckinTravelerCell",
         .superclassName = "UITableViewCell",
         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<ORBCheckinTravelerCell>(coder); },
         .actions = {{"toggleCheckBox:", [](const id& target, const id& sender, const id&) {
                          // The target is the row itself and not the screen with the table. After
                          // a tap the row changes its own state first, and the screen learns of it
                          // only if the row passes the change on.
                          if (auto cell = as<ORBCheckinTravelerCell>(target)) cell->toggleCheckBox(sender);
                      }}}});
    NSRegisterClass(
        {.name = "ORBCheckinDestinationCell", .superclassName = "UITableViewCell", .coderFactory = [](NSCoder& coder) {
             return UIView::makeWithCoder<ORBCheckinDestinationCell>(coder);
         }});
    // This view can be made from code or from an archive, and either way its two actions are found
    // through the same entry. An object read from a nib needs no separate registration of its
    // buttons.
    NSRegisterClass({.name = "ORBConfirmCheckinView",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<ORBConfirmCheckinView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<ORBConfirmCheckinView>(coder); },
                     .actions = {{"confirmReadAndUnderstod:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto overlay = as<ORBConfirmCheckinView>(target))
                                          overlay->confirmReadAndUnderstod(sender);
                                  }},
                                 {"cancle:", [](const id& target, const id& sender, const id&) {
                                      // The text here is cancle:, which is not the same selector
                                      // as the cancel: of the dialogs. A button wired to cancel:
                                      // would find no match in this entry, so the two must not be
                                      // mixed up when a layout is copied.
                                      if (auto overlay = as<ORBConfirmCheckinView>(target)) overlay->cancle(sender);
                                  }}}});
    // The view is made through its own initializer with two null arguments, so no image is shown
    // until one is supplied. No coder factory is given, so it does not come from a nib through
    // this entry.
    NSRegisterClass({.name = "ORBDangerousItemView", .superclassName = "UIView", .factory = [] {
                         return ORBDangerousItemView::initWithImage(nullptr, nullptr);
                     }});
    // Five actions hang on this screen, four with a sender and closeDialogue without one. Whoever
    // calls them by text has to write the colon where it is listed, as valueChanged and
    // valueChanged: are different keys.
    NSRegisterClass({.name = "ORBChangeFlightViewController",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBChangeFlightViewController>(); },
                     .actions = {{"valueChanged:",
                                  [](const id& target, const id& sender, const id&) {
                                      // ORBSettingsViewController listens to valueChanged: as
                                      // well. The usual source is a control whose value the user
                                      // has changed, and the forwarded sender is how the method
                                      // can read the new value.
                                      if (auto screen = as<ORBChangeFlightViewController>(target))
                                          screen->valueChanged(sender);
                                  }},
                                 {"cancel:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBChangeFlightViewController>(target))
                                          screen->cancel(sender);
                                  }},
                                 {"moreOptions:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBChangeFlightViewController>(target))
                                          screen->moreOptions(sender);
                                  }},
                                 {"confirmChange:",
                                  [](const id& target, const id& sender, const id&) {
                                      // Confirming and cancelling are forwarded without any test
                                      // of the screen's state. Whether a change may be confirmed
                                      // at this moment has to be checked in confirmChange itself.
                                      if (auto screen = as<ORBChangeFlightViewController>(target))
                                          screen->confirmChange(sender);
                                  }},
                                 {"closeDialogue", [](const id& target, const id&, const id&) {
                                      if (auto screen = as<ORBChangeFlightViewController>(target))
                                          screen->closeDialogue();
                                  }}}});
    // No action table is given because no message is sent to this part by selector text here.
    // Buttons for changing a flight are answered by ORBChangeFlightViewController instead.
    NSRegisterClass({.name = "ORBChangeFlightSingleFlightController",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBChangeFlightSingleFlightController>(); }});
    NSRegisterClass({.name = "ORBAvailableFlightsViewController",
                     .superclassName = "ORBViewController",
                     .factory = [] { return UIViewController::make<ORBAvailableFlightsViewController>(); },
                     .actions = {{"showNextDay:",
                                  [](const id& target, const id& sender, const id&) {
                                      // Both day actions take the sender, in contrast to
                                      // gotoNextDay and gotoPreviousDay on the search results. The
                                      // selectors cannot be exchanged between the two screens,
                                      // since names and argument counts both differ.
                                      if (auto list = as<ORBAvailableFlightsViewController>(target))
                                          list->showNextDay(sender);
                                  }},
                                 {"showPreviousDay:", [](const id& target, const id& sender, const id&) {
                                      if (auto list = as<ORBAvailableFlightsViewController>(target))
                                          list->showPreviousDay(sender);
                                  }}}});
    // Here the factory gives a real reuse identifier and the Value1 style, which in UIKit sets a
    // title on the left and a detail text on the right. The identifier has to equal the one the
    // table asks for when it recycles rows.
    NSRegisterClass({.name = "ORBAvailableFlightsCell", .superclassName = "UITableViewCell", .factory = [] {
                         return UITableViewCell::make<ORBAvailableFlightsCell>(UITableViewCellStyle::Value1,
                                                                               NSStr("AvailableFlightsCell"));
                     }});
    // This dialog adds no actions to its entry. ok: is listed on the entry of its superclass
    // ORBMessageModal, whose cast accepts this subclass too, so the class tree and the superclass
    // text must stay in step.
    NSRegisterClass({.name = "ORBChangeFlightMessageModal", .superclassName = "ORBMessageModal", .factory = [] {
                         return ORBModalController::makeUndisplayed<ORBChangeFlightMessageModal>();
                     }});
    // The dialog shows a choice but lists no action of its own; the one it shares with the other
    // dialogs is closeMessageModal: on the base entry. A choice made by touching a row would come
    // through the table and not through this list.
    NSRegisterClass({.name = "ORBChooseFlightToChangeModal", .superclassName = "ORBModalController", .factory = [] {
                         return ORBModalController::makeUndisplayed<ORBChooseFlightToChangeModal>();
                     }});
    NSRegisterClass({.name = "ORBConfirmChangeFlightModal",
                     .superclassName = "ORBModalController",
                     .factory = [] { return ORBModalController::makeUndisplayed<ORBConfirmChangeFlightModal>(); },
                     .actions = {{"pressedButton:", [](const id& target, const id& sender, const id&) {
                                      // One selector is enough for several buttons because the
                                      // sender goes along. The method can tell the buttons apart
                                      // by that object, so a caller that sends null gives it
                                      // nothing to decide with.
                                      if (auto modal = as<ORBConfirmChangeFlightModal>(target))
                                          modal->pressedButton(sender);
                                  }}}});
    // The reuse identifier ChangeFlightCell is shorter than the class name and not derived from
    // it. Changing it here alone would leave tables that ask for the old text unable to reuse
    // these rows.
    NSRegisterClass({.name = "ORBChooseFlightToChangeCell", .superclassName = "UITableViewCell", .factory = [] {
                         return UITableViewCell::make<ORBChooseFlightToChangeCell>(UITableViewCellStyle::Value1,
                                                                                   NSStr("ChangeFlightCell"));
                     }});
    // The entry has no factory and exists to complete the chain of names:
    // ORBRegisterUserViewController names it as superclass, and it in turn leads to
    // ORBViewController. Without it that chain would break off in the middle.
    NSRegisterClass({.name = "ORBFormViewController", .superclassName = "ORBViewController"});
    NSRegisterClass({.name = "ORBLoginViewController",
                     .superclassName = "ORBViewController",
                     .factory = [] { return UIViewController::make<ORBLoginViewController>(); },
                     .actions = {{"loginUser:",
                                  [](const id& target, const id& sender, const id&) {
                                      // ORBWelcomViewController uses loginUser: too. The two
                                      // buttons may look alike in a layout, but the target decides
                                      // whether the message arrives at the login screen or at the
                                      // welcome screen.
                                      if (auto screen = as<ORBLoginViewController>(target)) screen->loginUser(sender);
                                  }},
                                 {"retrivePassword:", [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBLoginViewController>(target))
                                          screen->retrivePassword(sender);
                                  }}}});
    // The profile screen has two actions for choosing between upcoming and completed travels, and
    // a third to log out. Each button has its own selector, so the sender is not needed to tell
    // the two lists apart.
    NSRegisterClass({.name = "ORBMyProfileViewController",
                     .superclassName = "ORBViewController",
                     .factory = [] { return UIViewController::make<ORBMyProfileViewController>(); },
                     .actions = {{"showUpcomingTravels:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBMyProfileViewController>(target))
                                          screen->showUpcomingTravels(sender);
                                  }},
                                 {"showCompletedTravels:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBMyProfileViewController>(target))
                                          screen->showCompletedTravels(sender);
                                  }},
                                 {"logout:", [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBMyProfileViewController>(target)) screen->logout(sender);
                                  }}}});
    NSRegisterClass({.name = "ORBNotificationDropdownViewController",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBNotificationDropdownViewController>(); },
                     .actions = {{"addNotifications:", [](const id& target, const id& sender, const id&) {
                                      if (auto dropdown = as<ORBNotificationDropdownViewController>(target)) {
                                          // The sender here is the payload and not a button: it is
                                          // cast to NSArray before it is passed on. If it is of
                                          // another class, the cast gives null and
                                          // addNotifications is still called, with null, so the
                                          // method has to accept a missing list.
                                          dropdown->addNotifications(as<NSArray>(sender));
                                      }
                                  }}}});
    NSRegisterClass({.name = "ORBNotificationViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<ORBNotificationViewController>();
                     }});
    // Two of the five actions, goToNextStep and sendRegistration, have no colon and get no sender.
    // They have to work from what the form already holds, while the other three start from the
    // control that was touched.
    NSRegisterClass({.name = "ORBRegisterUserViewController",
                     .superclassName = "ORBFormViewController",
                     .factory = [] { return UIViewController::make<ORBRegisterUserViewController>(); },
                     .actions = {{"checkboxSelected:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBRegisterUserViewController>(target))
                                          screen->checkboxSelected(sender);
                                  }},
                                 {"goToNextStep",
                                  [](const id& target, const id&, const id&) {
                                      if (auto screen = as<ORBRegisterUserViewController>(target))
                                          screen->goToNextStep();
                                  }},
                                 {"segmentSwitch:",
                                  [](const id& target, const id& sender, const id&) {
                                      // The segmented control is passed as a plain id, with no
                                      // cast here. SKSegmentedControl, by contrast, casts the
                                      // sender of its own segmentTapped: to UIButton before
                                      // passing it on.
                                      if (auto screen = as<ORBRegisterUserViewController>(target))
                                          screen->segmentSwitch(sender);
                                  }},
                                 {"selectPhonePrefix:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBRegisterUserViewController>(target))
                                          screen->selectPhonePrefix(sender);
                                  }},
                                 {"sendRegistration", [](const id& target, const id&, const id&) {
                                      if (auto screen = as<ORBRegisterUserViewController>(target))
                                          screen->sendRegistration();
                                  }}}});
    // The class is about flight status, but its nib is ORBSearchFlight, a name close to that of
    // ORBSearchFlightResultViewController. The nib belongs to this screen; the results screen is
    // made without naming a nib.
    NSRegisterClass({.name = "ORBSearchFlightStatusViewController",
                     .superclassName = "ORBViewController",
                     .factory =
                         [] {
                             return UIViewController::makeWithNib<ORBSearchFlightStatusViewController>(
                                 NSStr("ORBSearchFlight"), nullptr);
                         },
                     .actions = {{"performLiveSearch:",
                                  [](const id& target, const id& sender, const id&) {
                                      // The three actions follow the life of a search field:
                                      // editing begins, the text is searched, the search is
                                      // cleaned up. The lambdas do not enforce that order, so each
                                      // method has to be prepared to be called on its own.
                                      if (auto screen = as<ORBSearchFlightStatusViewController>(target)) {
                                          screen->performLiveSearch(sender);
                                      }
                                  }},
                                 {"beginEditing:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBSearchFlightStatusViewController>(target))
                                          screen->beginEditing(sender);
                                  }},
                                 {"cleanUpSearch:", [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBSearchFlightStatusViewController>(target))
                                          screen->cleanUpSearch(sender);
                                  }}}});
    // The row has no plain factory, so a list of search options depends on the archived layout.
    // Making it by name without a coder is not provided for.
    NSRegisterClass(
        {.name = "ORBSearchOptionsCell", .superclassName = "UITableViewCell", .coderFactory = [](NSCoder& coder) {
             return UIView::makeWithCoder<ORBSearchOptionsCell>(coder);
         }});
    // The settings screen names its nib in full, equal to the class name. Other screens nearby,
    // such as ORBMyProfileViewController, go through make, where no nib name can be seen.
    NSRegisterClass({.name = "ORBSettingsViewController",
                     .superclassName = "ORBViewController",
                     .factory =
                         [] {
                             return UIViewController::makeWithNib<ORBSettingsViewController>(
                                 NSStr("ORBSettingsViewController"), nullptr);
                         },
                     .actions = {{"showProfile:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBSettingsViewController>(target))
                                          screen->showProfile(sender);
                                  }},
                                 {"showInformation:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBSettingsViewController>(target))
                                          screen->showInformation(sender);
                                  }},
                                 {"valueChanged:", [](const id& target, const id& sender, const id&) {
                                      // If several switches share valueChanged:, the sender is the
                                      // only thing in the call that says which one moved. It must
                                      // therefore be passed on as it came.
                                      if (auto screen = as<ORBSettingsViewController>(target))
                                          screen->valueChanged(sender);
                                  }}}});
    NSRegisterClass({.name = "ORBTravelHistoryViewController", .superclassName = "ORBViewController", .factory = [] {
                         return UIViewController::make<ORBTravelHistoryViewController>();
                     }});
    // The screen is created for a booking, and a null stands in when only the class name is known.
    // Its rows have entries of their own further down and are not created by this factory.
    NSRegisterClass({.name = "ORBTripSummaryViewController", .superclassName = "ORBViewController", .factory = [] {
                         return ORBTripSummaryViewController::initWithBooking(nullptr);
                     }});
    NSRegisterClass({.name = "ORBWelcomViewController",
                     .superclassName = "ORBViewController",
                     .factory = [] { return UIViewController::make<ORBWelcomViewController>(); },
                     .actions = {{"continueWithoutProfile:",
                                  [](const id& target, const id& sender, const id&) {
                                      // The welcome screen offers three ways on, each with its own
                                      // selector. This one leads into the app without a profile,
                                      // so nothing in the lambda may assume that a user exists.
                                      if (auto screen = as<ORBWelcomViewController>(target)) {
                                          screen->continueWithoutProfile(sender);
                                      }
                                  }},
                                 {"createUser:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBWelcomViewController>(target)) screen->createUser(sender);
                                  }},
                                 {"loginUser:", [](const id& target, const id& sender, const id&) {
                                      if (auto screen = as<ORBWelcomViewController>(target)) screen->loginUser(sender);
                                  }}}});

    // The ticket's sides, its page and the collection of a booking's tickets
    NSRegisterClass({.name = "ORBTicketBackSideController",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBTicketBackSideController>(); },
                     .actions = {{"mobileTicketTouched:", [](const id& target, const id& sender, const id&) {
                                      // The back and the front of a ticket are separate
                                      // controllers with separate actions. A button has to be
                                      // aimed at the side it lies on, because the cast rejects the
                                      // other side even though both belong to one ticket.
                                      if (auto side = as<ORBTicketBackSideController>(target))
                                          side->mobileTicketTouched(sender);
                                  }}}});
    NSRegisterClass({.name = "ORBTicketCollectionController",
                     .superclassName = "ORBViewController",
                     .factory = [] { return UIViewController::make<ORBTicketCollectionController>(); },
                     .actions = {{"closeTouched", [](const id& target, const id&, const id&) {
                                      // Closing belongs to the collection and not to a single
                                      // ticket page. The call has no sender, so the collection
                                      // closes as a whole, whichever ticket the request came from.
                                      if (auto collection = as<ORBTicketCollectionController>(target))
                                          collection->closeTouched();
                                  }}}});
    NSRegisterClass({.name = "ORBTicketFrontSideController",
                     .superclassName = "UIViewController",
                     .factory = [] { return UIViewController::make<ORBTicketFrontSideController>(); },
                     .actions = {{"addToPassbookTouched:",
                                  [](const id& target, const id& sender, const id&) {
                                      if (auto side = as<ORBTicketFrontSideController>(target))
                                          side->addToPassbookTouched(sender);
                                  }},
                                 {"reloadBarCodeTouched:",
                                  [](const id& target, const id& sender, const id&) {
                                      // Reloading the bar code is an action of the front side
                                      // only. As with the others, the lambda does not wait for a
                                      // result or guard against quick repeated touches; that is up
                                      // to the method.
                                      if (auto side = as<ORBTicketFrontSideController>(target))
                                          side->reloadBarCodeTouched(sender);
                                  }},
                                 {"reservationDetailsTouched:", [](const id& target, const id& sender, const id&) {
                                      if (auto side = as<ORBTicketFrontSideController>(target))
                                          side->reservationDetailsTouched(sender);
                                  }}}});
    // The page is made with its own static init, which takes no arguments, and not with
    // UIViewController::make. The choice keeps any set-up done by that init in place for objects
    // made by name.
    NSRegisterClass({.name = "ORBTicketViewController",
                     .superclassName = "UIViewController",
                     .factory = [] { return ORBTicketViewController::init(); },
                     .actions = {{"purchaseAncillaryButtonTouched:", [](const id& target, const id& sender, const id&) {
                                      // The sender is cast to ORBPurchaseAncillaryButton, and the
                                      // method is called even when the cast gives null. A touch
                                      // passed on with another kind of object therefore arrives
                                      // without its button.
                                      if (auto page = as<ORBTicketViewController>(target))
                                          page->purchaseAncillaryButtonTouched(as<ORBPurchaseAncillaryButton>(sender));
                                  }}}});

    // The trip summary's rows and the extras buttons
    NSRegisterClass(
        {.name = "ORBPurchaseAncillaryButton",
         .superclassName = "UIView",
         .factory = [] { return UIView::make<ORBPurchaseAncillaryButton>(CGRectZero); },
         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<ORBPurchaseAncillaryButton>(coder); },
         .actions = {{"buttonTouched:", [](const id& target, const id& sender, const id&) {
                          // This class is entered as a UIView and not as a UIButton, so a cast to
                          // UIButton would give null for it. It receives the touch from whatever
                          // lies inside it, and that sender is forwarded without a cast.
                          if (auto button = as<ORBPurchaseAncillaryButton>(target)) button->buttonTouched(sender);
                      }}}});
    // The row extends ORBTableViewCell but is read from a coder. The default style and null
    // identifier in the superclass entry do not apply to it, because that factory makes an
    // ORBTableViewCell and nothing else.
    NSRegisterClass(
        {.name = "ORBTravelHistoryCell", .superclassName = "ORBTableViewCell", .coderFactory = [](NSCoder& coder) {
             return UIView::makeWithCoder<ORBTravelHistoryCell>(coder);
         }});
    // A section header is a plain UIView and not a cell, so it has neither style nor reuse
    // identifier. It is built from an archive only, and a table has to get it from a layout.
    NSRegisterClass(
        {.name = "ORBTravelHistorySectionHeader", .superclassName = "UIView", .coderFactory = [](NSCoder& coder) {
             return UIView::makeWithCoder<ORBTravelHistorySectionHeader>(coder);
         }});
    NSRegisterClass({.name = "ORBTripSummaryCell",
                     .superclassName = "UITableViewCell",
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<ORBTripSummaryCell>(coder); }});
    // The summary rows are separate classes under UITableViewCell and do not build on
    // ORBTripSummaryCell. A change to that cell's class leaves this one as it is.
    NSRegisterClass(
        {.name = "ORBTripSummaryEyeCandyCell", .superclassName = "UITableViewCell", .coderFactory = [](NSCoder& coder) {
             return UIView::makeWithCoder<ORBTripSummaryEyeCandyCell>(coder);
         }});
    // This is the one summary row here with both factories and an action. Its plain factory is its
    // own init, so it can be built in code, while the coder factory still serves a layout.
    NSRegisterClass(
        {.name = "ORBTripSummaryPurchaseAncillaryCell",
         .superclassName = "UITableViewCell",
         .factory = [] { return ORBTripSummaryPurchaseAncillaryCell::init(); },
         .coderFactory =
             [](NSCoder& coder) { return UIView::makeWithCoder<ORBTripSummaryPurchaseAncillaryCell>(coder); },
         .actions = {{"buttonTouched:", [](const id& target, const id& sender, const id&) {
                          // The selector is the same as on the extras button, but the sender means
                          // something else: the cell expects the ORBPurchaseAncillaryButton
                          // itself, while the button takes the raw sender of the touch. A touch
                          // can thus pass from the button to the cell in two steps.
                          if (auto cell = as<ORBTripSummaryPurchaseAncillaryCell>(target))
                              cell->buttonTouched(as<ORBPurchaseAncillaryButton>(sender));
                      }}}});

    // The flip views, the segmented control and the custom switch
    NSRegisterClass({.name = "SKSegmentedControl",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<SKSegmentedControl>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<SKSegmentedControl>(coder); },
                     .actions = {{"segmentTapped:", [](const id& target, const id& sender, const id&) {
                                      // The control is its own target, and the tapped segment
                                      // arrives as a UIButton. Any other kind of sender becomes
                                      // null in the cast and is still handed to segmentTapped.
                                      if (auto control = as<SKSegmentedControl>(target))
                                          control->segmentTapped(as<UIButton>(sender));
                                  }}}});
    // The switch is recorded under UISlider and not under UISwitch, so code that looks for a
    // UISwitch will not find it. Its state follows from a slider's value, which is a number and
    // not a yes or no.
    NSRegisterClass({.name = "UICustomSwitch",
                     .superclassName = "UISlider",
                     .factory = [] { return UIView::make<UICustomSwitch>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UICustomSwitch>(coder); }});
}

// The only way to the list from other code, since registerAppClasses has internal linkage. It may
// be called from several places or threads; the first call enters the classes, and a second one
// returns without entering them again.
void WayminderAppRegisterClasses() {
    // The flag has static storage and lives as long as the program, so it is shared by all calls.
    // A plain local flag would be new on each call and would let the whole list run again.
    static std::once_flag once;
    // A thread that arrives while the list is still running waits until it is done, so every
    // caller finds the full set on return. Should registration throw, the flag stays unset and the
    // next call starts the list from the top.
    std::call_once(once, registerAppClasses);
}
