#include "Controllers/Checkin/ORBCheckinNavigationBar.h"

#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIViewController.h"

void installCheckinNavigationBar(UIViewController& screen, const std::shared_ptr<UIView>& titleView) {
    auto item = screen.navigationItem();
    // The back button goes first: every change of a shown item rebuilds the
    // bar's content, and while the item still shows a back button each
    // rebuild makes and measures a new one only to drop it at the end.
    forceBackButtonToHide(*item);
    item->setTitleView(titleView);
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close.png"));
    button->setBackgroundImage(ORBImageNamed("button_close_s.png"), UIControlStateHighlighted);
    button->addTarget(screen.self(), "closeDialogue", UIControlEventTouchUpInside);
    item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    item->setLeftBarButtonItem(nullptr);
}
