// Frames: the lines of a framesetter's text that fit a rectangular path,
// laid out in one layout at the path's width. Line origins are relative to
// the path's box, y going up from its bottom.
#pragma once

#include <memory>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGPath.h"
#include "CoreText/CFRange.h"
#include "CoreText/CTLine.h"
#include "Foundation/NSObject.h"

class CTFrame : public NSObject {
public:
    CTFrame(CGPathRef path, CGRect box, std::vector<CTLineRef> lines, std::vector<CGPoint> origins,
            CFRange visibleRange);

    const CGPathRef& path() const { return path_; }
    // The path's bounding box.
    CGRect box() const { return box_; }
    const std::vector<CTLineRef>& lines() const { return lines_; }
    const std::vector<CGPoint>& origins() const { return origins_; }
    CFRange visibleRange() const { return visibleRange_; }

    std::string className() const override { return "CTFrame"; }

private:
    CGPathRef path_;
    CGRect box_;
    std::vector<CTLineRef> lines_;
    std::vector<CGPoint> origins_;
    CFRange visibleRange_;
};

using CTFrameRef = std::shared_ptr<CTFrame>;

// The lines, top down; empty for nil.
std::vector<CTLineRef> CTFrameGetLines(const CTFrameRef& frame);
// Copies the origins of the lines in range (a length of 0: to the last line)
// into origins; nothing for a range past the lines.
void CTFrameGetLineOrigins(const CTFrameRef& frame, CFRange range, CGPoint origins[]);
// The characters the lines show.
CFRange CTFrameGetVisibleStringRange(const CTFrameRef& frame);
CGPathRef CTFrameGetPath(const CTFrameRef& frame);
// Draws every line at the path's box origin plus its own origin, through the
// context's text matrix.
void CTFrameDraw(const CTFrameRef& frame, const CGContextRef& context);
