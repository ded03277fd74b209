// The table's swipe-to-delete gesture: a finger that moves left, mostly
// horizontally, over a row the table lets delete. It decides once the finger
// has moved kUITableViewSwipeDistance points (when the scroll view's pan would
// begin, which waits for it): recognized for a move to the left at least
// twice as wide as it is high, failed otherwise, and failed at once on a row
// that cannot be deleted, so other tables' scrolling never waits for it.
#pragma once

#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIGestureRecognizer.h"

class UITableView;

inline constexpr CGFloat kUITableViewSwipeDistance = 10;

class UITableViewSwipeRecognizer : public UIGestureRecognizer {
public:
    explicit UITableViewSwipeRecognizer(const std::shared_ptr<UITableView>& table) : table_(table) {}
    std::string className() const override { return "UITableViewSwipeRecognizer"; }

protected:
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    std::weak_ptr<UITableView> table_;
    // Where the finger came down, in the table's space.
    CGPoint start_{};
};
