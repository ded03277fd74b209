// What the store button shows: its title and whether it can be tapped.
#pragma once

#include <memory>
#include <string_view>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class DKStoreButtonData : public NSObject {
public:
    static std::shared_ptr<DKStoreButtonData> dataWithLabel(const std::shared_ptr<NSString>& label, bool enabled);
    static std::shared_ptr<DKStoreButtonData> dataWithLabel(std::string_view label, bool enabled);
    // The same as dataWithLabel (the creator of a new value).
    static std::shared_ptr<DKStoreButtonData> initWithLabel(const std::shared_ptr<NSString>& label, bool enabled) {
        return dataWithLabel(label, enabled);
    }

    std::string className() const override { return "DKStoreButtonData"; }

    std::shared_ptr<NSString> label() const { return label_; }
    // Keeps a copy of the text.
    void setLabel(const std::shared_ptr<NSString>& label);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    std::shared_ptr<NSString> label_;
    bool enabled_ = false;
};
