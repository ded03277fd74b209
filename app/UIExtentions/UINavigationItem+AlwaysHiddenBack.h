// A navigation item that never shows a back button.
#pragma once

class UINavigationItem;

// Hides the back button and makes the back item a bordered bar button titled
// " " (one blank) with no target and no action, so that the screen pushed
// over this one shows no back title either.
void forceBackButtonToHide(UINavigationItem& item);
