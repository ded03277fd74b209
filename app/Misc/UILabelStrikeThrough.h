// A label that can draw a line through its text: cancelled or replaced times
// and prices. The line runs from the label's left edge over the text's width.
#pragma once

#include <cstdint>
#include <string>

#include "UIKit/UILabel.h"

class UILabelStrikeThrough : public UILabel {
public:
    std::string className() const override { return "UILabelStrikeThrough"; }

    // Both set the defaults: no line, 1 point thick.
    void initWithFrame(CGRect frame) override;
    void initWithCoder(NSCoder& coder) override;

    bool strikeThrough() const { return strikeThrough_; }
    // Stores and redraws.
    void setStrikeThrough(bool strikeThrough);
    uint32_t strikeThroughThicknes() const { return strikeThroughThicknes_; }
    // Stores only; the next drawing uses it.
    void setStrikeThroughThicknes(uint32_t thickness) { strikeThroughThicknes_ = thickness; }

    void drawTextInRect(CGRect rect) override;
    void drawRect(CGRect rect) override;

private:
    bool strikeThrough_ = false;
    uint32_t strikeThroughThicknes_ = 1;
};
