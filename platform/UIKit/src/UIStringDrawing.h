// What the string measuring and drawing additions share: reading the UI
// kit's attributes into the text engine's layout and drawing it in the
// current context.
#pragma once

#include <memory>

#include "CoreText/CTTextLayout.h"
#include "UIKit/NSParagraphStyle.h"

class NSAttributedString;

// NSFont (a UIFont), NSColor (a UIColor), NSUnderline.
const CTTextAttributeReader& UIStringAttributeReader();
CTTextAlignment UIStringAlignment(NSTextAlignment alignment);
// The options of text in a box, with the alignment and line break mode of
// its first character's paragraph style (word wrapping and natural
// alignment without one).
CTTextLayoutOptions UIStringLayoutOptions(const NSAttributedString& text, CGSize box);
// Draws the layout in the current context with its top left at origin; text
// without a colour takes the context's fill colour when fillColorDefault is
// true, black otherwise. Nothing without a current context.
void UIStringDraw(const CTTextLayout& layout, CGPoint origin, bool fillColorDefault);
// A size rounded up to whole points.
CGSize UIStringCeilSize(CGSize size);
