// What the application tells the edit menu (UIKit/UIMenuController.h).
#pragma once

class UIWindow;

// A touch began in window (nil: in none): the menu hides unless it is the menu's own window.
void UIMenuControllerTouchBegan(const UIWindow* window);
// Hides the menu and forgets its window and target: the application goes.
void UIMenuControllerReset();
