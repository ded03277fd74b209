/*
 * Builds paragraph styles from untyped settings and reads single values back out. Both directions
 * go through slotOf, which ties each specifier to one field and its size, so a new specifier needs
 * a case there to be settable and readable.
 */
#include "CoreText/CTParagraphStyle.h"

#include <cstring>
#include <functional>

namespace {

// Where each specifier's value lives in a style, and its size.
struct Slot {
    void* value;
    std::size_t size;
};

// The slot points into the style passed in and must not outlive it. An unknown specifier gives a
// null slot, which both callers check before copying.
Slot slotOf(CTParagraphStyle::Values& style, CTParagraphStyleSpecifier spec) {
    switch (spec) {
        case kCTParagraphStyleSpecifierAlignment:
            return {&style.alignment, sizeof style.alignment};
        case kCTParagraphStyleSpecifierLineBreakMode:
            return {&style.lineBreakMode, sizeof style.lineBreakMode};
        case kCTParagraphStyleSpecifierFirstLineHeadIndent:
            return {&style.firstLineHeadIndent, sizeof(CGFloat)};
        case kCTParagraphStyleSpecifierHeadIndent:
            return {&style.headIndent, sizeof(CGFloat)};
        case kCTParagraphStyleSpecifierTailIndent:
            return {&style.tailIndent, sizeof(CGFloat)};
        case kCTParagraphStyleSpecifierLineHeightMultiple:
            return {&style.lineHeightMultiple, sizeof(CGFloat)};
        case kCTParagraphStyleSpecifierLineSpacing:
            return {&style.lineSpacing, sizeof(CGFloat)};
        case kCTParagraphStyleSpecifierParagraphSpacing:
            return {&style.paragraphSpacing, sizeof(CGFloat)};
        case kCTParagraphStyleSpecifierParagraphSpacingBefore:
            return {&style.paragraphSpacingBefore, sizeof(CGFloat)};
        case kCTParagraphStyleSpecifierMinimumLineSpacing:
            return {&style.minimumLineSpacing, sizeof(CGFloat)};
    }
    return {nullptr, 0};
}

}  // namespace

bool CTParagraphStyle::equals(const NSObject& other) const {
    const auto* style = dynamic_cast<const CTParagraphStyle*>(&other);
    return style && style->values_ == values_;
}

std::size_t CTParagraphStyle::hash() const {
    // Only some of the values are mixed in. Styles that differ in the others share a hash, and
    // equals tells them apart.
    std::hash<CGFloat> h;
    return (static_cast<std::size_t>(values_.alignment) << 4) ^ static_cast<std::size_t>(values_.lineBreakMode) ^
           h(values_.lineSpacing) ^ (h(values_.firstLineHeadIndent) << 1) ^ (h(values_.headIndent) << 2) ^
           (h(values_.paragraphSpacing) << 3);
}

CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, std::size_t count) {
    CTParagraphStyle::Values values;
    for (std::size_t i = 0; settings && i < count; ++i) {
        Slot slot = slotOf(values, settings[i].spec);
        // A setting with an unknown specifier, no value or the wrong size, such as a float where a
        // CGFloat is due, is skipped and the default stays. If a specifier occurs twice, the later
        // valid setting wins.
        if (slot.value && settings[i].value && settings[i].valueSize == slot.size) {
            std::memcpy(slot.value, settings[i].value, slot.size);
        }
    }
    // A mode or alignment past the known ones falls back to the default.
    if (values.alignment > kCTTextAlignmentNatural) values.alignment = kCTTextAlignmentNatural;
    // The framesetter takes each mode from kCTLineBreakByTruncatingHead upwards as truncating, so
    // an unknown large value must not get through.
    if (values.lineBreakMode > kCTLineBreakByTruncatingMiddle) values.lineBreakMode = kCTLineBreakByWordWrapping;
    return std::make_shared<CTParagraphStyle>(values);
}

bool CTParagraphStyleGetValueForSpecifier(const CTParagraphStyleRef& style, CTParagraphStyleSpecifier spec,
                                          std::size_t valueBufferSize, void* valueBuffer) {
    if (!style || !valueBuffer) return false;
    // slotOf needs a style it can point into for writing, so this works on a copy.
    CTParagraphStyle::Values values = style->values();
    Slot slot = slotOf(values, spec);
    // The size must match exactly; on failure the caller's buffer is left untouched.
    if (!slot.value || slot.size != valueBufferSize) return false;
    std::memcpy(valueBuffer, slot.value, slot.size);
    return true;
}
