/*
 * Keeps the finished layout of a text in a box and draws it. The accessors treat a null frame as
 * an empty one. Lines and origins run in parallel: entry i of one belongs to entry i of the other,
 * which drawing relies on.
 */
#include "CoreText/CTFrame.h"

#include <algorithm>

#include "CTDrawing.h"

CTFrame::CTFrame(CGPathRef path, CGRect box, std::vector<CTLineRef> lines, std::vector<CGPoint> origins,
                 CFRange visibleRange)
    : path_(std::move(path)),
      box_(box),
      lines_(std::move(lines)),
      origins_(std::move(origins)),
      visibleRange_(visibleRange) {}

std::vector<CTLineRef> CTFrameGetLines(const CTFrameRef& frame) {
    return frame ? frame->lines() : std::vector<CTLineRef>{};
}

void CTFrameGetLineOrigins(const CTFrameRef& frame, CFRange range, CGPoint origins[]) {
    if (!frame || !origins || range.location < 0 || range.length < 0) return;
    const auto& all = frame->origins();
    auto count = static_cast<CFIndex>(all.size());
    if (range.location >= count) return;
    // A length of zero means up to the last line, and a longer range is cut: with 5 lines, {3, 10}
    // copies origins 3 and 4.
    CFIndex end = range.length == 0 ? count : std::min(count, range.location + range.length);
    std::copy(all.begin() + range.location, all.begin() + end, origins);
}

CFRange CTFrameGetVisibleStringRange(const CTFrameRef& frame) { return frame ? frame->visibleRange() : CFRange{}; }

CGPathRef CTFrameGetPath(const CTFrameRef& frame) { return frame ? frame->path() : nullptr; }

void CTFrameDraw(const CTFrameRef& frame, const CGContextRef& context) {
    if (!frame || !context || frame->lines().empty()) return;
    std::vector<CGPoint> positions;
    positions.reserve(frame->origins().size());
    for (CGPoint origin : frame->origins()) {
        // Origins count from the box's lower left corner, so a box at (50, 100) puts origin (0,
        // 85) at (50, 185).
        positions.push_back({frame->box().origin.x + origin.x, frame->box().origin.y + origin.y});
    }
    CTDrawAtTextPositions(context, positions,
                          [&](cairo_t* cr, std::size_t i) { frame->lines()[i]->paint(cr, context); });
}
