// Paragraph styles of attributed text (the value of NSParagraphStyleAttributeName):
// the alignment and line break mode the text engine honours. The text's
// first character's style applies to the whole text, as in labels.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"
#include "UIKit/NSText.h"

class NSMutableParagraphStyle;

class NSParagraphStyle : public NSObject {
public:
    // Natural alignment, word wrapping; one shared object.
    static std::shared_ptr<NSParagraphStyle> defaultParagraphStyle();

    NSTextAlignment alignment() const { return alignment_; }
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }

    std::shared_ptr<NSParagraphStyle> copy() const;
    std::shared_ptr<NSMutableParagraphStyle> mutableCopy() const;

    std::string className() const override { return "NSParagraphStyle"; }
    std::size_t hash() const override { return alignment_ * 8u + lineBreakMode_; }

protected:
    bool equals(const NSObject& other) const override;
    NSTextAlignment alignment_ = NSTextAlignmentNatural;
    NSLineBreakMode lineBreakMode_ = NSLineBreakByWordWrapping;
};

class NSMutableParagraphStyle : public NSParagraphStyle {
public:
    static std::shared_ptr<NSMutableParagraphStyle> paragraphStyle() {
        return std::make_shared<NSMutableParagraphStyle>();
    }
    void setAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
    void setLineBreakMode(NSLineBreakMode mode) { lineBreakMode_ = mode; }
    std::string className() const override { return "NSMutableParagraphStyle"; }
};
