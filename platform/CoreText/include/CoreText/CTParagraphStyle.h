// Paragraph styles: how the lines of a paragraph are aligned, broken, spaced
// and indented. A style is made from a list of settings; a setting missing
// from the list keeps its default (natural alignment, word wrapping, 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSObject.h"

enum CTParagraphStyleSpecifier : uint32_t {
    kCTParagraphStyleSpecifierAlignment = 0,                // CTTextAlignment (one byte)
    kCTParagraphStyleSpecifierFirstLineHeadIndent = 1,      // CGFloat
    kCTParagraphStyleSpecifierHeadIndent = 2,               // CGFloat
    kCTParagraphStyleSpecifierTailIndent = 3,               // CGFloat
    kCTParagraphStyleSpecifierLineBreakMode = 6,            // CTLineBreakMode (one byte)
    kCTParagraphStyleSpecifierLineHeightMultiple = 7,       // CGFloat
    kCTParagraphStyleSpecifierLineSpacing = 10,             // CGFloat
    kCTParagraphStyleSpecifierParagraphSpacing = 11,        // CGFloat
    kCTParagraphStyleSpecifierParagraphSpacingBefore = 12,  // CGFloat
    kCTParagraphStyleSpecifierMinimumLineSpacing = 15,      // CGFloat
};

struct CTParagraphStyleSetting {
    CTParagraphStyleSpecifier spec;
    std::size_t valueSize;
    const void* value;
};

class CTParagraphStyle : public NSObject {
public:
    // The settings; in points unless said otherwise.
    struct Values {
        CTTextAlignment alignment = kCTTextAlignmentNatural;
        CTLineBreakMode lineBreakMode = kCTLineBreakByWordWrapping;
        // Added between the lines of a paragraph.
        CGFloat lineSpacing = 0;
        // The least gap between the lines of a paragraph (their fonts'
        // leading when that is more).
        CGFloat minimumLineSpacing = 0;
        // A line's natural height (ascent, descent and leading) times this
        // when above 0, the extra space going above the line.
        CGFloat lineHeightMultiple = 0;
        // From the leading edge of the box: the first line of a paragraph
        // and the others.
        CGFloat firstLineHeadIndent = 0;
        CGFloat headIndent = 0;
        // Above 0: where lines end, from the leading edge; 0 or less: how
        // far before the trailing edge they end.
        CGFloat tailIndent = 0;
        // Space above a paragraph's first line and below its last.
        CGFloat paragraphSpacingBefore = 0;
        CGFloat paragraphSpacing = 0;
        friend bool operator==(const Values&, const Values&) = default;
    };

    explicit CTParagraphStyle(const Values& values) : values_(values) {}
    const Values& values() const { return values_; }

    std::size_t hash() const override;
    std::string className() const override { return "CTParagraphStyle"; }

protected:
    bool equals(const NSObject& other) const override;

private:
    Values values_;
};

using CTParagraphStyleRef = std::shared_ptr<CTParagraphStyle>;

// A style of the settings, in order (a later setting of the same specifier
// wins). A setting whose value size does not match its specifier, or whose
// value is null, is ignored.
[[nodiscard]] CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, std::size_t count);
// Copies a setting's value into the buffer; false (and nothing copied) for a
// nil style, a specifier this style does not know or a size that does not match.
bool CTParagraphStyleGetValueForSpecifier(const CTParagraphStyleRef& style, CTParagraphStyleSpecifier spec,
                                          std::size_t valueBufferSize, void* valueBuffer);
