// The navigation bar of the check-in screens: the given title view, a close
// button ("button_close.png", highlighted "button_close_s.png") on the right
// whose touch-up-inside sends "closeDialogue" to the screen (registered as an
// action of the screen's class), no left button and no back button.
#pragma once

#include <memory>

class UIView;
class UIViewController;

void installCheckinNavigationBar(UIViewController& screen, const std::shared_ptr<UIView>& titleView);
