/*
 * Hosts one replaceable view in a list cell and merges the selected and highlighted states into a
 * single flag. Both state setters update the base class first, then recompute the flag, and the
 * subclass hook runs only when it changes.
 */
#include "Cells/ORBTableViewCell.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"

void ORBTableViewCell::initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) {
    initWithStyle(style, reuseIdentifier, true);
}

void ORBTableViewCell::initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier,
                                     bool autoloadNib) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    if (!autoloadNib) return;
    // A cell class without a nib of its own builds itself in code.
    auto bundle = NSBundle::mainBundle();
    // className is virtual, so a subclass gets the nib named after itself.
    const std::string name = className();
    auto path = bundle->pathForResource(name, "nib");
    if (path && path->length() > 0) (void)loadNibNamed(*bundle, name, self());
}

void ORBTableViewCell::initWithView(const std::shared_ptr<UIView>& view,
                                    const std::shared_ptr<NSString>& reuseIdentifier) {
    initWithStyle(UITableViewCellStyle::Default, reuseIdentifier, false);
    setContent(view);
}

void ORBTableViewCell::setContent(const std::shared_ptr<UIView>& view) {
    // Setting the same view again returns before it is removed and added back, and leaves its
    // frame alone.
    if (view == content_) return;
    if (content_) content_->removeFromSuperview();
    content_ = view;
    if (!view) return;
    view->setFrame(contentView()->bounds());
    contentView()->addSubview(view);
}

void ORBTableViewCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    // Both states are read, since one can outlast the other: when a selected row loses its
    // highlight the merged value stays true and the hook isn't called.
    setSelectedOrHighlighted(isHighlighted() || isSelected());
}

void ORBTableViewCell::setHighlighted(bool highlighted, bool animated) {
    UITableViewCell::setHighlighted(highlighted, animated);
    setSelectedOrHighlighted(isHighlighted() || isSelected());
}

void ORBTableViewCell::setSelectedOrHighlighted(bool value) {
    if (value == selectedOrHighlighted_) return;
    selectedOrHighlighted_ = value;
    highlightedOrSelectedDidChange();
}
