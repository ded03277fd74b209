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
    item->setTitleView(titleView);
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close.png"));
    button->setBackgroundImage(ORBImageNamed("button_close_s.png"), UIControlStateHighlighted);
    button->addTarget(screen.self(), "closeDialogue", UIControlEventTouchUpInside);
    item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    item->setLeftBarButtonItem(nullptr);
    forceBackButtonToHide(*item);
}
