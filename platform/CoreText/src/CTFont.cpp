/*
 * A font is a table entry plus a size, with its measures read from Pango once, in the constructor,
 * and kept. The create functions turn away unknown names and unusable sizes with nil, so the
 * constructor does no checks of its own. The free getters answer 0 or an empty string for a nil
 * font.
 */
#include "CoreText/CTFont.h"

#include <cmath>
#include <functional>

#include "CTFontSetup.h"

// Keeps the address of the entry, which must therefore outlive the font.
CTFont::CTFont(const CTFontTableEntry& entry, CGFloat size)
    : entry_(&entry), size_(size), description_(CTFontSetupDescription(entry.bold, entry.italic, size)) {
    auto lock = CTFontSetupLock();
    PangoContext* context = CTFontSetupSharedContext();
    PangoFont* font = pango_context_load_font(context, description_);
    PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
    auto points = [](int units) { return static_cast<CGFloat>(units) / PANGO_SCALE; };
    ascent_ = points(pango_font_metrics_get_ascent(metrics));
    descent_ = points(pango_font_metrics_get_descent(metrics));
    // Pango's height runs from baseline to baseline, so a height of 14 with ascent 9 and descent 3
    // leaves 2 of leading. Pango gives 0 when it has no height; the max keeps that from becoming
    // negative.
    leading_ = std::max(CGFloat{0}, points(pango_font_metrics_get_height(metrics)) - ascent_ - descent_);
    underlinePosition_ = points(pango_font_metrics_get_underline_position(metrics));
    underlineThickness_ = points(pango_font_metrics_get_underline_thickness(metrics));
    PangoFontDescription* loaded = pango_font_describe(font);
    // Asked of the loaded font, since the family in description_ is a list of candidates.
    drawingFamily_ = pango_font_description_get_family(loaded);
    pango_font_description_free(loaded);
    pango_font_metrics_unref(metrics);
    g_object_unref(font);
}

CTFont::~CTFont() { pango_font_description_free(description_); }

bool CTFont::equals(const NSObject& other) const {
    const auto* font = dynamic_cast<const CTFont*>(&other);
    // Entries compare by address, so fonts made from two entries differ even if both draw with the
    // same face.
    return font && font->entry_ == entry_ && font->size_ == size_;
}

std::size_t CTFont::hash() const { return std::hash<const void*>()(entry_) ^ std::hash<CGFloat>()(size_); }

CTFontRef CTFontCreateWithName(std::string_view name, CGFloat size) {
    const CTFontTableEntry* entry = CTFontTableEntryForName(name);
    // Written as !(size > 0), the test turns NaN away along with 0 and negative sizes.
    if (!entry || !(size > 0) || !std::isfinite(size)) {
        return nullptr;
    }
    return std::make_shared<CTFont>(*entry, size);
}

CTFontRef CTFontCreateCopyWithSize(const CTFontRef& font, CGFloat size) {
    if (!font || !(size > 0) || !std::isfinite(size)) {
        return nullptr;
    }
    return std::make_shared<CTFont>(font->entry(), size);
}

CTFontRef CTFontCreateCopyWithAttributes(const CTFontRef& font, CGFloat size, const CGAffineTransform*, const id&) {
    if (!font) return nullptr;
    // Only 0 means the font's own size: on a 12 point font 0 gives 12, while -1 fails the size
    // check and gives nil.
    return CTFontCreateCopyWithSize(font, size == 0 ? font->size() : size);
}

CGFloat CTFontGetSize(const CTFontRef& font) { return font ? font->size() : 0; }
CGFloat CTFontGetAscent(const CTFontRef& font) { return font ? font->ascent() : 0; }
CGFloat CTFontGetDescent(const CTFontRef& font) { return font ? font->descent() : 0; }
CGFloat CTFontGetLeading(const CTFontRef& font) { return font ? font->leading() : 0; }
CGFloat CTFontGetUnderlinePosition(const CTFontRef& font) { return font ? font->underlinePosition() : 0; }
CGFloat CTFontGetUnderlineThickness(const CTFontRef& font) { return font ? font->underlineThickness() : 0; }

std::string CTFontCopyPostScriptName(const CTFontRef& font) {
    return font ? std::string(font->entry().postScriptName) : std::string();
}

std::string CTFontCopyFamilyName(const CTFontRef& font) {
    return font ? std::string(font->entry().familyName) : std::string();
}
