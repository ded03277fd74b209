// Framesetters: an attributed string and the layouts of its ranges at given
// widths, from which frames and suggested sizes are made. The paragraph
// style of a paragraph's first character sets its line spacing; that of the
// range's first character also sets the alignment, the line break mode and
// the indents of the whole range. In a truncating mode each paragraph is one
// line, truncated with "…" at the width.
#pragma once

#include <memory>
#include <mutex>

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGPath.h"
#include "CoreText/CFRange.h"
#include "CoreText/CTFrame.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class CTTextLayout;
class NSAttributedString;

class CTFramesetter : public NSObject {
public:
    explicit CTFramesetter(std::shared_ptr<const NSAttributedString> text);
    ~CTFramesetter() override;

    const std::shared_ptr<const NSAttributedString>& attributedString() const { return text_; }

    // Where the lines of a range stand at a width, from the top of the box.
    struct Placement;
    // The lines of range (length 0: to the end) at width (0, infinite or
    // too large to lay out: unlimited), stacked from the top; the lines
    // that fit height come first and their count is given.
    std::shared_ptr<const Placement> place(CFRange range, CGFloat width) const;

    std::string className() const override { return "CTFramesetter"; }

private:
    std::shared_ptr<const NSAttributedString> text_;
    // The last placement made: measuring then framing the same text at the
    // same width lays it out once.
    mutable std::mutex cacheLock_;
    mutable std::shared_ptr<const Placement> cached_;
};

using CTFramesetterRef = std::shared_ptr<CTFramesetter>;

// A framesetter of a copy of the string; nil for nil.
[[nodiscard]] CTFramesetterRef CTFramesetterCreateWithAttributedString(
    const std::shared_ptr<const NSAttributedString>& text);
// The size the lines of stringRange need within constraints (a dimension of
// 0, infinite or too large: unlimited): the widest line and the height down
// to the last line that fits, its paragraph spacing included. fitRange, when
// asked, gets the characters of the lines that fit. The frame attributes are
// not read. A nil framesetter gives a zero size and an empty range.
CGSize CTFramesetterSuggestFrameSizeWithConstraints(const CTFramesetterRef& framesetter, CFRange stringRange,
                                                    const id& frameAttributes, CGSize constraints, CFRange* fitRange);
// A frame of the lines of stringRange that fit path; nil for a nil
// framesetter or path, a path that is not one rectangle, or a range past
// the text. The frame attributes are not read.
[[nodiscard]] CTFrameRef CTFramesetterCreateFrame(const CTFramesetterRef& framesetter, CFRange stringRange,
                                                  const CGPathRef& path, const id& frameAttributes);
