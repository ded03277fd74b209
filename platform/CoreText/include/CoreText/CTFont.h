// Fonts: a face of the font table at a size in points, with its metrics.
#pragma once

#include <memory>
#include <string>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreText/CTFontTable.h"
#include "Foundation/NSObject.h"

typedef struct _PangoFontDescription PangoFontDescription;

class CTFont : public NSObject {
public:
    CTFont(const CTFontTableEntry& entry, CGFloat size);
    ~CTFont() override;
    CTFont(const CTFont&) = delete;
    CTFont& operator=(const CTFont&) = delete;

    const CTFontTableEntry& entry() const { return *entry_; }
    CGFloat size() const { return size_; }
    // Above the baseline, positive.
    CGFloat ascent() const { return ascent_; }
    // Below the baseline, positive.
    CGFloat descent() const { return descent_; }
    // The gap the face puts between lines.
    CGFloat leading() const { return leading_; }
    // The underline's centre below the baseline (negative: below), and its thickness.
    CGFloat underlinePosition() const { return underlinePosition_; }
    CGFloat underlineThickness() const { return underlineThickness_; }
    // The family of the file that draws the font ("Nimbus Sans").
    const std::string& drawingFamily() const { return drawingFamily_; }
    // The Pango description of the face at this size, for the text engine.
    const PangoFontDescription* pangoDescription() const { return description_; }
    std::size_t hash() const override;

    std::string className() const override { return "CTFont"; }

protected:
    // The same face at the same size.
    bool equals(const NSObject& other) const override;

private:
    const CTFontTableEntry* entry_;
    CGFloat size_;
    CGFloat ascent_ = 0, descent_ = 0, leading_ = 0, underlinePosition_ = 0, underlineThickness_ = 0;
    std::string drawingFamily_;
    PangoFontDescription* description_;
};

using CTFontRef = std::shared_ptr<CTFont>;

// The font of that name at size points; nil for a name not in the font table
// or a size that is not a positive finite number.
[[nodiscard]] CTFontRef CTFontCreateWithName(std::string_view name, CGFloat size);
// The same face at another size; nil as above.
[[nodiscard]] CTFontRef CTFontCreateCopyWithSize(const CTFontRef& font, CGFloat size);
// The same face at size, or at the font's own size when size is 0; the
// matrix (may be null) and the attributes (may be nil) change nothing, since
// every face of the table is drawn upright from its own file. Nil for a nil
// font or a size that is negative or not finite.
[[nodiscard]] CTFontRef CTFontCreateCopyWithAttributes(const CTFontRef& font, CGFloat size,
                                                       const CGAffineTransform* matrix, const id& attributes);
CGFloat CTFontGetSize(const CTFontRef& font);
CGFloat CTFontGetAscent(const CTFontRef& font);
CGFloat CTFontGetDescent(const CTFontRef& font);
CGFloat CTFontGetLeading(const CTFontRef& font);
CGFloat CTFontGetUnderlinePosition(const CTFontRef& font);
CGFloat CTFontGetUnderlineThickness(const CTFontRef& font);
std::string CTFontCopyPostScriptName(const CTFontRef& font);
std::string CTFontCopyFamilyName(const CTFontRef& font);
