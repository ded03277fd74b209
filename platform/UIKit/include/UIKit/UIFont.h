// Fonts of the UI kit: a face of the font table (CoreText/CTFontTable.h) at a
// size in points. A UIFont is a CTFont, so attributed text may carry either.
// Metrics come from the pinned font files: ascender above the baseline
// (positive), descender below it (negative), leading the face's line gap.
#pragma once

#include <memory>
#include <string_view>

#include "CoreText/CTFont.h"
#include "UIKit/UIKitForward.h"

class UIFont : public CTFont {
public:
    // nil for a name not in the font table or a size that is not a positive
    // finite number. Equal requests share one font object.
    [[nodiscard]] static std::shared_ptr<UIFont> fontWithName(std::string_view name, CGFloat size);
    static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat size);
    // The same face at another size; nil for a size as above.
    [[nodiscard]] std::shared_ptr<UIFont> fontWithSize(CGFloat size) const;

    CGFloat pointSize() const { return size(); }
    // The PostScript name ("HelveticaNeue-Bold" also when asked for "Helvetica Neue Bold").
    std::string fontName() const { return std::string(entry().postScriptName); }
    std::string familyName() const { return std::string(entry().familyName); }
    CGFloat ascender() const { return ascent(); }
    CGFloat descender() const { return -descent(); }
    // ascender - descender + leading: the distance between the baselines of two lines.
    CGFloat lineHeight() const { return ascender() - descender() + leading(); }

    std::string className() const override { return "UIFont"; }
    std::shared_ptr<NSString> description() const override;

    // Made by the functions above.
    UIFont(const CTFontTableEntry& entry, CGFloat size) : CTFont(entry, size) {}
};
