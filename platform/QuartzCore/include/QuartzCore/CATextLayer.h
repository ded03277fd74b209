// A layer that draws text with the text engine into its backing image (at
// its contents scale), top-down from the bounds' top left. The string is an
// NSString drawn in the layer's font, size and foreground colour, or an
// NSAttributedString whose runs may name their own font (the "NSFont" key, a
// CTFont) and colour (the "CTForegroundColor" key, a CGColor). Not wrapped,
// the text is one line per paragraph; wrapped, it wraps at the bounds'
// width. A truncation mode truncates the last line that fits the bounds (or
// the one line, unwrapped) with an ellipsis. Every change redraws.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "CoreText/CTFont.h"
#include "QuartzCore/CALayer.h"

inline constexpr const char* kCAAlignmentNatural = "natural";
inline constexpr const char* kCAAlignmentLeft = "left";
inline constexpr const char* kCAAlignmentRight = "right";
inline constexpr const char* kCAAlignmentCenter = "center";
inline constexpr const char* kCAAlignmentJustified = "justified";

inline constexpr const char* kCATruncationNone = "none";
inline constexpr const char* kCATruncationStart = "start";
inline constexpr const char* kCATruncationEnd = "end";
inline constexpr const char* kCATruncationMiddle = "middle";

class CATextLayer : public CALayer {
public:
    explicit CATextLayer(Private p);
    static std::shared_ptr<CATextLayer> layer() { return std::make_shared<CATextLayer>(Private{}); }
    std::string className() const override { return "CATextLayer"; }

    const id& string() const { return string_; }
    // An NSString, an NSAttributedString or nil; raises NSInvalidArgumentException for anything else.
    void setString(const id& string);
    // A name of the font table; "Helvetica" by default. A name the table does
    // not hold sets the default, with one log line per such name.
    static constexpr std::string_view kDefaultFontName = "Helvetica";
    const std::string& fontName() const { return fontName_; }
    void setFontName(const std::string& name);
    // 36 by default.
    CGFloat fontSize() const { return fontSize_; }
    void setFontSize(CGFloat size);
    // Opaque white by default.
    const CGColorRef& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const CGColorRef& color);
    // A kCAAlignment value; raises NSInvalidArgumentException for another.
    const std::string& alignmentMode() const { return alignmentMode_; }
    void setAlignmentMode(const std::string& mode);
    // A kCATruncation value; raises NSInvalidArgumentException for another.
    const std::string& truncationMode() const { return truncationMode_; }
    void setTruncationMode(const std::string& mode);
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool wrapped);

    void drawInContext(const CGContextRef& context) override;

protected:
    std::shared_ptr<CALayer> makeEmptyLayer() const override { return layer(); }
    void copyPropertiesFrom(const CALayer& other) override;

private:
    id string_;
    std::string fontName_ = std::string(kDefaultFontName);
    CGFloat fontSize_ = 36;
    CGColorRef foregroundColor_;
    std::string alignmentMode_ = kCAAlignmentNatural;
    std::string truncationMode_ = kCATruncationNone;
    bool wrapped_ = false;
};
