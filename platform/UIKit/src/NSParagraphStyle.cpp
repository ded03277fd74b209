/*
 * Makes, copies and compares paragraph styles by their alignment and line break mode. A further
 * field would have to be added to both copies and to equals.
 */
#include "UIKit/NSParagraphStyle.h"

std::shared_ptr<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() {
    // Built on first use and shared by all callers from then on.
    static const auto style = std::make_shared<NSParagraphStyle>();
    return style;
}

std::shared_ptr<NSParagraphStyle> NSParagraphStyle::copy() const {
    auto style = std::make_shared<NSParagraphStyle>();
    style->alignment_ = alignment_;
    style->lineBreakMode_ = lineBreakMode_;
    return style;
}

std::shared_ptr<NSMutableParagraphStyle> NSParagraphStyle::mutableCopy() const {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(alignment_);
    style->setLineBreakMode(lineBreakMode_);
    return style;
}

bool NSParagraphStyle::equals(const NSObject& other) const {
    // An object of an unrelated class fails the cast and compares unequal.
    const auto* style = dynamic_cast<const NSParagraphStyle*>(&other);
    return style && style->alignment_ == alignment_ && style->lineBreakMode_ == lineBreakMode_;
}
