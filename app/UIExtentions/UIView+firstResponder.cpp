/*
 * Looks for the first responder in the view itself, then in its subviews and their direct
 * subviews, depth first, logging each subview it visits. Nil means that none of these is the first
 * responder.
 */
#include "UIExtentions/UIView+firstResponder.h"

#include "Foundation/NSLog.h"
#include "UIKit/UIView.h"

std::shared_ptr<UIView> findFirstResponder(UIView& view) {
    if (view.isFirstResponder()) {
        return std::static_pointer_cast<UIView>(view.self());
    }
    // Goes through a copy of the list, so that a change to the subviews during the search cannot
    // upset the loop.
    for (const auto& subview : std::vector(view.subviews())) {
        NSLogFormat("subview: %@", subview);
        if (subview->isFirstResponder()) {
            return subview;
        }
        for (const auto& subsubView : std::vector(subview->subviews())) {
            NSLogFormat("subsubView: %@", subsubView);
            if (subsubView->isFirstResponder()) {
                return subsubView;
            }
        }
    }
    return nullptr;
}
