/*
 * Defaults for a delegate that ignores screen changes: an empty callback and a "no".
 */
#include "Controllers/SMMenuControllerDelegate.h"

void SMMenuControllerDelegate::menuControllerWillShowViewController(SMMenuController&,
                                                                    const std::shared_ptr<UIViewController>&) {}

// Constant, so overriding the callback alone leaves this answer false.
bool SMMenuControllerDelegate::respondsToMenuControllerWillShowViewController() const { return false; }
