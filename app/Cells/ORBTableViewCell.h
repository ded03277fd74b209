// The base of the app's custom list cells: hosts one content view that fills
// the cell's content view, can load a nib named after its class (with the
// cell as owner, for its outlets), and tells subclasses when it becomes
// selected-or-highlighted or stops being so.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class ORBTableViewCell : public UITableViewCell {
public:
    // A cell of the default style hosting view, no nib.
    template <class T = ORBTableViewCell>
    static std::shared_ptr<T> makeWithView(const std::shared_ptr<UIView>& view,
                                           const std::shared_ptr<NSString>& reuseIdentifier) {
        auto cell = std::make_shared<T>();
        cell->initWithView(view, reuseIdentifier);
        return cell;
    }

    std::string className() const override { return "ORBTableViewCell"; }

    // initWithStyle with the nib loaded.
    void initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) override;
    // With autoloadNib, the nib named after the cell's class is loaded with
    // the cell as owner when the main bundle has one.
    virtual void initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier,
                               bool autoloadNib);
    void initWithView(const std::shared_ptr<UIView>& view, const std::shared_ptr<NSString>& reuseIdentifier);

    std::shared_ptr<UIView> content() const { return content_; }
    // Another view takes the old one's place, filling the content view.
    void setContent(const std::shared_ptr<UIView>& view);

    using UITableViewCell::setHighlighted;
    using UITableViewCell::setSelected;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;
    bool selectedOrHighlighted() const { return selectedOrHighlighted_; }
    // Calls highlightedOrSelectedDidChange when the value changes.
    void setSelectedOrHighlighted(bool value);
    // For subclasses; nothing here.
    virtual void highlightedOrSelectedDidChange() {}

    bool touchEnabled() const { return touchEnabled_; }

protected:
    void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }

private:
    std::shared_ptr<UIView> content_;
    bool selectedOrHighlighted_ = false;
    bool touchEnabled_ = false;
};
