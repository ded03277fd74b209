// Patterns: a cell repeated edge to edge across the plane, the paint of a
// pattern colour (CGColorCreateWithPattern).
//
// A pattern's space is laid onto the default user space of the context it
// paints: the space before the drawing code changes the CTM (a bitmap
// context's pixels with y up; the points of the UI kit's image contexts,
// y down). Translating, scaling or rotating the CTM therefore moves no cell:
// the cells start at the context's origin whatever the CTM.
//
// The one kind of cell here is an image: the cell at the pattern space's
// origin holds the whole image scaled to the cell's size, its top row at the
// cell's minimum y (upright in the UI kit's top-down space), and the copies
// follow one cell size apart in both directions.
#pragma once

#include <cstddef>
#include <memory>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class CGPattern : public NSObject {
public:
    // A pattern of the image in cells of the given size; nil for a nil image
    // or a cell whose sides are not finite and positive.
    [[nodiscard]] static std::shared_ptr<CGPattern> patternWithImage(const CGImageRef& image, CGSize cellSize);

    const CGImageRef& image() const { return image_; }
    CGSize cellSize() const { return cellSize_; }

    // Two patterns are equal when they tile the same image object in cells of the same size.
    std::size_t hash() const override;
    std::string className() const override { return "CGPattern"; }

    // Made by patternWithImage.
    CGPattern(CGImageRef image, CGSize cellSize) : image_(std::move(image)), cellSize_(cellSize) {}

protected:
    bool equals(const NSObject& other) const override;

private:
    CGImageRef image_;
    CGSize cellSize_;
};
